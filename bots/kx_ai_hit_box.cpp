// A bot's hit box hands its hits to the bot's health.
#include "bots/kx_ai_hit_box.h"

#include <cstdlib>

#include "bots/kx_ai_shooter_health.h"
#include "core/kx_game_data.h"
#include "match/kx_kill_feed.h"

void kx_AIHitBox::ReceiveDamage(DamageData damageData) {
    kx_AIShooterHealth* health = AI.get();
    if (!health) return;
    if (isHead) damageData.Damage = kHeadDamage;
    // Falls (103), bots' custom icons and peers' values lie outside the table: the table's
    // look-up answers those with its first weapon rather than reading past its end.
    const kx_GameData* data = kx_GameData::Instance();
    std::string weaponName = data ? data->GetWeapon(damageData.GunID).Name : std::string();
    if (damageData.GunID < 0) {
        // A custom kill-feed icon: index |id + 1|.
        const long index = std::labs(static_cast<long>(damageData.GunID) + 1);
        if (const kx_KillFeed* feed = kx_KillFeed::Instance();
            feed && index < static_cast<long>(feed->customIcons.size()))
            weaponName = "cmd:" + feed->customIcons[static_cast<std::size_t>(index)].Name;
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
