// Burning players and bots that enter the area, and stopping when they leave.
#include "player/kx_damage_area.h"

#include <algorithm>

#include "core/kx_game_data.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "player/i_bot_health.h"
#include "player/kx_player_health_manager.h"
#include "player/match_link.h"

namespace {
// Damages players and bots that come into the trigger. For a player, a OneTime area deals one hit
// on entry; otherwise OnTriggerEnter starts a repeating burn on the target's own health component
// and remembers the target, so that the burn can be cancelled later. SetInfo marks the area as
// caused by a player and stores the damage record handed over with each burn, so it has to run
// before targets enter.
constexpr float kTickSeconds = 1.0f;
}

void kx_DamageArea::SetInfo(const std::string& from, bool networkCopy) {
    isPlayerCaused = true;
    isNetwork = networkCopy;
    DamageData e;
    if (std::optional<KorvoPlayer> me = match_link::FindKorvoActor(match_link::LocalPlayerViewID()))
        e.KorvoActor = *me;
    e.Cause = DamageCause::Player;
    e.From = from;
    cacheInformation = e;
}

void kx_DamageArea::markMolotov() {
    if (!cacheInformation) return;
    cacheInformation->Direction = transform().position();
    kx_GameData* data = kx_GameData::Instance();
    const int molotov = data ? data->GetWeaponID("Molotov") : -1;
    // An id of 0 or below counts as not found and leaves GunID as it was.
    if (molotov > 0) cacheInformation->GunID = molotov;
}

void kx_DamageArea::OnTriggerEnter(physics::Collider& other) {
    if (other.CompareTag("Player")) {
        kx_PlayerHealthManager* h = other.GetComponent<kx_PlayerHealthManager>();
        if (!h) return;
        // A single hit leaves nothing to cancel, so the player is not added to AllHitted.
        if (m_Type == AreaType::OneTime) {
            DamageData e;
            e.Damage = Damage;
            e.Direction = transform().position();
            e.Cause = DamageCause::Fire;
            h->GetDamage(e);
            return;
        }
        if (isPlayerCaused) {
            markMolotov();
            h->DoRepetingDamage(Damage, kTickSeconds, cacheInformation);
        } else {
            h->DoRepetingDamage(Damage, kTickSeconds, std::nullopt);
        }
        AllHitted.emplace_back(h);
        return;
    }
    if (other.CompareTag("AI") && !isNetwork && isPlayerCaused) {
        IBotHealth* bot = other.transform().root().GetComponent<IBotHealth>();
        if (!bot) return;
        // The bot is looked up from the root, so several of its colliders can lead to the same
        // one; a bot already listed is not set burning twice.
        for (const auto& known : AIHitted)
            if (known.get() == bot) return;
        markMolotov();
        bot->DoRepetingDamage(Damage, kTickSeconds, *cacheInformation);
        AIHitted.emplace_back(bot);
    }
}

void kx_DamageArea::OnTriggerExit(physics::Collider& other) {
    if (other.CompareTag("Player")) {
        kx_PlayerHealthManager* h = other.GetComponent<kx_PlayerHealthManager>();
        if (!h || m_Type != AreaType::Repeting) return;
        h->CancelRepetingDamage();
        // The same pass sweeps out handles whose player no longer exists.
        std::erase_if(AllHitted, [&](const auto& k) { return !k || k.get() == h; });
        return;
    }
    if (other.CompareTag("AI") && !isNetwork) {
        IBotHealth* bot = other.transform().root().GetComponent<IBotHealth>();
        if (!bot) return;
        std::erase_if(AIHitted, [&](const auto& k) { return !k || k.get() == bot; });
        if (m_Type == AreaType::Repeting) bot->CancelRepetingDamage();
    }
}

void kx_DamageArea::OnDisable() {
    for (auto& h : AllHitted)
        if (h) h->CancelRepetingDamage();
    AllHitted.clear();
    cacheInformation.reset();
    kx_Behaviour::OnDisable();
}
