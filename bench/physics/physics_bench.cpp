// Casts and controller moves on the larger authored map, and the same rays through a bare
// Bullet world built from the same triangles, so both costs come from one run.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "game/map_geometry.h"
#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/physics_scene.h"
#include "platform/physics/physics_world.h"

namespace {

using engine::Vector3;

// makeRays gives directions of length 1, so direction times a distance is the ray's end offset in
// metres.
struct Ray {
    Vector3 origin, direction;
};

struct Terrain {
    // Shared ownership matters here: Bullet's height field shape reads the samples in place and
    // does not copy them.
    std::shared_ptr<const physics::HeightfieldData> data;
    Vector3 origin;
};

// The map is loaded on the first call and kept for the whole run. A failed load prints its error
// and aborts, so callers always get a map.
const game::MapData& outpost() {
    static game::MapData map = [] {
        game::MapLoadResult r = game::LoadMapFile(KORVO_BENCH_ASSETS, "Outpost");
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            std::abort();
        }
        return *r.map;
    }();
    return map;
}

std::vector<Terrain> outpostTerrain() {
    std::vector<Terrain> out;
    for (const game::MapGeometry& g : outpost().geometry) {
        // Geometry without a height field is skipped here.
        if (g.heightfield) out.push_back({g.heightfield, g.heightfieldOrigin});
    }
    return out;
}

// The map's geometry grouped as the map scene builder groups it.
std::vector<std::shared_ptr<physics::TriangleMesh>> outpostMeshes() {
    std::vector<std::shared_ptr<physics::TriangleMesh>> out;
    for (game::StaticMeshGroup& g : game::GroupStaticGeometry(outpost())) out.push_back(g.mesh);
    return out;
}

// Rays as players cast them: from eye height above whatever they stand on, looking around
// with a little pitch. (Rays from inside solid walls are not something the game casts.)
std::vector<Ray> makeRays(const physics::PhysicsScene& scene) {
    // The fixed seed repeats the same sequence on each run, so timings from separate runs cover
    // the same rays.
    std::mt19937 rng(7);
    // Angles are in radians: a full turn of yaw, and pitch from about 15 degrees down to 10
    // degrees up.
    std::uniform_real_distribution<float> pos(-56, 56), yaw(0, 6.2831853f), pitch(-0.26f, 0.17f);
    std::vector<Ray> out;
    out.reserve(8192);
    // The count must stay a power of two, because the benchmarks wrap their index with size() - 1
    // as a mask. Misses are drawn again, so a scene with no ground under this square would keep
    // the loop running for ever.
    while (out.size() < 8192) {
        Vector3 above{pos(rng), 40, pos(rng)};
        physics::RaycastHit ground;
        // Starting at y = 40 and reaching 80 down, the probe finds ground between y = 40 and y =
        // -40.
        if (!scene.raycast(above, {0, -1, 0}, ground, 80, physics::LayerMask::defaultRaycast(),
                           physics::QueryTriggerInteraction::Ignore)) {
            continue;
        }
        float y = yaw(rng), p = pitch(rng);
        // Yaw turns about the y axis and pitch lifts the ray: yaw 0 and pitch 0 give (0, 0, 1).
        // The sines and cosines keep the length at 1.
        out.push_back({ground.point + Vector3{0, 1.6f, 0},
                       Vector3{std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y)}});
    }
    return out;
}

// The map as a match has it: built by the map scene builder, with its triggers, and a full
// room of sixteen players standing at the spawn points.
struct OurScene {
    engine::World world{[] {
        engine::WorldOptions o = engine::WorldOptions::ForTest("bench");
        o.assetsDir = KORVO_BENCH_ASSETS;
        return o;
    }()};
    // Declared after world because the constructor binds it to that world's physics scene, which
    // needs the world built first.
    physics::PhysicsScene& scene;
    OurScene() : scene(physics::PhysicsWorld::Of(world).scene()) {
        engine::World::Scope in(world);
        game::MapBuildResult built = game::LoadMapScene(world, "Outpost");
        if (!built) {
            std::fprintf(stderr, "%s\n", built.error.c_str());
            std::abort();
        }
        const auto& spawns = outpost().spawnPoints;
        // The map must have at least one spawn point, since the index is taken modulo their
        // number. i / 8 is integer division: players 0 to 7 stand on their point and 8 to 15 stand
        // 0.7 m along x. With eight points, player 9 shares point 1 without overlapping player 1's
        // position.
        for (int i = 0; i < 16; ++i) {
            auto& p = engine::GameObject::Create(world, "Player " + std::to_string(i));
            p.setLayer(physics::kPlayerLayer);
            p.transform().setPosition(spawns[i % spawns.size()].position +
                                      Vector3{0.7f * (i / 8), 0, 0});
            p.AddComponent<physics::CharacterController>();
        }
        // Half a second of simulation runs before the first ray is made or timed.
        world.stepFor(0.5f);
    }
};

