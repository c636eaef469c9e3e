// kx_HelicopterSupportAI: the networked support helicopter. Its owner (the caller's client)
// flies it above the caller, follows the caller's next life after a death, looks for an
// enemy in sight once a second and shoots it; its shots carry damage only there. The other
// clients follow its streamed position then rotation and fire the same shots as mirrors
// when the owner sends "RPCHeliFire"; a call from anyone but the owner is dropped.
#pragma once

#include <string>

#include "core/kx_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/layers.h"

class kx_HelicopterSupportAI : public kx_Behaviour, public net::StreamObserver {
  public:
    int bulletDamage = 20;
    float fireRate = 0.1f;
    float altitudeFromTarget = 35.0f;
    float detectionRadius = 35.0f;
    physics::LayerMask detectionLayers = physics::LayerMask::only(physics::kLevelLayer);
    engine::Handle<engine::Transform> helixTransform, followTarget, enemyTarget, firePoint;
    // The gun's sound, looping on the owner's client while it shoots.
    std::string fireAudio = "helicopter.fire";

    engine::Vector3 startPosition, lastPosition, velocity, lastTargetPosition;
    float floatOffset = 0;
    engine::Vector3 correctPlayerPos;
    engine::Quaternion correctPlayerRot;
    float lastFire = 0;
    bool wasTargeting = false, waitBeforeTargetAgain = false, canFire = false;
    bool drawBack = false, haveArrive = false;
    int shotsFired = 0;

    // Owner: remembers the start and follows the local player.
    void SetUp();
    bool isOwner() const;

    void OnSerializeNetworkView(net::NetStream& stream, const net::MessageInfo& info) override;
    void OnUpdate() override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void searchTarget();
    void move(float dt);
    void turn(float dt);
    void fire();
    void shoot(engine::Vector3 target, bool network);
    bool inSight(engine::Vector3 point) const;
    void onLocalSpawn();
    void followLocal();
    void stopFireSound();
    net::NetworkView* view_ = nullptr;
    engine::AudioSource* fireSource_ = nullptr;
    int frames_ = 0;
    bool setUp_ = false;
};
