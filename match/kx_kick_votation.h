// The kick vote: any player may ask the room to vote a player out; every client counts the
// votes (event 114), and the master closes the vote once: a kick as soon as a majority of
// the others says yes, no kick once that cannot come, when all have voted, after 30
// seconds or when the target leaves. Who may send each message is checked on receipt.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/input.h"
#include "platform/net/client_types.h"

class kx_KickVotationUI;
namespace engine::ui {
class Text;
}

enum class CallType : int { VoteStart = 0, Vote = 1, VoteEnd = 2 };

class kx_KickVotation : public kx_Behaviour, public kx_SceneInstance<kx_KickVotation> {
  public:
    static constexpr float kVoteSeconds = 30.0f;

    engine::KeyCode YesKey = engine::KeyCode::F1;
    engine::KeyCode NoKey = engine::KeyCode::F2;
    bool IsOpen = false;
    int YesCount = 0, NoCount = 0;
    engine::Handle<kx_KickVotationUI> UI;
    std::optional<net::Player> TargetPlayer;
    bool isAgainMy = false;
    bool Voted = false;
    int AllVoters = 0;

    void RequestKick(const net::Player* player);
    void SendVote(bool yes);
    void OnNetworkReceived(const net::NetTable& data, const net::MessageInfo& info);
    // The yes votes a kick needs: more than half of the others.
    int YesNeeded() const { return AllVoters / 2 + 1; }

    void OnUpdate() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void onVoteStart(const net::NetTable& data, const net::MessageInfo& info);
    void onVote(const net::NetTable& data, const net::MessageInfo& info);
    void onVoteEnd(const net::NetTable& data, const net::MessageInfo& info);
    // Master only: closes the vote when its outcome is known.
    void decide();
    void close(bool kick);
    void onPlayerLeft(const net::Player& player);
    void onMasterSwitched(const net::Player& newMaster);

    std::set<net::ActorNumber> voters_;  // who has voted in this vote
    double openedAt_ = 0;
    bool closeSent_ = false;
    bool subscribed_ = false;
};

// The vote's window: who asked, whom it is about, the counts and the outcome.
class kx_KickVotationUI : public engine::Behaviour, public kx_SceneInstance<kx_KickVotationUI> {
  public:
    engine::Handle<engine::GameObject> Window, KeyInfoUI;
    engine::Handle<engine::ui::Text> TitleText, VotingText, YesText, NoText, VoteConfirmation;
    std::string CacheTargetName;
    engine::Handle<kx_KickVotation> KickManager;

    // The scoreboard pop-up's kick button: a vote on the pop-up's player.
    void RequestVotation();
    void OpenVotatation(const net::Player& target, const net::Player& by);
    void OnSendLocalVote(bool yes);
    void OnReceiveVote(int yes, int no);
    void OnFinish(bool kicked);
    void Hide();
    bool isShown() const;

  protected:
    void Awake() override;
    void OnDestroy() override;
};
