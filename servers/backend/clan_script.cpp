// Clans (kx_Clan): every change acts for the session's account and follows its role in
// the clan (Member 0, Officer 1, Commander 2, Leader 3), the member cap and the clan's
// invitation and public settings; the creation price is charged in the creation.
//
// Sections: [reading] top, own clan, names, basic info, search, invitations;
// [membership] create, invite, requests, join, leave and expel, roles, edit, score.
#include <regex>
#include <set>

#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Answers one clan operation per request. The entry point at the end picks a handler by the form's
// "type" and runs it in a storage transaction: readers return the answer text, while writers fill
// the answer and return whether their changes are to be kept. Handlers share a Context with the
// form and the caller, and look up the caller's role afresh in the transaction before acting on a
// clan. Roles are compared as plain numbers, with -1 for someone outside the clan, so a single
// comparison can refuse both outsiders and low ranks.
constexpr int kMember = 0;
constexpr int kLeader = 3;

struct Clan {
    std::int64_t id = -1;
    std::string name, description, date;
    std::int64_t score = 0;
    bool allCanInvite = false, isPublic = false;
};

struct Member {
    std::int64_t accountId;
    int role;
    std::string nick;
};

// Splits at commas and keeps the pieces parseInteger accepts, in order and with duplicates. The
// loop stops after 200 accepted ids, which also bounds the work of callers that run a query for
// each id.
std::vector<std::int64_t> idList(const std::string& s) {
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    while (start <= s.size() && out.size() < 200) {
        auto end = s.find(',', start);
        if (auto id = parseInteger(
                s.substr(start, end == std::string::npos ? std::string::npos : end - start))) {
            out.push_back(*id);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The column order in the SELECT must match both the row indexes read below and the field order of
// Clan, because the result is built by position.
std::optional<Clan> clanById(SqlTransaction& tx, std::int64_t id) {
    auto r = tx.run(
        "SELECT id, name, description, date, score, all_can_invite, is_public FROM clans WHERE id "
        "= ?",
        {id});
    if (r.empty()) return std::nullopt;
    const auto& row = r.rows.front();
    return Clan{row.integer(0), row.text(1),         row.text(2),        row.text(3),
                row.integer(4), row.integer(5) != 0, row.integer(6) != 0};
}

// Looks up the same nameKey form that create stores, so searching and the uniqueness of names
// follow one rule.
std::optional<std::int64_t> clanIdByName(SqlTransaction& tx, const std::string& name) {
    auto r = tx.run("SELECT id FROM clans WHERE name_key = ?", {nameKey(name)});
    if (r.empty()) return std::nullopt;
    return r.rows.front().integer(0);
}

// Ordered by seq, so the lists sent to clients keep a stable order. The join supplies the nick and
// leaves out a member row without an account.
std::vector<Member> members(SqlTransaction& tx, std::int64_t clanId) {
    std::vector<Member> out;
    for (const auto& row :
         tx.run("SELECT m.account_id, m.role, a.nick FROM clan_members m JOIN accounts a ON a.id = "
                "m.account_id WHERE m.clan_id = ? ORDER BY m.seq",
                {clanId})
             .rows) {
        out.push_back({row.integer(0), static_cast<int>(row.integer(1)), row.text(2)});
    }
    return out;
}

// Each entry ends with a comma, the last one too: a leader 7 and a member 12 give "7-3,12-0,".
// changeRole reads the same format back.
std::string memberList(const std::vector<Member>& ms) {
    std::string out;
    for (const auto& m : ms)
        out += std::to_string(m.accountId) + "-" + std::to_string(m.role) + ",";
    return out;
}

// Invitation flag first, public flag second, as parseSettings expects them: a public clan where
// only the leader invites gives "0,1,".
std::string settingsText(const Clan& c) {
    return std::string(c.allCanInvite ? "1" : "0") + "," + (c.isPublic ? "1" : "0") + ",";
}

// Unlike memberList, commas stand only between ids, and a clan without requests gives an empty
// field.
std::string requestIds(SqlTransaction& tx, std::int64_t clanId) {
    std::string out;
    for (const auto& row :
         tx.run("SELECT account_id FROM clan_requests WHERE clan_id = ? ORDER BY account_id",
                {clanId})
             .rows) {
        if (!out.empty()) out += ",";
        out += row.text(0);
    }
    return out;
}

// The caller's role in `clanId`, or -1 when not a member of it.
int roleIn(SqlTransaction& tx, std::int64_t accountId, std::int64_t clanId) {
    // Matching on both ids means a role held in another clan counts for nothing here.
    auto r = tx.run("SELECT role FROM clan_members WHERE account_id = ? AND clan_id = ?",
                    {accountId, clanId});
    return r.empty() ? -1 : static_cast<int>(r.rows.front().integer(0));
}

// Needs at least two numbers and ignores further ones; any non-zero value means true. "1,0," lets
// all members invite and keeps the clan non-public. On failure the two outputs are left untouched.
bool parseSettings(const std::string& s, bool& allCanInvite, bool& isPublic) {
    auto parts = idList(s);
    if (parts.size() < 2) return false;
    allCanInvite = parts[0] != 0;
    isPublic = parts[1] != 0;
    return true;
}

bool clanNameOk(const std::string& s) {
    return s.size() >= 3 && s.size() <= 32 && isUserName(s, 32);
}

// A new clan's description may not hold ';', an edited one may (the two screens' rules).
bool descriptionOk(const std::string& s, bool atCreation = false) {
    // Neither pattern admits '|' or a line break, so a description can't split the '|'-separated
    // answers it is placed in. The patterns are static because compiling a regex on each call
    // would be costly.
    static const std::regex kEdit("^[a-zA-Z0-9_.; ]+$");
    static const std::regex kCreate("^[a-zA-Z0-9_. ]+$");
    // The length is tested before the regex, so over-long input never reaches the matcher.
    return !s.empty() && s.size() <= 300 && std::regex_match(s, atCreation ? kCreate : kEdit);
}

// Joining clears the account's requests to all clans, but only this clan's invitation; the others
// stay until declined. It makes no checks itself: callers first make sure that the account has no
// clan and, for an existing clan, that there is room.
void addMember(SqlTransaction& tx, std::int64_t clanId, std::int64_t accountId, int role) {
    tx.run("INSERT INTO clan_members (clan_id, account_id, role) VALUES (?, ?, ?)",
           {clanId, accountId, std::int64_t{role}});
    tx.run("DELETE FROM clan_requests WHERE account_id = ?", {accountId});
    tx.run("DELETE FROM clan_invitations WHERE account_id = ? AND clan_id = ?",
           {accountId, clanId});
}

// Holds references only, so it must not outlive the request it was built for. The acting account
// comes from the session's caller, while clanID is merely what the form says and proves no
// membership.
struct Context {
    Backend& b;
    const Request& r;
    const Caller& c;
    std::int64_t clanId() const { return r.form.integer("clanID").value_or(-1); }
    std::int64_t me() const { return c.account.id; }
};

// [reading]

std::string topClans(Context& x, SqlTransaction& tx) {
    std::string body;
    // Equal scores are ordered by the lower id, so the ranking doesn't vary between calls. The
    // third column is the member count.
    for (const auto& row : tx.run("SELECT c.name, c.score, (SELECT count(*) FROM clan_members m "
                                  "WHERE m.clan_id = c.id) "
                                  "FROM clans c ORDER BY c.score DESC, c.id LIMIT 50")
                               .rows) {
        body += row.text(0) + "|" + row.text(1) + "|" + row.text(2) + "\n";
    }
    (void)x;
    return body.empty() ? "empty" : body;
}

// The fields are read by position: name, date, members, request ids, score, settings, description.
// A new field in between would shift the ones after it.
std::string ownClan(Context& x, SqlTransaction& tx) {
    auto clan = clanById(tx, x.clanId());
    if (!clan) return "Clan not found.";
    return "yes|" + clan->name + "|" + clan->date + "|" + memberList(members(tx, clan->id)) + "|" +
           requestIds(tx, clan->id) + "|" + std::to_string(clan->score) + "|" +
           settingsText(*clan) + "|" + clan->description;
}

// Here '-' separates the members and '|' splits id from nick, as in "7|nickA-12|nickB", the
// reverse of the nesting used in memberList's answers.
std::string memberNames(Context& x, SqlTransaction& tx) {
    std::string out;
    for (const auto& m : members(tx, x.clanId())) {
        if (!out.empty()) out += "-";
        out += std::to_string(m.accountId) + "|" + m.nick;
    }
    return out.empty() ? "empty" : out;
}

std::string basicInfo(Context& x, SqlTransaction& tx) {
    auto clan = clanById(tx, x.clanId());
    if (!clan) return "Clan not found.";
    return "yes|" + clan->name + "|" + memberList(members(tx, clan->id));
}

std::string requestNames(Context& x, SqlTransaction& tx) {
    // Only the requests to the caller's own clan.
    std::int64_t clanId = accounts::clanOf(tx, x.me());
    std::string out = "yes";
    // An id without a request to the caller's clan is left out silently, so the answer may hold
    // fewer names than were asked for, down to a bare "yes".
    for (auto id : idList(x.r.form.get("userID"))) {
        auto res = tx.run(
            "SELECT a.nick FROM clan_requests q JOIN accounts a ON a.id = q.account_id "
            "WHERE q.clan_id = ? AND q.account_id = ?",
            {clanId, id});
        if (!res.empty()) out += "|" + res.rows.front().text(0) + "," + std::to_string(id);
    }
    return out;
}

std::string search(Context& x, SqlTransaction& tx) {
    // In this operation "clanID" carries the clan's name, not its number, so x.clanId() is not
    // used.
    auto id = clanIdByName(tx, x.r.form.get("clanID"));
    if (!id) return "Clan not found.";
    auto clan = clanById(tx, *id);
    return "yes|" + std::to_string(clan->id) + "|" + clan->date + "|" +
           memberList(members(tx, clan->id)) + "|" + std::to_string(clan->score) + "|" +
           clan->description + "|" + settingsText(*clan);
}

// Each invitation becomes "name,score,id"; the id is what the client sends back to join or to
// decline the others.
std::string invitations(Context& x, SqlTransaction& tx) {
    std::string out = "yes";
    for (const auto& row : tx.run("SELECT c.name, c.score, c.id FROM clan_invitations i JOIN clans "
                                  "c ON c.id = i.clan_id "
                                  "WHERE i.account_id = ? ORDER BY c.id",
                                  {x.me()})
                               .rows) {
        out += "|" + row.text(0) + "," + row.text(1) + "," + row.text(2);
    }
    return out;
}

// [membership]

bool create(Context& x, SqlTransaction& tx, std::string& answer) {
    // The form field "clanID" holds the wanted name here, as the clan has no id yet.
    const std::string& name = x.r.form.get("clanID");
    const std::string& desc = x.r.form.get("desc");
    Clan clan;
    if (!clanNameOk(name)) return answer = "Clan Name contain no allowed characters.", false;
    if (!descriptionOk(desc, true))
        return answer = "Description contain no allowed characters.", false;
    if (!parseSettings(x.r.form.get("settings"), clan.allCanInvite, clan.isPublic)) {
        return answer = "Malformed settings.", false;
    }
    if (accounts::clanOf(tx, x.me()) != -1) return answer = "You are in a clan already.", false;
    const std::int64_t price = x.b.settings().createClanPrice;
    // The balance is tested and charged in one statement, so two requests at once can't both spend
    // the same coins. With a price of 500, a balance of 499 changes no row and is refused, while
    // 500 goes to 0.
    if (tx.run("UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?",
               {price, x.me(), price})
            .affected != 1) {
        return answer = "You don't have enough coins to create a clan.", false;
    }
    // A taken name yields no row instead of an SQL error. The price is already charged at this
    // point, and returning false is what keeps that charge from standing.
    auto res = tx.run(
        "INSERT INTO clans (name, name_key, description, date, all_can_invite, is_public, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
        {name, nameKey(name), desc, today(x.b.now()), std::int64_t{clan.allCanInvite},
         std::int64_t{clan.isPublic}, x.b.now()});
    if (res.empty()) return answer = "A clan with this name exists already.", false;
    std::int64_t id = res.rows.front().integer(0);
    addMember(tx, id, x.me(), kLeader);
    // addMember clears only the invitation to the joined clan, so a founder's invitations from
    // other clans are removed here.
    tx.run("DELETE FROM clan_invitations WHERE account_id = ?", {x.me()});
    answer = "done|" + std::to_string(id);
    return true;
}

bool invite(Context& x, SqlTransaction& tx, std::string& answer) {
    auto clan = clanById(tx, x.clanId());
    // A clan that doesn't exist gives -1 as well, so the next line refuses both cases and clan may
    // be dereferenced after it.
    int role = clan ? roleIn(tx, x.me(), clan->id) : -1;
    if (role < 0) return answer = "You are not a member of this clan.", false;
    if (!clan->allCanInvite && role != kLeader)
        return answer = "Only the leader can invite.", false;
    // "userID" carries the player's nick here, unlike in acceptRequest and removeMember, where it
    // is a number.
    auto target = accounts::byNick(tx, x.r.form.get("userID"));
    if (!target) return answer = "Player not found.", false;
    if (accounts::clanOf(tx, target->id) != -1)
        return answer = "The player is in a clan already.", false;
    // Inviting the same player twice leaves the one row and still answers "done". The member cap
    // isn't checked here but when the player joins.
    tx.run(
        "INSERT INTO clan_invitations (clan_id, account_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
        {clan->id, target->id});
    answer = "done";
    return true;
}

// count(*) returns one row even for a clan without members, so at(0) holds. With a limit of 20,
// the 20th member may still enter and the 21st is refused.
bool full(Context& x, SqlTransaction& tx, std::int64_t clanId) {
    return tx.run("SELECT count(*) FROM clan_members WHERE clan_id = ?", {clanId})
               .rows.at(0)
               .integer(0) >= x.b.settings().clanMemberLimit;
}

bool acceptRequest(Context& x, SqlTransaction& tx, std::string& answer) {
    std::int64_t clanId = x.clanId();
    if (roleIn(tx, x.me(), clanId) <= kMember)
        return answer = "Your clan role can't accept requests.", false;
    auto id = x.r.form.integer("userID");
    // The request must exist, so an officer can't pull in an account that never asked to join.
    if (!id ||
        tx.run("SELECT 1 FROM clan_requests WHERE clan_id = ? AND account_id = ?", {clanId, *id})
            .empty()) {
        return answer = "No such join request.", false;
    }
    if (full(x, tx, clanId)) return answer = "The clan is full.", false;
    // The player joined elsewhere after asking. This returns true although nobody is admitted,
    // because false would also undo the removal of the outdated requests.
    if (accounts::clanOf(tx, *id) != -1) {
        tx.run("DELETE FROM clan_requests WHERE account_id = ?", {*id});
        answer = "The player is in a clan already.";
        return true;
    }
    addMember(tx, clanId, *id, kMember);
    answer = "done";
    return true;
}

bool refuseRequests(Context& x, SqlTransaction& tx, std::string& answer) {
    // The form names the requests that remain; the others are refused.
    std::int64_t clanId = x.clanId();
    if (roleIn(tx, x.me(), clanId) <= kMember)
        return answer = "Your clan role can't refuse requests.", false;
    auto keep = idList(x.r.form.get("userID"));
    // Only ids with a stored request matter: with requests 4, 5, 6 and a form naming 5 and 9, 4
    // and 6 are deleted and 9 has no effect. A list without any id refuses them all.
    std::set<std::int64_t> remaining(keep.begin(), keep.end());
    for (const auto& row :
         tx.run("SELECT account_id FROM clan_requests WHERE clan_id = ?", {clanId}).rows) {
        if (!remaining.count(row.integer(0))) {
            tx.run("DELETE FROM clan_requests WHERE clan_id = ? AND account_id = ?",
                   {clanId, row.integer(0)});
        }
    }
    answer = "done";
    return true;
}

bool join(Context& x, SqlTransaction& tx, std::string& answer) {
    auto clan = clanById(tx, x.clanId());
    if (!clan) return answer = "Clan not found.", false;
    // An invitation opens a non-public clan, while a public one needs none. The membership and cap
    // checks below apply in both cases.
    bool invited = !tx.run("SELECT 1 FROM clan_invitations WHERE clan_id = ? AND account_id = ?",
                           {clan->id, x.me()})
                        .empty();
    if (!invited && !clan->isPublic) return answer = "This clan needs an invitation.", false;
    if (accounts::clanOf(tx, x.me()) != -1) return answer = "You are in a clan already.", false;
    if (full(x, tx, clan->id)) return answer = "The clan is full.", false;
    addMember(tx, clan->id, x.me(), kMember);
    // The joiner brings the account's score; the form's "settings" is the client's claim.
    tx.run(
        "UPDATE clans SET score = score + (SELECT score FROM accounts WHERE id = ?) WHERE id = ?",
        {x.me(), clan->id});
    answer = "done";
    return true;
}

// Works like refuseRequests, but from the player's side: "settings" lists the clan ids whose
// invitations are kept, and only the caller's own rows are touched.
bool declineInvitations(Context& x, SqlTransaction& tx, std::string& answer) {
    auto keep = idList(x.r.form.get("settings"));
    std::set<std::int64_t> remaining(keep.begin(), keep.end());
    for (const auto& row :
         tx.run("SELECT clan_id FROM clan_invitations WHERE account_id = ?", {x.me()}).rows) {
        if (!remaining.count(row.integer(0))) {
            tx.run("DELETE FROM clan_invitations WHERE clan_id = ? AND account_id = ?",
                   {row.integer(0), x.me()});
        }
    }
    answer = "done";
    return true;
}

// Open for public and non-public clans alike; the request has no effect until an officer or higher
// accepts it. Asking again keeps the single row and answers "done".
bool requestJoin(Context& x, SqlTransaction& tx, std::string& answer) {
    auto clan = clanById(tx, x.clanId());
    if (!clan) return answer = "Clan not found.", false;
    if (accounts::clanOf(tx, x.me()) != -1) return answer = "You are in a clan already.", false;
    if (full(x, tx, clan->id)) return answer = "The clan is full.", false;
    tx.run("INSERT INTO clan_requests (clan_id, account_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
           {clan->id, x.me()});
    answer = "done";
    return true;
}

bool removeMember(Context& x, SqlTransaction& tx, std::string& answer) {
    std::int64_t clanId = x.clanId();
    auto target = x.r.form.integer("userID");
    int myRole = roleIn(tx, x.me(), clanId);
    // A missing or malformed userID also gives -1, so the check below covers it and makes *target
    // valid from there on.
    int theirRole = target ? roleIn(tx, *target, clanId) : -1;
    if (myRole < 0 || theirRole < 0) return answer = "Not a member of this clan.", false;
    std::size_t count = members(tx, clanId).size();
    if (*target == x.me()) {
        // A leader may leave only as the last member; otherwise the clan would be left without
        // one.
        if (myRole == kLeader && count > 1)
            return answer = "The leader can't leave while members remain.", false;
    } else if (myRole <= kMember || theirRole >= myRole) {
        // Expelling needs a role strictly above the target's: an Officer (1) can remove a Member
        // (0), but not another Officer.
        return answer = "Your clan role can't expel this member.", false;
    }
    tx.run("DELETE FROM clan_members WHERE clan_id = ? AND account_id = ?", {clanId, *target});
    // count was taken before the deletion, so 1 means that the clan has just become empty.
    if (count == 1 && x.b.settings().deleteEmptyClans)
        tx.run("DELETE FROM clans WHERE id = ?", {clanId});
    answer = "yes";
    return true;
}

bool changeRole(Context& x, SqlTransaction& tx, std::string& answer) {
    // The form sends the whole new member list; exactly one role may move one step.
    std::int64_t clanId = x.clanId();
    int myRole = roleIn(tx, x.me(), clanId);
    if (myRole <= kMember) return answer = "Your clan role can't change roles.", false;
    std::map<std::int64_t, int> wanted;
    const std::string& list = x.r.form.get("settings");
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find(',', start);
        std::string entry =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto dash = entry.find('-');
        if (!entry.empty()) {
            auto id =
                dash == std::string::npos ? std::nullopt : parseInteger(entry.substr(0, dash));
            auto role =
                dash == std::string::npos ? std::nullopt : parseInteger(entry.substr(dash + 1));
            if (!id || !role) return answer = "Malformed member list.", false;
            // If an id is listed twice, the later entry wins.
            wanted[*id] = static_cast<int>(*role);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::optional<Member> changed;
    int newRole = 0;
    // Walks the stored members and not the form, so ids outside the clan are ignored and members
    // absent from the list keep their role.
    for (const auto& m : members(tx, clanId)) {
        auto it = wanted.find(m.accountId);
        if (it == wanted.end() || it->second == m.role) continue;
        if (changed) return answer = "One role change at a time.", false;
        changed = m;
        newRole = it->second;
    }
    if (!changed) return answer = "Nothing to change.", false;
    bool promote = newRole == changed->role + 1;
    bool demote = newRole == changed->role - 1;
    // This is tested on the one member found to differ, so the caller's own unchanged entry in the
    // list does no harm.
    if (changed->accountId == x.me()) return answer = "You can't change your own role.", false;
    // The target must rank below the caller, and after a promotion must still do so. A Leader (3)
    // can raise 1 to 2, but not 2 to 3, so leadership never changes hands here; a Commander (2)
    // can raise 0 to 1 or lower 1 to 0. An Officer (1) reaches only Members, whose promotion fails
    // the gap test (1 - 0 <= 1) and whose demotion would give -1, so every change is refused.
    if (changed->role >= myRole || (!promote && !demote) ||
        (promote && myRole - changed->role <= 1) || newRole < 0) {
        return answer = "Your clan role can't make this change.", false;
    }
    tx.run("UPDATE clan_members SET role = ? WHERE clan_id = ? AND account_id = ?",
           {std::int64_t{newRole}, clanId, changed->accountId});
    answer = "yes";
    return true;
}

bool edit(Context& x, SqlTransaction& tx, std::string& answer) {
    std::int64_t clanId = x.clanId();
    // Needs Commander (2) or Leader (3); an outsider's -1 fails the same test.
    if (roleIn(tx, x.me(), clanId) < 2)
        return answer = "Your clan role can't edit the clan.", false;
    bool allCanInvite = false, isPublic = false;
    if (!parseSettings(x.r.form.get("settings"), allCanInvite, isPublic))
        return answer = "Malformed settings.", false;
    const std::string& desc = x.r.form.get("desc");
    if (!descriptionOk(desc)) return answer = "Description contain no allowed characters.", false;
    // All three columns are overwritten together, so the form has to send the current value of
    // whatever should stay the same.
    tx.run("UPDATE clans SET description = ?, all_can_invite = ?, is_public = ? WHERE id = ?",
           {desc, std::int64_t{allCanInvite}, std::int64_t{isPublic}, clanId});
    answer = "done";
    return true;
}

bool addScore(Context& x, SqlTransaction& tx, std::string& answer) {
    std::int64_t clanId = x.clanId();
    auto score = x.r.form.integer("settings");
    if (roleIn(tx, x.me(), clanId) < 0) return answer = "Not a member of this clan.", false;
    // The sign must be tested here, because spend skips amounts of zero or less and reports
    // success. The upper limit also holds for staff, whom the budget doesn't bind.
    if (!score || *score < 0 || *score > x.b.settings().maxClanScorePerRequest) {
        return answer = "Score out of range.", false;
    }
    // Limits the total over time, where the check above limits one request. With a maximum of 100
    // and a match of 600 s, adding 100 fills the bucket to 60000; after 300 s it has drained to
    // 30000, which leaves room for 50 more (50 x 600).
    if (!x.b.budgets().spend(tx, x.c.account, Budget::ClanScore, *score, x.b.now())) {
        x.b.metrics().recordBudgetRefusal(budgetName(Budget::ClanScore));
        // The player sees the same text as for a bad amount; only the metric tells the two
        // refusals apart.
        return answer = "Score out of range.", false;
    }
    tx.run("UPDATE clans SET score = score + ? WHERE id = ?", {*score, clanId});
    answer = "done";
    return true;
}

}  // namespace

// The caller and the request hash are checked before any transaction is opened. A refusal by an
// operation is still an ordinary text reply, since the client reads the outcome from the text.
Reply clanScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string& type = r.form.get("type");
    // Cut to 8 characters because type comes from the client and could otherwise make the
    // operation label arbitrarily long.
    const std::string op = "type=" + type.substr(0, 8);
    if (!caller) return Reply::http(401, "Sign in first.", op);
    if (!b.hashMatches(r.form, "")) return Reply::text("Request hash doesn't match.", op);
    Context x{b, r, *caller};
    using Reader = std::string (*)(Context&, SqlTransaction&);
    using Writer = bool (*)(Context&, SqlTransaction&, std::string&);
    // Keys are compared as exact text, so "01" is not "1". A new operation belongs in the map that
    // fits its access: readers have no result with which to refuse a change.
    static const std::map<std::string, Reader> kReaders = {
        {"0", topClans},     {"1", ownClan}, {"2", memberNames}, {"4", basicInfo},
        {"6", requestNames}, {"9", search},  {"15", invitations}};
    static const std::map<std::string, Writer> kWriters = {
        {"3", create},         {"5", invite},        {"7", acceptRequest},
        {"8", refuseRequests}, {"10", join},         {"11", declineInvitations},
        {"12", requestJoin},   {"13", removeMember}, {"14", changeRole},
        {"16", edit},          {"99", addScore}};
    std::string answer;
    if (auto it = kReaders.find(type); it != kReaders.end()) {
        b.storage().read([&](SqlTransaction& tx) { answer = it->second(x, tx); });
    } else if (auto w = kWriters.find(type); w != kWriters.end()) {
        // The handler's result goes to storage, which decides on it whether the changes stay; the
        // answer is sent either way, so a writer must set it on every path.
        b.storage().write([&](SqlTransaction& tx) { return w->second(x, tx, answer); });
    } else {
        answer = "Unknown operation.";
    }
    return Reply::text(answer, op);
}

}  // namespace backend
