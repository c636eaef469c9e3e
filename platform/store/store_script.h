// Scripted answers of the sandbox store, so tests and korvo-sim can play out every path
// the game must handle: approval, refusal, the player cancelling, a slow store.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/store_types.h"

namespace store {

struct ScriptedPurchase {
    enum class Outcome : std::uint8_t { Approve, Fail, Cancel } outcome = Outcome::Approve;
    PurchaseFailureReason reason = PurchaseFailureReason::PaymentDeclined;  // Fail only
    std::int64_t delayMs = 0;
};

struct ScriptedInit {
    bool succeed = true;
    InitFailureReason reason = InitFailureReason::StoreUnavailable;  // failure only
    std::int64_t delayMs = 0;
};

// Answers are taken in order; with none queued the store approves at once.
struct StoreScript {
    std::deque<ScriptedPurchase> purchases;
    std::deque<ScriptedInit> inits;

    ScriptedPurchase nextPurchase();
    ScriptedInit nextInit();
};

// Text form for command lines: "approve", "cancel", "fail", "fail:UserCancelled",
// each optionally followed by "@<ms>" for a slow answer ("approve@2000"); "slow:<ms>" is
// "approve@<ms>". Init answers: "ok", "fail", "fail:NoProductsAvailable", with "@<ms>".
std::optional<ScriptedPurchase> parseScriptedPurchase(std::string_view text);
std::optional<ScriptedInit> parseScriptedInit(std::string_view text);

}  // namespace store