// One scene serves every benchmark that asks for it. It is built on the first call, which the
// benchmarks make before their timed loops.
OurScene& ours() {
    static OurScene s;
    return s;
}

const std::vector<Ray>& rays() {
    // Building the rays also builds our scene, even when only the Bullet benchmark is selected.
    // Both sides then cast exactly the same list.
    static std::vector<Ray> r = makeRays(ours().scene);
    return r;
}

// A plain Bullet collision world over the same triangles and the same height field.
struct BareBullet {
    // Held as a member because the index arrays below point straight into these meshes' vertex and
    // index buffers.
    std::vector<std::shared_ptr<physics::TriangleMesh>> meshes = outpostMeshes();
    std::vector<Terrain> terrain = outpostTerrain();
    std::vector<std::unique_ptr<btHeightfieldTerrainShape>> fields;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    // Bullet keeps plain pointers to arrays, shapes and objects. Holding each one behind a
    // unique_ptr keeps its address fixed while the vectors grow.
    std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    BareBullet() {
        for (auto& m : meshes) {
            btIndexedMesh part;
            part.m_numTriangles = static_cast<int>(m->triangleCount());
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m->indices.data());
            // Bytes from one triangle to the next: three 32-bit indices, so 12. PHY_INTEGER below
            // states the same index width, and the two must change together.
            part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
            part.m_numVertices = static_cast<int>(m->vertices.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(m->vertices.data());
            part.m_vertexStride = sizeof(Vector3);
            arrays.push_back(std::make_unique<btTriangleIndexVertexArray>());
            arrays.back()->addIndexedMesh(part, PHY_INTEGER);
            // The two flags ask for a quantized bounding tree and for building it now, so that
            // cost falls in setup and not in the first ray.
            shapes.push_back(
                std::make_unique<btBvhTriangleMeshShape>(arrays.back().get(), true, true));
            objects.push_back(std::make_unique<btCollisionObject>());
            // No transform is set for mesh objects, so they stay at identity and their vertices
            // are taken as world coordinates.
            objects.back()->setCollisionShape(shapes.back().get());
            world.addCollisionObject(objects.back().get());
        }
        for (const Terrain& t : terrain) {
            const physics::HeightfieldData& h = *t.data;
            float lo = h.minHeight(), hi = h.maxHeight();
            // The 1 selects y as the up axis. Bullet spaces samples one unit apart, so the scaling
            // below stretches x and z by the cell size and leaves heights as they are.
            fields.push_back(std::make_unique<btHeightfieldTerrainShape>(
                h.columns, h.rows, h.heights.data(), lo, hi, 1, false));
            fields.back()->setLocalScaling(btVector3(h.cellSize, 1, h.cellSize));
            // Stores height bounds for chunks of 4 by 4 cells, which lets a ray pass over chunks
            // it cannot touch.
            fields.back()->buildAccelerator(4);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(fields.back().get());
            btTransform at = btTransform::getIdentity();
            // Bullet centres a height field on its bounding box, so the object sits at the middle
            // and not at the corner. With 129 columns of 1 m the x offset is 64. With heights from
            // -2 to 6 the centre is at y = 2, and the top sample, 4 above it, lands back at 6.
            at.setOrigin(btVector3(t.origin.x + (h.columns - 1) * h.cellSize * 0.5f,
                                   (lo + hi) * 0.5f,
                                   t.origin.z + (h.rows - 1) * h.cellSize * 0.5f));
            // Set before the object is added, because adding it computes its broadphase bounds
            // from this transform.
            objects.back()->setWorldTransform(at);
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
    }
};

// This world holds only the map's meshes and height fields, without the sixteen players, so its
// hit rate may differ from our scene's.
BareBullet& bare() {
    static BareBullet b;
    return b;
}

void BM_Raycast(benchmark::State& state) {
    const float kRayLength = static_cast<float>(state.range(0));
    physics::PhysicsScene& scene = ours().scene;
    const auto& rs = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The mask wraps the index: ray 8191 is followed by ray 0. It works only for a
        // power-of-two count.
        const Ray& r = rs[i++ & (rs.size() - 1)];
        physics::RaycastHit hit;
        // As a bullet casts: every layer ray casts see, triggers ignored.
        hits += scene.raycast(r.origin, r.direction, hit, kRayLength,
                              physics::LayerMask::defaultRaycast(),
                              physics::QueryTriggerInteraction::Ignore);
        benchmark::DoNotOptimize(hit);
    }
    // The share of casts that hit: 6144 hits in 8192 iterations give 75. The lower bound of 1
    // avoids a division by zero.
    state.counters["hit%"] = 100.0 * hits / std::max<std::size_t>(1, state.iterations());
    state.SetItemsProcessed(state.iterations());
}
// 100 m: sight lines and aim rays; 8 m: one frame of a bullet's flight.
BENCHMARK(BM_Raycast)->Arg(100)->Arg(8);

