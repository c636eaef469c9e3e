// A weapon lying in the level (placed there, or dropped by a player): the local player takes
// it by looking at it (Raycast) or standing in it (Trigger) and pressing E, or with the HUD's
// button; the request goes to every client through the pickup manager.
#pragma once

#include <cstdint>
#include <string>

#include "core/kx_behaviour.h"
#include "core/kx_event_handler.h"
#include "core/kx_gun_info.h"
#include "platform/engine/handle.h"
#include "platform/net/views/network_view.h"

class kx_GunPickUpManager;

enum class DetectMode : int { Raycast = 0, Trigger = 1 };

class kx_GunPickUp : public kx_Behaviour {
  public:
    struct m_Info {
        int Bullets = 0;  // rounds in the magazine
        int Clips = 0;    // spare magazines
    };
    static constexpr float kRetakeDelay = 2.0f;  // a dropped weapon's grace in Trigger mode

    int GunID = 0;
    DetectMode m_DetectMode = DetectMode::Raycast;
    bool PickupOnCollide = true;
    bool AutoDestroy = true;
    float DestroyIn = 15.0f;
    kx_EventHandler::UEvent onPickUp;
    bool Into = false;
    engine::Handle<kx_GunPickUpManager> pickupManager;
    m_Info Info;
    kx_GunInfo CacheGun;
    bool Equiped = false;
    bool isFocus = false;
    engine::Handle<net::NetworkView> localPlayerIn;
    std::uint8_t uniqueLocal = 0;

    void Pickup();
    void FocusThis(bool focus);
    bool IsFocus() const { return isFocus; }
    static bool PickUpInputPressed();

    void OnUpdate() override;
    void OnTriggerEnter(physics::Collider& other) override;
    void OnTriggerExit(physics::Collider& other) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void leave();
    bool blockedByMatch() const;
};
