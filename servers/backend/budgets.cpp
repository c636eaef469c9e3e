// The budgets' leaky buckets in SQL. A bucket's level is kept in units of amount x seconds,
// so that draining `capacity` per `seconds` is whole numbers: level drains by capacity per
// second and holds at most capacity x seconds. One statement takes from the buckets of a
// write; on PostgreSQL it locks their rows, so backends spending at once never both take
// the last room.
#include "servers/backend/budgets.h"

#include <algorithm>

namespace backend {
namespace {

constexpr std::int64_t kDay = 24 * 3600;

Budgets::Rule sane(std::int64_t capacity, std::int64_t seconds) {
    // Bounded so that capacity x seconds stays far inside 64 bits.
    return {std::clamp<std::int64_t>(capacity, 0, 1'000'000'000),
            std::clamp<std::int64_t>(seconds, 1, 366 * kDay)};
}

}  // namespace

std::string_view budgetName(Budget budget) {
    switch (budget) {
        case Budget::Coins:
            return "coins";
        case Budget::Kills:
            return "kills";
        case Budget::Deaths:
            return "deaths";
        case Budget::Score:
            return "score";
        case Budget::PlayTime:
            return "playtime";
        case Budget::ClanScore:
            return "clan_score";
    }
    return "unknown";
}

Budgets::Budgets(const BackendSettings& s) {
    auto set = [&](Budget b, Rule r) { rules_[static_cast<std::size_t>(b)] = r; };
    set(Budget::Coins, sane(s.maxCoinsPerDay, kDay));
    set(Budget::Kills, sane(s.maxKillsPerRequest, s.matchSeconds));
    set(Budget::Deaths, sane(s.maxDeathsPerRequest, s.matchSeconds));
    set(Budget::Score, sane(s.maxScorePerRequest, s.matchSeconds));
    set(Budget::PlayTime, sane(s.maxPlayTimePerRequest, s.maxPlayTimePerRequest));
    set(Budget::ClanScore, sane(s.maxClanScorePerRequest, s.matchSeconds));
}

bool Budgets::spend(SqlTransaction& tx, const Account& account, std::span<const Spending> spendings,
                    std::int64_t now, Budget* over) const {
    if (isStaff(account.status)) return true;
    // Each row carries the rule it is filled under; the update drains the stored level by
    // the time passed (to nothing after a whole period, which also keeps the product from
    // growing) and adds the new amount where it fits.
    std::string sql =
        "INSERT INTO budgets (account_id, kind, level, at, capacity, seconds) VALUES ";
    SqlParams params;
    std::int64_t rows = 0;
    for (const Spending& s : spendings) {
        if (s.amount <= 0) continue;
        const Rule& r = rule(s.budget);
        if (s.amount > r.capacity) {
            if (over) *over = s.budget;
            return false;
        }
        sql += rows++ ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
        params.insert(params.end(), {account.id, std::string(budgetName(s.budget)),
                                     s.amount * r.seconds, now, r.capacity, r.seconds});
    }
    if (rows == 0) return true;
    const char* drained =
        "CASE WHEN excluded.at - budgets.at >= excluded.seconds OR "
        "budgets.level <= (excluded.at - budgets.at) * excluded.capacity THEN 0 "
        "ELSE budgets.level - (excluded.at - budgets.at) * excluded.capacity END";
    sql += std::string(" ON CONFLICT (account_id, kind) DO UPDATE SET level = ") + drained +
           " + excluded.level, at = excluded.at, capacity = excluded.capacity, "
           "seconds = excluded.seconds WHERE " +
           drained + " + excluded.level <= excluded.capacity * excluded.seconds RETURNING kind";
    // The rows that took their amount come back; a budget missing among them was full.
    const SqlResult taken = tx.run(sql, params);
    if (static_cast<std::int64_t>(taken.rows.size()) == rows) return true;
    if (over) {
        for (const Spending& s : spendings) {
            const bool found =
                std::any_of(taken.rows.begin(), taken.rows.end(),
                            [&](const SqlRow& row) { return row.text(0) == budgetName(s.budget); });
            if (s.amount > 0 && !found) {
                *over = s.budget;
                break;
            }
        }
    }
    return false;
}

}  // namespace backend
