// The two settings profiles that tune every bot: how it behaves (kx_AIBehaviorSettings) and
// how it moves and what it calls near or far (kx_AISoldierSettings). The class defaults
// below are what a template without a profile of its own gets.
#pragma once

#include "bots/ai_enums.h"

class AssetReader;

namespace Korvo::Runtime::AI {

struct kx_AIBehaviorSettings {
    AIAgentBehave agentBehave = AIAgentBehave::Agressive;
    AIWeaponAccuracy weaponAccuracy = AIWeaponAccuracy::Casual;
    bool GetRandomTargetOnStart = true;
    bool forceFollowAtHalfHealth = true;
    bool checkEnemysWhenHaveATarget = true;
    AITargetOutRangeBehave targetOutRangeBehave = AITargetOutRangeBehave::KeepFollowingBasedOnState;
    float maxCoverTime = 10.0f;           // seconds
    float randomCoverProbability = 0.1f;  // 0..1

    void readFrom(const AssetReader& r);
};

}  // namespace Korvo::Runtime::AI

struct kx_AISoldierSettings {
    float walkSpeed = 4.0f;
    float runSpeed = 8.0f;
    float crounchSpeed = 2.0f;
    float rotationSmoothing = 6.0f;
    float closeRange = 10.0f;  // metres
    float mediumRange = 25.0f;
    float farRange = 20.0f;  // the patrol radius only
    float limitRange = 50.0f;

    void readFrom(const AssetReader& r);
};
