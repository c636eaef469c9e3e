// The scope overlay follows the aim; the model hides behind it.
#include "weapons/kx_sniper_scope.h"

#include <string>

#include "periphery/kx_weapon_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/physics/physics.h"
#include "weapons/kx_gun.h"

// Fades the scope overlay by the gun's state and swaps the weapon model for it. OnUpdate moves
// alpha up or down and hands it to the HUD; hidden_ remembers that the model was turned off, so it
// is brought back once per aim. OnDisable resets everything at once.
void kx_SniperScope::Awake() {
    kx_Behaviour::Awake();
    if (!Gun) Gun = GetComponentInParent<kx_Gun>();
}

void kx_SniperScope::OnDisable() {
    // Put away: no overlay left over the next weapon.
    alpha = 0.0f;
    if (kx_WeaponHUD* hud = kx_WeaponHUD::Instance()) hud->SetScope(0.0f);
    for (auto& o : OnScopeDisable)
        if (o) o->SetActive(true);
    hidden_ = false;
    kx_Behaviour::OnDisable();
}

void kx_SniperScope::OnUpdate() {
    if (!Gun) return;
    kx_WeaponHUD* hud = kx_WeaponHUD::Instance();
    // At 60 frames a second and the default speed the step is 0.2, so alpha runs 0, 0.2, 0.36:
    // fast first, then easing.
    const float step = engine::Time::deltaTime() * FadeSpeed;
    if (Gun->isAiming && !Gun->isReloading) {
        alpha = engine::Mathf::Lerp(alpha, 1.0f, step);
        for (auto& o : OnScopeDisable)
            if (o) o->SetActive(false);
        hidden_ = true;
        if (ShowDistance && hud) {
            if (engine::Camera* cam = engine::Camera::rendering()) {
                physics::RaycastHit hit;
                const engine::Transform& t = cam->transform();
                // The distance is cut, not rounded: 87.9 shows as 87, and no hit shows as 0.
                const int metres = physics::Physics::Raycast(t.position(), t.forward(), hit)
                                       ? static_cast<int>(hit.distance)
                                       : 0;
                hud->SetScopeDistance(std::to_string(metres) + "<size=10>m</size>");
            }
        }
    } else {
        alpha = engine::Mathf::Lerp(alpha, 0.0f, step);
        // The fade only approaches zero, hence the threshold: from 1 with steps of 0.2, the model
        // returns on the eleventh frame.
        if (alpha < 0.1f && hidden_) {
            for (auto& o : OnScopeDisable)
                if (o) o->SetActive(true);
            hidden_ = false;
            Gun->SetToAim();
        }
    }
    if (hud) hud->SetScope(alpha);
}
