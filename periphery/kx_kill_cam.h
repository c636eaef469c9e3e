// The kill camera made where the local player died: it circles the body and looks at the
// killer (orbit), or stays put looking at where the player fell (observe).
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_KillCam : public kx_Behaviour {
  public:
    float Distance = 4.0f;
    float Height = 2.0f;
    float OrbitSpeed = 30.0f;  // degrees a second

    engine::Handle<engine::Transform> target;  // what the camera circles
    engine::Handle<engine::Transform> killer;  // whom it turns to, when known
    std::string killerName;
    DamageCause cause = DamageCause::Player;

    // Orbit the body; the killer's player object, when the sender's is found, is looked at.
    void SetTarget(engine::Transform* killerObject, DamageCause why, const std::string& name,
                   engine::Transform* body);
    // Observe: stay here and look at the player's last place.
    void PositionedAndLookAt(const engine::Transform& player);

    void OnLateUpdate() override;

  private:
    float angle_ = 0.0f;
    bool orbit_ = false;
};
