// The small scripts: start-up information (kx_Init), the key exchange (kx_Security),
// the ban list and ban checks (kx_BanList), schema creation (kx_DatabaseCreator), and the
// script table itself.
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "servers/backend/schema.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

// Answers the small scripts and maps script names to their handlers. findScript picks the handler
// for a name, and worksWithoutSession tells which requests may go ahead with nobody signed in.
// Handlers share one signature; the caller pointer can be null, so those that need an account test
// it first. Ban checks read through the storage and send a ban that was found as the JSON built by
// banJson.
std::string banJson(const accounts::Ban& ban) {
    nlohmann::json j = {{"id", std::to_string(ban.accountId)},
                        {"name", ban.name},
                        {"reason", ban.reason},
                        {"ip", ban.ip},
                        {"by", ban.author}};
    return j.dump();
}

}  // namespace

Reply initScript(Backend& b, const Request& r, const Caller*) {
    return Reply::text(r.remoteAddr + "|" + b.settings().gameVersion, "init");
}

Reply securityScript(Backend& b, const Request& r, const Caller*) {
    if (r.form.get("keygen") != "1") return Reply::text("Unknown operation.", "keygen");
    // With no RSA key configured the reply is the word "empty" instead of the key's XML.
    if (!b.rsaKey()) return Reply::text("empty", "keygen=1");
    return Reply::text(b.rsaKey()->publicXml(), "keygen=1");
}

Reply banListScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string& typ = r.form.get("typ");
    // Cut to 8 characters so that a form value cannot make the operation name arbitrarily long:
    // typ 1234567890 gives "typ=12345678".
    const std::string op = "typ=" + typ.substr(0, 8);
    if (typ == "0") {
        // Staff see the addresses; everyone else only who was banned, why and by whom.
        const bool staff = caller && caller->staff();
        std::string body = "result\n";
        std::size_t count = 0;
        b.storage().read([&](SqlTransaction& tx) {
            for (const auto& ban : accounts::allBans(tx)) {
                // The address field stays in place but empty for everyone else, so each line keeps
                // four fields, such as "bob|spam||carol".
                body += ban.name + "|" + ban.reason + "|" + (staff ? ban.ip : std::string()) + "|" +
                        ban.author + "\n";
                ++count;
            }
        });
        // body already holds its heading line, so count, not the text, tells whether there are
        // bans.
        return Reply::text(count == 0 ? "empty" : body, op);
    }
    if (typ == "2") {
        // The address is the connection's, whatever the form says.
        std::optional<accounts::Ban> ban;
        b.storage().read(
            [&](SqlTransaction& tx) { ban = accounts::banOfAddress(tx, r.remoteAddr); });
        if (ban) return Reply::http(202, banJson(*ban), op);
        return Reply::text("empty", op);
    }
    if (typ == "3") {
        if (!caller) return Reply::http(401, "Sign in first.", op);
        std::optional<accounts::Ban> ban;
        // A ban on the account comes before one on the address, which is looked up only when the
        // account has none.
        b.storage().read([&](SqlTransaction& tx) {
            ban = accounts::banOf(tx, caller->account.id);
            if (!ban) ban = accounts::banOfAddress(tx, r.remoteAddr);
        });
        // caller->banned() can be true although neither lookup found a record; the reply is then
        // still 302, with an empty JSON object.
        if (ban || caller->banned())
            return Reply::http(302, ban ? banJson(*ban) : std::string("{}"), op);
        return Reply::text("empty", op);
    }
    return Reply::text("Unknown operation.", op);
}

Reply creatorScript(Backend& b, const Request&, const Caller* caller) {
    // A null caller gets the same 403 as a signed-in account without admin rights.
    if (!caller || !caller->admin()) return Reply::http(403, "Administrators only.", "create");
    createSchema(b.storage(), b.now());
    return Reply::text("done", "create");
}

Reply oauthScript(Backend&, const Request&, const Caller*) {
    // Provider sign-ins go to kx_Login with "appAuth" set to the provider's name.
    return Reply::text("Unknown operation.", "oauth");
}

// Returns a null Script for an unknown name, which the caller has to test before calling it. The
// match is exact, so "kx_login" is not found. The table is built once, on the first call.
Script findScript(const std::string& name) {
    static const std::unordered_map<std::string, Script> kScripts = {
        {"kx_Login", loginScript},
        {"kx_Register", registerScript},
        {"kx_DataBase", dataBaseScript},
        {"kx_Ranking", rankingScript},
        {"kx_Account", accountScript},
        {"kx_Init", initScript},
        {"kx_BanList", banListScript},
        {"kx_Support", supportScript},
        {"kx_DatabaseCreator", creatorScript},
        {"kx_Clan", clanScript},
        {"kx_Shop", shopScript},
        {"kx_Admin", adminScript},
        {"kx_Security", securityScript},
        {"kx_OAuth", oauthScript},
    };
    auto it = kScripts.find(name);
    return it == kScripts.end() ? nullptr : it->second;
}

// Everything not named here needs a session, so a newly added script is closed until it is listed.
bool worksWithoutSession(const Request& r) {
    const std::string& s = r.script;
    if (s == "kx_Init" || s == "kx_Register" || s == "kx_Login" || s == "kx_Security" ||
        s == "kx_OAuth")
        return true;
    // typ 3 is left out because it checks the caller's own account.
    if (s == "kx_BanList") return r.form.get("typ") == "0" || r.form.get("typ") == "2";
    if (s == "kx_Account") {
        const std::string& t = r.form.get("type");
        // A confirm field opens kx_Account only on a GET: a POST with confirm and type 1 still
        // needs a session.
        return t == "2" || t == "3" || (r.method == "GET" && r.form.has("confirm"));
    }
    return false;
}

}  // namespace backend
