// The bots' enumerations. Their numbers are stored as 32-bit integers in authored data and
// one of them (AIRemoteCallType) travels on the wire as a byte, so every value is written out.
#pragma once

#include <optional>
#include <string_view>

namespace Korvo::Runtime::AI {

enum class AIAgentState : int {
    Idle = 0,
    Patroling = 1,
    Following = 2,
    Covering = 3,
    Looking = 4,
    Searching = 5
};
enum class AIAgentBehave : int { Agressive = 0, Pasive = 1, Protective = 2 };
enum class AIAgentCoverArea : int { ToPoint = 0, ToTarget = 1, ToRandomPoint = 2 };
enum class AITargetOutRangeBehave : int {
    SearchNewNearestTarget = 0,
    KeepFollowingBasedOnState = 1
};
enum class AIWeaponAccuracy : int { Pro = 0, Casual = 1, Novice = 2 };
enum class AILookAt : int { Target = 0, Path = 1, HitDirection = 2, PathToTarget = 3 };
enum class AIRemoteCallType : int { DestroyBot = 0, SyncTarget = 1, CrouchState = 2 };
// Why the brain asks the weapon to fire.
enum class FireReason : int { Normal = 0, OnMove = 1, Forced = 2 };

}  // namespace Korvo::Runtime::AI

// Names as authored data writes them, and their parse back (none for an unknown name).
std::string_view enumName(Korvo::Runtime::AI::AIAgentState v);
std::string_view enumName(Korvo::Runtime::AI::AIAgentBehave v);
std::string_view enumName(Korvo::Runtime::AI::AIAgentCoverArea v);
std::string_view enumName(Korvo::Runtime::AI::AITargetOutRangeBehave v);
std::string_view enumName(Korvo::Runtime::AI::AIWeaponAccuracy v);
std::string_view enumName(Korvo::Runtime::AI::AILookAt v);
std::string_view enumName(Korvo::Runtime::AI::AIRemoteCallType v);
std::string_view enumName(Korvo::Runtime::AI::FireReason v);

template <class E>
std::optional<E> parseEnum(std::string_view name);
template <>
std::optional<Korvo::Runtime::AI::AIAgentBehave> parseEnum<Korvo::Runtime::AI::AIAgentBehave>(
    std::string_view name);
template <>
std::optional<Korvo::Runtime::AI::AITargetOutRangeBehave>
parseEnum<Korvo::Runtime::AI::AITargetOutRangeBehave>(std::string_view name);
template <>
std::optional<Korvo::Runtime::AI::AIWeaponAccuracy> parseEnum<Korvo::Runtime::AI::AIWeaponAccuracy>(
    std::string_view name);
