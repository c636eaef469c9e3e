// kx_SoldierPreview: the soldier shown beside the class customisation screen. It holds one
// weapon model per weapon it can carry and shows only the one of the selected weapon.
#pragma once

#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"

class kx_SoldierPreview : public engine::Behaviour {
  public:
    struct WeaponModel {
        int GunID = -1;
        engine::Handle<engine::GameObject> model;
    };
    std::vector<WeaponModel> weapons;

    // Shows the model of `gunID` and hides every other; with no model for it, none shows.
    void ShowWeapon(int gunID);
    // The weapon whose model shows, or -1.
    int shownGunID() const { return shown_; }

  private:
    int shown_ = -1;
};
