// The account data object and its write-back requests.
#include "account/kx_data_base.h"

#include <cmath>

#include "account/veyra_crypto.h"
#include "core/kx_game_data.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Holds the signed-in account in LocalUser and writes its changes back to the backend. OnLogin
// sets the record and the flags that IsUserLogged reads, and SignOut clears them, so the
// write-back methods belong between the two. Coins and play time change in LocalUser only when the
// backend has answered with success. FireUpdateData then tells the listeners kept in s_onUpdate.
// Instance finds the object through s_instance, which Awake fills.
engine::WorldLocal<engine::Handle<kx_DataBase>> s_instance;
engine::WorldLocal<std::vector<std::function<void(const LoginUserInfo&)>>> s_onUpdate;

// Both parts are padded to two digits: 125 gives "02h:05m". Hours are not cut at a day, so 6000
// gives "100h:00m".
std::string twoDigitsTime(int totalMinutes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02dh:%02dm", totalMinutes / 60, totalMinutes % 60);
    return buf;
}
}  // namespace

// Returns the list itself, so callers add and remove their listeners directly in it.
std::vector<std::function<void(const LoginUserInfo&)>>& kx_DataBase::OnUpdateData() {
    return *s_onUpdate;
}

kx_DataBase* kx_DataBase::Instance() {
    if (!engine::World::current()) return nullptr;
    auto& cached = *s_instance;
    if (!cached) cached = engine::FindObjectOfType<kx_DataBase>();
    return cached.get();
}

kx_DataBase& kx_DataBase::Create(engine::World& world) {
    // Makes the given world current for this call, because Instance searches the current one. An
    // object already there is returned, so calling twice does not create a second.
    engine::World::Scope scope(world);
    if (kx_DataBase* existing = Instance()) return *existing;
    return engine::GameObject::Create(world, "Database").AddComponent<kx_DataBase>();
}

void kx_DataBase::Awake() {
    gameObject().setName("Database");
    // The object has to outlive scene changes, or the signed-in record would be lost when the next
    // scene loads.
    engine::DontDestroyOnLoad(gameObject());
    *s_instance = engine::Handle<kx_DataBase>(this);
}

// A guest counts as not logged in here, even with isLogged set, so the methods that begin with
// this check send nothing for guests.
bool kx_DataBase::IsUserLogged() {
    kx_DataBase* db = Instance();
    return db && db->HasUser() && db->isLogged && !db->isGuest;
}

// The pointer is set whenever the data object exists, even with nobody signed in. It is no proof
// of a sign-in; ask IsUserLogged for that.
LoginUserInfo* kx_DataBase::LocalLoggedUser() {
    kx_DataBase* db = Instance();
    return db ? &db->LocalUser : nullptr;
}

void kx_DataBase::FireUpdateData() {
    auto listeners = OnUpdateData();  // a listener may unsubscribe while we call
    for (auto& l : listeners)
        if (l) l(LocalUser);
}

void kx_DataBase::OnLogin(const LoginUserInfo& info) {
    isLogged = true;
    LocalUser = info;
    isGuest = false;
    // The room, chat and voice services take the player's name from this ticket.
    connections::ConnectionProvider::Of(world()).setRoomTicket(info.RoomTicket());
    if (VeyraSettings().BanComprobationInMid) {
        // A setting of 0 or less becomes 1, so the check can't repeat without a pause. The same
        // value is the first delay, so the first check comes one full period after the sign-in.
        float every = static_cast<float>(std::max(1, VeyraSettings().CheckBanEach));
        InvokeRepeating(
            "BanComprobation", [this] { BanComprobation(); }, every, every);
    }
    if (info.UserStatus == LoginUserInfo::Status::Admin ||
        info.UserStatus == LoginUserInfo::Status::Moderator)
        AddStaffEntry(info);
    // The clan tag shown before the name comes from the signed-in record.
    kx_GameData::SetClanNameSource([]() -> std::optional<std::string> {
        // The object is looked up on each call and no pointer is captured, so the source gives no
        // name after a sign-out or once the object is gone.
        kx_DataBase* db = kx_DataBase::Instance();
        if (!db || !IsUserLogged() || !db->LocalUser.Clan.hasClan() ||
            db->LocalUser.Clan.Name.empty())
            return std::nullopt;
        return db->LocalUser.Clan.Name;
    });
}

