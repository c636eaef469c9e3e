// A bot's health as the level's burning areas see it: repeating damage while a bot stands
// in the fire of the local player's molotov. bots/ implements it on the bot's health, at
// the bot's root; the area calls it only on the thrower's own copy of the fire.
#pragma once

#include <optional>

class DamageData;

class IBotHealth {
  public:
    virtual ~IBotHealth() = default;
    // `damage` every `each` seconds, starting at once, with the record's attacker.
    virtual void DoRepetingDamage(int damage, float each, const DamageData& info) = 0;
    virtual void CancelRepetingDamage() = 0;
};
