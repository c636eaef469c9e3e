// The navigation mesh of one engine World (set when a map loads) and the static queries
// game code calls on the current world's mesh.
#pragma once

#include <memory>

#include "platform/nav/nav_mesh.h"

namespace engine {
class World;
}

namespace nav {

class NavWorld {
  public:
    static NavWorld& Of(engine::World& world);
    static NavWorld* Current();

    void setMesh(std::unique_ptr<NavMesh> mesh) { mesh_ = std::move(mesh); }
    const NavMesh* mesh() const { return mesh_.get(); }

  private:
    std::unique_ptr<NavMesh> mesh_;
};

namespace Navigation {
// On the current world's mesh; false without a world or a mesh.
bool SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance,
                    std::uint32_t areaMask = kAllAreas);
bool CalculatePath(Vector3 start, Vector3 end, std::uint32_t areaMask, NavMeshPath& path);
}  // namespace Navigation

}  // namespace nav
