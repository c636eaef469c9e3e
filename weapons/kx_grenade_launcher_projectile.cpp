// The rocket: one push, one burst.
#include "weapons/kx_grenade_launcher_projectile.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_weapon_match.h"
#include "weapons/thrower.h"

namespace {
// A mirrored rocket may start inside its shooter's remote body for a moment.
constexpr float kMirrorGrace = 0.005f;
}  // namespace

// Arms the rocket for one flight. It also resets what a pooled rocket keeps from its last use: the
// detecting flag, the start time and the velocity.
void kx_GrenadeLauncherProjectile::SetInfo(const BulletData& data) {
    bulletData = data;
    detecting = true;
    instanceTime = engine::Time::time();
    // The shooter is looked up by the shot's origin, so data.Position must still be the place it
    // was fired from.
    shooter_ = kx_Thrower::FindAt(data.Position);
    if (auto* own = GetComponent<physics::Collider>(); own && shooter_)
        kx_Thrower::IgnoreAll(*own, *shooter_);
    if (auto* body = GetComponent<physics::Rigidbody>()) {
        // Speed left over from an earlier flight would add to the impulse and bend the new path.
        body->setVelocity({});
        body->AddForce(transform().forward() * data.Speed, physics::ForceMode::Impulse);
    }
}

void kx_GrenadeLauncherProjectile::SetShooter(engine::Transform& root) {
    shooter_ = &root;
    if (auto* own = GetComponent<physics::Collider>()) kx_Thrower::IgnoreAll(*own, root);
}

void kx_GrenadeLauncherProjectile::OnCollisionEnter(const physics::Collision& collision) {
    if (!detecting || !collision.collider) return;
    // Roots are compared, so a touch on any part of the shooter's hierarchy is ignored and the
    // rocket stays armed.
    if (shooter_ && &collision.collider->transform().root() == shooter_.get()) return;
    // A mirror touching something 0.003 s after its start flies on; at 0.02 s it bursts.
    if (bulletData.isNetwork && engine::Time::time() - instanceTime < kMirrorGrace) return;
    // Cleared before the blast is made, so a second contact cannot burst the rocket again.
    detecting = false;
    const engine::Vector3 point =
        collision.contactCount() > 0 ? collision.GetContact(0).point : transform().position();
    if (engine::GameObject* blast =
            explosionPrefab.empty() ? nullptr
                                    : world().scenes().instantiate(explosionPrefab, point, {})) {
        if (auto* e = blast->GetComponent<kx_ExplosionDamage>()) {
            e->isNetwork = bulletData.isNetwork;
            // The origin of the shot gives way to the place of the burst, and this must happen
            // before SetUp receives the data.
            bulletData.Position = transform().position();
            e->explosionRadius = ExplosionRadius;
            e->DisappearIn = explosionLifeTime;
            e->SetUp(bulletData, kx_WeaponMatch::Get().LocalViewID());
        }
    }
    if (Pooled)
        gameObject().SetActive(false);
    else
        engine::Destroy(gameObject());
}
