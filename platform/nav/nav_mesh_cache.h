// Built navigation meshes kept for the process, so loading a map again (another world, the
// next round) reuses its mesh instead of rebuilding it.
#pragma once

#include <memory>
#include <string>

#include "platform/nav/nav_mesh.h"

namespace nav {

namespace NavMeshCache {
// The cached data for these exact triangles and settings under `name`, built on first use.
// None (and the reason in error) when the mesh cannot be built; failures are not cached.
std::shared_ptr<const NavMeshData> GetOrBuild(const std::string& name, const NavGeometry& geometry,
                                              const NavBuildSettings& settings, std::string& error);
std::size_t size();
void clear();
}  // namespace NavMeshCache

}  // namespace nav
