// kx_ClassCustomize: the class customisation screen of the main menu. It shows the current
// class's four weapons, lists the weapons a slot admits for the class, locks the ones not
// bought (a priced weapon, with an account) or above the player's level (otherwise), puts
// a chosen weapon in the slot and saves through the class manager. Its widgets are the
// plain state of kx_ClassCustomizationUI; the soldier preview, when there is one, carries
// the weapon last shown.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"
#include "progression/class_weapons.h"
#include "progression/kx_class_customization_ui.h"
#include "progression/kx_soldier_preview.h"

class kx_ClassCustomize : public kx_Behaviour {
  public:
    using WeaponItemData = Korvo::Addon::ClassCustomization::WeaponItemData;

    PlayerClass m_Class = PlayerClass::Assault;
    std::string SceneToReturn;
    bool CloseListOnChangeWeapon = true;
    int CurrentSlot = 0;
    kx_ClassCustomizationUI UI;
    engine::Handle<kx_SoldierPreview> SoldierPreview;
    // A class button's size; zero takes the first button's size the first time.
    engine::Vector2 defaulClassSize{0, 0};
    // Rows fade in one after another: each waits this much longer than the one before,
    // then its opacity rises by twice the frame time per frame.
    static constexpr float kRowFadeStep = 0.04f;

    void TakeCurrentClass();
    void ChangeClass(PlayerClass newClass);
    void ShowList(int slot);
    // A row pressed: its weapon goes into the current slot.
    void ChangeSlot(int row);
    void ChangeKit(int kit);
    void SaveClass();
    void ReturnToScene();

    // The row of one offered weapon for a slot of a class, with its locks.
    static kx_ClassInfoUI GetInfo(const WeaponItemData& item, int slot, int listIndex,
                                  PlayerClass forClass);

  protected:
    void Start() override;

  private:
    void showSlot(int slot);
    void showInPreview(int gunID);
    void highlightClassButton();
    engine::RoutineId fade_{};
};
