// The kill camera's two ways of watching.
#include "periphery/kx_kill_cam.h"

#include <cmath>

#include "platform/engine/time.h"
#include "platform/engine/transform.h"

// Drives the kill camera in one of two modes. SetTarget starts an orbit that OnLateUpdate advances
// each frame, while PositionedAndLookAt places the camera once and switches the orbit off.
void kx_KillCam::SetTarget(engine::Transform* killerObject, DamageCause why,
                           const std::string& name, engine::Transform* body) {
    killer = killerObject;
    cause = why;
    killerName = name;
    target = body;
    orbit_ = true;
}

void kx_KillCam::PositionedAndLookAt(const engine::Transform& player) {
    orbit_ = false;
    transform().setPosition(player.position() + engine::Vector3{0, Height, -Distance});
    transform().LookAt(player.position());
}

void kx_KillCam::OnLateUpdate() {
    if (!orbit_) return;
    engine::Transform* body = target.get();
    // Without a body the camera keeps its last pose and angle.
    if (!body) return;
    angle_ += OrbitSpeed * engine::Time::deltaTime();
    const float rad = angle_ * engine::Mathf::Deg2Rad;
    // With the defaults, angle 0 gives {0, 2, 4} and 90 degrees about {4, 2, 0}.
    const engine::Vector3 around{std::sin(rad) * Distance, Height, std::cos(rad) * Distance};
    transform().setPosition(body->position() + around);
    engine::Transform* look = killer.get();
    transform().LookAt(look ? look->position() : body->position());
}
