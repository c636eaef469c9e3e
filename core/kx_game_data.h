// The one configuration asset of the game ("GameData"): match switches, the game-mode
// catalogue, the weapon table, teams, maps, templates, rewards, staff names and the default
// settings profile. Loaded once per world and read through Instance.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_reader.h"
#include "core/enums.h"
#include "core/game_mode_settings.h"
#include "core/kx_gun_info.h"
#include "core/kx_runtime_settings_profile.h"
#include "core/kx_weapon_slot_ruler.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

class kx_NexoNetwork;

// A staff password as it is kept in the asset: never the password itself, only a salted
// PBKDF2-HMAC-SHA256 digest of it.
struct kx_PasswordDigest {
    std::string Salt;    // hex
    std::string Digest;  // hex
    int Iterations = 100000;

    bool isSet() const { return !Salt.empty() && !Digest.empty(); }
    bool Matches(std::string_view password) const;
    // A fresh random salt and the digest of the password (for authoring staff entries).
    static kx_PasswordDigest Make(std::string_view password, int iterations = 100000);
    void readFrom(const AssetReader& r);
};

class kx_GameData {
  public:
    // [SECTION] nested records
    struct ScoreRewards {
        int ScorePerKill = 50;
        int ScorePerHeadShot = 25;  // on top of the kill score
        int ScoreForWinMatch = 100;
        int ScorePerTimePlayed = 3;
        int GetScorePerTimePlayed(int time) const {
            return ScorePerTimePlayed > 0 ? ScorePerTimePlayed * time : 0;
        }
        void readFrom(const AssetReader& r);
    };

    struct VirtualCoin {
        int InitialCoins = 1000;
        int CoinScoreValue = 1000;  // score needed per coin
        int UserCoins = 0;          // the loaded balance
        // The stored balance of a user, InitialCoins when nothing is stored.
        int LoadCoins(std::string_view userName);
        void SetCoins(int coins, std::string_view userName);
        int GetCoinsPerScore(int score) const;
        void readFrom(const AssetReader& r);

      private:
        static std::string coinsKey(std::string_view userName);
    };

    struct SceneInfo {
        std::string ShowName;
        std::string RealSceneName;  // the scene loaded, and the room property "rLn"
        std::string Preview;        // image name
        void readFrom(const AssetReader& r);
    };

    struct GameTeamInfo {
        std::string UserName;
        Role m_Role = Role::Admin;
        kx_PasswordDigest Password;
        engine::Color m_Color = engine::Color::white();
        void readFrom(const AssetReader& r);
    };

