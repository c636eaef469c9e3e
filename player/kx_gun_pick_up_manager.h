// The floor weapons of a map scene: a dropped weapon is announced to the room (event 113)
// and made on every client; a pickup request removes the weapon everywhere and hands it to
// the picker. The first request the service delivers wins; the second finds nothing.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/client_types.h"
#include "player/rate_cap.h"

class kx_GunPickUp;

class kx_GunPickUpManager : public kx_NexoHelper, public kx_SceneInstance<kx_GunPickUpManager> {
  public:
    // Thrown weapons accepted per remote player and second; more are dropped and counted.
    static constexpr int kMaxThrowsPerSecond = 10;

    float ForceImpulse = 350.0f;
    engine::Handle<kx_GunPickUp> LastTrigger;
    int droppedThrows = 0;

    // Drops a weapon at `point`; info is [spare magazines, rounds in the magazine].
    void ThrowGun(int gunID, engine::Vector3 point, std::array<int, 2> info, bool AutoDestroy);
    // Asks the room to hand that floor weapon to the local player.
    void SendPickUp(const std::string& pickUpName, int id, int bullets, int clips);
    void OnNetworkCall(const net::NetTable& data, const net::MessageInfo& info);
    void NetworkInstanceWeapon(const net::NetTable& data, const net::MessageInfo& info);
    void NetworkPickUp(const net::NetTable& data, const net::MessageInfo& info);

    // Floor weapons register themselves: requests name only these.
    void Register(kx_GunPickUp& pickup);
    void Unregister(kx_GunPickUp& pickup);
    kx_GunPickUp* Find(const std::string& name) const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    bool underThrowCap(net::ActorNumber sender);
    std::vector<engine::Handle<kx_GunPickUp>> pickups_;
    std::map<net::ActorNumber, RateCap> throwCaps_;
    bool registered_ = false;
};
