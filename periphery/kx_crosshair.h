// The crosshair of the local player's weapon, as state the HUD draws: its size per weapon,
// the flash of each shot, the hit marker (each time the local player's hit on an enemy is
// applied), and whether it shows (hidden while aiming, while blocked by the match, or when
// switched off).
#pragma once

#include <string>

#include "platform/engine/behaviour.h"

class kx_Crosshair : public engine::Behaviour {
  public:
    float size = 8.0f;         // the weapon's crosshair size at rest
    float currentSize = 8.0f;  // eases back to size after each shot's kick
    float fireKick = 4.0f;     // added to currentSize per shot
    float recoverSpeed = 12.0f;
    float hitMarkerTime = 0.3f;  // seconds a hit marker stays
    bool isAiming = false;
    bool isBlocked = false;
    bool isShown = true;
    bool isCrouch = false;
    int flashCount = 0;  // shots flashed since creation
    int hitCount = 0;    // hit markers shown since creation

    // The scene's crosshair: the cached one, else the first live one; may be none.
    static kx_Crosshair* Instance();

    void SetupCrosshairForWeapon(float scale);
    void OnFire();
    void OnHit();
    void OnAim(bool aiming) { isAiming = aiming; }
    void OnCrouch(bool crouch) { isCrouch = crouch; }
    void Block(bool blocked) { isBlocked = blocked; }
    void Show(bool shown) { isShown = shown; }

    bool visible() const { return isShown && !isBlocked && !isAiming; }
    bool hitMarkerVisible() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void onHitEnemy(const std::string&) { OnHit(); }
    double hitUntil_ = -1.0;
};
