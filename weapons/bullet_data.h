// What a gun hands to each bullet, projectile and rocket it releases: damage, speed,
// spread, range and who fired. One record per gun, refilled for every shot.
#pragma once

#include <optional>
#include <string>

#include "core/korvo_player.h"
#include "platform/engine/math.h"

class DamageData;

class BulletData {
  public:
    BulletData() = default;
    // The shooter, damage, view, weapon and origin of a damage record (a bot's shot).
    explicit BulletData(const DamageData& damage);

    std::string WeaponName;
    float Damage = 0.0f;
    engine::Vector3 Position;  // origin of the shot: the shooter's root position
    float ImpactForce = 0.0f;
    float MaxSpread = 0.0f;
    float Spread = 0.0f;
    float Speed = 0.0f;
    float Range = 0.0f;  // 0: no limit
    int WeaponID = 0;
    bool isNetwork = false;  // only mirrors another client's shot: shows effects, deals nothing
    int ActorViewID = 0;
    std::optional<KorvoPlayer> KorvoActor;  // the shooter, when the match knows it
};
