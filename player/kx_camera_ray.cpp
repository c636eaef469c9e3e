// Looking at floor weapons: a ray from the camera each frame while one is registered.
#include "player/kx_camera_ray.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "player/kx_gun_pick_up.h"

// Keeps a list of registered pickups and, while it is not empty, casts one ray per frame along
// this transform's forward to find which of them is looked at. SetActiver fills and prunes the
// list, and OnUpdate moves the focus, calling FocusThis only when the target changes.
void kx_CameraRay::SetActiver(bool active, std::uint8_t id, kx_GunPickUp* pickup) {
    std::erase_if(checking_, [&](const Checked& c) { return c.id == id || !c.pickup; });
    if (active && pickup) checking_.push_back({id, pickup});
    // Focus must be released here: once the last entry is gone, OnUpdate returns before it could
    // tell the pickup that it is no longer looked at.
    if (!active && focused_ && focused_->uniqueLocal == id) {
        focused_->FocusThis(false);
        focused_.reset();
    }
}

void kx_CameraRay::OnUpdate() {
    if (checking_.empty()) return;
    physics::RaycastHit hit;
    kx_GunPickUp* looked = nullptr;
    if (physics::Physics::Raycast(transform().position(), transform().forward(), hit, Distance,
                                  physics::LayerMask::all(),
                                  physics::QueryTriggerInteraction::Collide) &&
        hit.collider)
        looked = hit.collider->GetComponentInParent<kx_GunPickUp>();
    const bool registered =
        looked && std::any_of(checking_.begin(), checking_.end(),
                              [&](const Checked& c) { return c.pickup.get() == looked; });
    if (!registered) looked = nullptr;
    if (looked == focused_.get()) return;
    if (kx_GunPickUp* old = focused_.get()) old->FocusThis(false);
    focused_ = looked;
    if (looked) looked->FocusThis(true);
}
