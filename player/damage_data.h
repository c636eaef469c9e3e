// The one damage record every damage source fills (bullets, melee, explosions, areas, falls,
// suicides) and every damageable receives, with its compact keyed form.
#pragma once

#include <optional>
#include <string>

#include "core/enums.h"
#include "core/korvo_player.h"
#include "platform/engine/math.h"
#include "platform/net/net_value.h"

class DamageData {
  public:
    DamageData() = default;
    // From the keyed form: missing or mistyped keys keep their defaults (logged), and the
    // attacker record is looked up by "vi" among the match's actors.
    explicit DamageData(const net::NetTable& table);

    int Damage = 10;
    std::string From;  // attacker's nick name, or the bot's name
    DamageCause Cause = DamageCause::Player;
    engine::Vector3 Direction{};  // where the damage came from
    bool isHeadShot = false;
    int GunID = 0;                          // weapon table id; negative: a custom kill-feed icon
    net::PlayerRef Actor;                   // attacker's player, where known
    std::optional<KorvoPlayer> KorvoActor;  // attacker record; its Team decides team damage
    int ActorViewID = 0;

    // "d", "gi", "vi", "c", "f", and "dr" only when Direction is not zero. The head-shot
    // flag and the attacker records are not carried.
    net::NetTable GetAsHashtable() const;
};
