// A falling missile.
#include "progression/kx_missile.h"

#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "progression/kill_streak_weapon_id.h"
#include "weapons/bullet_data.h"
#include "weapons/kx_explosion_damage.h"
#include "weapons/kx_weapon_match.h"

// Flies a missile along its forward axis and bursts it at the first collider in its way. Each
// frame's stretch is tested with a ray before the move, so a fast missile cannot skip a thin wall
// between two frames. A hit passes a damage record to the blast prefab; running out of lifetime
// removes the missile with no blast.
void kx_Missile::OnUpdate() {
    if (exploded_) return;
    const float dt = engine::Time::deltaTime();
    age_ += dt;
    const engine::Vector3 from = transform().position();
    const engine::Vector3 dir = transform().forward();
    const float step = speed * dt;
    physics::RaycastHit hit;
    // The ray is exactly as long as this frame's move: at speed 60 and a frame of 0.02 s, 1.2
    // metres. Trigger volumes do not stop it.
    if (physics::Physics::Raycast(
            from, dir, hit, step,
            physics::LayerMask::defaultRaycast().without(physics::kTriggerLayer),
            physics::QueryTriggerInteraction::Ignore)) {
        explode(hit.point);
        return;
    }
    transform().setPosition(from + dir * step);
    if (age_ > lifeTime) engine::Destroy(gameObject());
}

void kx_Missile::explode(engine::Vector3 point) {
    // Set first, so a further OnUpdate before the object is gone cannot burst it again.
    exploded_ = true;
    if (engine::GameObject* blast = world().scenes().instantiate(explosionPrefab, point, {}))
        if (auto* e = blast->GetComponent<kx_ExplosionDamage>()) {
            BulletData data;
            data.isNetwork = isNetwork;
            data.WeaponName = "Missile Gust";
            data.WeaponID = KillStreakWeaponID("Missile Gust");
            data.Position = point;
            if (kx_GameManager* match = kx_GameManager::Instance())
                data.KorvoActor = match->LocalActor;
            // The mirror flag goes on both the record and the component, before SetUp is called.
            e->isNetwork = isNetwork;
            e->SetUp(data, kx_WeaponMatch::Get().LocalViewID());
        }
    engine::Destroy(gameObject());
}
