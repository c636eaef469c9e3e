// kx_AIShooterNetwork: a bot's network face. It names the bot from its creation data
// [name, team]; the owner (the master client) streams its pose and walking velocity, the
// other clients glide their copy there; a new view id from the bot manager renames and
// re-announces the bot.
#pragma once

#include "bots/bots_stats.h"
#include "bots/cached_view.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/views/network_view.h"

namespace nav {
class NavMeshAgent;
}
class kx_AIShooterReferences;

class kx_AIShooterNetwork : public kx_Behaviour, public net::StreamObserver {
  public:
    static constexpr float kSmoothing = 7.0f;  // of the glide towards the received pose

    engine::Handle<engine::Transform> m_Transform;
    bool firstPackage = true;
    engine::Vector3 correctPlayerPos{};
    engine::Quaternion correctPlayerRot{};
    engine::Handle<nav::NavMeshAgent> Agent;
    engine::Vector3 Velocity{};
    BotsStats BotStat;
    engine::Handle<engine::Transform> AimTarget;
    engine::Handle<kx_AIShooterReferences> m_References;

    const std::string& AIName() const;
    void setAIName(const std::string& name);
    Team AITeam() const;
    void setAITeam(Team team);

    // The bot's copy here moves itself (the master's) or follows the stream.
    bool drivesLocally() const;
    // The master has taken the bot over: its agent starts from the pose the copy shows.
    void TakeOver();

    void OnSerializeNetworkView(net::NetStream& stream, const net::MessageInfo& info) override;
    void OnUpdate() override;

    // This bot's network view (found once).
    net::NetworkView* botView() const { return view_.get(*this); }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void onStatsReceived(const std::vector<BotsStats>& stats);
    void onStatUpdate(const BotsStats& stat);
    void announce(bool spawning);
    bool subscribed_ = false;
    bool readData_ = false;
    std::uint32_t receivedAt_ = 0;  // server time of the newest package
    net::Vec3 scratchPos_{};
    bots::CachedView view_;
};
