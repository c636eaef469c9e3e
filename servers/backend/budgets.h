// Budgets over time for what players add to their own records: coins a day, and each
// statistic at most one match's worth per match length (play time: the time that passed).
// Each is a leaky bucket per account in the table `budgets`: an addition fills it, time
// drains it evenly, and an addition that would overflow it is refused whole. Kept in the
// database, so every backend serving it spends from the same budget. Staff are not bound.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

    struct Spending {
        Budget budget;
        std::int64_t amount;
    };

    // Takes each amount from `account`'s budget in `tx`, in one statement; false when one
    // does not fit (the first such in `*over`), and then the caller's write must not be
    // kept (return false from it: the savepoint undoes what was taken). Always true for
    // staff. Callers change the account's record first, so that every write locks the
    // record before its budgets.
    bool spend(SqlTransaction& tx, const Account& account, std::span<const Spending> spendings,
               std::int64_t now, Budget* over = nullptr) const;
    bool spend(SqlTransaction& tx, const Account& account, Budget budget, std::int64_t amount,
               std::int64_t now) const {
        const Spending one{budget, amount};
        return spend(tx, account, std::span(&one, 1), now);
    }

    const Rule& rule(Budget budget) const { return rules_[static_cast<std::size_t>(budget)]; }

  private:
    std::array<Rule, 6> rules_;
};

}  // namespace backend
