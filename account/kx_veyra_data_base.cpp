// Loading the account settings and building script addresses.
#include "account/kx_veyra_data_base.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Holds one settings object per world and turns it into script addresses. The first Instance call
// in a world creates the object, fills it from the VeyraDataBase asset and then lets environment
// variables override the keys, unless SetInstance has already supplied one. GetUrl and
// GetConnectivityCheckUrl build addresses from the loaded host path and may append a slash to it,
// so they change the shared object.
engine::WorldLocal<std::unique_ptr<kx_VeyraDataBase>> s_instance;

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Copies one optional setting. A missing or null key leaves the field as it was, so the defaults
// survive a partial file. A value of the wrong type makes get throw, which LoadFromJson catches.
template <class T>
void read(const nlohmann::json& j, const char* key, T& field) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) field = it->get<T>();
}
}  // namespace

// Loading happens once per world. The slot is filled before the asset is read, so a missing or bad
// asset is logged once and the object stays in use with whatever values it has, rather than being
// retried on the next call.
kx_VeyraDataBase& kx_VeyraDataBase::Instance() {
    auto& slot = *s_instance;
    if (!slot) {
        slot = std::make_unique<kx_VeyraDataBase>();
        try {
            if (const nlohmann::json* j = engine::Resources::FindJson("VeyraDataBase")) {
                std::string error;
                // The asset is turned back into text so that it passes through the same parsing
                // and checks as any other caller's JSON.
                if (!slot->LoadFromJson(j->dump(), error))
                    engine::Log::Error("VeyraDataBase: " + error);
            } else {
                engine::Log::Error("The account settings asset 'VeyraDataBase' was not found.");
            }
        } catch (const engine::AssetError& e) {
            engine::Log::Error(e.what());
        }
        // Runs after the asset and also when loading failed, so the environment has the last word.
        slot->ApplyEnvironment();
    }
    return *slot;
}

// Replaces the world's object with a copy. References obtained earlier from Instance dangle
// afterwards. Because the slot is then filled, Instance skips both the asset and the environment
// for this world.
void kx_VeyraDataBase::SetInstance(const kx_VeyraDataBase& settings) {
    *s_instance = std::make_unique<kx_VeyraDataBase>(settings);
}

