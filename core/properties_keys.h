// Names the game stores things under: device preferences, room and player properties,
// and the codes of the events clients raise to each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/enums.h"

struct PropertiesKeys {
    // [SECTION] stored preferences
    static constexpr std::string_view PlayerName = "korvo.game.username";
    static constexpr std::string_view RememberMe = "korvo.game.rememberme";
    static constexpr std::string_view PreferredRegion = "korvo.lobby.region";
    static constexpr std::string_view FrameRateOption = "korvo.game.frop";
    static constexpr std::string_view UserCoinsFormat =
        "{0}.korvo.coins";  // {0}: the stored nick name
    static constexpr std::string_view PlayerClassFormat =
        "{0}.playerclass";  // {0}: the product name
    static constexpr std::string_view ClassLoadoutFormat = "korvo.loadout.{0}";
    static constexpr std::string_view OperatorsKey =
        "korvo.operators";  // followed by the team name
    static constexpr std::string_view FavoriteTeamKey = "korvo.operators.favteam";
    static constexpr std::string_view KickKey = "Kick";
    static constexpr std::string_view MinimapCameraHeight = "MinimapCameraHeight";
    static constexpr std::string_view SettingKeyInfix = ".msetting.";

    // The coins key of the stored nick name ("{0}.korvo.coins").
    static std::string UserCoins();
    // "{0}.playerclass" with the application's product name.
    static std::string PlayerClassKey();
    static std::string ClassLoadoutKey(std::string_view loadout);
    static std::string OperatorsTeamKey(std::string_view teamName);
    // The stored key of one runtime setting: product name + ".msetting." + setting name.
    static std::string SettingKey(std::string_view settingName);
    // "{0}.{1}.{2}" with the application's company name, product name and key.
    static std::string GetUniqueKey(std::string_view key);
    static bool GetBoolPrefs(std::string_view key, bool defaultValue);
    static void SetBoolPrefs(std::string_view key, bool value);

    // [SECTION] room properties (network layer)
    static constexpr std::string_view TimeRoomKey = "rTr";
    static constexpr std::string_view GameModeKey = "rGm";
    static constexpr std::string_view SceneNameKey = "rLn";
    static constexpr std::string_view CustomSceneName = "rCsn";
    static constexpr std::string_view RoomRoundKey = "rGpr";
    static constexpr std::string_view RoomGoal = "rG";
    static constexpr std::string_view TeamSelectionKey = "rAt";
    static constexpr std::string_view RoomFriendlyFire = "rFf";
    static constexpr std::string_view Team1Score = "rTs1";
    static constexpr std::string_view Team2Score = "rTs2";
    static constexpr std::string_view MaxPing = "rMp";
    static constexpr std::string_view RoomPassword = "rPsw";
    static constexpr std::string_view WithBotsKey = "rWb";
    static constexpr std::string_view TimeState = "rTs";
    static constexpr std::string_view RoomTime = "RoomTime";
    static constexpr std::string_view WaitingState = "WaitingState";

    // [SECTION] player properties (network layer)
    static constexpr std::string_view TeamKey = "Team";
    static constexpr std::string_view KillsKey = "Kills";
    static constexpr std::string_view DeathsKey = "Deaths";
    static constexpr std::string_view ScoreKey = "Score";
    static constexpr std::string_view UserRole = "UserRole";
    static constexpr std::string_view TotalScore = "TotalScore";

    // [SECTION] event codes (network layer)
    static constexpr std::uint8_t KickPlayerEvent = 101;
    static constexpr std::uint8_t WaitingPlayerReadyEvent = 102;
    static constexpr std::uint8_t WaitingInitialSyncEvent = 103;
    static constexpr std::uint8_t WaitingStartGame = 104;
    static constexpr std::uint8_t ChatEvent = 105;
    static constexpr std::uint8_t KillFeedEvent = 106;
    static constexpr std::uint8_t DemolitionEvent = 107;
    static constexpr std::uint8_t DMBombEvent = 108;
    static constexpr std::uint8_t KillStreakEvent = 109;
    static constexpr std::uint8_t BattleRoyalEvent = 110;
    static constexpr std::uint8_t NetworkItemInstance = 111;
    static constexpr std::uint8_t NetworkItemChange = 112;
    static constexpr std::uint8_t WeaponPickUpEvent = 113;
    static constexpr std::uint8_t VoteEvent = 114;
    static constexpr std::uint8_t EliminationGameMode = 115;
};
