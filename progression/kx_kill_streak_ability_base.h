// kx_KillStreakAbilityBase: the base of the executers an ability creates when it is used:
// who called it, for how long, with which event payload and ability record. The spy plane,
// the support helicopter and the missile strike derive from it.
#pragma once

#include <string>

#include "core/kx_behaviour.h"
#include "platform/net/net_value.h"
#include "progression/kill_streak_data.h"

// The player who used an ability, by the actor number the service stamped.
struct KillStreakCaller {
    net::ActorNumber actor = net::kNoActor;
    std::string name;
};

class kx_KillStreakAbilityBase : public kx_Behaviour {
  public:
    float aliveTime = 0;
    KillStreakCaller playerActor;
    net::NetTable Data;
    Korvo::Addon::KillStreak::kx_KillstreakAbilityInfo AbilityInfo;

    virtual void Initialitate(float duration, const KillStreakCaller& actor) {
        aliveTime = duration;
        playerActor = actor;
    }
    virtual bool CancelOperation() { return true; }
    // The caller is this client's own player.
    bool CalledHere() const;
};
