// Navigation mesh build and path queries on the larger authored map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "platform/nav/nav_mesh.h"
#include "platform/paths/install_paths.h"

namespace {

using engine::Vector3;

// The map's navigation input, the very one the map scene builds its mesh from.
const nav::NavGeometry& outpost() {
    // The static local loads the map on the first call only, and later calls return the same
    // geometry, so both benchmarks work from one input.
    static nav::NavGeometry g = [] {
        game::MapLoadResult r = game::LoadMapFile(paths::assetsDir(), "Outpost");
        // There is no geometry to return a reference to after a failed load, so the whole run
        // stops here.
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            std::abort();
        }
        return game::NavGeometryOf(*r.map);
    }();
    return g;
}

void BM_NavMeshBuild(benchmark::State& state) {
    std::string error;
    int polys = 0;
    for (auto _ : state) {
        auto data = nav::NavMesh::BuildData(outpost(), nav::NavBuildSettings{}, error);
        if (!data)
            state.SkipWithError(error.c_str());
        else
            polys = data->polygons;
    }
    state.counters["polygons"] = polys;
    // A triangle takes three indices, so 3000 indices count as 1000 triangles.
    state.counters["triangles"] = static_cast<double>(outpost().indices.size() / 3);
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// From one base to the other, across the trench bridge or the plateau.
void BM_PathAcrossMap(benchmark::State& state) {
    std::string error;
    // The library may call this function several times while it settles on an iteration count; the
    // static keeps the mesh from being built again each time.
    static auto mesh = nav::NavMesh::Build(outpost(), nav::NavBuildSettings{}, error);
    if (!mesh) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Vector3 ends[][2] = {
        {{0, 0, -48}, {0, 0, 48}}, {{-52, 0, -50}, {52, 0, 50}}, {{-50, 0, 40}, {45, 0, -40}}};
    nav::NavMeshPath path;
    std::size_t i = 0;
    float length = 0;
    for (auto _ : state) {
        // Queries rotate through the three pairs (0, 1, 2, 0 and so on), so the time is a mix of
        // them.
        const auto& e = ends[i++ % 3];
        mesh->CalculatePath(e[0], e[1], path);
        length += path.length();
        benchmark::DoNotOptimize(path.corners.data());
    }
    // Mean path length per query. The floor of 1 avoids dividing by zero.
    state.counters["metres"] = length / std::max<std::int64_t>(1, state.iterations());
    // Corners of the last query's path alone, not a mean.
    state.counters["corners"] = static_cast<double>(path.corners.size());
}
BENCHMARK(BM_PathAcrossMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
