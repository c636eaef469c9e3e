// The player's answers to its weapons, through its references.
#include "weapons/kx_player_weapon_owner.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "player/kx_camera_ray.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "player/kx_player_settings.h"

// Passes each order or question from a weapon on to the player component that deals with it,
// reached through the one references handle that Awake fills. The links are checked at the time of
// the call, so a component that is absent turns an order into a no-op and a question into a
// neutral default. Two things are kept between calls, both filled by const getters: the raw
// collider pointers and the touch controls found in the scene. The touch questions go to those
// controls and do not need the references.
void kx_PlayerWeaponOwner::Awake() {
    if (!references) references = GetComponent<kx_PlayerReferences>();
}

kx_PlayerReferences* kx_PlayerWeaponOwner::refs() const { return references.get(); }

void kx_PlayerWeaponOwner::IsFire(GunType type, engine::Vector3 hitPosition) {
    if (auto* r = refs(); r && r->playerNetwork) r->playerNetwork->IsFire(type, hitPosition);
}

void kx_PlayerWeaponOwner::IsFireGrenade(float spread, engine::Vector3 position,
                                         engine::Quaternion rotation,
                                         engine::Vector3 angularVelocity) {
    if (auto* r = refs(); r && r->playerNetwork)
        r->playerNetwork->IsFireGrenade(spread, position, rotation, angularVelocity);
}

void kx_PlayerWeaponOwner::SyncCustomProjectile(const net::NetTable& data) {
    if (auto* r = refs(); r && r->playerNetwork) r->playerNetwork->SyncCustomProjectile(data);
}

void kx_PlayerWeaponOwner::SetFPState(PlayerFPState state) {
    if (auto* r = refs(); r && r->playerNetwork) r->playerNetwork->FPState = state;
}

// The network side takes the flag as a number: 1 for blocked, 0 for free.
void kx_PlayerWeaponOwner::SetWeaponBlocked(bool blocked) {
    if (auto* r = refs(); r && r->playerNetwork)
        r->playerNetwork->SetWeaponBlocked(blocked ? 1 : 0);
}

void kx_PlayerWeaponOwner::DoSpawnWeaponRenderEffect(
    const std::vector<engine::Renderer*>& renderers) {
    if (auto* r = refs(); r && r->playerSettings)
        r->playerSettings->DoSpawnWeaponRenderEffect(renderers);
}

PlayerState kx_PlayerWeaponOwner::ControllerState() const {
    auto* r = refs();
    return r && r->firstPersonController ? r->firstPersonController->State : PlayerState::Idle;
}

bool kx_PlayerWeaponOwner::IsCrouching() const {
    auto* r = refs();
    return r && r->firstPersonController && r->firstPersonController->Crounching;
}

// With no controller the player counts as on the ground, so the default here is true where
// IsCrouching falls back to false. A weapon is then not treated as airborne just because a link is
// absent.
bool kx_PlayerWeaponOwner::IsGrounded() const {
    auto* r = refs();
    return !r || !r->firstPersonController || r->firstPersonController->isGrounded();
}

float kx_PlayerWeaponOwner::VelocityMagnitude() const {
    auto* r = refs();
    return r && r->firstPersonController ? r->firstPersonController->VelocityMagnitude : 0.0f;
}

float kx_PlayerWeaponOwner::RunFov() const {
    auto* r = refs();
    return r && r->firstPersonController ? r->firstPersonController->RunFov : 0.0f;
}

float kx_PlayerWeaponOwner::HeadBobMagnitude() const {
    auto* r = refs();
    return r && r->firstPersonController ? r->firstPersonController->headBobMagnitude : 0.0f;
}

engine::Transform* kx_PlayerWeaponOwner::CameraRoot() const {
    auto* r = refs();
    return r && r->firstPersonController ? r->firstPersonController->CameraRoot.get() : nullptr;
}

// The side given by the caller is dropped, since the controller's method takes none.
void kx_PlayerWeaponOwner::PlayFootStepAudio(bool) {
    if (auto* r = refs(); r && r->firstPersonController)
        r->firstPersonController->PlayFootStepAudio();
}

void kx_PlayerWeaponOwner::SetVerticalOffset(float degrees) {
    if (auto* r = refs(); r && r->firstPersonController)
        r->firstPersonController->mouseLook.SetVerticalOffset(degrees);
}

void kx_PlayerWeaponOwner::CombineVerticalOffset() {
    if (auto* r = refs(); r && r->firstPersonController)
        r->firstPersonController->mouseLook.CombineVerticalOffset();
}

engine::Camera* kx_PlayerWeaponOwner::PlayerCamera() const {
    auto* r = refs();
    return r ? r->playerCamera.get() : nullptr;
}

engine::Camera* kx_PlayerWeaponOwner::WeaponCamera() const {
    auto* r = refs();
    return r ? r->weaponCamera.get() : nullptr;
}

// 60 stands in while there are no references; with them the value is read anew on each call.
float kx_PlayerWeaponOwner::DefaultCameraFOV() const {
    auto* r = refs();
    return r ? r->DefaultCameraFOV : 60.0f;
}

float kx_PlayerWeaponOwner::CameraRayExtraDistance() const {
    auto* r = refs();
    kx_CameraRay* ray = r ? r->cameraRay.get() : nullptr;
    return ray ? ray->ExtraDistance : 0.0f;
}

const std::vector<physics::Collider*>& kx_PlayerWeaponOwner::OwnColliders() const {
    if (auto* r = refs()) {
        const auto& all = r->GetAllColliders();
        // The copy is refilled when its count differs from the references' list: 3 held against 5
        // listed clears it and copies all 5, while equal counts reuse it. Callers get a reference
        // to this member, so a later call can change what they see. Without references the last
        // copy is returned, empty at first.
        if (colliders_.size() != all.size()) {
            colliders_.clear();
            for (const auto& c : all) colliders_.push_back(c.get());
        }
    }
    return colliders_;
}

// The scene's touch controls, looked for at most once a frame while there are none.
const IWeaponTouchInput* kx_PlayerWeaponOwner::touch() const {
    // Controls already found are returned without a search, so the frame check below matters just
    // while there are none.
    if (const IWeaponTouchInput* known = touch_.get()) return known;
    const std::int64_t frame = world().time().frameCount;
    // If the search fails in frame 120, a second touch question in frame 120 gets null here, and
    // the first one in frame 121 searches again.
    if (frame == touchMissedFrame_) return nullptr;
    touch_.reset(engine::FindObjectOfType<IWeaponTouchInput>());
    if (!touch_) touchMissedFrame_ = frame;
    return touch_.get();
}

bool kx_PlayerWeaponOwner::TouchFireHeld() const {
    const IWeaponTouchInput* t = touch();
    return t && t->FireHeld();
}

bool kx_PlayerWeaponOwner::TouchAiming() const {
    const IWeaponTouchInput* t = touch();
    return t && t->Aiming();
}
