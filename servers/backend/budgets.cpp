// The budgets' leaky buckets in SQL. A bucket's level is kept in units of amount x seconds,
// so that draining `capacity` per `seconds` is whole numbers: level drains by capacity per
// second and holds at most capacity x seconds. One statement takes from a bucket; on
// PostgreSQL it locks the row, so backends spending at once never both take the last room.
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

bool Budgets::spend(SqlTransaction& tx, const Account& account, Budget budget, std::int64_t amount,
                    std::int64_t now) const {
    if (isStaff(account.status) || amount <= 0) return true;
    const Rule& r = rule(budget);
    const std::int64_t full = r.capacity * r.seconds;
    if (amount > r.capacity) return false;
    const std::int64_t added = amount * r.seconds;
    // What is left of the level after draining since it was last filled (nothing after a
    // whole period, which also keeps the product below from growing without bound).
    const char* drained =
        "CASE WHEN ? - budgets.at >= ? OR budgets.level <= (? - budgets.at) * ? THEN 0 "
        "ELSE budgets.level - (? - budgets.at) * ? END";
    const std::string sql = std::string(R"(INSERT INTO budgets (account_id, kind, level, at)
              VALUES (?, ?, ?, ?)
              ON CONFLICT (account_id, kind) DO UPDATE SET
                level = )") +
                            drained + " + excluded.level, at = excluded.at WHERE " + drained +
                            " + excluded.level <= ?";
    const SqlParams drainParams = {now, r.seconds, now, r.capacity, now, r.capacity};
    SqlParams params = {account.id, std::string(budgetName(budget)), added, now};
    params.insert(params.end(), drainParams.begin(), drainParams.end());
    params.insert(params.end(), drainParams.begin(), drainParams.end());
    params.emplace_back(full);
    return tx.run(sql, params).affected == 1;
}

}  // namespace backend
