// kx_MatchTimeManager: the match clock of a map scene. The start countdown, the running
// round time shared by every client (two room properties and the service's server clock,
// no per-second traffic), closing the room near the end, the round's end, the after-round
// countdown, then a new round or the end of the match. Only the master writes the clock.
//
// [SECTION] index: fields, start, countdown, running clock, round end, rounds, network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/net/client.h"

class kx_RoomSettings;
namespace engine::ui {
class Text;
}
namespace net {
class NetworkService;
class NetworkView;
}  // namespace net

class kx_MatchTimeManager : public kx_Behaviour,
                            private net::ClientListener,
                            public kx_SceneInstance<kx_MatchTimeManager> {
  public:
    static constexpr std::string_view StartTimeKey = "RoomTime";
    static constexpr int SECOND = 60;

    // [SECTION] fields
    RoomTimeState m_timeState = RoomTimeState::None;
    RoundStyle roundStyle = RoundStyle::Rounds;
    int RoundDuration = 0;     // seconds, "rTr"
    float CurrentTime = 0.0f;  // remaining seconds, as last computed
    bool isFinish = false;
    bool Initialized = false;
    bool Pause = false;
    double m_serverTimeReference = 0;  // server seconds at the round's start
    int m_countdown = 10;              // after-round countdown
    int countDown = 5;                 // start countdown
    bool m_overrideTimeManagment = false;
    bool roomClose = false;

    // The clock's text as shown ("MM:SS"); empty before the clock first runs.
    const std::string& TimeText() const { return timeText_; }
    // The start countdown's number on screen; -1 when none is shown.
    int CountdownShown() const { return countdownShown_; }
    bool OverrideTimeManagment() const { return m_overrideTimeManagment; }
    void setOverrideTimeManagment(bool v) { m_overrideTimeManagment = v; }
    // More than 7 seconds have passed since the scene loaded.
    bool GetTimeServed() const;

    // [SECTION] start
    void Init();
    void RemoteInit();
    // The master, once the players are there: a fresh reference and "RpcStartTime" to all.
    void InitAfterWait();
    void GetTime(bool ResetReference);
    void StartTime();
    void SetTimeState(RoomTimeState state, bool sync);

    // [SECTION] countdown
    void StartCountDown();
    void SetCountDown();

    // [SECTION] running clock, once per frame
    void UpdateTime();
    void Refresh();
    void RestartTime();
    void PauseTime() { Pause = true; }
    void ResumeTime() { Pause = false; }

    // [SECTION] round end and rounds
    void FinishRound();
    void FinalCountdown();
    void FinishGame();
    void StartNewRoundAndKeepData();

    void OnUpdate() override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void onRoomPropertiesUpdate(const net::NetTable& changed,
                                const net::MessageInfo& info) override;
    void onMasterClientSwitched(const net::Player& newMaster) override;
    net::NetworkView* view() const;
    void registerRpcs();
    void onRpcCountDown(int count, const net::MessageInfo& info);
    void onRpcStartTime(int wait, const net::MessageInfo& info);
    // The server's clock in seconds; the game clock when not in a room.
    double serverNow() const;
    // The accepted clock properties: the join snapshot, then only what the master writes.
    std::optional<double> roomTime() const;
    std::optional<int> timeState() const;
    void writeRoomTime(double seconds);
    // The round's length and start: the master's own (fresh when `reset`), else the room's.
    void takeReference(bool reset);
    void showTime();
    void showCountdown(int count);

    net::NetworkService* listeningTo_ = nullptr;
    engine::Handle<engine::ui::Text> clockText_;  // the HUD's time text
    double sceneStart_ = 0;
    std::string timeText_;
    long long shownSeconds_ = -1;
    int countdownShown_ = -1;
    double finishedReference_ = -1;   // the reference of the round that ended last
    bool awaitingReference_ = false;  // a new round waits for the master's reference
    std::optional<double> acceptedRoomTime_;
    std::optional<int> acceptedTimeState_;
};
