// The camera kick of the local player's shots: a pivot named "Recoil" above the camera rig
// pitches up by the accumulated kick while the gun in hand fires and comes back when it
// stops; or, without coming back, the kick goes to the mouse look, which keeps it.
#pragma once

#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class IWeaponOwner;
class kx_GunManager;

class kx_Recoil : public kx_Behaviour {
  public:
    float MaxRecoil = 5.0f;
    bool AutomaticallyComeBack = true;
    engine::Handle<engine::Transform> m_Transform;  // the recoil pivot
    engine::Vector3 RecoilRot;                      // rest angles of the pivot
    float Recoil = 0.0f;                            // current pitch kick, degrees
    float RecoilSpeed = 2.0f;
    bool wasFiring = false;
    float lerpRecoil = 0.0f;

    void SetRecoil(float amount, float speed);

    void Start() override;
    void OnUpdate() override;

  private:
    IWeaponOwner* owner_ = nullptr;
    engine::Handle<kx_GunManager> manager_;
};
