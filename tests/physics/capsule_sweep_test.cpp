// Sphere and capsule casts against triangles (meshes and height fields), checked against an
// independent oracle: stepping the capsule along its motion with overlap tests.
#include <gtest/gtest.h>

#include <random>

#include "platform/physics/physics_scene.h"

using namespace physics;

namespace {

// Casts random spheres and capsules through a scene of triangles and compares each hit with a slow
// search that uses overlap tests alone. SetUp builds one open mesh, a height field and a small
// collider of its own for sweepCapsule; oracle then walks the same motion with checkCapsule and
// narrows down the first overlap. The test skips casts that begin in contact, because the search
// assumes a free start.
struct SweepFixture : ::testing::Test {
    PhysicsScene scene;
    ColliderId self;
    // One fixed sequence feeds both the terrain and the cases, so an extra draw in SetUp changes
    // every case after it.
    std::mt19937 rng{3};

    void SetUp() override {
        // Bumpy ground, a slanted slab and an upright wall as one open mesh, and a height field.
        auto mesh = std::make_shared<TriangleMesh>();
        std::uniform_real_distribution<float> bump(-0.6f, 0.6f);
        const int n = 9;
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x)
                mesh->vertices.push_back({x * 1.5f - 6, bump(rng), z * 1.5f - 6});
        }
        for (int z = 0; z + 1 < n; ++z) {
            for (int x = 0; x + 1 < n; ++x) {
                std::uint32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
            }
        }
        // The grid takes vertices 0 to 80, so base is 81: the slab uses 81 to 84, rising 2 over a
        // depth of 2, and the wall uses 85 to 88 in the plane x = 3.
        auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        mesh->vertices.insert(mesh->vertices.end(), {{-2, 0.5f, 3},
                                                     {2, 0.5f, 3},
                                                     {2, 2.5f, 5},
                                                     {-2, 2.5f, 5},
                                                     {3, -1, -3},
                                                     {3, -1, 3},
                                                     {3, 3, 3},
                                                     {3, 3, -3}});
        mesh->indices.insert(mesh->indices.end(),
                             {base, base + 2, base + 1, base, base + 3, base + 2, base + 4,
                              base + 6, base + 5, base + 4, base + 7, base + 6});
        ColliderDesc d;
        d.shape = ShapeDesc::Mesh(mesh);
        scene.addCollider(d);
        auto field = std::make_shared<HeightfieldData>();
        field->columns = 6;
        field->rows = 6;
        field->cellSize = 1.3f;
        // One height for each of the 6 * 6 samples, between -1.6 and -0.4.
        for (int i = 0; i < 36; ++i) field->heights.push_back(bump(rng) - 1);
        ColliderDesc f;
        f.shape = ShapeDesc::Heightfield(field);
        f.position = {8, 0, -3};
        scene.addCollider(f);
        // Parked at y = 100, far above any cast, so that overlap tests over all layers never meet
        // it.
        ColliderDesc me;
        me.shape = ShapeDesc::Sphere(0.1f);
        me.position = {0, 100, 0};
        self = scene.addCollider(me);
    }

    // First distance along the motion at which the capsule overlaps something, or -1.
    float oracle(Vector3 p1, Vector3 p2, float r, Vector3 dir, float distance) {
        // The longest cast is 4, so a step is at most 0.025 before the halving starts.
        const int steps = 160;
        float prev = 0;
        for (int i = 1; i <= steps; ++i) {
            float d = distance * i / steps;
            if (scene.checkCapsule(p1 + dir * d, p2 + dir * d, r, LayerMask::all())) {
                // Throughout the halving lo is free and hi overlaps. Twenty rounds shrink a gap of
                // 0.025 to far below the 0.02 the test allows.
                float lo = prev, hi = d;
                for (int k = 0; k < 20; ++k) {
                    float mid = (lo + hi) / 2;
                    (scene.checkCapsule(p1 + dir * mid, p2 + dir * mid, r, LayerMask::all()) ? hi
                                                                                             : lo) =
                        mid;
                }
                return hi;
            }
            prev = d;
        }
        return -1;
    }
};

}  // namespace

TEST_F(SweepFixture, CastsFindTheFirstContact) {
    std::uniform_real_distribution<float> px(-5, 14), py(-1, 4), pz(-5, 5), dir(-1, 1),
        len(0.05f, 4), rad(0.2f, 0.6f), tall(0.4f, 2.2f);
    int cases = 0, hits = 0;
    for (int i = 0; i < 800; ++i) {
        float r = rad(rng);
        Vector3 c{px(rng), py(rng), pz(rng)};
        // Upright capsules as the controller sweeps them, tilted capsules and spheres.
        int kind = i % 3;
        // The drawn height includes both caps: 1.8 with radius 0.4 leaves 0.5 on each side of the
        // centre. A height of 0.4 with radius 0.6 would go negative, so it is clamped to 0, which
        // is a sphere.
        float half = kind == 2 ? 0 : std::max(0.0f, tall(rng) * 0.5f - r);
        Vector3 axis =
            kind == 1 ? Vector3{dir(rng), dir(rng), dir(rng)}.normalized() : Vector3{0, 1, 0};
        Vector3 p1 = c - axis * half, p2 = c + axis * half;
        // The extra 0.01 also drops casts that start almost touching, and leaves the search a free
        // starting point.
        if (scene.checkCapsule(p1, p2, r + 0.01f, LayerMask::all()))
            continue;  // starting overlaps differ by design
        Vector3 m = Vector3{dir(rng), dir(rng), dir(rng)}.normalized();
        float distance = len(rng);
        ++cases;
        RaycastHit hit;
        // The three calls describe one shape differently: sweepCapsule wants the centre and full
        // height, capsuleCast the two cap centres, sphereCast the centre alone. For a sphere p1
        // and p2 coincide, so the same search serves all three.
        bool found = kind == 0   ? scene.sweepCapsule(self, c, r, 2 * (half + r), m, distance, hit)
                     : kind == 1 ? scene.capsuleCast(p1, p2, r, m, hit, distance, LayerMask::all())
                                 : scene.sphereCast(c, r, m, hit, distance, LayerMask::all());
        float expected = oracle(p1, p2, r, m, distance);
        hits += expected >= 0;
        // A hit within the last 0.01 of the motion is accepted here, since the two methods may
        // disagree about a contact right at the end.
        if (expected < 0) {
            EXPECT_TRUE(!found || hit.distance > distance - 0.01f)
                << "phantom hit, kind " << kind << " at " << c.x << "," << c.y << "," << c.z;
            continue;
        }
        ASSERT_TRUE(found) << "missed a contact at " << expected << ", kind " << kind << " at "
                           << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(hit.distance, expected, 0.02f)
            << "kind " << kind << " at " << c.x << "," << c.y << "," << c.z;
        EXPECT_LT(Vector3::Dot(hit.normal, m), 0.0f) << "the normal faces the motion";
        EXPECT_NEAR(hit.normal.magnitude(), 1.0f, 1e-3f);
    }
    // Guards against a test that passes by skipping: over half of the 800 draws must survive the
    // overlap check.
    EXPECT_GT(cases, 400);
    EXPECT_GT(hits, 60) << "the cases exercise contacts";
}
