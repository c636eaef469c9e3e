// The kill-streak assets.
#include "progression/kill_streak_data.h"

#include <cctype>
#include <optional>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"
#include "progression/settings_asset.h"

namespace Korvo::Addon::KillStreak {

namespace {

// Reads the streak notices and the streak abilities from their JSON assets and keeps one slot of
// each per world. Instance passes the world's slot and FromJson to the shared loader, and the
// readFrom methods fill the records field by field. Enumerations and the key code are parsed by
// hand because they may be given as a name or a number; a value that fits neither is reported
// through fail.
engine::WorldLocal<progression::AssetSlot<kx_KillNotifierData>> g_notices;
engine::WorldLocal<progression::AssetSlot<kx_KillStreakData>> g_abilities;

}  // namespace

std::string_view abilityTypeName(AbilityType t) {
    switch (t) {
        case AbilityType::UAV:
            return "UAV";
        case AbilityType::MissileGust:
            return "MissileGust";
        case AbilityType::Helicopter:
            return "Helicopter";
    }
    // Reached just for a value outside the enumeration, which gets an empty name.
    return {};
}

void KillStreakInfo::readFrom(const AssetReader& r) {
    r.field("KillName", KillName);
    r.field("ExtraScore", ExtraScore);
    r.field("Skip", Skip);
    r.field("KillIcon", KillIcon);
    r.field("KillClip", KillClip);
}

void kx_KillNotifierData::readFrom(const AssetReader& r) {
    r.field("KillsStreaks", KillsStreaks);
    r.field("headShotInfo", headShotInfo);
    r.field("TimeToShow", TimeToShow);
    r.field("OverrideOnNewStreak", OverrideOnNewStreak);
    r.field("prioretizeHeadShotNotification", prioretizeHeadShotNotification);
    // This key is looked up through node() instead of field(), so it has to be marked as read by
    // hand.
    r.markRead("killNotifierTextType");
    // A missing or null entry keeps the default, KillCount.
    if (auto it = r.node().find("killNotifierTextType"); it != r.node().end() && !it->is_null()) {
        if (*it == "KillName" || *it == 0)
            killNotifierTextType = KillNotifierTextType::KillName;
        else if (*it == "KillCount" || *it == 1)
            killNotifierTextType = KillNotifierTextType::KillCount;
        else
            r.fail("/killNotifierTextType", "expected KillName or KillCount");
    }
}

kx_KillNotifierData* kx_KillNotifierData::Instance() {
    return progression::LoadAsset(*g_notices, "KillNotifierData", FromJson);
}
kx_KillNotifierData kx_KillNotifierData::FromJson(const nlohmann::json& a, const std::string& f) {
    return progression::ReadAsset<kx_KillNotifierData>(a, f);
}

// Available and Used are not read from the asset, so both start false in a freshly read record.
void kx_KillstreakAbilityInfo::readFrom(const AssetReader& r) {
    r.field("AbilityName", AbilityName);
    r.markRead("abilityID");
    if (auto it = r.node().find("abilityID"); it != r.node().end() && !it->is_null()) {
        bool found = false;
        // Accepts the name or the number, so "MissileGust" and 1 mean the same. A new AbilityType
        // has to be added to this list as well as to abilityTypeName, or assets naming it are
        // refused.
        for (AbilityType t : {AbilityType::UAV, AbilityType::MissileGust, AbilityType::Helicopter})
            if ((it->is_string() && *it == abilityTypeName(t)) ||
                (it->is_number_integer() && *it == static_cast<int>(t))) {
                abilityID = t;
                found = true;
            }
        if (!found)
            r.fail(r.path() + "/abilityID", "unknown ability " + AssetReader::describe(*it));
    }
    r.field("KillsRequired", KillsRequired);
    r.field("WorkingTime", WorkingTime);
    r.markRead("ExecuteKeyCode");
    // The name form needs exactly seven characters with a digit last: "Keypad7" adds 7 to Keypad0,
    // which relies on the ten keypad codes being consecutive. The size test comes first, so index
    // 6 exists when it is read. The cast to unsigned char is there because isdigit is undefined
    // for negative values. An integer is cast to the key code directly.
    if (auto it = r.node().find("ExecuteKeyCode"); it != r.node().end() && !it->is_null()) {
        // "Keypad0".."Keypad9", or the key's number.
        if (it->is_string() && it->get<std::string>().size() == 7 &&
            it->get<std::string>().rfind("Keypad", 0) == 0 &&
            std::isdigit(static_cast<unsigned char>(it->get<std::string>()[6])))
            ExecuteKeyCode = static_cast<engine::KeyCode>(
                static_cast<int>(engine::KeyCode::Keypad0) + (it->get<std::string>()[6] - '0'));
        else if (it->is_number_integer())
            ExecuteKeyCode = static_cast<engine::KeyCode>(it->get<int>());
        else
            r.fail(r.path() + "/ExecuteKeyCode", "expected Keypad0 to Keypad9");
    }
    r.field("KeyName", KeyName);
    r.field("CanBeInterrupted", CanBeInterrupted);
    r.field("syncExecuter", syncExecuter);
    r.field("Icon", Icon);
    r.field("abilityExecuter", abilityExecuter);
    // Checked after the fields are read, so the message can name the ability.
    if (abilityExecuter.empty())
        r.fail(r.path() + "/abilityExecuter",
               "the ability \"" + AbilityName + "\" has no executer template");
}

void kx_KillStreakData::readFrom(const AssetReader& r) {
    r.field("killStreaksAbilities", killStreaksAbilities);
    r.field("overrideUnlockNotifier", overrideUnlockNotifier);
    r.field("abilityUnlockNotifierTime", abilityUnlockNotifierTime);
    r.field("singleMissile", singleMissile);
}

kx_KillStreakData* kx_KillStreakData::Instance() {
    return progression::LoadAsset(*g_abilities, "KillStreakData", FromJson);
}
kx_KillStreakData kx_KillStreakData::FromJson(const nlohmann::json& a, const std::string& f) {
    return progression::ReadAsset<kx_KillStreakData>(a, f);
}

// The first entry wins if an id occurs twice, and the result is null if there is none. The pointer
// leads into killStreaksAbilities and lasts only while that vector is left unchanged.
const kx_KillstreakAbilityInfo* kx_KillStreakData::Find(AbilityType id) const {
    for (const kx_KillstreakAbilityInfo& a : killStreaksAbilities)
        if (a.abilityID == id) return &a;
    return nullptr;
}

}  // namespace Korvo::Addon::KillStreak
