// Recoil: a pivot made above the camera rig on start, turned by the kick every frame.
#include "weapons/kx_recoil.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "weapons/i_weapon_owner.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"
#include "weapons/kx_weapon_match.h"

using engine::Quaternion;

// Turns shots into camera kick. Start puts a pivot between the rig and its former parent,
// SetRecoil adds to a capped sum, and OnUpdate moves either the pivot or the owner's vertical look
// towards that sum while the gun in hand fires. Once firing stops, the pivot swings back to rest
// or the look takes the offset in. On a remote copy no pivot is made, and OnUpdate does nothing
// without one.
void kx_Recoil::Start() {
    if (!kx_WeaponMatch::OwnedHere(*this)) {  // a remote copy: nobody looks through it
        setEnabled(false);
        return;
    }
    engine::Transform* parent = transform().parent();
    engine::GameObject& pivot = engine::GameObject::Create(world(), "Recoil");
    // Passing false keeps local values; with these zeroed, pivot and rig both sit exactly at the
    // parent, and any local offset the rig had is dropped.
    pivot.transform().setParent(parent, false);
    pivot.transform().setLocalPosition({});
    pivot.transform().setLocalRotation(Quaternion::identity());
    transform().setParent(&pivot.transform(), false);
    transform().setLocalPosition({});
    transform().setLocalRotation(Quaternion::identity());
    m_Transform = &pivot.transform();
    RecoilRot = pivot.transform().localEulerAngles();
    owner_ = GetComponentInParent<IWeaponOwner>();
    engine::Transform& root = transform().root();
    manager_ = root.gameObject().GetComponentInChildren<kx_GunManager>(true);
}

void kx_Recoil::SetRecoil(float amount, float speed) {
    // With the default cap of 5, a kick of 2 on top of 4 gives 5.
    Recoil = std::clamp(Recoil + amount, 0.0f, MaxRecoil);
    RecoilSpeed = speed;
}

void kx_Recoil::OnUpdate() {
    if (!m_Transform) return;
    engine::Transform& pivot = *m_Transform;
    const float factor = engine::Time::deltaTime() * RecoilSpeed;
    kx_Gun* gun = manager_ ? manager_->GetCurrentWeapon() : nullptr;
    if (gun && gun->isFiring) {
        if (AutomaticallyComeBack) {
            pivot.setLocalRotation(Quaternion::Slerp(
                pivot.localRotation(),
                Quaternion::Euler(RecoilRot.x - Recoil, RecoilRot.y, RecoilRot.z), factor));
        } else {
            lerpRecoil = engine::Mathf::Lerp(lerpRecoil, Recoil, factor);
            if (owner_) owner_->SetVerticalOffset(-lerpRecoil);
        }
        wasFiring = true;
        return;
    }
    if (AutomaticallyComeBack || !gun) {
        pivot.setLocalRotation(
            Quaternion::Slerp(pivot.localRotation(), Quaternion::Euler(RecoilRot), factor));
        // The kick left is how far the pivot still points up from rest.
        const float pitch = engine::Mathf::DeltaAngle(RecoilRot.x, pivot.localEulerAngles().x);
        // A pivot at 357 degrees with rest at 0 is -3 from rest, so 3 is left, and the next burst
        // builds on that.
        Recoil = std::clamp(-pitch, 0.0f, MaxRecoil);
        wasFiring = false;
    } else if (wasFiring) {
        // wasFiring lets this run once per burst. The look has taken the kick in, so both sums
        // start again from zero.
        Recoil = 0.0f;
        lerpRecoil = 0.0f;
        if (owner_) owner_->CombineVerticalOffset();
        wasFiring = false;
    }
}
