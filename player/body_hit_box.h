// One damageable bone of a player body: which bone, its collider and its damage scale.
#pragma once

#include <string>

#include "platform/engine/handle.h"
#include "platform/physics/body_rig.h"
#include "platform/physics/collider.h"

struct BodyHitBox {
    std::string Name;  // the bone object's name
    physics::HumanBone Bone = physics::HumanBone::Hips;
    float DamageMultiplier = 1.0f;
    engine::Handle<physics::Collider> collider;
};
