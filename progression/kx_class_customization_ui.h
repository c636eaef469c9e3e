// The widgets of the class customisation screen as plain state: the four slot displays, the
// class buttons, the class title, the weapon list and its rows, the save button and the
// loading overlay. The screen (kx_ClassCustomize) fills them; the menu builder lays them
// out and korvo-sim reads them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/ui/rect_transform.h"

// One slot's display.
struct HudClassContent {
    std::string WeaponNameText = "None", Icon;
    float DamageSlider = 0, AccuracySlider = 0, RateSlider = 0;
};

// One row of the weapon list. Rows fade in one after another once the list is shown.
struct kx_ClassInfoUI {
    std::string NameText, Icon, LockedText;
    bool LevelLock = false;  // the lock overlay shows
    bool interactable = true;
    int ID = 0, ClassId = 0, ListID = 0;
    float Alpha = 0;
};

struct kx_ClassCustomizationUI {
    std::array<HudClassContent, 4> slotsUI;
    // One per class, indexed by PlayerClass; the current class's button stands taller.
    std::array<engine::Handle<engine::ui::RectTransform>, 4> ClassButtons;
    std::string ClassText;
    std::vector<kx_ClassInfoUI> rows;
    bool PanelWeaponList = false;  // the weapon list is open
    bool SaveButton = false, loadingUI = false;
};