    // [SECTION] fields, in declared order
    bool offlineMode = false;
    bool UseLobbyChat = true;
    bool UseVoiceChat = true;
    bool BulletTracer = false;
    bool DropGunOnDeath = true;
    bool SelfGrenadeDamage = true;
    bool CanFireWhileRunning = true;
    bool HealthRegeneration = true;
    bool ShowTeamMateHealthBar = true;
    bool CanChangeTeam = false;
    bool ShowBlood = true;
    bool DetectAFK = false;
    bool MasterCanKickPlayers = true;
    bool ArriveKitsCauseDamage = true;
    bool CalculateNetworkFootSteps = false;
    bool ShowNetworkStats = false;
    bool RememberPlayerName = true;
    bool ShowWeaponLoadout = true;
    bool useCountDownOnStart = true;
    bool showCrosshair = true;
    bool showDamageIndicator = true;
    bool doSpawnHandMeshEffect = true;
    bool playerCameraWiggle = true;
    bool AutoWeaponFire = false;
    bool LockWeaponsByLevel = true;
    AmmunitionType AmmoType = AmmunitionType::Bullets;
    KillFeedWeaponShowMode killFeedWeaponShowMode = KillFeedWeaponShowMode::WeaponIcon;
    LobbyJoinMethod lobbyJoinMethod = LobbyJoinMethod::WaitingRoom;
    KillCameraType killCameraType = KillCameraType::ObserveDeath;
    LocalKillsShowMode localKillsShowMode = LocalKillsShowMode::Queqe;
    AutoChangeOnPickup switchToPickupWeapon = AutoChangeOnPickup::OnlyOnEmptySlots;
    ScoreRewards ScoreReward;
    VirtualCoin VirtualCoins;
    std::string GameVersion = "1.0";
    std::string guestNameFormat = "Guest {0}";
    int SpawnProtectedTime = 5;
    int CountDownTime = 7;
    float PlayerRespawnTime = 5.0f;
    int MaxFriendsAdded = 25;
    float AFKTimeLimit = 60.0f;
    int MaxChangeTeamTimes = 3;
    int maxSuicideAttempts = 3;
    std::string MainMenuScene = "MainMenu";
    std::string OnDisconnectScene = "MainMenu";
    engine::Color highLightColor = engine::Color::green();
    std::vector<SceneInfo> AllScenes;
    std::vector<kx_GunInfo> AllWeapons;
    std::optional<Korvo::Runtime::Settings::kx_RuntimeSettingsProfile> defaultSettings;
    std::vector<GameModeSettings> gameModes;
    std::string Team1Name = "Team1";
    engine::Color Team1Color = engine::Color::blue();
    std::string Team2Name = "Team2";
    engine::Color Team2Color = engine::Color::green();
    std::string Player1;  // template names
    std::string Player2;
    std::string BotTeam1;
    std::string BotTeam2;
    std::optional<kx_WeaponSlotRuler> weaponSlotRuler;
    std::vector<GameTeamInfo> GameTeam;
    std::optional<GameTeamInfo> CurrentTeamUser;
    bool isChating = false;
    std::string _role;
    std::optional<Korvo::Runtime::Settings::kx_RuntimeSettingsProfile> m_settingProfile;

    // [SECTION] loading
    // The loaded asset; loads it at once when no asynchronous load is under way (logging
    // that this may stall), none while one is. Also makes sure the network facade exists.
    // A malformed asset is logged and raised as engine::AssetError.
    static kx_GameData* Instance();
    // Loads the asset over the next frames; start it on a behaviour.
    static engine::Routine AsyncLoadData();
    static void ResetInstance();
    static bool isDataCached();
    static bool isCaching();
    // Reads an asset; raises engine::AssetError naming file and field on malformed data.
    static kx_GameData FromJson(const nlohmann::json& asset, const std::string& file);

    // [SECTION] look-ups
    // AllWeapons[ID], or the first weapon for an id outside the table.
    const kx_GunInfo& GetWeapon(int ID) const;
    int GetWeaponID(std::string_view gunName) const;
    std::vector<std::string> AllWeaponStringList() const;
    // 1: a staff name (its password must follow); 2: not allowed (a "[" or "{", a
    // character no nickname may hold, see IsAllowedPlayerName, or a staff name in other
    // letter case, which the room service would take for that staff name); 0: accepted.
    int CheckPlayerName(std::string_view name);
    // The character rule every nickname follows (no "," "|" "&" "/" ":", no control
    // characters, no "[" or "{"), for names that do not come through CheckPlayerName: the
    // remembered name and the generated guest name. The room service refuses the same.
    static bool IsAllowedPlayerName(std::string_view name);
    bool CheckPasswordUse(std::string_view name, std::string_view password);
    // "[clan]" for a signed-in clan member, else empty.
    std::string RolePrefix();
    // The live settings profile, a copy of defaultSettings made on first use; none when
    // the asset has no default profile.
    Korvo::Runtime::Settings::kx_RuntimeSettingsProfile* RuntimeSettings();

    // [SECTION] hooks for later layers
    // The clan name of the signed-in account, none when not signed in or not in a clan.
    // Set by the account layer.
    using ClanNameSource = std::function<std::optional<std::string>()>;
    static void SetClanNameSource(ClanNameSource source);
    // The process's network facade, found or made on the persistent object "NexoGame" by
    // the first Instance call.
    static kx_NexoNetwork* NexoGameInstance();
    static engine::GameObject* NexoGameObject();

    void readFrom(const AssetReader& r);

  private:
    static void ensureNetworkFacade();
};