// Entries are matched by nickname, so signing in again does not list the same staff member twice.
// For a name already listed, neither the list nor CurrentTeamUser changes.
void kx_DataBase::AddStaffEntry(const LoginUserInfo& info) {
    kx_GameData* data = kx_GameData::Instance();
    if (!data) return;
    for (const auto& entry : data->GameTeam)
        if (entry.UserName == info.NickName) return;
    kx_GameData::GameTeamInfo entry;
    entry.UserName = info.NickName;
    bool admin = info.UserStatus == LoginUserInfo::Status::Admin;
    entry.m_Role = admin ? Role::Admin : Role::Moderator;
    entry.m_Color = admin ? engine::Color::red() : engine::Color::blue();
    data->GameTeam.push_back(entry);
    data->CurrentTeamUser = data->GameTeam.back();
}

void kx_DataBase::SignOut() {
    // The backend ends the session too, so a copied token stops working at once.
    if (HasUser() && !LocalUser.SessionToken().empty()) {
        // This must come before LocalUser is cleared below, since the test reads the session token
        // from it. No answer is awaited: the local sign-out goes ahead even if the request fails.
        http::Form form;
        form.AddField("signout", 1);
        WebRequest().POST(GetURL(URLType::Login), form);
    }
    LocalUser = LoginUserInfo{};
    isLogged = false;
    isGuest = false;
    CacheAccessToken.clear();
    connections::ConnectionProvider::Of(world()).setRoomTicket("");
    // Otherwise the repeated ban check would go on with the empty login name of the cleared
    // record.
    CancelInvoke("BanComprobation");
}

// The callback belongs to a request that was really sent: when the method returns early it is not
// called. It gets false on a request error and true when an answer came without one.
void kx_DataBase::UpdateUserData(const VeyraUpdateFields* fields, BoolCallback callback) {
    if (!HasUser() || !isLogged || isGuest) {
        engine::Log::Warning("To save data user have to be log-in.");
        return;
    }
    if (!fields) return;
    http::Form form = CreateForm(FormHashParm::None, true);
    kx_DataBaseUtils::AddSecureField(form, "hash",
                                     kx_DataBaseUtils::CreateSecretHash(LocalUser.LoginName));
    kx_DataBaseUtils::AddSecureField(form, "name", LocalUser.LoginName);
    kx_DataBaseUtils::AddSecureField(form, "id", LocalUser.ID);
    kx_DataBaseUtils::AddSecureField(form, "typ", 1);
    // The fields are copied into the form during this call and not kept for the answer, so the
    // caller may pass the address of a local object, as SaveData does.
    fields->AddToWebForm(form);
    ++TasksRunning;
    WebRequest().POST(DataBaseURL(), form, [this, callback](VeyraResult& r) {
        // Lowered before any return in the handler, so TasksRunning falls back on errors too and
        // keeps matching the number of updates under way.
        --TasksRunning;
        if (r.isError()) {
            r.PrintError();
            if (callback) callback(false);
            return;
        }
        if (r.resultState == VeyraResult::Status::Success) {
            engine::Log::Info("Data update successfully for user: " + LocalUser.NickName);
            FireUpdateData();
        }
        if (callback) callback(true);
    });
}

void kx_DataBase::SaveValue(const std::string& key, const std::string& value,
                            std::function<void()> callback, bool forceClearData) {
    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "typ", 8);
    kx_DataBaseUtils::AddSecureField(form, "id", LocalUser.ID);
    kx_DataBaseUtils::AddSecureField(form, "key", key);
    if (forceClearData)
        form.AddField("data", value);
    else
        kx_DataBaseUtils::AddSecureField(form, "data", value);
    // The key is captured as a copy because the caller's string may be gone when the answer
    // arrives. The callback runs after every outcome, so it means the request has ended, not that
    // the value was stored.
    WebRequest().POST(DataBaseURL(), form, [key, callback](VeyraResult& r) {
        if (r.isError())
            r.PrintError();
        else if (r.resultState == VeyraResult::Status::Success)
            engine::Log::Info(key + " value saved!");
        else
            r.Print();
        if (callback) callback();
    });
}

