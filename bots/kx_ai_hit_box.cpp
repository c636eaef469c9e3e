// A bot's hit box hands its hits to the bot's health.
#include "bots/kx_ai_hit_box.h"

#include <cstdlib>

#include "bots/kx_ai_shooter_health.h"
#include "core/kx_game_data.h"

void kx_AIHitBox::ReceiveDamage(DamageData damageData) {
    kx_AIShooterHealth* health = AI.get();
    if (!health) return;
    if (isHead) damageData.Damage = kHeadDamage;
    // Falls (103), bots' custom icons and peers' values lie outside the table: the table's
    // look-up answers those with its first weapon rather than reading past its end.
    const kx_GameData* data = kx_GameData::Instance();
    std::string weaponName = data ? data->GetWeapon(damageData.GunID).Name : std::string();
    if (damageData.GunID < 0) {
        // !UNFINISHED! the kill feed's custom icon by index, "cmd:<icon>", once it is on main.
    }
    const bool fromBot = damageData.KorvoActor && !damageData.KorvoActor->isRealPlayer;
    const Team team = damageData.KorvoActor ? damageData.KorvoActor->Team : Team::None;
    health->DoDamage(damageData.Damage, weaponName, damageData.Direction, damageData.ActorViewID,
                     fromBot, team, isHead, ID);
}

void kx_AIHitBox::DoDamage(int damage, const std::string& weaponName, engine::Vector3 direction,
                           int viewID, bool fromBot, Team team) {
    if (kx_AIShooterHealth* health = AI.get())
        health->DoDamage(isHead ? kHeadDamage : damage, weaponName, direction, viewID, fromBot,
                         team, isHead, ID);
}
