// Support tickets (kx_Support): players submit, read and close their own tickets; staff
// list and answer them. Stored text never holds the answers' separators.
#include "servers/backend/rules.h"
#include "servers/backend/scripts.h"

namespace backend {
namespace {

constexpr int kMaxOpenTickets = 5;

Reply submit(Backend& b, const Request& r, const Caller& c) {
    const std::string op = "type=1";
    // Stripped before the length checks, so the limits apply to the text that is stored. size()
    // counts bytes, so accented letters use up the limit faster.
    std::string title = stripSeparators(r.form.get("title"));
    std::string content = stripSeparators(r.form.get("content"));
    if (title.size() < 3 || title.size() > 100)
        return Reply::text("The title needs 3 to 100 characters.", op);
    if (content.size() < 14 || content.size() > b.settings().maxTicketBytes) {
        return Reply::text("The message needs 14 to " +
                               std::to_string(b.settings().maxTicketBytes) + " characters.",
                           op);
    }
    // Count and insert share one write transaction, so with SQLite's single writer two submissions
    // cannot both take the last place. With four tickets open a fifth is stored; with five the
    // work returns false.
    bool done = b.storage().write([&](SqlTransaction& tx) {
        auto open = tx.run("SELECT count(*) FROM tickets WHERE account_id = ? AND closed = 0",
                           {c.account.id});
        if (open.rows.at(0).integer(0) >= kMaxOpenTickets) return false;
        tx.run(
            "INSERT INTO tickets (account_id, user_name, title, message, created) VALUES (?, ?, ?, "
            "?, ?)",
            {c.account.id, c.account.nick, title, content, b.now()});
        return true;
    });
    return Reply::text(done ? "success" : "You have too many open tickets; close one first.", op);
}

// Answers with the newest open ticket only; an older one shows up again once the newer ones are
// closed. A ticket 12 without a reply reads "reply|My coins are gone||12", and "empty" stands when
// none is open.
Reply ownTicket(Backend& b, const Caller& c) {
    std::string body = "empty";
    b.storage().read([&](SqlTransaction& tx) {
        auto res = tx.run(
            "SELECT message, reply, id FROM tickets WHERE account_id = ? AND closed = 0 "
            "ORDER BY id DESC LIMIT 1",
            {c.account.id});
        if (!res.empty()) {
            const auto& row = res.rows.front();
            body = "reply|" + row.text(0) + "|" + row.text(1) + "|" + row.text(2);
        }
    });
    return Reply::text(body, "type=2");
}

// Oldest first, and a ticket leaves this list once it has a reply. One ticket gives
// "&&title|message||7|nick&&", its reply field always empty here; no tickets give an empty body
// without separators.
Reply listTickets(Backend& b) {
    std::string body;
    b.storage().read([&](SqlTransaction& tx) {
        auto res = tx.run(
            "SELECT title, message, reply, id, user_name FROM tickets WHERE closed = 0 AND reply = "
            "'' "
            "ORDER BY id LIMIT 200");
        for (const auto& row : res.rows) {
            body += "&&" + row.text(0) + "|" + row.text(1) + "|" + row.text(2) + "|" + row.text(3) +
                    "|" + row.text(4);
        }
        if (!body.empty()) body += "&&";
    });
    return Reply::text(body, "type=3");
}

Reply replyTo(Backend& b, const Request& r) {
    auto id = r.form.integer("id");
    std::string text = stripSeparators(r.form.get("reply"));
    // An empty reply must be refused: '' marks a ticket as unanswered, so listTickets would go on
    // showing it.
    if (!id || text.empty() || text.size() > b.settings().maxTicketBytes)
        return Reply::text("Malformed reply.", "type=4");
    // A second reply replaces the first; a closed or unknown ticket changes no row and is reported
    // as not found.
    bool done = b.storage().write([&](SqlTransaction& tx) {
        return tx.run("UPDATE tickets SET reply = ? WHERE id = ? AND closed = 0", {text, *id})
                   .affected == 1;
    });
    return Reply::text(done ? "success" : "Ticket not found.", "type=4");
}

Reply closeTicket(Backend& b, const Request& r, const Caller& c) {
    auto id = r.form.integer("id");
    // `id &&` keeps a missing id from being dereferenced or starting a write. The account in the
    // WHERE clause limits this to the caller's own tickets; someone else's looks the same as one
    // that is closed or does not exist.
    bool done = id && b.storage().write([&](SqlTransaction& tx) {
        return tx.run(
                     "UPDATE tickets SET closed = 1 WHERE id = ? AND account_id = ? AND closed = 0",
                     {*id, c.account.id})
                   .affected == 1;
    });
    return Reply::text(done ? "success" : "Ticket not found.", "type=5");
}

}  // namespace

Reply supportScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string& type = r.form.get("type");
    const std::string op = "type=" + type.substr(0, 8);
    if (!caller) return Reply::http(401, "Sign in first.", op);
    if (!b.hashMatches(r.form, r.form.get("name")))
        return Reply::text("Request hash doesn't match.", op);
    if (type == "1") return submit(b, r, *caller);
    if (type == "2") return ownTicket(b, *caller);
    if (type == "5") return closeTicket(b, r, *caller);
    // The staff check for both operations is here alone: listTickets and replyTo do not see the
    // caller and must not be reached another way.
    if (type == "3" || type == "4") {
        if (!caller->staff()) return Reply::http(403, "Staff only.", op);
        return type == "3" ? listTickets(b) : replyTo(b, r);
    }
    return Reply::text("Unknown operation.", op);
}

}  // namespace backend
