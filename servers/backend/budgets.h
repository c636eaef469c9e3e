// Budgets over time for what players add to their own records: coins a day, and each
// statistic at most one match's worth per match length (play time: the time that passed).
// Each is a leaky bucket per account in the table `budgets`: an addition fills it, time
// drains it evenly, and an addition that would overflow it is refused whole. Kept in the
// database, so every backend serving it spends from the same budget. Staff are not bound.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "servers/backend/accounts.h"
#include "servers/backend/settings.h"
#include "servers/backend/storage.h"

namespace backend {

enum class Budget { Coins, Kills, Deaths, Score, PlayTime, ClanScore };

// "coins", "kills", "deaths", "score", "playtime", "clan_score": the stored kind and the
// metrics label.
std::string_view budgetName(Budget budget);

class Budgets {
  public:
    // At most `capacity` at once, drained evenly over `seconds`.
    struct Rule {
        std::int64_t capacity = 0;
        std::int64_t seconds = 1;
    };

    explicit Budgets(const BackendSettings& settings);

    // Takes `amount` from `account`'s budget in `tx`; false, taking nothing, when it does
    // not fit. Always true for staff. Runs in the caller's write transaction, so a refused
    // change and its budget stand or fall together; callers change the account's record
    // first, so that every write locks the record before its budget.
    bool spend(SqlTransaction& tx, const Account& account, Budget budget, std::int64_t amount,
               std::int64_t now) const;

    const Rule& rule(Budget budget) const { return rules_[static_cast<std::size_t>(budget)]; }

  private:
    std::array<Rule, 6> rules_;
};

}  // namespace backend
