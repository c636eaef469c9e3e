// kx_ClassCustomize: the class customisation screen of the main menu. It shows the current
// class's four weapons, lists the weapons a slot admits for the class, locks the ones not
// bought (a priced weapon, with an account) or above the player's level (otherwise), puts
// a chosen weapon in the slot and saves through the class manager. Its widgets are plain
// state here, laid out by the menu builder and read by korvo-sim.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "progression/class_weapons.h"

// One slot's display.
struct HudClassContent {
    std::string WeaponNameText = "None", Icon;
    float DamageSlider = 0, AccuracySlider = 0, RateSlider = 0;
};

// One row of the weapon list.
struct kx_ClassInfoUI {
    std::string NameText, Icon, LockedText;
    bool LevelLock = false;  // the lock overlay shows
    bool interactable = true;
    int ID = 0, ClassId = 0, ListID = 0;
};

class kx_ClassCustomize : public kx_Behaviour {
  public:
    using WeaponItemData = Korvo::Addon::ClassCustomization::WeaponItemData;

    PlayerClass m_Class = PlayerClass::Assault;
    std::string SceneToReturn;
    bool CloseListOnChangeWeapon = true;
    int CurrentSlot = 0;
    std::array<HudClassContent, 4> slotsUI;
    std::vector<kx_ClassInfoUI> rows;
    std::string ClassText;
    bool listShown = false, SaveButton = false, loadingUI = false;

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
};
