// The class loadouts: the asset, loading from the account or the device, saving, and the
// gun manager's slots.
#include "progression/kx_class_manager.h"

#include <cctype>
#include <optional>

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "progression/settings_asset.h"

namespace {
// Loads the class asset once per world, keeps the defaults apart from the working loadouts, and
// moves those between storage and the gun manager. The working copies are filled by GetID(), which
// Loadout(), SetUpClasses() and SaveClass() run first if nothing has been loaded yet. Each id read
// from storage passes through checked() and admits() before it becomes a working copy.
// Customisation slots run Primary, Secondary, Perks, Letal, while the gun manager and the slot
// ruler put the lethal slot before perks, so the last two are swapped on the way out.
constexpr std::string_view kAssetName = "ClassManager";

engine::WorldLocal<progression::AssetSlot<kx_ClassManager>> g_classes;

constexpr std::array<const char*, 4> kSlotNames = {"Primary", "Secondary", "Perks", "Letal"};

// Customisation slot (Primary, Secondary, Perks, Letal) to the slot ruler's numbering
// (primary, secondary, lethal, perks).
int rulerSlot(int slot) { return slot == 2 ? 3 : slot == 3 ? 2 : slot; }
}  // namespace

// Reads a default loadout and a weapon list per class, then the four slot rules. The field names
// are built from the class name: Assault gives DefaultAssaultClass and assaultWeapons, so renaming
// an enumerator also changes the asset fields that are read.
kx_ClassManager kx_ClassManager::FromJson(const nlohmann::json& asset, const std::string& file,
                                          int weaponCount) {
    kx_ClassManager m;
    m.weaponCount_ = weaponCount;
    const AssetReader r(asset, file);
    for (PlayerClass c : kAccountOrder) {
        const std::string name(enumName(c));
        r.field("Default" + name + "Class", m.defaults_[index(c)]);
        r.field(
            std::string(1, static_cast<char>(std::tolower(name[0]))) + name.substr(1) + "Weapons",
            m.weapons_[index(c)]);
        const kx_PlayerClassLoadout& d = m.defaults_[index(c)];
        // An id must lie in 0 to weaponCount - 1: with 20 weapons, 19 passes and 20 is refused.
        // The defaults have to be valid because checked() falls back on them without testing them
        // again.
        for (int s = 0; s < 4; ++s)
            if (d.Slot(s) < 0 || d.Slot(s) >= weaponCount)
                r.fail("/Default" + name + "Class/" + kSlotNames[static_cast<std::size_t>(s)],
                       "weapon " + std::to_string(d.Slot(s)) + " is not in the weapon table (" +
                           std::to_string(weaponCount) + " weapons)");
    }
    // The index is the customisation slot, so the knife rule governs Perks (2) and the grenade
    // rule governs Letal (3).
    r.field("PrimaryAllowedWeapons", m.allowed_[0]);
    r.field("SecondaryAllowedWeapons", m.allowed_[1]);
    r.field("KnifeAllowedWeapons", m.allowed_[2]);
    r.field("GrenadesAllowedWeapons", m.allowed_[3]);
    r.warnUnread();
    // The working copies start as the defaults until GetID() replaces them.
    m.working_ = m.defaults_;
    return m;
}

kx_ClassManager* kx_ClassManager::Instance() {
    const kx_GameData* data = kx_GameData::Instance();
    // Without game data the count is 0, and every default id then fails the range check in
    // FromJson().
    const int weapons = data ? static_cast<int>(data->AllWeapons.size()) : 0;
    return progression::LoadAsset(*g_classes, kAssetName,
                                  [weapons](const nlohmann::json& asset, const std::string& file) {
                                      return FromJson(asset, file, weapons);
                                  });
}

std::string kx_ClassManager::LoadoutKey(PlayerClass c) {
    return engine::Format(LOADOUT_KEY_FORMAT, enumName(c));
}

const kx_ClassManager::ClassAllowedWeaponsType& kx_ClassManager::Allowed(int slot) const {
    return allowed_[static_cast<std::size_t>(slot >= 0 && slot < 4 ? slot : 0)];
}

// Returns a reference to the working copy, so an edit through it takes effect at once but is
// stored only by SaveClass().
kx_PlayerClassLoadout& kx_ClassManager::Loadout(PlayerClass c) {
    if (!loaded_) GetID();
    return working_[index(c)];
}

// The range test comes first because the id is then used to look up the weapon. After that both
// the slot ruler, if there is one, and the asset's rule for the slot must accept the weapon's
// type.
bool kx_ClassManager::admits(int slot, int gunID) const {
    if (gunID < 0 || gunID >= weaponCount_) return false;
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return true;
    const GunType type = data->GetWeapon(gunID).Type;
    if (data->weaponSlotRuler && !data->weaponSlotRuler->CanBeOnSlot(type, rulerSlot(slot)))
        return false;
    return Allowed(slot).Allows(type);
}

