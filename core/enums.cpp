// Names of the shared enumerations, one table per enumeration, read both ways.
#include "core/enums.h"

#include <utility>

namespace {

// Keeps one constexpr table of value and text pairs per enumeration and searches it in both
// directions. Names<E> is only declared here and each table specialises it, so using an
// enumeration that has no table does not compile. nameOf goes from value to text and parseEnum
// from text to value; the macro at the end exposes both for each listed enumeration. There is no
// mutable state and no order of calls to respect.
template <class E>
struct Names;

// The enumerators are in scope through using enum, so a row can be written as {TDM, "TDM"}. The
// macro has to be variadic because the preprocessor splits arguments at commas inside braces as
// well.
#define KX_ENUM_NAMES(E, ...)                                                    \
    template <>                                                                  \
    struct Names<E> {                                                            \
        using enum E;                                                            \
        static constexpr std::pair<E, std::string_view> items[] = {__VA_ARGS__}; \
    };

// The texts are data: parseEnum compares asset and room property texts with them, so rewording
// one, even a spelling such as "OneMacht" or "Queqe", stops existing texts from matching. A new
// enumerator needs a row too, or enumName returns an empty name for it and AssetReader rejects it
// both by name and by number.
KX_ENUM_NAMES(GameMode, {TDM, "TDM"}, {FFA, "FFA"}, {CTF, "CTF"}, {SND, "SND"}, {CP, "CP"},
              {GR, "GR"}, {BR, "BR"}, {ELIM, "ELIM"}, {DM, "DM"})
KX_ENUM_NAMES(Team, {None, "None"}, {Team1, "Team1"}, {Team2, "Team2"}, {All, "All"})
KX_ENUM_NAMES(MatchState, {Starting, "Starting"}, {Playing, "Playing"}, {Waiting, "Waiting"},
              {Finishing, "Finishing"})
KX_ENUM_NAMES(RoomTimeState, {None, "None"}, {Started, "Started"}, {Countdown, "Countdown"},
              {Waiting, "Waiting"}, {StartedAfterCountdown, "StartedAfterCountdown"})
KX_ENUM_NAMES(RoundStyle, {Rounds, "Rounds"}, {OneMacht, "OneMacht"})
KX_ENUM_NAMES(GunType, {Shotgun, "Shotgun"}, {Machinegun, "Machinegun"}, {Sniper, "Sniper"},
              {Pistol, "Pistol"}, {Burst, "Burst"}, {Grenade, "Grenade"}, {Knife, "Knife"},
              {Launcher, "Launcher"})
KX_ENUM_NAMES(AmmunitionType, {Clips, "Clips"}, {Bullets, "Bullets"})
KX_ENUM_NAMES(DamageCause, {Player, "Player"}, {Bot, "Bot"}, {Explosion, "Explosion"},
              {FallDamage, "FallDamage"}, {Self, "Self"}, {Map, "Map"}, {Fire, "Fire"},
              {Vehicle, "Vehicle"})
KX_ENUM_NAMES(PlayerClass, {Assault, "Assault"}, {Recon, "Recon"}, {Support, "Support"},
              {Engineer, "Engineer"})
KX_ENUM_NAMES(PlayerState, {Idle, "Idle"}, {Walking, "Walking"}, {Running, "Running"},
              {Crouching, "Crouching"}, {Jumping, "Jumping"}, {Climbing, "Climbing"},
              {Sliding, "Sliding"}, {Dropping, "Dropping"}, {Gliding, "Gliding"},
              {InVehicle, "InVehicle"})
KX_ENUM_NAMES(PlayerFPState, {Idle, "Idle"}, {Firing, "Firing"}, {Reloading, "Reloading"},
              {Aiming, "Aiming"}, {Running, "Running"}, {FireAiming, "FireAiming"})
KX_ENUM_NAMES(LobbyState, {PlayerName, "PlayerName"}, {MainMenu, "MainMenu"}, {Host, "Host"},
              {Join, "Join"}, {Settings, "Settings"}, {ChangeServer, "ChangeServer"},
              {Quit, "Quit"})
KX_ENUM_NAMES(LobbyJoinMethod, {DirectToMap, "DirectToMap"}, {WaitingRoom, "WaitingRoom"})
KX_ENUM_NAMES(KillFeedWeaponShowMode, {WeaponName, "WeaponName"}, {WeaponIcon, "WeaponIcon"})
KX_ENUM_NAMES(SeverRegionCode, {eu, "eu"}, {us, "us"}, {asia, "asia"}, {jp, "jp"}, {none, "none"},
              {au, "au"}, {usw, "usw"}, {sa, "sa"}, {cae, "cae"}, {kr, "kr"}, {in, "in"},
              {ru, "ru"}, {rue, "rue"}, {za, "za"})
KX_ENUM_NAMES(KillCameraType, {OrbitTarget, "OrbitTarget"}, {ObserveDeath, "ObserveDeath"})
KX_ENUM_NAMES(LocalKillsShowMode, {Queqe, "Queqe"}, {List, "List"})
KX_ENUM_NAMES(AutoChangeOnPickup, {Always, "Always"}, {OnlyOnEmptySlots, "OnlyOnEmptySlots"},
              {OnlyOnReplacements, "OnlyOnReplacements"}, {Never, "Never"})
KX_ENUM_NAMES(RoundStartedSpawn, {SpawnAfterSelectTeam, "SpawnAfterSelectTeam"},
              {WaitUntilRoundFinish, "WaitUntilRoundFinish"})
KX_ENUM_NAMES(PlayerDieSpawn, {SpawnAfterDelay, "SpawnAfterDelay"},
              {SpawnAfterRoundFinish, "SpawnAfterRoundFinish"})
KX_ENUM_NAMES(Role, {Admin, "Admin"}, {Moderator, "Moderator"})

#undef KX_ENUM_NAMES

template <class E>
std::string_view nameOf(E v) {
    // Matches by value and not by position, so tables may have gaps: DamageCause goes from Bot = 1
    // to Explosion = 3, and a value of 2 falls through to the empty name.
    for (const auto& [value, name] : Names<E>::items)
        if (value == v) return name;
    // AssetReader relies on this empty view to refuse a number that is not in the enumeration, so
    // it must not become a placeholder text.
    return {};
}

}  // namespace

