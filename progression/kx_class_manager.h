// kx_ClassManager: the four classes' loadouts (asset "ClassManager": the defaults, the
// weapons each class is offered and what each customisation slot admits), the working
// copies loaded from the account or the device, the current class and the class kit.
// It fills the gun manager's slots at each spawn and saves changes to both places.
// Loading never fails as a whole: a stored piece that is not four integers, or an id
// outside the weapon table or not admitted by its slot, takes the default with a warning.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/enums.h"
#include "progression/class_weapons.h"
#include "progression/kx_player_class_loadout.h"

struct ClassKey {
    static constexpr std::string_view ClassKit = "class.kit.id";
    static constexpr std::string_view ClassID = "ClassID";
};

class kx_ClassManager {
  public:
    using ClassWeapons = Korvo::Addon::ClassCustomization::ClassWeapons;
    using ClassAllowedWeaponsType = Korvo::Addon::ClassCustomization::ClassAllowedWeaponsType;
    static constexpr std::string_view LOADOUT_KEY_FORMAT = "korvo.loadout.{0}";
    // The account string's order of the classes (not the enumeration's).
    static constexpr std::array<PlayerClass, 4> kAccountOrder = {
        PlayerClass::Assault, PlayerClass::Engineer, PlayerClass::Recon, PlayerClass::Support};

    PlayerClass playerClass = PlayerClass::Assault;
    int ClassKit = 0;

    // This world's manager, its asset loaded on first use; none when the asset is missing
    // or refused (logged once).
    static kx_ClassManager* Instance();
    // Reads and checks an asset; a default loadout naming a weapon outside the table is
    // refused, naming the asset and the entry.
    static kx_ClassManager FromJson(const nlohmann::json& asset, const std::string& file,
                                    int weaponCount);

    // [SECTION] loadouts, indexed by class
    const kx_PlayerClassLoadout& Default(PlayerClass c) const { return defaults_[index(c)]; }
    kx_PlayerClassLoadout& Loadout(PlayerClass c);
    const ClassWeapons& Weapons(PlayerClass c) const { return weapons_[index(c)]; }
    // What customisation slot 0..3 (Primary, Secondary, Perks, Letal) admits.
    const ClassAllowedWeaponsType& Allowed(int slot) const;
    bool loaded() const { return loaded_; }

    // [SECTION] operations
    void Init() { GetID(); }
    void GetID();
    // The current class's ids in the gun manager's slot order: Primary, Secondary, Letal,
    // Perks. False (with the error logged) when the class has no loadout.
    bool SetUpClasses(std::array<int, 4>& gunManagerSlots);
    // Stores the loadouts, class kit and class on the device and, signed in, in the
    // account's metadata; `callback` runs once the account has answered (at once without).
    void SaveClass(std::function<void()> callback = {});
    bool isEquiped(int gunID, PlayerClass c);
    // Sets and stores the current class. The class kit is left as it is.
    void CurrentPlayerClass(PlayerClass c);
    void DeleteKeys();
    // The four class loadout strings joined in the account's order.
    std::string AccountString();

    static std::string LoadoutKey(PlayerClass c);
    static std::size_t index(PlayerClass c) {
        const int i = static_cast<int>(c);
        return i >= 0 && i < 4 ? static_cast<std::size_t>(i) : 0;
    }

  private:
    // A loadout read from storage, checked id by id against the table and the slots.
    kx_PlayerClassLoadout checked(PlayerClass c, const std::optional<kx_PlayerClassLoadout>& read,
                                  const char* where) const;
    bool admits(int slot, int gunID) const;

    std::array<kx_PlayerClassLoadout, 4> defaults_{};
    std::array<kx_PlayerClassLoadout, 4> working_{};
    std::array<ClassWeapons, 4> weapons_{};
    std::array<ClassAllowedWeaponsType, 4> allowed_{};
    int weaponCount_ = 0;
    bool loaded_ = false;
};