void kx_DataBase::SaveUserMetaData(std::function<void()> callback) {
    // The last argument sends the metadata JSON as an ordinary form field instead of through
    // AddSecureField; the key and the ID still go through it.
    SaveValue("meta", LocalUser.metaData.ToJson(), std::move(callback), true);
}

void kx_DataBase::UpdateUserCoins(int coins, VeyraCoinsOp op, std::function<void()> callback) {
    if (!IsUserLogged()) return;
    if (op == VeyraCoinsOp::Deduct && LocalUser.Coins - coins <= 0)
        engine::Log::Warning("User wallet shouldn't be negatived.");
    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "id", LocalUser.ID);
    kx_DataBaseUtils::AddSecureField(form, "typ", 6);
    kx_DataBaseUtils::AddSecureField(form, "values", coins);
    kx_DataBaseUtils::AddSecureField(form, "key", static_cast<int>(op));
    WebRequest().POST(DataBaseURL(), form, [this, callback](VeyraResult& r) {
        if (r.isError()) {
            engine::Log::Error(r.RawText);
            r.PrintError();
            return;
        }
        if (r.resultState == VeyraResult::Status::Success) {
            std::string t = r.Text;
            char* end = nullptr;
            long v = std::strtol(t.c_str(), &end, 10);
            // The whole text has to be a number: "250" is taken, while "250 coins" or an empty
            // answer leaves Coins unchanged and is logged.
            if (!t.empty() && end && *end == '\0') {
                // The backend's total is taken over instead of being worked out from the old one,
                // so coins changed elsewhere are included as well.
                LocalUser.Coins = static_cast<int>(v);
                engine::Log::Info("User coins updated, the new total is: " +
                                  std::to_string(LocalUser.Coins));
                FireUpdateData();
            } else {
                engine::Log::Warning("Unknown response: " + r.RawText);
            }
        } else {
            r.Print(true);
        }
        if (callback) callback();
    });
}

void kx_DataBase::SaveNewCoins(int coins) { UpdateUserCoins(coins, VeyraCoinsOp::Add); }

bool kx_DataBase::SubtractCoins(int coins) {
    UpdateUserCoins(coins, VeyraCoinsOp::Deduct);
    return true;
}

void kx_DataBase::SetCoinPurchase(const CoinPurchaseData& data, BoolCallback callback) {
    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "typ", 7);
    kx_DataBaseUtils::AddSecureField(form, "id", LocalUser.ID);
    form.AddField("data", data.ToJson());
    WebRequest().POST(DataBaseURL(), form, [this, callback](VeyraResult& r) {
        r.Print();
        bool ok = r.resultState == VeyraResult::Status::Success;
        if (ok) {
            std::string t = r.Text;
            // A trailing line break would fail the end-of-text test below, so " 250\n" is cut to
            // "250" first. A text of blanks only becomes empty and is then ignored.
            t.erase(0, t.find_first_not_of(" \t\r\n"));
            t.erase(t.find_last_not_of(" \t\r\n") + 1);
            char* end = nullptr;
            long v = std::strtol(t.c_str(), &end, 10);
            if (!t.empty() && end && *end == '\0') LocalUser.Coins = static_cast<int>(v);
        }
        if (callback) callback(ok);
    });
}

// Asks whether an account exists whose field named by key holds value. An answer without an error
// gives callback true on Success and false otherwise. Status 409 also counts as a plain "no"
// rather than a failure. Other errors go to onError alone, so one request never leads to both
// functions.
void kx_DataBase::CheckIfUserExist(kx_VeyraBase* behaviour, const std::string& key,
                                   const std::string& value, BoolCallback callback,
                                   std::function<void()> onError) {
    // The request is sent by the behaviour that asked, so that it belongs to it; with null this
    // object sends it.
    kx_VeyraBase* sender = behaviour ? behaviour : this;
    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "typ", 4);
    kx_DataBaseUtils::AddSecureField(form, "key", key);
    kx_DataBaseUtils::AddSecureField(form, "values", value);
    sender->WebRequest().POST(DataBaseURL(), form, [callback, onError](VeyraResult& r) {
        if (!r.isError()) {
            if (callback) callback(r.resultState == VeyraResult::Status::Success);
        } else if (r.HTTPCode == 409) {
            if (callback) callback(false);
        } else {
            r.PrintError();
            if (onError) onError();
        }
    });
}