// Defined here and only declared in the header, so other source files can link against it just for
// the enumerations instantiated below.
template <class E>
std::optional<E> parseEnum(std::string_view name) {
    // The comparison is exact and case-sensitive: "TDM" gives GameMode::TDM, while "tdm" finds
    // nothing.
    for (const auto& [value, text] : Names<E>::items)
        if (text == name) return value;
    return std::nullopt;
}

// Emits the enumName overload and the explicit parseEnum instantiation for one enumeration.
// Without its line here, callers in other files compile but fail to link.
#define KX_ENUM_API(E)                                   \
    std::string_view enumName(E v) { return nameOf(v); } \
    template std::optional<E> parseEnum<E>(std::string_view);

// RoomUILayers has no table or entry because its values are flags, and a combination of them has
// no single name.
KX_ENUM_API(GameMode)
KX_ENUM_API(Team)
KX_ENUM_API(MatchState)
KX_ENUM_API(RoomTimeState)
KX_ENUM_API(RoundStyle)
KX_ENUM_API(GunType)
KX_ENUM_API(AmmunitionType)
KX_ENUM_API(DamageCause)
KX_ENUM_API(PlayerClass)
KX_ENUM_API(PlayerState)
KX_ENUM_API(PlayerFPState)
KX_ENUM_API(LobbyState)
KX_ENUM_API(LobbyJoinMethod)
KX_ENUM_API(KillFeedWeaponShowMode)
KX_ENUM_API(SeverRegionCode)
KX_ENUM_API(KillCameraType)
KX_ENUM_API(LocalKillsShowMode)
KX_ENUM_API(AutoChangeOnPickup)
KX_ENUM_API(RoundStartedSpawn)
KX_ENUM_API(PlayerDieSpawn)
KX_ENUM_API(Role)
