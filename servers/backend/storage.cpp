// Chooses the storage engine from the database address.
#include "servers/backend/storage.h"

#include <charconv>

namespace backend {

std::int64_t SqlRow::integer(std::size_t i) const {
    const std::string& s = cells.at(i);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first character that does not fit, so "12a" yields 12 with `end`
    // short of the text's end; an empty cell, as NULL reads, fails too.
    if (ec != std::errc{} || end != s.data() + s.size()) {
        throw StorageError("not an integer in column " + std::to_string(i) + ": '" + s + "'");
    }
    return value;
}

std::unique_ptr<Storage> openStorage(const std::string& url, int connections) {
    // SQLite gets the bare path after the 7-character prefix, PostgreSQL the whole address.
    if (url.rfind("sqlite:", 0) == 0) return openSqliteStorage(url.substr(7), connections);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return openPostgresStorage(url, connections);
    }
    throw StorageError("unknown database address (want sqlite:PATH or postgresql://...): " + url);
}

}  // namespace backend
