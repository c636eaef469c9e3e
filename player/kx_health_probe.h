// What korvo-sim and the multi-client tests read of every copy's health in one world: each
// applied hit, each death and kill credit, each spawn. Off unless enabled (one list per
// world), so a game run pays nothing for it.
#pragma once

#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/math.h"
#include "platform/net/net_types.h"

struct HealthProbeEvent {
    enum class Kind { Hit, Death, Credit, Spawn };
    Kind kind = Kind::Hit;
    double time = 0.0;  // the world's game time
    std::string victim;
    std::string attacker;                // the killer named by the call
    net::ActorNumber attackerActor = 0;  // the stamped sender
    int gunId = 0;
    int damage = 0;
    bool headShot = false;
    float healthAfter = 0.0f;
    DamageCause cause = DamageCause::Player;
    bool ownerCopy = false;  // the event happened on the victim's own copy
    engine::Vector3 victimPosition{}, direction{};
    int protectedSeconds = 0;           // spawns
    std::uint32_t serverSpawnTime = 0;  // spawns
};

class kx_HealthProbe {
  public:
    static void Enable(bool on = true);
    static bool enabled();
    static void Record(HealthProbeEvent e);
    static const std::vector<HealthProbeEvent>& Events();
    static void Clear();
};
