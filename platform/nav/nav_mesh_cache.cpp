// The process-wide cache of built meshes, keyed by name and a hash of what was built.
#include "platform/nav/nav_mesh_cache.h"

#include <cstring>
#include <map>
#include <mutex>

namespace nav {
namespace {

// Keeps built mesh data for the whole process in one map behind one mutex. GetOrBuild turns the
// name, geometry and settings into a key, looks it up under the lock and builds when it is absent;
// size and clear take the same lock. The entries are shared pointers to const data, so data still
// held by a caller outlives clear.
struct Cache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const NavMeshData>> entries;
};

Cache& cache() {
    static Cache c;  // immutable built data shared by worlds; not game state
    return c;
}

std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The running hash passes from one fnv call into the next, so the order of elements counts: the
// same triangles listed in another order get another key.
std::string keyOf(const std::string& name, const NavGeometry& g, const NavBuildSettings& s) {
    std::uint64_t h = 1469598103934665603ull;
    h = fnv(h, g.vertices.data(), g.vertices.size() * sizeof(Vector3));
    h = fnv(h, g.indices.data(), g.indices.size() * sizeof(int));
    h = fnv(h, g.walkable.data(), g.walkable.size());
    for (const NavGeometry::Link& l : g.links) {
        h = fnv(h, &l.start, sizeof l.start);
        h = fnv(h, &l.end, sizeof l.end);
        h = fnv(h, &l.radius, sizeof l.radius);
        h = fnv(h, &l.area, sizeof l.area);
    }
    h = fnv(h, &s, sizeof s);
    return name + "#" + std::to_string(h);
}

}  // namespace

std::shared_ptr<const NavMeshData> NavMeshCache::GetOrBuild(const std::string& name,
                                                            const NavGeometry& geometry,
                                                            const NavBuildSettings& settings,
                                                            std::string& error) {
    std::string key = keyOf(name, geometry, settings);
    Cache& c = cache();
    // Held through the build too: a second caller with the same key waits and then finds the
    // entry, and callers for other meshes wait as well.
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) return it->second;
    std::shared_ptr<const NavMeshData> data = NavMesh::BuildData(geometry, settings, error);
    if (data) c.entries.emplace(key, data);
    return data;
}

std::size_t NavMeshCache::size() {
    std::lock_guard lock(cache().mutex);
    return cache().entries.size();
}

void NavMeshCache::clear() {
    std::lock_guard lock(cache().mutex);
    cache().entries.clear();
}

}  // namespace nav
