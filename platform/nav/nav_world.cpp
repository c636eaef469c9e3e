// NavWorld as a world service and the query facade over it.
#include "platform/nav/nav_world.h"

#include "platform/engine/world.h"

namespace nav {

// Finds an engine world's NavWorld through its service lookup and forwards the static queries to
// the current world's mesh. Each query resets its output before checking for a world and a mesh.
NavWorld& NavWorld::Of(engine::World& world) { return world.service<NavWorld>(); }

NavWorld* NavWorld::Current() {
    engine::World* w = engine::World::current();
    return w ? &Of(*w) : nullptr;
}

bool Navigation::SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance,
                                std::uint32_t areaMask) {
    // Without this reset a false return for a missing mesh would leave the caller's previous hit.
    hit = NavMeshHit{};
    NavWorld* nw = NavWorld::Current();
    return nw && nw->mesh() && nw->mesh()->SamplePosition(point, hit, maxDistance, areaMask);
}

bool Navigation::CalculatePath(Vector3 start, Vector3 end, std::uint32_t areaMask,
                               NavMeshPath& path) {
    path.clear();
    NavWorld* nw = NavWorld::Current();
    return nw && nw->mesh() && nw->mesh()->CalculatePath(start, end, path, areaMask);
}

}  // namespace nav
