// The kill-streak settings: the streak notices (asset "KillNotifierData") and the abilities
// a streak unlocks (asset "KillStreakData"), with the records and enumerations they use.
// An ability without an executer template is refused at load: its use could never end.
#pragma once

#include <string>
#include <vector>

#include "core/asset_reader.h"
#include "core/event_records.h"
#include "platform/engine/input.h"

namespace Korvo::Addon::KillStreak {

enum class KillNotifierTextType : int { KillName = 0, KillCount = 1 };
enum class AbilityType : int { UAV = 0, MissileGust = 1, Helicopter = 2 };
std::string_view abilityTypeName(AbilityType t);

// One streak notice; killID and info are filled for the kill that shows it.
struct KillStreakInfo {
    std::string KillName = "Kill 0";
    int ExtraScore = 0;
    bool Skip = false;
    std::string KillIcon;
    std::string KillClip;
    int killID = 0;
    KillInfo info;

    void readFrom(const AssetReader& r);
};

struct kx_KillNotifierData {
    std::vector<KillStreakInfo> KillsStreaks;
    KillStreakInfo headShotInfo;
    float TimeToShow = 3.0f;
    bool OverrideOnNewStreak = true;
    bool prioretizeHeadShotNotification = false;
    KillNotifierTextType killNotifierTextType = KillNotifierTextType::KillCount;

    // This world's asset, loaded on first use; none when missing or refused (logged once).
    static kx_KillNotifierData* Instance();
    static kx_KillNotifierData FromJson(const nlohmann::json& asset, const std::string& file);
    void readFrom(const AssetReader& r);
};

struct kx_KillstreakAbilityInfo {
    std::string AbilityName;
    AbilityType abilityID = AbilityType::UAV;
    int KillsRequired = 2;
    float WorkingTime = 5.0f;
    engine::KeyCode ExecuteKeyCode = engine::KeyCode::Keypad0;
    std::string KeyName = "0";
    bool CanBeInterrupted = true;
    bool syncExecuter = true;
    std::string Icon;
    std::string abilityExecuter;  // the executer's template
    bool Available = false;
    bool Used = false;

    void readFrom(const AssetReader& r);
};

struct kx_KillStreakData {
    std::vector<kx_KillstreakAbilityInfo> killStreaksAbilities;
    bool overrideUnlockNotifier = false;
    float abilityUnlockNotifierTime = 3.5f;
    // The missile strike's missile template.
    std::string singleMissile = "SingleMissile";

    static kx_KillStreakData* Instance();
    static kx_KillStreakData FromJson(const nlohmann::json& asset, const std::string& file);
    const kx_KillstreakAbilityInfo* Find(AbilityType id) const;
    void readFrom(const AssetReader& r);
};

}  // namespace Korvo::Addon::KillStreak
