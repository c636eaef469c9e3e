// Names of the bots' enumerations.
#include "bots/ai_enums.h"

#include <array>

using namespace Korvo::Runtime::AI;

namespace {
// Turns the bots' enumerations into names, and three of them back from text. A value's number is
// its position in a name table: enumName casts the value to int and nameAt looks it up, while
// parseEnum hands the same table to parseFrom, which casts the matching index back. Sharing one
// table keeps both directions in step. The returned views point at string literals, so they stay
// valid for the whole run.
template <std::size_t N>
std::string_view nameAt(const std::array<std::string_view, N>& names, int v) {
    // The test runs on the signed number before the cast to size_t. For the six states, -1 and 6
    // both give an empty view instead of reading outside the table.
    return v >= 0 && v < static_cast<int>(N) ? names[static_cast<std::size_t>(v)]
                                             : std::string_view{};
}
// A linear search with an exact, case-sensitive match: "Casual" is found at index 1 and becomes
// AIWeaponAccuracy::Casual, while "casual" gives nullopt.
template <class E, std::size_t N>
std::optional<E> parseFrom(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

constexpr std::array<std::string_view, 6> kStates = {"Idle",     "Patroling", "Following",
                                                     "Covering", "Looking",   "Searching"};
// Parsing compares against these exact spellings, so changing "Pasive" would make text that uses
// it parse to nothing. The order must follow the enumerators' numbers.
constexpr std::array<std::string_view, 3> kBehaves = {"Agressive", "Pasive", "Protective"};
constexpr std::array<std::string_view, 3> kCoverAreas = {"ToPoint", "ToTarget", "ToRandomPoint"};
constexpr std::array<std::string_view, 2> kOutRange = {"SearchNewNearestTarget",
                                                       "KeepFollowingBasedOnState"};
constexpr std::array<std::string_view, 3> kAccuracy = {"Pro", "Casual", "Novice"};
constexpr std::array<std::string_view, 4> kLookAt = {"Target", "Path", "HitDirection",
                                                     "PathToTarget"};
constexpr std::array<std::string_view, 3> kCalls = {"DestroyBot", "SyncTarget", "CrouchState"};
constexpr std::array<std::string_view, 3> kReasons = {"Normal", "OnMove", "Forced"};
}  // namespace

std::string_view enumName(AIAgentState v) { return nameAt(kStates, static_cast<int>(v)); }
std::string_view enumName(AIAgentBehave v) { return nameAt(kBehaves, static_cast<int>(v)); }
std::string_view enumName(AIAgentCoverArea v) { return nameAt(kCoverAreas, static_cast<int>(v)); }
std::string_view enumName(AITargetOutRangeBehave v) {
    return nameAt(kOutRange, static_cast<int>(v));
}
std::string_view enumName(AIWeaponAccuracy v) { return nameAt(kAccuracy, static_cast<int>(v)); }
std::string_view enumName(AILookAt v) { return nameAt(kLookAt, static_cast<int>(v)); }
std::string_view enumName(AIRemoteCallType v) { return nameAt(kCalls, static_cast<int>(v)); }
std::string_view enumName(FireReason v) { return nameAt(kReasons, static_cast<int>(v)); }

template <>
std::optional<AIAgentBehave> parseEnum<AIAgentBehave>(std::string_view name) {
    return parseFrom<AIAgentBehave>(kBehaves, name);
}
template <>
std::optional<AITargetOutRangeBehave> parseEnum<AITargetOutRangeBehave>(std::string_view name) {
    return parseFrom<AITargetOutRangeBehave>(kOutRange, name);
}
template <>
std::optional<AIWeaponAccuracy> parseEnum<AIWeaponAccuracy>(std::string_view name) {
    return parseFrom<AIWeaponAccuracy>(kAccuracy, name);
}
