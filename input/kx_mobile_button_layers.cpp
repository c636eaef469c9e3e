// Showing and hiding the touch HUD's groups of controls by flag.
#include "input/kx_mobile_button_layers.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace Korvo::Mobile {

namespace {
// Switches groups of touch controls on or off from a set of flags. ShowLayers() and HideLayers()
// pass the flags to the scene's instance; SetLayers() tests each group's flag with selected() and
// hands the group's objects to setActive(), which passes over empty handles.
bool selected(MobileButtonsLayers layers, MobileButtonsLayers flag) {
    // All is matched as a value of its own, whatever its bits. Otherwise every bit of the flag
    // must be present, not just some.
    return layers == MobileButtonsLayers::All || (layers & flag) == flag;
}
void setActive(const engine::Handle<engine::GameObject>& group, bool shown) {
    if (engine::GameObject* go = group.get()) go->SetActive(shown);
}
}  // namespace

void kx_MobileButtonLayers::ShowLayers(MobileButtonsLayers layers) {
    if (kx_MobileButtonLayers* groups = Instance()) groups->SetLayers(layers, true);
}

void kx_MobileButtonLayers::HideLayers(MobileButtonsLayers layers) {
    if (kx_MobileButtonLayers* groups = Instance()) groups->SetLayers(layers, false);
}

// Groups not named in layers keep their present state, so calls for different groups add up.
void kx_MobileButtonLayers::SetLayers(MobileButtonsLayers layers, bool shown) {
    using L = MobileButtonsLayers;
    if (selected(layers, L::MovementJoystick)) {
        // Only this group warns when it is not set; the others are skipped silently.
        if (movementJoystick)
            setActive(movementJoystick, shown);
        else
            engine::Log::Warning("The touch controls have no movement joystick to show or hide.");
    }
    if (selected(layers, L::Chat)) setActive(chatButton, shown);
    if (selected(layers, L::Voice)) setActive(voiceButton, shown);
    if (selected(layers, L::Kits)) setActive(kitsButton, shown);
    if (selected(layers, L::WeaponSelector)) setActive(weaponSelector, shown);
    if (selected(layers, L::MovementButtons))
        for (const auto& button : movementButtons) setActive(button, shown);
    if (selected(layers, L::WeaponButtons))
        for (const auto& button : weaponButtons) setActive(button, shown);
}

}  // namespace Korvo::Mobile
