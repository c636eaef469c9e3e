// Finding who threw or fired a physical projectile from where the shot's data says the
// shooter stood, so that a projectile never bursts on its own shooter, on the shooter's
// client as on the mirrored copies (which only know that position).
#pragma once

#include "platform/engine/math.h"

namespace engine {
class Transform;
}
namespace physics {
class Collider;
}

namespace kx_Thrower {
// The root of the player ("Player" or "Remote") standing at `origin`; none when nobody does.
engine::Transform* FindAt(engine::Vector3 origin);
// `own` no longer touches any collider below `root`.
void IgnoreAll(physics::Collider& own, engine::Transform& root);
}  // namespace kx_Thrower
