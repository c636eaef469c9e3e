// kx_WeaponMobileSwitcher: the touch HUD's weapon switcher, two arrows around the icon of
// the weapon in hand. The arrows switch to the next or previous equipped weapon; the icon
// follows every change of weapon, made here or elsewhere (a pickup, the gun race). Hidden
// while the local player has no gun in hand.
#pragma once

#include "core/kx_weak_link.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
}
class ITouchGunManager;
class kx_GameData;

class kx_WeaponMobileSwitcher : public engine::Behaviour {
  public:
    engine::Handle<engine::GameObject> content;
    engine::Handle<engine::ui::Image> PreviewImage;
    kx_WeakLink<ITouchGunManager> GunManager;
    kx_GameData* Data = nullptr;
    bool manualChanged = false;

    // Shows the icon of the gun in hand, or hides the switcher without one.
    void TakeCurrent();
    // Bound to the arrows: forward is the next weapon.
    void ChangeWeapon(bool forward);

    void OnEnable() override;
    void OnDisable() override;

  private:
    void onLocalSpawn();
    void onChangeWeapon(int gunID);
    void showIcon(int gunID);
    bool subscribed_ = false;
};
