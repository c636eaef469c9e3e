// Scripted store answers and their command-line text form.
#include "platform/store/store_script.h"

#include <charconv>

namespace store {
namespace {

// Splits "word@ms"; false when the delay is not a non-negative whole number.
bool splitDelay(std::string_view& text, std::int64_t& delayMs) {
    delayMs = 0;
    const auto at = text.find('@');
    if (at == std::string_view::npos) return true;
    const std::string_view digits = text.substr(at + 1);
    text = text.substr(0, at);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), delayMs);
    // Both checks on the result are needed: from_chars stops at the first non-digit, so "20x"
    // parses as 20 and fails only because end falls short. "approve@" has no digits and fails
    // through ec, as does a number too large for 64 bits.
    return ec == std::errc{} && end == digits.data() + digits.size() && delayMs >= 0;
}

}  // namespace

ScriptedPurchase StoreScript::nextPurchase() {
    if (purchases.empty()) return {};
    // Copied out before pop_front() destroys the element.
    ScriptedPurchase next = purchases.front();
    purchases.pop_front();
    return next;
}

ScriptedInit StoreScript::nextInit() {
    // The default-built answer is a success with no delay.
    if (inits.empty()) return {};
    ScriptedInit next = inits.front();
    inits.pop_front();
    return next;
}

std::optional<ScriptedPurchase> parseScriptedPurchase(std::string_view text) {
    ScriptedPurchase answer;
    if (text.substr(0, 5) == "slow:") {
        // "slow:500" turns into "approve@500" and takes the ordinary path, so "slow:" without
        // digits is rejected there too. The local string outlives the call, and the returned
        // answer holds no view into it.
        std::string rewritten = "approve@" + std::string(text.substr(5));
        return parseScriptedPurchase(rewritten);
    }
    if (!splitDelay(text, answer.delayMs)) return std::nullopt;
    if (text == "approve" || text == "success") {
        answer.outcome = ScriptedPurchase::Outcome::Approve;
    } else if (text == "cancel") {
        answer.outcome = ScriptedPurchase::Outcome::Cancel;
    } else if (text == "fail" || text == "failure") {
        answer.outcome = ScriptedPurchase::Outcome::Fail;
    } else if (text.substr(0, 5) == "fail:") {
        // The delay is already cut off here: "fail:StoreError@300" looks up "StoreError". A plain
        // "fail" keeps the default reason.
        auto reason = purchaseFailureFromString(text.substr(5));
        if (!reason) return std::nullopt;
        answer.outcome = ScriptedPurchase::Outcome::Fail;
        answer.reason = *reason;
    } else {
        return std::nullopt;
    }
    return answer;
}

std::optional<ScriptedInit> parseScriptedInit(std::string_view text) {
    ScriptedInit answer;
    // There is no "slow:" form for init answers; such text ends in the final nullopt.
    if (!splitDelay(text, answer.delayMs)) return std::nullopt;
    if (text == "ok" || text == "success") {
        answer.succeed = true;
    } else if (text == "fail" || text == "failure") {
        answer.succeed = false;
    } else if (text.substr(0, 5) == "fail:") {
        auto reason = initFailureFromString(text.substr(5));
        if (!reason) return std::nullopt;
        answer.succeed = false;
        answer.reason = *reason;
    } else {
        return std::nullopt;
    }
    return answer;
}

}  // namespace store
