// kx_MobileButtonLayers: the groups of touch HUD controls, shown or hidden together by
// flag (ShowLayers(WeaponButtons | Kits)); All acts on every group. One per touch HUD.
#pragma once

#include <vector>

#include "core/kx_scene_instance.h"
#include "input/mobile_buttons.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class GameObject;
}

namespace Korvo::Mobile {

class kx_MobileButtonLayers : public engine::Behaviour,
                              public kx_SceneInstance<kx_MobileButtonLayers> {
  public:
    engine::Handle<engine::GameObject> movementJoystick;
    engine::Handle<engine::GameObject> weaponSelector;
    engine::Handle<engine::GameObject> kitsButton;
    engine::Handle<engine::GameObject> chatButton;
    engine::Handle<engine::GameObject> voiceButton;
    std::vector<engine::Handle<engine::GameObject>> weaponButtons;
    std::vector<engine::Handle<engine::GameObject>> movementButtons;

    // Nothing happens without one in the scene.
    static void ShowLayers(MobileButtonsLayers layers);
    static void HideLayers(MobileButtonsLayers layers);
    void SetLayers(MobileButtonsLayers layers, bool shown);

    void Awake() override { ClaimInstance(*this); }
    void OnDestroy() override { ReleaseInstance(*this); }
};

}  // namespace Korvo::Mobile
