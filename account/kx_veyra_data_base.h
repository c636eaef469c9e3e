// The account settings asset "VeyraDataBase": where the backend is, the shared secret,
// the script names and the switches of the account features. Loaded once per world.
#pragma once

#include <string>
#include <vector>

#include "account/veyra_crypto.h"
#include "account/veyra_enums.h"

class kx_VeyraDataBase {
  public:
    std::string PhpHostPath;
    std::string SecretKey;
    std::string OnLoginLoadLevel = "NextLevelName";
    bool CheckGameVersion = true;
    bool AutomaticallyLoadScene = false;
    bool PerToPerEncryption = false;
    bool ForceLoginScene = true;
    bool allowPlayAsGuest = true;
    bool DetectBan = true;
    bool RequiredEmailVerification = true;
    bool CanRegisterSameEmail = false;
    bool checkInternetConnection = true;
    // Where the start sequence's connectivity check sends its GET (any address answering
    // 200); "{PhpHostPath}" stands for the backend's base address.
    std::string ConnectivityCheckAddress = "{PhpHostPath}";
    bool BanComprobationInMid = true;
    bool PlayerCanChangeNick = true;
    bool UpdateIP = true;
    bool FilterUserNames = true;
    int MinPasswordLenght = 5;
    int maxLoginAttempts = 5;
    int waitTimeAfterFailAttempts = 300;
    int CheckBanEach = 10;
    int CreateClanPrice = 1500;
    bool DeleteEmptyClans = true;
    RememberMeBehave rememberMeBehave = RememberMeBehave::RememberSession;
    std::string LoginPhp = "kx_Login";
    std::string RegisterPhp = "kx_Register";
    std::string DataBasePhp = "kx_DataBase";
    std::string RankingPhp = "kx_Ranking";
    std::string AccountPhp = "kx_Account";
    std::string InitPhp = "kx_Init";
    std::string BanListPhp = "kx_BanList";
    std::string SupportPhp = "kx_Support";
    std::string DataBaseCreator = "kx_DatabaseCreator";
    std::string ClanPhp = "kx_Clan";
    std::string ShopPhp = "kx_Shop";
    std::string AdminPhp = "kx_Admin";
    std::string SecurityPhp = "kx_Security";
    std::string OAuthPhp = "kx_OAuth";
    std::string ResetPassword = "kx_ResetPassword";
    bool FullLogs = false;
    std::vector<std::string> UserNameFilters;

    // Installation values shared with the backend (answer IV, 16 bytes) or local to the
    // client (salt of stored-value encryption, 13 bytes): hex or plain text in the asset,
    // overridden by KORVO_ANSWER_IV / KORVO_LOCAL_SALT, as SecretKey by KORVO_SECRET_KEY.
    Korvo::Veyra::Bytes AnswerIV;
    Korvo::Veyra::Bytes LocalSalt;

    // The asset of the current world: loaded from the resource "VeyraDataBase" on first use.
    static kx_VeyraDataBase& Instance();
    // Replaces the current world's asset (tests, korvo-sim pointing at a local backend).
    static void SetInstance(const kx_VeyraDataBase& settings);

    std::string GetUrl(URLType type);
    // The connectivity check's address with "{PhpHostPath}" filled in.
    std::string GetConnectivityCheckUrl();
    bool FilterName(const std::string& name) const;
    // Reads the asset fields from JSON text; unknown fields are ignored, missing ones keep
    // their defaults. Returns false with a message on malformed text.
    bool LoadFromJson(const std::string& text, std::string& error);
    void ApplyEnvironment();
};
