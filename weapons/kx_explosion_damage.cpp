// kx_ExplosionDamage: who a blast reaches, whether it sees them, and how much it deals.
#include "weapons/kx_explosion_damage.h"

#include <algorithm>
#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "player/kx_player_health_manager.h"
#include "weapons/bullet_data.h"
#include "weapons/kx_shot_probe.h"
#include "weapons/kx_weapon_damage.h"
#include "weapons/kx_weapon_match.h"

using engine::Vector3;

namespace {
// Heights added to both ends of a sight ray. Players and bots are tried at both the high and the
// low one, and one clear ray is enough, so a low wall that stops the ray at 0.15 does not shelter
// someone seen at 0.6.
constexpr float kHighSight = 0.6f;
constexpr float kLowSight = 0.15f;
constexpr float kPropSight = 0.1f;
}  // namespace

// Damage falls in a straight line from full at the centre to nothing at the edge, with fractions
// cut off. For damage 100 and radius 5, a distance of 2 gives 100 * 3 / 5 = 60, and a distance of
// 7 gives -40, which is raised to 0. A radius that is zero, negative or not a number yields 0.
int kx_ExplosionDamage::Falloff(float explosionDamage, float explosionRadius, float d) {
    if (!(explosionRadius > 0.0f)) return 0;
    const int full = static_cast<int>(std::trunc(explosionDamage));
    const int scaled =
        static_cast<int>(std::trunc(explosionDamage * (explosionRadius - d) / explosionRadius));
    // The inner max keeps the upper bound from dropping below the lower one when the damage is
    // negative, a case std::clamp does not allow.
    return std::clamp(scaled, 0, std::max(0, full));
}

// Must run before Start, which reads isNetwork and deals the damage. A record with damage 0 leaves
// the component's own explosionDamage in force.
void kx_ExplosionDamage::SetUp(const BulletData& data, int actorViewID) {
    isNetwork = data.isNetwork;
    WeaponID = data.WeaponID;
    WeaponName = data.WeaponName;
    ActorViewID = actorViewID;
    if (data.Damage > 0.0f) explosionDamage = data.Damage;
}

// SetUp writes ActorViewID too, so for a bot's blast the later of the two calls decides it.
void kx_ExplosionDamage::AISetUp(int viewID, Team team, const std::string& botName) {
    isFromBot = true;
    ActorViewID = viewID;
    AITeam = team;
    BotName = botName;
}

// The blast goes off here, once its set-up is complete. A mirrored one deals no damage and shakes
// no camera from this method; it just waits for its removal.
void kx_ExplosionDamage::Start() {
    detonated_ = true;
    if (!isNetwork) {
        const kx_GameData* data = kx_GameData::Instance();
        // Explosions of another type than Normal hurt only when the game settings allow it.
        const bool damages =
            explosionType == ExplosionType::Normal || (data && data->ArriveKitsCauseDamage);
        if (damages) ApplyDamage();
        // The local player's camera shakes when in reach.
        if (const net::Player* local = kx_NexoNetwork::LocalPlayer()) {
            if (engine::GameObject* me = playerObjectOf(*local))
                if (Vector3::Distance(me->transform().position(), transform().position()) <=
                    explosionRadius)
                    kx_EventHandler::DoPlayerCameraShake(shakerPresent, shakerKey, 1.0f);
        }
    }
    engine::Destroy(gameObject(), DisappearIn * 0.5f);
}

// One blast can book several hits under a single shot id. The miss is therefore decided last,
// after both passes had their chance to set hitSomeone_.
void kx_ExplosionDamage::ApplyDamage() {
    const std::string from = isFromBot ? BotName : kx_WeaponMatch::LocalNickName();
    damagePlayers(from);
    damageOthers(from);
    if (!hitSomeone_ && shotID != 0) kx_ShotProbe::Of(world()).RecordMiss(shotID, 0.0f);
}

void kx_ExplosionDamage::noteHit(const std::string& victim, float d, int dealt) {
    // A target reached for 0 damage does not count as hit, so a blast that dealt nothing anywhere
    // still ends as a miss.
    if (dealt <= 0 || shotID == 0) return;
    hitSomeone_ = true;
    kx_ShotProbe::Of(world()).RecordHit(shotID, victim, d, dealt);
}

// A ray from the blast to the target (both lifted) must first meet the target's own body.
bool kx_ExplosionDamage::sees(Vector3 target, const engine::GameObject& root, float lift) {
    const Vector3 from = transform().position() + Vector3{0, lift, 0};
    const Vector3 to = target + Vector3{0, lift, 0};
    const Vector3 d = to - from;
    // A target practically at the centre, closer than 0.0001 units, counts as seen, because the
    // ray would have no usable direction.
    if (d.sqrMagnitude() < 1e-8f) return true;
    if (!physics::Physics::Raycast(
            from, d, hitInfo, explosionRadius,
            physics::LayerMask::defaultRaycast().with(physics::kIgnoreRaycastLayer),
            physics::QueryTriggerInteraction::Ignore))
        return false;
    // The comparison is by root name, so any collider of the target's body will do, not just the
    // one nearest its position.
    return hitInfo.collider &&
           hitInfo.collider->transform().root().gameObject().name() == root.name();
}

