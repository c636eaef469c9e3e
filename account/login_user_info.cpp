// Parsing of account records from the backend's two answer forms.
#include "account/login_user_info.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/veyra_answers.h"

namespace {
// Builds LoginUserInfo records from backend answers: FromKeyValues takes named pairs, such as
// those from ParseSignInAnswer, and FromFields takes fields by position. Both read their numbers
// through a Reader and test it before returning, so the caller gets a complete record or nullopt.
// strictInt demands that the whole text is a number: "12" passes, while "12a", " 12" and an empty
// text do not. The pairs also stay in rawData, where the session token, room ticket and user date
// are looked up on demand.
bool strictInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// Empty parts are dropped, so "ann//bob/" gives "ann" and "bob". VeyraAnswers::Split keeps them,
// which matters where the position of a part counts.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        if (!part.empty()) out.push_back(part);
    return out;
}

// Collects the outcome of several number reads. After the first failure later reads do nothing, so
// the message names the first bad key. The error pointer may be null and must outlive the reader.
struct Reader {
    std::string* error;
    bool ok = true;
    void number(const std::string& key, const std::string& text, int& field) {
        if (!ok) return;
        if (!strictInt(text, field)) {
            ok = false;
            if (error) *error = "The value of '" + key + "' is not a number: " + text;
        }
    }
};
}  // namespace

std::string kx_UserMetaData::ToJson() const {
    nlohmann::json j;
    // These key names have to match the ones FromJson looks for, or stored values would come back
    // as defaults.
    j["rawData"] = {{"WeaponsLoadouts", rawData.WeaponsLoadouts}, {"ClassKit", rawData.ClassKit}};
    return j.dump();
}

kx_UserMetaData kx_UserMetaData::FromJson(const std::string& text) {
    kx_UserMetaData m;
    if (text.empty()) return m;
    // With exceptions switched off, malformed text yields a discarded value instead of a throw,
    // and the caller gets default meta data.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return m;
    if (auto raw = j.find("rawData"); raw != j.end() && raw->is_object()) {
        // A missing member or one of the wrong type keeps its default; converting it without the
        // type test would throw.
        if (auto w = raw->find("WeaponsLoadouts"); w != raw->end() && w->is_string())
            m.rawData.WeaponsLoadouts = *w;
        if (auto c = raw->find("ClassKit"); c != raw->end() && c->is_number_integer())
            m.rawData.ClassKit = *c;
    }
    return m;
}

std::string LoginUserInfo::UserDate() const {
    auto it = rawData.find("user_date");
    return it == rawData.end() ? std::string() : it->second;
}

void LoginUserInfo::SetUserDate(const std::string& date) { rawData["user_date"] = date; }

std::string LoginUserInfo::SessionToken() const {
    auto it = rawData.find("session");
    return it == rawData.end() ? std::string() : it->second;
}

std::string LoginUserInfo::RoomTicket() const {
    auto it = rawData.find("roomticket");
    return it == rawData.end() ? std::string() : it->second;
}

std::optional<LoginUserInfo> LoginUserInfo::FromKeyValues(
    const std::map<std::string, std::string>& pairs, std::string* error) {
    LoginUserInfo u;
    // The whole map is kept, since SessionToken, RoomTicket and UserDate read from it later.
    u.rawData = pairs;
    Reader r{error};
    auto text = [&](const char* key) -> std::string {
        auto it = pairs.find(key);
        return it == pairs.end() ? std::string() : it->second;
    };
    // An absent key leaves the field's default, but a key that is present with an empty value
    // fails the record.
    auto num = [&](const char* key, int& field) {
        if (auto it = pairs.find(key); it != pairs.end()) r.number(key, it->second, field);
    };
    u.LoginName = text("name");
    u.NickName = text("nick");
    num("id", u.ID);
    num("kills", u.Kills);
    num("deaths", u.Deaths);
    num("score", u.Score);
    num("coins", u.Coins);
    num("playtime", u.PlayTime);
    u.SavedIP = text("ip");
    u.metaData = kx_UserMetaData::FromJson(text("meta"));
    if (std::string friends = text("friends"); !friends.empty()) u.FriendList = split(friends, '/');
    int status = 0;
    num("status", status);
    // A number outside 0 to 3 leaves the user a NormalUser, whereas a status that is not a number
    // fails the whole record.
    if (status >= 0 && status <= 3) u.UserStatus = static_cast<Status>(status);
    // An absent or empty clan keeps -1, for which hasClan() is false.
    int clanId = -1;
    if (auto it = pairs.find("clan"); it != pairs.end() && !it->second.empty())
        r.number("clan", it->second, clanId);
    u.Clan.ID = clanId;
    // An invitation id that is not a number cannot be answered: it is left out.
    for (const std::string& id : split(text("clan_invitations"), ','))
        if (int value = 0; strictInt(id, value)) u.Clan.MyInvitations.push_back(value);
    u.ShopData.rawItems = text("purchases");
    if (!r.ok) return std::nullopt;
    return u;
}

std::optional<LoginUserInfo> LoginUserInfo::FromFields(const std::vector<std::string>& f,
                                                       std::string* error) {
    LoginUserInfo u;
    Reader r{error};
    // Gives an empty text past the end, so the fields at 11 and 15 may be missing from a shorter
    // record.
    auto at = [&](std::size_t i) -> std::string { return i < f.size() ? f[i] : std::string(); };
    // Indices 0 to 10 must exist; the numbers among them must also parse, as an empty one counts
    // as malformed.
    if (f.size() < 11) {
        if (error)
            *error = "An account record needs at least 11 fields, got " + std::to_string(f.size());
        return std::nullopt;
    }
    u.LoginName = at(1);
    u.NickName = at(2);
    r.number("kills", at(3), u.Kills);
    r.number("deaths", at(4), u.Deaths);
    r.number("score", at(5), u.Score);
    r.number("playtime", at(6), u.PlayTime);
    int status = 0;
    r.number("status", at(7), status);
    r.number("id", at(8), u.ID);
    if (!at(9).empty()) u.FriendList = split(at(9), '/');
    r.number("coins", at(10), u.Coins);
    u.SavedIP = at(11);
    u.metaData = kx_UserMetaData::FromJson(at(15));
    if (!r.ok) return std::nullopt;
    if (status >= 0 && status <= 3) u.UserStatus = static_cast<Status>(status);
    return u;
}

std::optional<std::map<std::string, std::string>> LoginUserInfo::ParseSignInAnswer(
    const std::string& body) {
    return VeyraAnswers::SignInPairs(body);
}
