// The shooter of a projectile, found by the root position its shot data carries.
#include "weapons/thrower.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace {
// The data copies the root's position in the frame the projectile is made.
constexpr float kReach = 0.01f;
}  // namespace

engine::Transform* kx_Thrower::FindAt(engine::Vector3 origin) {
    for (const char* tag : {"Player", "Remote"})
        for (engine::GameObject* go : engine::GameObject::FindGameObjectsWithTag(tag)) {
            engine::Transform& root = go->transform().root();
            if (engine::Vector3::Distance(root.position(), origin) <= kReach) return &root;
        }
    return nullptr;
}

void kx_Thrower::IgnoreAll(physics::Collider& own, engine::Transform& root) {
    for (physics::Collider* c : root.gameObject().GetComponentsInChildren<physics::Collider>(true))
        if (c != &own) physics::Physics::IgnoreCollision(own, *c, true);
}
