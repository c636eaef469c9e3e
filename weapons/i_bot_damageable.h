// How weapons hurt a bot: its hit boxes and health take the damage with the attacker's
// view, weapon and team (bots decide friendly fire and head shots themselves). Implemented
// by the bot's body; weapons only call it.
#pragma once

#include <string>

#include "core/enums.h"
#include "platform/engine/math.h"

class IBotDamageable {
  public:
    virtual ~IBotDamageable() = default;
    virtual void DoDamage(int damage, const std::string& weaponName, engine::Vector3 direction,
                          int viewID, bool fromBot, Team team) = 0;
};
