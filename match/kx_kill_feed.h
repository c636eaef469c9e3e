// kx_KillFeed: the room-wide ticker of kills and notices. Any client posts a message as the
// kill feed event (106) to every client; each checks who sent it, reads it and hands it to
// the view. It also queues the local player's own kills for the local kill notice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/event_records.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "match/kill_feed.h"
#include "platform/net/client_types.h"

class kx_KillFeed : public kx_NexoHelper, public kx_SceneInstance<kx_KillFeed> {
  public:
    struct CustomIcons {
        std::string Name;
        std::string Icon;  // sprite name
    };

    float IndividualShowTime = 3.0f;
    std::vector<CustomIcons> customIcons;
    std::vector<KillInfo> localKillsQueque;  // the first one is on screen

    // [SECTION] sending
    void SendKillMessageEvent(const std::string& killer, const std::string& killed, int gunID,
                              Team killerTeam, bool byHeadshot);
    void SendTeamHighlightMessage(const std::string& teamHighlightMessage,
                                  const std::string& normalMessage, Team playerTeam);
    // With localOnly the message is shown here and not sent.
    void SendMessageEvent(const std::string& message, bool localOnly);
    void SendMessageOverNetwork(const net::NetTable& table);

    // [SECTION] receiving: malformed messages and senders who may not send them are dropped
    // with a warning.
    void OnMessageReceive(const net::NetTable& table, const net::MessageInfo& info);

    // [SECTION] custom icons (kills not made with a weapon of the table)
    void AddCustomIcon(const std::string& name, const std::string& icon);
    const std::string* GetCustomIcon(std::string_view name) const;
    const std::string* GetCustomIconByIndex(int index) const;
    int GetCustomIconIndex(std::string_view name) const;

    // [SECTION] the local player's kills
    void NewLocalKill(const KillInfo& info);
    void LocalDisplayDone();
    void OnJoined();

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    bool decode(const net::NetTable& table, const net::MessageInfo& info);
    void show(const KillInfo& info);
    void onPlayerLeft(const net::Player& player);
    Korvo::Internal::Structures::KillFeed received_;  // reused for every message
    net::NetTable outgoing_;
    bool subscribed_ = false;
};
