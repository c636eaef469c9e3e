// The profile window.
#include "account/kx_user_profile.h"

#include "account/kx_data_base.h"
#include "account/kx_ranking_pro.h"
#include "account/veyra_answers.h"
#include "account/veyra_input_rules.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

// Lets a signed-in player change the nickname or the password and open the ranking. Both changes
// follow one path: compare the typed password with the one kept in memory, check the new value,
// post a form to the account script, and update the local record only after the backend reports
// success. They share one busy flag, so a second change is ignored until the first is answered.
// The nickname button follows the setting that allows such changes.
void kx_UserProfile::Start() {
    VeyraUI::SetActive(NickNameButton, VeyraSettings().PlayerCanChangeNick);
}

void kx_UserProfile::show(std::string_view text) {
    engine::Log::Info(text);
    VeyraUI::SetText(LogText, text);
}

// A convenience only: the backend decides. A token or provider sign-in keeps no password,
// and then there is nothing to compare with.
bool kx_UserProfile::localPasswordMatches(const std::string& typed) {
    // Shows the message itself, so callers just return on false. True means only that nothing
    // spoke against the password here.
    kx_DataBase* db = DataBase();
    if (!db || db->CacheAccessToken.empty() || typed == db->CacheAccessToken) return true;
    show("Password doesn't match!");
    return false;
}

void kx_UserProfile::ChangeNickName() {
    kx_DataBase* db = DataBase();
    if (!db || !kx_DataBase::IsUserLogged() || requesting_) return;
    if (!localPasswordMatches(VeyraUI::TextOf(NickPasswordInput))) return;
    const std::string nick = VeyraUI::TextOf(NickNameInput);
    static constexpr VeyraInputRules::NickNameTexts kTexts{
        "Empty nick name", "Nick name should have 3 or more characters",
        "Nick Name contain not allowed characters.", "Nick Name contain not allowed words"};
    // Staff standing is passed to the nickname check, which registration calls with false.
    const auto role = db->LocalUser.UserStatus;
    const bool staff =
        role == LoginUserInfo::Status::Admin || role == LoginUserInfo::Status::Moderator;
    if (auto why = VeyraInputRules::CheckNickName(nick, kTexts, staff); !why.empty())
        return show(why);
    const std::string login = db->LocalUser.LoginName;
    http::Form form = CreateForm(FormHashParm::None, true);
    kx_DataBaseUtils::AddSecureField(form, "id", login);
    kx_DataBaseUtils::AddSecureField(form, "data", nick);
    kx_DataBaseUtils::AddSecureField(form, "type", 4);
    kx_DataBaseUtils::AddSecureField(form, "hash", kx_DataBaseUtils::CreateSecretHash(login));
    requesting_ = true;
    // The nickname is captured by value because the input may be edited before the answer arrives;
    // the record must get the name that was sent.
    WebRequest().POST(GetURL(URLType::Account), form, [this, nick](VeyraResult& r) {
        requesting_ = false;
        if (r.isError()) {
            engine::Log::Error("Error: " + r.error);
            return;
        }
        if (r.RawTextReadable.find("success") == std::string::npos) {
            // Only the first line counts. If there is no line break, find gives npos and substr
            // takes the whole text. So "008" followed by a line break and more text still matches
            // the taken-nickname code.
            const std::string text = r.Text.substr(0, r.Text.find('\n'));
            return show(text == "008" ? VeyraInputRules::kNickTaken : std::string_view(text));
        }
        kx_DataBase* db = DataBase();
        if (!db) return;
        // The nickname is held twice, as a field and in the raw pairs, and both must change or
        // readers of the two would disagree.
        db->LocalUser.NickName = nick;
        db->LocalUser.rawData["nick"] = nick;
        // The old room ticket names the old nickname; the answer carries a fresh one.
        if (auto pairs = VeyraAnswers::SignInPairs(r.RawTextReadable)) {
            if (auto it = pairs->find("roomticket"); it != pairs->end())
                db->LocalUser.rawData["roomticket"] = it->second;
        }
        show("Changed nick name!");
        // Fired last, so listeners find the new nickname and, if one came, the new room ticket.
        db->FireUpdateData();
    });
}

void kx_UserProfile::ChangePassword() {
    kx_DataBase* db = DataBase();
    if (!db || !kx_DataBase::IsUserLogged() || requesting_) return;
    const std::string current = VeyraUI::TextOf(PasswordInput);
    const std::string next = VeyraUI::TextOf(NewPasswordInput);
    if (!localPasswordMatches(current)) return;
    if (next != VeyraUI::TextOf(RePasswordInput)) return show("New password doesn't match!");
    const int min = VeyraSettings().MinPasswordLenght;
    // With a minimum of 6, a length of 5 is refused and 6 up to the cap is accepted. The minimum
    // is compared as an int, the cap as a size.
    if (static_cast<int>(next.size()) < min || next.size() > VeyraInputRules::kMaxPasswordLength)
        return show(engine::Format("Password should have {0} or more character", min));
    http::Form form = CreateForm(FormHashParm::ID, true);
    kx_DataBaseUtils::AddSecureField(form, "id", db->LocalUser.ID);
    kx_DataBaseUtils::AddSecureField(form, "type", 1);
    kx_DataBaseUtils::AddSecureField(form, "password", current);
    kx_DataBaseUtils::AddSecureField(form, "data", next);
    requesting_ = true;
    WebRequest().POST(GetURL(URLType::Account), form, [this, next](VeyraResult& r) {
        requesting_ = false;
        if (r.isError()) {
            engine::Log::Error("Error: " + r.error);
            return;
        }
        if (r.RawTextReadable.find("success") == std::string::npos) return show(r.Text);
        // An empty value marks a token or provider sign-in and must stay empty, since
        // localPasswordMatches takes it to mean there is nothing to compare. A kept password is
        // replaced, or the next change would be measured against the old one.
        if (kx_DataBase* db = DataBase(); db && !db->CacheAccessToken.empty())
            db->CacheAccessToken = next;
        show("Change password!");
    });
}

void kx_UserProfile::OpenRanking() {
    if (auto* ranking = engine::FindObjectOfType<kx_RankingPro>(true)) ranking->Open();
}
