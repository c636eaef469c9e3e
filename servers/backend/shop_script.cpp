// Item purchases (kx_Shop): the price is the server's, the balance is checked and
// charged in the purchase's transaction, the purchase line is built from what is owned.
#include <set>

#include "servers/backend/scripts.h"

namespace backend {
namespace {

using Item = std::pair<std::int64_t, std::int64_t>;  // type, id

// "{type},{id}-..." as the client writes it; nullopt when malformed.
std::optional<std::vector<Item>> parseLine(const std::string& line) {
    std::vector<Item> items;
    std::size_t start = 0;
    // `<=` lets the scan run once more when `start` equals the size, as for an empty line or after
    // a trailing '-': "1,5-" gives the piece "1,5", then an empty one that is skipped, and the
    // loop ends.
    while (start <= line.size()) {
        auto end = line.find('-', start);
        std::string piece =
            line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            auto comma = piece.find(',');
            // No negative number can be written, since '-' is the separator: "1,-5" splits into
            // "1," and "5", and the piece without a comma makes the whole line malformed.
            if (comma == std::string::npos) return std::nullopt;
            auto type = parseInteger(piece.substr(0, comma));
            auto id = parseInteger(piece.substr(comma + 1));
            if (!type || !id) return std::nullopt;
            items.emplace_back(*type, *id);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (items.size() > 1000) return std::nullopt;
    return items;
}

}  // namespace

Reply shopScript(Backend& b, const Request& r, const Caller* caller) {
    const std::string op = "buy";
    if (!caller) return Reply::http(401, "Sign in first.", op);
    if (!b.hashMatches(r.form, r.form.get("name")))
        return Reply::text("Request hash doesn't match.", op);
    if (nameKey(r.form.get("name")) != nameKey(caller->account.login)) return Reply::text("8", op);
    auto line = parseLine(r.form.get("line"));
    if (!line) return Reply::text("Malformed purchase line.", op);

    std::set<Item> owned;
    b.storage().read([&](SqlTransaction& tx) {
        for (const auto& row : tx.run("SELECT type_id, item_id FROM purchases WHERE account_id = ?",
                                      {caller->account.id})
                                   .rows) {
            owned.emplace(row.integer(0), row.integer(1));
        }
    });
    // The line may repeat items the player already owns; what remains is the purchase. With (1,3)
    // owned, "1,3-1,7" leaves (1,7). The set merges duplicates, so "1,7-1,7" is still one item.
    std::set<Item> wanted;
    for (const auto& item : *line) {
        if (!owned.count(item)) wanted.insert(item);
    }
    if (wanted.empty()) return Reply::text("Item already owned.", op);
    if (wanted.size() > 1) return Reply::text("One item per purchase.", op);
    const Item item = *wanted.begin();
    auto price = b.catalogue().price(static_cast<int>(item.first), item.second);
    if (!price) return Reply::text("Unknown item.", op);

    std::string answer = "done";
    b.storage().write([&](SqlTransaction& tx) {
        // Another request may have stored the same item since the read above, so the insert
        // decides: on a conflict it changes no row, and the work ends before any coins are taken.
        auto added = tx.run(
            "INSERT INTO purchases (account_id, type_id, item_id) VALUES (?, ?, ?) ON CONFLICT DO "
            "NOTHING",
            {caller->account.id, item.first, item.second});
        if (added.affected != 1) {
            answer = "Item already owned.";
            return false;
        }
        // Check and charge are one statement, so the balance cannot change in between. With 900
        // coins and a price of 1000 no row matches, and returning false also rolls back the
        // purchase row inserted above.
        auto charged = tx.run("UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?",
                              {*price, caller->account.id, *price});
        if (charged.affected != 1) {
            answer = "Not enough coins.";
            return false;
        }
        return true;
    });
    return Reply::text(answer, op);
}

}  // namespace backend
