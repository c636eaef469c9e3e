// The authored form of the configuration asset: every field by its own name; a field the
// asset leaves out keeps its default.
#include "core/kx_game_data.h"

// Turns the JSON asset into a kx_GameData, starting from the defaults in the class and overwriting
// what the asset names. FromJson wraps the JSON in a reader that knows the file name for its
// messages, and the top-level readFrom passes the fields through it. Nested records have their own
// readFrom, where passwords are also validated. Unread fields are reported last, once every known
// field has been asked for.
kx_GameData kx_GameData::FromJson(const nlohmann::json& asset, const std::string& file) {
    kx_GameData data;
    const AssetReader reader(asset, file);
    data.readFrom(reader);
    reader.warnUnread();
    return data;
}

void kx_PasswordDigest::readFrom(const AssetReader& r) {
    r.field("Salt", Salt);
    r.field("Digest", Digest);
    r.field("Iterations", Iterations);
    // Applies even to an entry without a password; leaving the field out passes, because the
    // default is 100000.
    if (Iterations < 1) r.fail(r.path() + "/Iterations", "must be at least 1");
    // Both empty is allowed and means no password is set, in which case Matches refuses every
    // attempt. One without the other could never be verified.
    if (Salt.empty() != Digest.empty()) r.fail("needs both a Salt and a Digest");
}

void kx_GameData::ScoreRewards::readFrom(const AssetReader& r) {
    r.field("ScorePerKill", ScorePerKill);
    r.field("ScorePerHeadShot", ScorePerHeadShot);
    r.field("ScoreForWinMatch", ScoreForWinMatch);
    // Zero or less turns this reward off, as GetScorePerTimePlayed then returns 0.
    r.field("ScorePerTimePlayed", ScorePerTimePlayed);
}

// UserCoins is left out on purpose of the format: it is a balance filled by LoadCoins for one
// user.
void kx_GameData::VirtualCoin::readFrom(const AssetReader& r) {
    r.field("InitialCoins", InitialCoins);
    r.field("CoinScoreValue", CoinScoreValue);
}

void kx_GameData::SceneInfo::readFrom(const AssetReader& r) {
    r.field("ShowName", ShowName);
    r.field("RealSceneName", RealSceneName);
    r.field("Preview", Preview);
}

void kx_GameData::GameTeamInfo::readFrom(const AssetReader& r) {
    r.field("UserName", UserName);
    // An entry without this field keeps the member's default, Role::Admin.
    r.field("m_Role", m_Role);
    // Staff passwords are kept only as salted digests; a password in the clear is refused.
    if (r.has("Password") && r.node().at("Password").is_string())
        r.fail(r.path() + "/Password",
               "must be a salted digest {Salt, Digest, Iterations}, not the password itself");
    r.field("Password", Password);
    r.field("m_Color", m_Color);
}

// The strings are the asset's format, so renaming one makes existing assets fall back to the
// default for that field. CurrentTeamUser, isChating, _role and m_settingProfile are run-time
// state and aren't read.
void kx_GameData::readFrom(const AssetReader& r) {
    r.field("offlineMode", offlineMode);
    r.field("UseLobbyChat", UseLobbyChat);
    r.field("UseVoiceChat", UseVoiceChat);
    r.field("BulletTracer", BulletTracer);
    r.field("DropGunOnDeath", DropGunOnDeath);
    r.field("SelfGrenadeDamage", SelfGrenadeDamage);
    r.field("CanFireWhileRunning", CanFireWhileRunning);
    r.field("HealthRegeneration", HealthRegeneration);
    r.field("ShowTeamMateHealthBar", ShowTeamMateHealthBar);
    r.field("CanChangeTeam", CanChangeTeam);
    r.field("ShowBlood", ShowBlood);
    r.field("DetectAFK", DetectAFK);
    r.field("MasterCanKickPlayers", MasterCanKickPlayers);
    r.field("ArriveKitsCauseDamage", ArriveKitsCauseDamage);
    r.field("CalculateNetworkFootSteps", CalculateNetworkFootSteps);
    r.field("ShowNetworkStats", ShowNetworkStats);
    r.field("RememberPlayerName", RememberPlayerName);
    r.field("ShowWeaponLoadout", ShowWeaponLoadout);
    r.field("useCountDownOnStart", useCountDownOnStart);
    r.field("showCrosshair", showCrosshair);
    r.field("showDamageIndicator", showDamageIndicator);
    r.field("doSpawnHandMeshEffect", doSpawnHandMeshEffect);
    r.field("playerCameraWiggle", playerCameraWiggle);
    r.field("AutoWeaponFire", AutoWeaponFire);
    r.field("LockWeaponsByLevel", LockWeaponsByLevel);
    r.field("AmmoType", AmmoType);
    r.field("killFeedWeaponShowMode", killFeedWeaponShowMode);
    r.field("lobbyJoinMethod", lobbyJoinMethod);
    r.field("killCameraType", killCameraType);
    r.field("localKillsShowMode", localKillsShowMode);
    r.field("switchToPickupWeapon", switchToPickupWeapon);
    r.field("ScoreReward", ScoreReward);
    r.field("VirtualCoins", VirtualCoins);
    r.field("GameVersion", GameVersion);
    r.field("guestNameFormat", guestNameFormat);
    r.field("SpawnProtectedTime", SpawnProtectedTime);
    r.field("CountDownTime", CountDownTime);
    r.field("PlayerRespawnTime", PlayerRespawnTime);
    r.field("MaxFriendsAdded", MaxFriendsAdded);
    r.field("AFKTimeLimit", AFKTimeLimit);
    r.field("MaxChangeTeamTimes", MaxChangeTeamTimes);
    r.field("maxSuicideAttempts", maxSuicideAttempts);
    r.field("MainMenuScene", MainMenuScene);
    r.field("OnDisconnectScene", OnDisconnectScene);
    r.field("highLightColor", highLightColor);
    r.field("AllScenes", AllScenes);
    // The order in the asset matters: a weapon's position is its id, so inserting or moving an
    // entry changes what stored ids refer to.
    r.field("AllWeapons", AllWeapons);
    // Stays empty when left out, and RuntimeSettings then has nothing to copy and returns null.
    r.field("defaultSettings", defaultSettings);
    r.field("gameModes", gameModes);
    r.field("Team1Name", Team1Name);
    r.field("Team1Color", Team1Color);
    r.field("Team2Name", Team2Name);
    r.field("Team2Color", Team2Color);
    r.field("Player1", Player1);
    r.field("Player2", Player2);
    r.field("BotTeam1", BotTeam1);
    r.field("BotTeam2", BotTeam2);
    r.field("weaponSlotRuler", weaponSlotRuler);
    r.field("GameTeam", GameTeam);
}