void kx_DataBase::RecordTime() { StartPlayTime = engine::Time::time(); }

void kx_DataBase::StopAndSaveTime() {
    if (!IsUserLogged() || StartPlayTime <= 1.0f) return;
    // Part seconds are rounded up: a start at 20.0 and a stop at 80.3 give 61. A result of 1 or
    // less is not worth a request and is dropped.
    int elapsed = static_cast<int>(std::ceil(engine::Time::time() - StartPlayTime));
    if (elapsed <= 1) return;
    http::Form form = CreateForm(FormHashParm::Name, true);
    kx_DataBaseUtils::AddSecureField(form, "id", LocalUser.ID);
    kx_DataBaseUtils::AddSecureField(form, "values", elapsed);
    kx_DataBaseUtils::AddSecureField(form, "typ", 3);
    WebRequest().POST(DataBaseURL(), form, [this, elapsed](VeyraResult& r) {
        if (r.resultState != VeyraResult::Status::Success) return;
        // Added only after the backend has accepted the time, so a failed save does not leave the
        // local total ahead of the stored one.
        LocalUser.PlayTime += elapsed;
        engine::Log::Info("Save Time: " + std::to_string(elapsed) +
                          " Total Play Time: " + twoDigitsTime(LocalUser.PlayTime));
        FireUpdateData();
    });
}

void kx_DataBase::SetClanScore(int score) {
    // Without a clan there is no ID to send the score for.
    if (!LocalUser.Clan.hasClan()) return;
    http::Form form;
    form.AddField("type", 99);
    form.AddField("hash", GetUserToken());
    form.AddField("clanID", LocalUser.Clan.ID);
    form.AddField("settings", score);
    WebRequest().POST(GetURL(URLType::Clans), form, [](VeyraResult& r) {
        // An error with code 0 has no HTTP status to go by, so its error text is logged. The other
        // answers are judged by their raw text, where "done" means success.
        if (r.isError() && r.HTTPCode == 0)
            engine::Log::Error(r.error);
        else if (r.RawText.find("done") != std::string::npos)
            engine::Log::Info("Clan Score update");
        else
            engine::Log::Info(r.RawText);
    });
}

// Runs on the timer that OnLogin starts. Status 302 is the backend's answer for a banned player
// and is tested before the error check; it stops the timer and loads scene 0. A request error
// stops the timer as well, and the next OnLogin starts it again.
void kx_DataBase::BanComprobation() {
    http::Form form;
    form.AddField("typ", 3);
    form.AddField("name", LocalUser.LoginName);
    form.AddField("ip", LocalUser.IP);
    WebRequest().POST(GetURL(URLType::BanList), form, [this](VeyraResult& r) {
        if (r.HTTPCode == 302) {
            engine::Log::Warning("You're banned");
            CancelInvoke("BanComprobation");
            kx_DataBaseUtils::LoadLevel(0);
            return;
        }
        if (r.isError()) {
            r.PrintError();
            CancelInvoke("BanComprobation");
        }
    });
}

// Depends on the key alone, so the result does not change with the signed-in player. It is the MD5
// digest as 32 lowercase hex characters.
std::string kx_DataBase::GetUserToken() const {
    return Korvo::Veyra::Crypto::hexLower(
        Korvo::Veyra::Crypto::md5(kx_VeyraDataBase::Instance().SecretKey));
}

// Here the login name is joined in front of the key, so the result differs from account to
// account. The order matters, since the digest is taken over the joined text.
std::string kx_DataBase::GetUserTokenComplete() const {
    return Korvo::Veyra::Crypto::hexLower(
        Korvo::Veyra::Crypto::md5(LocalUser.LoginName + kx_VeyraDataBase::Instance().SecretKey));
}

void kx_DataBase::SaveData(int score, int kills, int deaths) {
    if (!IsUserLogged()) return;
    // SendNewData takes the match values as kills, deaths, score, while this method receives score
    // first. It has to run before the fields are filled, because they are read from LocalUser
    // after it.
    kx_VeyraKorvo::SendNewData(LocalUser, kills, deaths, score);
    VeyraUpdateFields fields;
    fields.AddField("kills", LocalUser.Kills);
    fields.AddField("deaths", LocalUser.Deaths);
    fields.AddField("score", LocalUser.Score);
    UpdateUserData(&fields);
}