// Repairs slot by slot: with 20 weapons, a loadout holding 99 as Secondary loses only that id to
// the class default and keeps the other three. An unreadable loadout is replaced whole.
kx_PlayerClassLoadout kx_ClassManager::checked(PlayerClass c,
                                               const std::optional<kx_PlayerClassLoadout>& read,
                                               const char* where) const {
    const kx_PlayerClassLoadout& d = defaults_[index(c)];
    if (!read) {
        engine::Log::Warning(std::string("The stored ") + where + " loadout of the class " +
                             std::string(enumName(c)) +
                             " is not four weapon ids; the default loadout is used.");
        return d;
    }
    kx_PlayerClassLoadout out = *read;
    for (int s = 0; s < 4; ++s)
        if (!admits(s, out.Slot(s))) {
            engine::Log::Warning(std::string("The stored ") + where + " loadout of the class " +
                                 std::string(enumName(c)) + " has weapon " +
                                 std::to_string(out.Slot(s)) + " in its " +
                                 kSlotNames[static_cast<std::size_t>(s)] +
                                 " slot, which it cannot hold; the default weapon is used.");
            out.Slot(s) = d.Slot(s);
        }
    return out;
}

// Calling this again overwrites the working copies from storage, so unsaved edits are lost. A
// signed-in account with stored loadouts wins; an account with an empty loadout string falls
// through to the device's copies.
void kx_ClassManager::GetID() {
    loaded_ = true;
    ClassKit = engine::PlayerPrefs::GetInt(ClassKey::ClassKit, 0);
    const int stored = engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), 0);
    playerClass =
        stored >= 0 && stored <= 3 ? static_cast<PlayerClass>(stored) : PlayerClass::Assault;
    if (kx_DataBase::IsUserLogged()) {
        const kx_UserMetaData::RawData& meta = kx_DataBase::LocalLoggedUser()->metaData.rawData;
        ClassKit = meta.ClassKit;
        if (!meta.WeaponsLoadouts.empty()) {
            for (std::size_t slot = 0; slot < kAccountOrder.size(); ++slot) {
                // The position in the account string follows kAccountOrder, not the enumeration's
                // values, so the working copy is found through index(c).
                const PlayerClass c = kAccountOrder[slot];
                working_[index(c)] = checked(
                    c,
                    kx_PlayerClassLoadout::FromString(meta.WeaponsLoadouts, static_cast<int>(slot)),
                    "account");
            }
            return;
        }
    } else {
        engine::Log::Info("Use local data since player is not logged yet.");
    }
    ClassKit = engine::PlayerPrefs::GetInt(ClassKey::ClassKit, 0);
    // The default loadout's own text stands in for a missing key, so a class not yet saved on this
    // device gets its defaults.
    for (PlayerClass c : kAccountOrder)
        working_[index(c)] =
            checked(c,
                    kx_PlayerClassLoadout::FromString(engine::PlayerPrefs::GetString(
                        LoadoutKey(c), defaults_[index(c)].ToString())),
                    "device");
}

// On failure the caller's array is left untouched.
bool kx_ClassManager::SetUpClasses(std::array<int, 4>& slots) {
    if (!loaded_) GetID();
    // The range is tested here instead of through index(), which would turn an invalid class into
    // class 0 and hide the error.
    const std::size_t i = static_cast<int>(playerClass) >= 0 && static_cast<int>(playerClass) < 4
                              ? static_cast<std::size_t>(playerClass)
                              : 4;
    if (i >= 4) {
        engine::Log::Error("Player Class Loadout has not been assigned for the class " +
                           std::string(enumName(playerClass)));
        return false;
    }
    const kx_PlayerClassLoadout& l = working_[i];
    // Letal goes before Perks here: Primary 1, Secondary 2, Perks 3, Letal 4 becomes {1, 2, 4, 3}.
    slots = {l.Primary, l.Secondary, l.Letal, l.Perks};
    return true;
}

std::string kx_ClassManager::AccountString() {
    std::string out;
    for (PlayerClass c : kAccountOrder) {
        if (!out.empty()) out += ",";
        out += Loadout(c).ToString();
    }
    return out;
}

// The device copy is written whether or not anyone is signed in. The account copy takes the same
// working loadouts, joined in the order GetID() reads them back.
void kx_ClassManager::SaveClass(std::function<void()> callback) {
    if (!loaded_) GetID();
    for (PlayerClass c : kAccountOrder)
        engine::PlayerPrefs::SetString(LoadoutKey(c), working_[index(c)].ToString());
    engine::PlayerPrefs::SetInt(ClassKey::ClassKit, ClassKit);
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(playerClass));
    if (kx_DataBase::IsUserLogged()) {
        kx_UserMetaData::RawData& meta = kx_DataBase::LocalLoggedUser()->metaData.rawData;
        meta.WeaponsLoadouts = AccountString();
        meta.ClassKit = ClassKit;
        kx_DataBase::Instance()->SaveUserMetaData(std::move(callback));
        return;
    }
    // An empty std::function throws when called, hence the test.
    if (callback) callback();
}

bool kx_ClassManager::isEquiped(int gunID, PlayerClass c) {
    const kx_PlayerClassLoadout& l = Loadout(c);
    return l.Primary == gunID || l.Secondary == gunID || l.Perks == gunID || l.Letal == gunID;
}

// GetID() reads this same key, so a class chosen before the first load is still the current one
// after it.
void kx_ClassManager::CurrentPlayerClass(PlayerClass c) {
    playerClass = c;
    engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(c));
}

// Removes only the loadout keys. The class kit, the current class and the working copies stay, and
// a later SaveClass() writes the keys again.
void kx_ClassManager::DeleteKeys() {
    for (PlayerClass c : kAccountOrder) engine::PlayerPrefs::DeleteKey(LoadoutKey(c));
}
