// Real-time stepping for the demos that wait on the account backend.
#include "apps/sim/account_desk.h"

#include <cstdio>

namespace sim {

bool pumpUntil(engine::World& world, const std::function<bool()>& done) {
    if (world.stepUntilRealtime(done, 10000)) return true;
    std::printf("  (no answer within 10 s)\n");
    return false;
}

}  // namespace sim