// Fields are assigned as they are read, with no rollback: when a later value throws, the earlier
// ones keep their new values. On failure the exception text goes to error and the result is false.
bool kx_VeyraDataBase::LoadFromJson(const std::string& text, std::string& error) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
        read(j, "PhpHostPath", PhpHostPath);
        read(j, "SecretKey", SecretKey);
        read(j, "OnLoginLoadLevel", OnLoginLoadLevel);
        read(j, "CheckGameVersion", CheckGameVersion);
        read(j, "AutomaticallyLoadScene", AutomaticallyLoadScene);
        read(j, "PerToPerEncryption", PerToPerEncryption);
        read(j, "ForceLoginScene", ForceLoginScene);
        read(j, "allowPlayAsGuest", allowPlayAsGuest);
        read(j, "DetectBan", DetectBan);
        read(j, "RequiredEmailVerification", RequiredEmailVerification);
        read(j, "CanRegisterSameEmail", CanRegisterSameEmail);
        read(j, "checkInternetConnection", checkInternetConnection);
        read(j, "ConnectivityCheckAddress", ConnectivityCheckAddress);
        read(j, "BanComprobationInMid", BanComprobationInMid);
        read(j, "PlayerCanChangeNick", PlayerCanChangeNick);
        read(j, "UpdateIP", UpdateIP);
        read(j, "FilterUserNames", FilterUserNames);
        read(j, "MinPasswordLenght", MinPasswordLenght);
        read(j, "maxLoginAttempts", maxLoginAttempts);
        read(j, "waitTimeAfterFailAttempts", waitTimeAfterFailAttempts);
        read(j, "CheckBanEach", CheckBanEach);
        read(j, "CreateClanPrice", CreateClanPrice);
        read(j, "DeleteEmptyClans", DeleteEmptyClans);
        // Starts from the current value so that a missing key changes nothing.
        int remember = static_cast<int>(rememberMeBehave);
        read(j, "rememberMeBehave", remember);
        // The clamp keeps the cast within 0 to 2: a stored 5 becomes 2 and -1 becomes 0.
        rememberMeBehave = static_cast<RememberMeBehave>(std::clamp(remember, 0, 2));
        read(j, "LoginPhp", LoginPhp);
        read(j, "RegisterPhp", RegisterPhp);
        read(j, "DataBasePhp", DataBasePhp);
        read(j, "RankingPhp", RankingPhp);
        read(j, "AccountPhp", AccountPhp);
        read(j, "InitPhp", InitPhp);
        read(j, "BanListPhp", BanListPhp);
        read(j, "SupportPhp", SupportPhp);
        read(j, "DataBaseCreator", DataBaseCreator);
        read(j, "ClanPhp", ClanPhp);
        read(j, "ShopPhp", ShopPhp);
        read(j, "AdminPhp", AdminPhp);
        read(j, "SecurityPhp", SecurityPhp);
        read(j, "OAuthPhp", OAuthPhp);
        read(j, "ResetPassword", ResetPassword);
        read(j, "FullLogs", FullLogs);
        read(j, "UserNameFilters", UserNameFilters);
        std::string iv, salt;
        read(j, "AnswerIV", iv);
        read(j, "LocalSalt", salt);
        // An absent or empty value keeps the current bytes. Only a non-empty one must have the
        // exact length, and the throw below ends in this function's own catch, which turns it into
        // the error text.
        if (!iv.empty()) {
            auto b = Korvo::Veyra::Crypto::fixedBytes(iv, 16);
            if (!b)
                throw std::runtime_error(
                    "AnswerIV must be 16 bytes (32 hex digits or 16 characters)");
            AnswerIV = *b;
        }
        if (!salt.empty()) {
            auto b = Korvo::Veyra::Crypto::fixedBytes(salt, 13);
            if (!b)
                throw std::runtime_error(
                    "LocalSalt must be 13 bytes (26 hex digits or 13 characters)");
            LocalSalt = *b;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// A variable that is unset or empty changes nothing. A value of the wrong length is logged and the
// previous bytes stay in place.
void kx_VeyraDataBase::ApplyEnvironment() {
    if (const char* s = std::getenv("KORVO_SECRET_KEY"); s && *s) SecretKey = s;
    if (const char* s = std::getenv("KORVO_ANSWER_IV"); s && *s) {
        if (auto b = Korvo::Veyra::Crypto::fixedBytes(s, 16))
            AnswerIV = *b;
        else
            engine::Log::Error("KORVO_ANSWER_IV must be 16 bytes (32 hex digits or 16 characters)");
    }
    if (const char* s = std::getenv("KORVO_LOCAL_SALT"); s && *s) {
        if (auto b = Korvo::Veyra::Crypto::fixedBytes(s, 13))
            LocalSalt = *b;
        else
            engine::Log::Error(
                "KORVO_LOCAL_SALT must be 13 bytes (26 hex digits or 13 characters)");
    }
}

std::string kx_VeyraDataBase::GetUrl(URLType type) {
    std::string script;
    switch (type) {
        case URLType::Login:
            script = LoginPhp;
            break;
        case URLType::Register:
            script = RegisterPhp;
            break;
        case URLType::DataBase:
            script = DataBasePhp;
            break;
        case URLType::Ranking:
            script = RankingPhp;
            break;
        case URLType::Account:
            script = AccountPhp;
            break;
        case URLType::Init:
            script = InitPhp;
            break;
        case URLType::BanList:
            script = BanListPhp;
            break;
        case URLType::Support:
            script = SupportPhp;
            break;
        case URLType::Creator:
            script = DataBaseCreator;
            break;
        case URLType::Clans:
            script = ClanPhp;
            break;
        case URLType::Shop:
            script = ShopPhp;
            break;
        case URLType::Admin:
            script = AdminPhp;
            break;
        case URLType::Security:
            script = SecurityPhp;
            break;
        case URLType::OAuth:
            script = OAuthPhp;
            break;
        // A type without a case still yields an address, ending in "None.php".
        default:
            script = "None";
            break;
    }
    // The empty test must come first, since back() on an empty string is undefined. The slash is
    // stored in the setting itself, so later calls find it there.
    if (PhpHostPath.empty() || PhpHostPath.back() != '/') PhpHostPath += "/";
    std::string url = PhpHostPath + script + ".php";
    bool wellFormed = (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) &&
                      url.find("://") + 3 < url.find('/', url.find("://") + 3);
    if (!wellFormed)
        engine::Log::Warning(
            "URL is not well formed, please check if your php script have the same name and have "
            "assign the host path.");
    return url;
}

// Returns true when the name contains a filtered word anywhere, ignoring case, so a true result
// means a match and not an acceptable name.
bool kx_VeyraDataBase::FilterName(const std::string& name) const {
    std::string n = lower(name);
    // Empty words are skipped because find would match them in every name.
    for (const auto& word : UserNameFilters)
        if (!word.empty() && n.find(lower(word)) != std::string::npos) return true;
    return false;
}

std::string kx_VeyraDataBase::GetConnectivityCheckUrl() {
    if (PhpHostPath.empty() || PhpHostPath.back() != '/') PhpHostPath += "/";
    static constexpr std::string_view kHost = "{PhpHostPath}";
    std::string url = ConnectivityCheckAddress;
    // The search resumes after the inserted path, so a host path that itself held the placeholder
    // could not make the loop run forever.
    for (auto at = url.find(kHost); at != std::string::npos;
         at = url.find(kHost, at + PhpHostPath.size()))
        url.replace(at, kHost.size(), PhpHostPath);
    return url;
}
