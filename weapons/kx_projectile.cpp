// kx_Projectile: flight, the timer or the impact, and the explosion it leaves.
#include "weapons/kx_projectile.h"

#include <optional>

#include "core/korvo_player.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_weapon_damage.h"
#include "weapons/kx_weapon_match.h"
#include "weapons/thrower.h"

using engine::Quaternion;
using engine::Vector3;

// Carries a thrown body from its launch data to the explosion it leaves. SetUp copies the data,
// gives the body its velocity along its current forward axis, finds the thrower and starts the
// countdown unless OnHit is set, so rotation and OnHit must be right before it is called. The
// timer and the collision both end in detonate, which creates the blast, fills it in by type and
// destroys the body. For a bot's throw AISetUp has to come before that, as detonate hands the
// bot's identity on.
void kx_Projectile::SetUp(const BulletData& data) {
    damage = data.Damage;
    impactForce = data.ImpactForce;
    speed = data.Speed;
    ID = data.WeaponID;
    mName = data.WeaponName;
    isNetwork = data.isNetwork;
    throwOrigin_ = data.Position;
    direction = transform().forward();
    velocity = direction * speed;
    // The body gets one unit of speed more than the stored velocity: at speed 75 it leaves at 76,
    // while the velocity field keeps 75.
    if (auto* body = GetComponent<physics::Rigidbody>()) body->setVelocity(velocity + direction);
    findThrower();
    // One tick a second, the first after a full second, so TimeToExploit counts seconds: 10 goes
    // off on the tenth tick.
    if (!OnHit)
        InvokeRepeating(
            "CountDown", [this] { countDown(); }, 1.0f, 1.0f);
}

void kx_Projectile::AISetUp(int viewID, Team team, const std::string& botName) {
    AIFrom = true;
    AIViewID = viewID;
    AITeam = team;
    BotName = botName;
}

void kx_Projectile::IgnoreThrower(const std::vector<physics::Collider*>& colliders) {
    auto* own = GetComponent<physics::Collider>();
    if (!own) return;
    // The projectile's own collider may be in the list and is skipped, as a pair needs two
    // different colliders.
    for (physics::Collider* c : colliders)
        if (c && c != own) physics::Physics::IgnoreCollision(*own, *c, true);
}

// Mirrored copies are made by other code that knows only where the thrower stood.
void kx_Projectile::findThrower() {
    // The search goes by position, so throwOrigin_ must be filled first, as SetUp does.
    thrower_ = kx_Thrower::FindAt(throwOrigin_);
    if (auto* own = GetComponent<physics::Collider>(); own && thrower_)
        kx_Thrower::IgnoreAll(*own, *thrower_);
}

net::NetworkView* kx_Projectile::throwerView() const {
    return thrower_ ? thrower_->gameObject().GetComponent<net::NetworkView>() : nullptr;
}

// Compares the collider's root, so a collider anywhere beneath the thrower counts as the thrower.
bool kx_Projectile::isThrowers(const physics::Collider* collider) const {
    return collider && thrower_ && &collider->transform().root() == thrower_.get();
}

void kx_Projectile::OnFixedUpdate() {
    if (auto* body = GetComponent<physics::Rigidbody>())
        body->AddTorque(Vector3::up() * spinTorque, physics::ForceMode::Force);
}

void kx_Projectile::countDown() {
    if (exploded_) return;
    // The count drops before the test: from 2, the first tick leaves 1 and returns, the second
    // leaves 0 and detonates.
    if (--TimeToExploit > 0) return;
    CancelInvoke("CountDown");
    detonate(transform().position(), Quaternion::identity());
}

void kx_Projectile::OnCollisionEnter(const physics::Collision& collision) {
    // Bodies on a timer leave here, so contact does not set them off. The exploded_ test keeps a
    // further contact from creating a second blast.
    if (!OnHit || exploded_ || !collision.collider) return;
    // Returning here does not use up the detonation: the body flies on and can still go off at its
    // next contact.
    if (collision.collider->CompareTag("Projectile") || isThrowers(collision.collider)) return;
    // With no contact points the body's own position and straight up stand in, which still gives
    // LookRotation a usable direction.
    const Vector3 point =
        collision.contactCount() > 0 ? collision.GetContact(0).point : transform().position();
    const Vector3 normal =
        collision.contactCount() > 0 ? collision.GetContact(0).normal : Vector3::up();
    // Forces do not move a kinematic body, so it gets no push. The push follows the projectile's
    // forward axis, not the surface normal.
    if (collision.rigidbody && !collision.rigidbody->isKinematic())
        collision.rigidbody->AddForce(transform().forward() * impactForce,
                                      physics::ForceMode::Impulse);
    detonate(point, Quaternion::LookRotation(normal));
}

void kx_Projectile::detonate(Vector3 position, Quaternion rotation) {
    exploded_ = true;
    // With no template there is no blast to fill in, but the body is still destroyed at the end.
    engine::GameObject* blast =
        explosion.empty() ? nullptr : world().scenes().instantiate(explosion, position, rotation);
    if (blast) {
        switch (m_Type) {
            case ProjectileType::Grenade:
                if (auto* e = blast->GetComponent<kx_ExplosionDamage>()) {
                    e->isNetwork = isNetwork;
                    e->WeaponID = ID;
                    e->WeaponName = mName;
                    e->explosionDamage = damage;
                    e->explosionRadius = explosionRadius;
                    e->DisappearIn = explosionLifeTime;
                    // Credit goes to the thrower whichever way it went off.
                    e->ActorViewID = AIFrom ? AIViewID : kx_WeaponMatch::Get().LocalViewID();
                    e->shotID = shotID;
                    if (AIFrom) e->AISetUp(AIViewID, AITeam, BotName);
                }
                break;
            case ProjectileType::Molotov: {
                // A mirrored fire burns the player of this client, so it must carry the
                // thrower's name and record, not this client's own.
                const IWeaponMatch& match = kx_WeaponMatch::Get();
                std::optional<KorvoPlayer> thrower;
                std::string from;
                // The identity is sought in this order: the bot, the player found at the throw
                // origin, then this client's own player.
                if (AIFrom) {
                    from = BotName;
                    if (const KorvoPlayer* bot = match.FindKorvoActor(AIViewID)) thrower = *bot;
                } else if (net::NetworkView* view = throwerView()) {
                    thrower = KorvoPlayer(view);
                    from = thrower->Name;
                } else {
                    from = kx_WeaponMatch::LocalNickName();
                    if (const KorvoPlayer* me = match.LocalActor()) thrower = *me;
                }
                // The record goes in as a pointer to the local copy, or null when no actor was
                // found. A name can be present without a record, as for a bot the match does not
                // know.
                kx_WeaponDamage::ConfigureFireArea(*blast, from, thrower ? &*thrower : nullptr,
                                                   isNetwork);
                break;
            }
            case ProjectileType::Smoke:
                break;
        }
    }
    engine::Destroy(gameObject());
}
