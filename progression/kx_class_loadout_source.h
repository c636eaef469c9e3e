// The map scene's source of the class loadout the gun manager asks for at each spawn, and
// the in-match class drop-down (one entry per class; a change takes effect at the next
// spawn).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "weapons/i_gun_manager_links.h"

class kx_ClassLoadoutSource : public kx_Behaviour, public IClassLoadoutSource {
  public:
    bool SelectedLoadout(std::array<int, 4>& ids) const override;
};

class kx_LoadoutDropdown : public kx_Behaviour {
  public:
    std::vector<std::string> options;
    int value = 0;
    void OnChange(int newValue);

  protected:
    void Awake() override;
};