void BM_BulletRayTest(benchmark::State& state) {
    const float kRayLength = static_cast<float>(state.range(0));
    btCollisionWorld& world = bare().world;
    const auto& rs = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rs[i++ & (rs.size() - 1)];
        btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        // Bullet takes two end points instead of a direction and a length: from (0, 1.6, 0) along
        // z with length 8, the ray ends at (0, 1.6, 8). This conversion is part of the timed work.
        Vector3 e = r.origin + r.direction * kRayLength;
        btVector3 to(e.x, e.y, e.z);
        // A new callback for each ray, because it remembers the closest hit so far. Reused, it
        // would cut later rays short at an earlier ray's hit fraction.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.counters["hit%"] = 100.0 * hits / std::max<std::size_t>(1, state.iterations());
    state.SetItemsProcessed(state.iterations());
}
// The same lengths as BM_Raycast, so the results can be compared pair by pair.
BENCHMARK(BM_BulletRayTest)->Arg(100)->Arg(8);

constexpr float kRayLength = 100.0f;

void BM_RaycastAll(benchmark::State& state) {
    physics::PhysicsScene& scene = ours().scene;
    const auto& rs = rays();
    // Kept outside the loop so that the storage it has grown can serve the following rays.
    std::vector<physics::RaycastHit> hits;
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rs[i++ & (rs.size() - 1)];
        benchmark::DoNotOptimize(scene.raycastAll(r.origin, r.direction, hits, kRayLength));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastAll);

// The first-person controller's ground probe: a thin sphere 1 m down from the body's centre.
void BM_SphereCastGroundProbe(benchmark::State& state) {
    physics::PhysicsScene& scene = ours().scene;
    const auto& rs = rays();
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rs[i++ & (rs.size() - 1)];
        physics::RaycastHit hit;
        benchmark::DoNotOptimize(
            scene.sphereCast(r.origin - Vector3{0, 0.6f, 0}, 0.05f, {0, -1, 0}, hit, 1.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereCastGroundProbe);

// One character walking in a wide circle across the terrain at running speed, 50 moves a second.
void BM_ControllerMove(benchmark::State& state) {
    physics::PhysicsScene& scene = ours().scene;
    physics::CharacterShape shape;
    // Each call of the benchmark starts a new motor at the same place, so runs of different
    // lengths share their first moves.
    physics::CharacterMotor motor(scene, shape, {20, 6, -30}, physics::kPlayerLayer, nullptr);
    float angle = 0;
    int grounded = 0;
    for (auto _ : state) {
        // 0.004 radians per 0.02 s move is 0.2 radians a second. At 8 m/s that makes a circle of
        // 40 m radius, closed after about 1571 moves when nothing blocks the way.
        angle += 0.004f;
        // The steady 3 m/s downwards presses the character 0.06 m towards the ground in each move,
        // so contact below can be reported while it walks.
        Vector3 v{std::cos(angle) * 8.0f, -3.0f, std::sin(angle) * 8.0f};
        grounded += (motor.move(v * 0.02f, 0.02f) & physics::Below) != 0;
    }

    state.counters["grounded%"] = 100.0 * grounded / std::max<std::int64_t>(1, state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerMove);

}  // namespace

BENCHMARK_MAIN();
