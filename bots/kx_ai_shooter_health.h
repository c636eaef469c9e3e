// kx_AIShooterHealth: a bot's health on every client. A hit (not from its own team in team
// modes) travels as "RpcDoDamage" to every copy in the server's order; each copy subtracts
// it, the master's brain reacts, and the copy whose health runs out carries out the death:
// the kill credit on the killer's client (a player) or on the master (a bot), the death
// count, the respawn, and the ragdoll and removal through "RPCShooterBot". Calls are obeyed
// only from senders who may send them; the rest are logged and counted.
#pragma once

#include <optional>
#include <string>

#include "core/kx_nexo_helper.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "player/damage_data.h"

namespace net {
struct MessageInfo;
struct Player;
}  // namespace net
class kx_AIShooter;
class kx_AIShooterAgent;
class kx_AIShooterReferences;
class kx_AIMananger;
class kx_AIAnimation;

class kx_AIShooterHealth : public kx_NexoHelper {
  public:
    int Health = 100;
    std::string DeathIcon = "deathicon";
    engine::Handle<kx_AIShooter> m_AIShooter;
    engine::Handle<kx_AIMananger> AIManager;
    int LastActorEnemy = -1;
    engine::Handle<kx_AIAnimation> AIAnim;
    int m_RepetingDamage = 1;
    std::optional<DamageData> RepetingDamageInfo;
    int lastHitBoxHitted = 0;
    engine::Handle<kx_AIShooterReferences> references;
    engine::Handle<kx_AIShooterAgent> shooterAgent;
    // Set when the master takes this bot out of play without a death (its slot went to the
    // master's own player): nothing more happens to it here.
    bool destroyed = false;

    // A hit from the attacker's view, weapon and team (no friendly fire in team modes).
    void DoDamage(int damage, const std::string& weaponName, engine::Vector3 direction, int viewID,
                  bool fromBot, Team team, bool isHead, int hitBoxID);
    void DoRepetingDamage(int damage, float each, std::optional<DamageData> info);
    void CancelRepetingDamage();
    // Removes the bot from every client at once (buffered for late joiners).
    void DestroyBot();
    // The removal call "RPCShooterBot" {"type": DestroyBot} on this client.
    void OnRemoval(const net::NetTable& data, const net::MessageInfo& info);

    bool isDead() const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void registerRpcs();
    void onDoDamage(int damage, const std::string& weaponName, engine::Vector3 direction,
                    int viewID, bool fromBot, bool isHead, int hitBoxID,
                    const net::MessageInfo& info);
    void onSync(int health, const net::MessageInfo& info);
    void onPlayerEnter(const net::Player& player);
    void Die(const std::string& weaponName, engine::Vector3 direction, int viewID, bool fromBot,
             bool isHead);
    void creditLocalKill(const std::string& weaponName, bool isHead);
    void creditBotKill(const std::string& weaponName, int viewID, bool isHead,
                       kx_AIShooter*& killer);
    void repeatDamage();
    engine::Routine Remove(engine::Vector3 direction, bool explosion);
    bool subscribed_ = false;
};
