// The enumerations the whole game shares. Their numbers travel on the wire and sit in
// stored data, so every value is written out and none may change.
#pragma once

#include <optional>
#include <string_view>

enum class GameMode : int {
    TDM = 0,
    FFA = 1,
    CTF = 2,
    SND = 3,
    CP = 4,
    GR = 5,
    BR = 6,
    ELIM = 7,
    DM = 8
};

enum class Team : int { None = 0, Team1 = 1, Team2 = 2, All = 3 };

enum class MatchState : int { Starting = 0, Playing = 1, Waiting = 2, Finishing = 3 };

enum class RoomTimeState : int {
    None = 0,
    Started = 1,
    Countdown = 2,
    Waiting = 3,
    StartedAfterCountdown = 4
};

enum class RoundStyle : int { Rounds = 0, OneMacht = 1 };

enum class GunType : int {
    Shotgun = 0,
    Machinegun = 1,
    Sniper = 2,
    Pistol = 3,
    Burst = 4,
    Grenade = 5,
    Knife = 6,
    Launcher = 7,
};

enum class AmmunitionType : int { Clips = 0, Bullets = 1 };

// 2 is unused on purpose: stored records never used it.
enum class DamageCause : int {
    Player = 0,
    Bot = 1,
    Explosion = 3,
    FallDamage = 4,
    Self = 5,
    Map = 6,
    Fire = 7,
    Vehicle = 8,
};

enum class PlayerClass : int { Assault = 0, Recon = 1, Support = 2, Engineer = 3 };

enum class PlayerState : int {
    Idle = 0,
    Walking = 1,
    Running = 2,
    Crouching = 3,
    Jumping = 4,
    Climbing = 5,
    Sliding = 6,
    Dropping = 7,
    Gliding = 8,
    InVehicle = 9,
};

enum class PlayerFPState : int {
    Idle = 0,
    Firing = 1,
    Reloading = 2,
    Aiming = 3,
    Running = 4,
    FireAiming = 9
};

enum class LobbyState : int {
    PlayerName = 0,
    MainMenu = 1,
    Host = 2,
    Join = 3,
    Settings = 4,
    ChangeServer = 5,
    Quit = 6
};

enum class LobbyJoinMethod : int { DirectToMap = 1, WaitingRoom = 2 };

// Flags: several layers are shown or hidden at once.
enum class RoomUILayers : int {
    TopScoreBoard = 1,
    WeaponData = 2,
    PlayerStats = 4,
    KillFeed = 8,
    Time = 16,
    Loadout = 32,
    Scoreboards = 64,
    Misc = 128,
};
constexpr RoomUILayers operator|(RoomUILayers a, RoomUILayers b) {
    return static_cast<RoomUILayers>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr RoomUILayers operator&(RoomUILayers a, RoomUILayers b) {
    return static_cast<RoomUILayers>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr bool hasLayer(RoomUILayers set, RoomUILayers layer) { return (set & layer) == layer; }

enum class KillFeedWeaponShowMode : int { WeaponName = 0, WeaponIcon = 1 };

enum class SeverRegionCode : int {
    eu = 0,
    us = 1,
    asia = 2,
    jp = 3,
    none = 4,
    au = 5,
    usw = 6,
    sa = 7,
    cae = 8,
    kr = 9,
    in = 10,
    ru = 11,
    rue = 12,
    za = 13,
};

// Settings of the configuration asset.
enum class KillCameraType : int { OrbitTarget = 0, ObserveDeath = 1 };
enum class LocalKillsShowMode : int { Queqe = 0, List = 1 };
enum class AutoChangeOnPickup : int {
    Always = 0,
    OnlyOnEmptySlots = 1,
    OnlyOnReplacements = 2,
    Never = 3
};
enum class RoundStartedSpawn : int { SpawnAfterSelectTeam = 0, WaitUntilRoundFinish = 1 };
enum class PlayerDieSpawn : int { SpawnAfterDelay = 0, SpawnAfterRoundFinish = 1 };
enum class Role : int { Admin = 0, Moderator = 1 };

// Names as the game writes them (room properties carry "TDM", "Team1" ...), and their
// parse back. A number outside the enumeration gives an empty name; an unknown text none.
std::string_view enumName(GameMode v);
std::string_view enumName(Team v);
std::string_view enumName(MatchState v);
std::string_view enumName(RoomTimeState v);
std::string_view enumName(RoundStyle v);
std::string_view enumName(GunType v);
std::string_view enumName(AmmunitionType v);
std::string_view enumName(DamageCause v);
std::string_view enumName(PlayerClass v);
std::string_view enumName(PlayerState v);
std::string_view enumName(PlayerFPState v);
std::string_view enumName(LobbyState v);
std::string_view enumName(LobbyJoinMethod v);
std::string_view enumName(KillFeedWeaponShowMode v);
std::string_view enumName(SeverRegionCode v);
std::string_view enumName(KillCameraType v);
std::string_view enumName(LocalKillsShowMode v);
std::string_view enumName(AutoChangeOnPickup v);
std::string_view enumName(RoundStartedSpawn v);
std::string_view enumName(PlayerDieSpawn v);
std::string_view enumName(Role v);

template <class E>
std::optional<E> parseEnum(std::string_view name);
