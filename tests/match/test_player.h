// The player template of the match tests: a network view and a stand-in for the player's
// references and health. It announces remote copies to the match as the player's network
// sync does, and takes damage, dies and credits kills through the same steps as the game's
// damage model: the shooter's client sends the hit to every copy (buffered), every copy
// applies it, the copy that drops below 1 dies, and the killer's client credits the kill
// (kill feed, counters, the local kill event, the match manager).
#pragma once

#include <string>

#include "match/i_match_player.h"
#include "platform/engine/behaviour.h"
#include "platform/net/views/network_view.h"

namespace engine {
class World;
}

namespace match_test {

class TestPlayer : public engine::Behaviour, public IMatchPlayer, public net::StreamObserver {
  public:
    float health = 100;
    bool dead = false;
    std::string ownerName;

    // On the shooter's client, against its copy of the victim.
    void Hit(int damage, bool headshot = false, int gunId = 0);
    bool isRemote() const { return remote_; }
    // The owner streams its position to the remote copies.
    void OnSerializeNetworkView(net::NetStream& stream, const net::MessageInfo& info) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void applyDamage(int damage, const std::string& from, int gunId, bool headshot);
    void addKill(int gunId, bool headshot);
    bool remote_ = false;
};

// Registers "PlayerTeam1" and "PlayerTeam2" with the test player in this world.
void RegisterTestPlayerTemplates(engine::World& world);

}  // namespace match_test
