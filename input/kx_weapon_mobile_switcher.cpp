// The weapon switcher: the local player's gun manager taken at spawn, the arrows, the icon.
#include "input/kx_weapon_mobile_switcher.h"

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "input/kx_touch_helper.h"
#include "input/touch_links.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"

using Korvo::Mobile::FPSMobileButton;

// Keeps the weapon icon matched to the gun in the local player's hand. A spawn links the player's
// gun manager and reads the current gun a second later; weapon changes read it again. An arrow
// switches through the same manager, sets the icon itself and uses manualChanged to have the next
// change event passed over.
void kx_WeaponMobileSwitcher::OnEnable() {
    if (subscribed_) return;
    kx_EventHandler::onLocalPlayerSpawn +=
        kx_EventHandler::VoidEvent::Bind<&kx_WeaponMobileSwitcher::onLocalSpawn>(this);
    kx_EventHandler::onChangeWeapon +=
        kx_EventHandler::EventChangeWeapon::Bind<&kx_WeaponMobileSwitcher::onChangeWeapon>(this);
    subscribed_ = true;
}

void kx_WeaponMobileSwitcher::OnDisable() {
    if (!subscribed_) return;
    kx_EventHandler::onLocalPlayerSpawn -=
        kx_EventHandler::VoidEvent::Bind<&kx_WeaponMobileSwitcher::onLocalSpawn>(this);
    kx_EventHandler::onChangeWeapon -=
        kx_EventHandler::EventChangeWeapon::Bind<&kx_WeaponMobileSwitcher::onChangeWeapon>(this);
    subscribed_ = false;
}

void kx_WeaponMobileSwitcher::onLocalSpawn() {
    ITouchGame* game = input::Links().game.get();
    ITouchGunManager* manager = game ? game->GunManager() : nullptr;
    // With no game or no manager both arguments are null, as dynamic_cast of a null pointer gives
    // null.
    GunManager.set(manager, dynamic_cast<const engine::Object*>(manager));
    // The loadout is equipped over the first frames of the new life.
    Invoke(
        "TakeCurrent", [this] { TakeCurrent(); }, 1.0f);
}

void kx_WeaponMobileSwitcher::onChangeWeapon(int) {
    if (manualChanged) {
        manualChanged = false;
        return;
    }
    TakeCurrent();
}

void kx_WeaponMobileSwitcher::showIcon(int gunID) {
    if (!Data) Data = kx_GameData::Instance();
    engine::ui::Image* preview = PreviewImage.get();
    // Ids index AllWeapons: with five weapons, 0 to 4 pass, while -1 or 5 leaves the old icon in
    // place.
    if (!preview || !Data || gunID < 0 || gunID >= static_cast<int>(Data->AllWeapons.size()))
        return;
    preview->sprite = Data->GetWeapon(gunID).GunIcon;
}

void kx_WeaponMobileSwitcher::TakeCurrent() {
    ITouchGunManager* manager = GunManager.get();
    const int gunID = manager ? manager->TouchCurrentGunID() : -1;
    // The icon is set before the content is shown. A missing manager counts as no gun (-1), which
    // hides the content.
    if (gunID >= 0) showIcon(gunID);
    if (engine::GameObject* shown = content.get()) shown->SetActive(gunID >= 0);
}

void kx_WeaponMobileSwitcher::ChangeWeapon(bool forward) {
    ITouchGunManager* manager = GunManager.get();
    if (!manager) return;
    // Read before the switch for the comparison below: going from gun 3 to gun 7 sets
    // manualChanged, while a lone gun 3 that stays 3 leaves it false, so a later pickup still
    // updates the icon.
    const int before = manager->TouchCurrentGunID();
    const int slot = manager->TouchSwitch(forward);
    kx_TouchHelper::onMobileButton.Invoke(forward ? FPSMobileButton::WeaponRight
                                                  : FPSMobileButton::WeaponLeft);
    const int gunID = manager->TouchGunIDInSlot(slot);
    // Only a switch that happened has a weapon-change event of its own to skip.
    manualChanged = gunID != before;
    showIcon(gunID);
}