// A player's object in this scene: the match's actor record, else the player root whose
// network view that player owns. (Looking it up by name would find any object of that name,
// a scoreboard row as well.)
engine::GameObject* kx_ExplosionDamage::playerObjectOf(const net::Player& player) const {
    if (kx_GameManager* gm = kx_GameManager::Instance())
        if (engine::Transform* t = gm->FindActor(player)) return &t->root().gameObject();
    for (const auto& go : world().objects()) {
        // Only active root objects that are not being destroyed are considered. The health manager
        // is required as well, since a player may own network views on objects that are not his
        // body.
        if (go->transform().parent() || go->isDestroying() || !go->activeInHierarchy()) continue;
        const net::NetworkView* view = go->GetComponent<net::NetworkView>();
        if (view && view->ownerActorNr() == player.actorNumber &&
            go->GetComponent<kx_PlayerHealthManager>())
            return go.get();
    }
    return nullptr;
}

// Walks the room's player list rather than colliders, so a player with many hit boxes is damaged
// at most once per blast. Without a room nobody is damaged here, and damageOthers still runs.
void kx_ExplosionDamage::damagePlayers(const std::string& from) {
    net::Client* client = kx_NexoNetwork::NexoClient();
    const net::Room* room = client ? client->room() : nullptr;
    if (!room) return;
    const kx_GameData* data = kx_GameData::Instance();
    const bool selfDamage = data && data->SelfGrenadeDamage;
    const bool teams = kx_WeaponMatch::IsTeamMode();
    const Team throwerTeam = isFromBot ? AITeam : kx_WeaponMatch::LocalTeam();
    const Vector3 centre = transform().position();
    for (const auto& [actor, player] : room->players) {
        if (player.isInactive) continue;
        engine::GameObject* object = playerObjectOf(player);
        if (!object) continue;
        // For a bot's blast the local player is an ordinary target, so the self-damage setting
        // does not apply to him.
        const bool thrower = player.isLocal && !isFromBot;
        if (thrower && !selfDamage) continue;
        const Team team = kx_WeaponMatch::TeamOf(player);
        // The thrower is exempt from the team rule. He is on his own team, and without the
        // exemption SelfGrenadeDamage would have no effect in team modes.
        if (teams && !thrower && team == throwerTeam) continue;
        const Vector3 at = object->transform().position();
        const float d = Vector3::Distance(centre, at);
        if (d > explosionRadius) continue;
        engine::GameObject& root = object->transform().root().gameObject();
        if (!sees(at, root, kHighSight) && !sees(at, root, kLowSight)) continue;
        kx_HitRecord record;
        record.Damage = Falloff(explosionDamage, explosionRadius, d);
        record.Direction = centre;
        record.From = from;
        record.Cause = isFromBot ? DamageCause::Bot : DamageCause::Explosion;
        record.GunID = WeaponID;
        record.ActorViewID = ActorViewID;
        record.withLocalActor = true;
        noteHit(root.name(), d, kx_WeaponDamage::ToPlayerHealth(*object, record));
    }
}

// Handles what the sphere query finds besides players, who are skipped by tag because
// damagePlayers has dealt with them. Bots need a sight ray at either height, while everything else
// needs one low ray to the very collider found.
void kx_ExplosionDamage::damageOthers(const std::string& from) {
    const Vector3 centre = transform().position();
    physics::Physics::OverlapSphere(centre, explosionRadius, overlaps_);
    botsHit_.clear();
    const Team throwerTeam = isFromBot ? AITeam : kx_WeaponMatch::LocalTeam();
    for (physics::Collider* c : overlaps_) {
        if (!c) continue;
        const std::string& tag = c->tag();
        if (tag == "Player" || tag == "BodyPart" || tag == "Untagged") continue;
        engine::GameObject& root = c->transform().root().gameObject();
        const Vector3 at = c->transform().position();
        const float d = Vector3::Distance(centre, at);
        const int damage = Falloff(explosionDamage, explosionRadius, d);
        if (tag == "AI") {
            // A bot may have several colliders in the sphere but takes damage once. It is listed
            // only after a sight test succeeds, so a covered limb does not spare a bot whose next
            // collider is in view. The distance, and so the damage, is that of the first collider
            // seen.
            if (std::find(botsHit_.begin(), botsHit_.end(), &root) != botsHit_.end()) continue;
            if (!sees(at, root, kHighSight) && !sees(at, root, kLowSight)) continue;
            botsHit_.push_back(&root);
            noteHit(root.name(), d,
                    kx_WeaponDamage::ToBot(c->gameObject(), damage,
                                           WeaponName.empty() ? "Grenade" : WeaponName, centre,
                                           ActorViewID, isFromBot, throwerTeam));
            continue;
        }
        const Vector3 lift{0, kPropSight, 0};
        // The ray must meet this same collider first, which is stricter than the root comparison
        // in sees(): another part of the same object in front blocks it. hitInfo is examined only
        // when the ray hit something.
        if (!physics::Physics::Raycast(centre + lift, at + lift - (centre + lift), hitInfo,
                                       explosionRadius, physics::LayerMask::defaultRaycast(),
                                       physics::QueryTriggerInteraction::Ignore) ||
            hitInfo.collider != c)
            continue;
        kx_HitRecord record;
        record.Damage = damage;
        record.Direction = centre;
        record.From = from;
        record.Cause = isFromBot ? DamageCause::Bot : DamageCause::Explosion;
        record.GunID = WeaponID;
        record.ActorViewID = ActorViewID;
        record.KorvoActor = kx_WeaponMatch::Get().FindKorvoActor(ActorViewID);
        noteHit(root.name(), d, kx_WeaponDamage::ToDamageable(c->gameObject(), record));
    }
}
