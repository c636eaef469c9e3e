// The kept face descriptions against the library's own: boxes tumbling over a bumpy mesh
// must follow exactly the same path, step by step, as with the library's algorithm, and a box
// given the faces of its size must have exactly the faces the library works out for it.
#include "platform/physics/box_triangle_contact.h"

#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/physics/scene_impl.h"

namespace {

// Runs Bullet worlds in pairs, one sending box against triangle contacts through
// BoxTriangleContact and one leaving them to the library, and demands equal results down to the
// bit. BareWorld builds the same ground and the same two boxes whichever way its flag is set; the
// first test steps a pair in lockstep and compares manifold counts and poses after each step. The
// second test needs no world: it compares the faces handed to a box with those Bullet computes for
// the same size.
struct BareWorld {
    btDefaultCollisionConfiguration config;
    // Wraps the create function that config supplies, so config has to be declared above it. It
    // exists in both worlds, but takes part in one only if the constructor registers it.
    physics::BoxTriangleContact boxTriangle{
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE)};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet's vertex array keeps pointers into these two vectors instead of copying them, so they
    // must outlive the mesh and must not grow once meshArray is made.
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> boxes;

    explicit BareWorld(bool keptFaces) {
        // Set in both worlds, so that the registration below stays their one difference.
        // Separating-axis tests work on polyhedral faces, which is why each box initializes its
        // own further down.
        world.getDispatchInfo().m_enableSatConvex = true;
        if (keptFaces)
            dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                                   &boxTriangle);
        // Bumpy ground on a slant, so no triangle is level or axis-aligned.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> bump(-0.25f, 0.25f);
        const int n = 12;
        // Vertices run from -4.4 to 4.4 on both axes (11 * 0.8 = 8.8 across), climbing 0.15 per
        // column. The fixed seed gives both worlds the same bumps.
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                vertices.insert(vertices.end(),
                                {x * 0.8f - 4.4f, bump(rng) + 0.15f * x, z * 0.8f - 4.4f});
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x) {
                // The corners of one grid cell. With x = z = 0 they are 0, 1, 12 and 13, giving
                // triangles 0, 12, 1 and 1, 12, 13, both wound to face upwards.
                int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        meshArray = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), indices.data(), 3 * sizeof(int),
            static_cast<int>(vertices.size() / 3), vertices.data(), 3 * sizeof(float));
        mesh = std::make_unique<btBvhTriangleMeshShape>(meshArray.get(), true, true);
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(mesh.get());
        world.addCollisionObject(ground.get());
        // A plain box and an off-centre one (a compound, as a box with a centre is built).
        for (int i = 0; i < 2; ++i) {
            auto& shape = shapes.emplace_back(
                std::make_unique<btBoxShape>(btVector3(0.18f, 0.1f + 0.1f * i, 0.11f)));
            shape->initializePolyhedralFeatures();
            btCollisionShape* used = shape.get();
            if (i == 1) {
                // The child is raised by its own half height of 0.2, so the body's origin lies in
                // the middle of the box's bottom face. The compound does not own the child; shapes
                // keeps it alive.
                auto& c = compounds.emplace_back(std::make_unique<btCompoundShape>(false, 1));
                btTransform local = btTransform::getIdentity();
                local.setOrigin(btVector3(0, 0.2f, 0));
                c->addChildShape(local, shape.get());
                used = c.get();
            }
            btVector3 inertia;
            used->calculateLocalInertia(5.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(5.0f, nullptr, used, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(-1.0f + 2.0f * i, 1.5f, 0.3f));
            info.m_startWorldTransform.setRotation(btQuaternion(btVector3(1, 0.5f, 0.2f), 0.7f));
            auto& body = boxes.emplace_back(std::make_unique<btRigidBody>(info));
            body->setLinearVelocity(btVector3(1.5f, -1.0f, 0.4f * i));
            world.addRigidBody(body.get());
        }
    }
    // Members declared after world are destroyed before it, so the bodies and the ground must be
    // taken out here, while world can still reach them.
    ~BareWorld() {
        for (auto& b : boxes) world.removeRigidBody(b.get());
        world.removeCollisionObject(ground.get());
    }
};

// Compares the bits of the serialized floats, with no tolerance: a difference in the last place,
// or 0 against -0, counts as a different pose.
bool samePose(const btTransform& a, const btTransform& b) {
    btTransformFloatData da, db;
    a.serializeFloat(da);
    b.serializeFloat(db);
    return std::memcmp(&da, &db, sizeof da) == 0;
}

}  // namespace

TEST(BoxTriangleContact, BoxesTumblingOverAMeshFollowTheLibrarysOwnPathExactly) {
    BareWorld library(false), kept(true);
    int touchingSteps = 0;
    for (int step = 0; step < 240; ++step) {
        // Zero substeps makes Bullet advance by exactly the time given, with no leftover time
        // carried over or interpolated, so each call is one step in both worlds.
        library.world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
        kept.world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
        ASSERT_EQ(library.dispatcher.getNumManifolds(), kept.dispatcher.getNumManifolds())
            << "step " << step;
        for (std::size_t i = 0; i < library.boxes.size(); ++i)
            ASSERT_TRUE(
                samePose(library.boxes[i]->getWorldTransform(), kept.boxes[i]->getWorldTransform()))
                << "box " << i << " parted at step " << step;
        // Adds one for each manifold holding a contact, so a step in which both boxes touch adds
        // more than one.
        for (int m = 0; m < kept.dispatcher.getNumManifolds(); ++m)
            touchingSteps += kept.dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0;
    }
    // The boxes did land and roll: the kept descriptions were used, one per triangle met.
    EXPECT_GT(touchingSteps, 100);
    EXPECT_GT(kept.boxTriangle.cachedTriangles(), 2u);
    // The adapter in this world was never registered, so a count above zero would mean the
    // comparison was not against the library alone.
    EXPECT_EQ(library.boxTriangle.cachedTriangles(), 0u);
}

// A box given its faces from the kept copy has exactly what the library works out for it.
TEST(BoxTriangleContact, ABoxOfAKnownSizeGetsTheSameFacesAsTheLibraryWouldWorkOut) {
    btDefaultCollisionConfiguration config;
    physics::BoxTriangleContact kept(
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE));
    btBoxShape first(btVector3(0.16f, 0.1f, 0.1f)), second(btVector3(0.16f, 0.1f, 0.1f)),
        other(btVector3(0.18f, 0.21f, 0.11f)), library(btVector3(0.16f, 0.1f, 0.1f));
    // Three boxes of two sizes: the first fills the kept copy, the second reuses it, and the third
    // needs an entry of its own, hence the count of 2.
    kept.giveFaces(first);
    kept.giveFaces(second);
    kept.giveFaces(other);
    library.initializePolyhedralFeatures();
    EXPECT_EQ(kept.cachedBoxes(), 2u);
    // The second box is the one to examine, since its faces come from the copy made for the first.
    const btConvexPolyhedron& a = *second.getConvexPolyhedron();
    const btConvexPolyhedron& b = *library.getConvexPolyhedron();
    // The sizes are asserted first because the loops below index both polyhedra by the counts of
    // one.
    ASSERT_EQ(a.m_vertices.size(), b.m_vertices.size());
    ASSERT_EQ(a.m_faces.size(), b.m_faces.size());
    ASSERT_EQ(a.m_uniqueEdges.size(), b.m_uniqueEdges.size());
    for (int i = 0; i < a.m_vertices.size(); ++i) EXPECT_EQ(a.m_vertices[i], b.m_vertices[i]);
    for (int i = 0; i < a.m_faces.size(); ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.m_faces[i].m_plane[k], b.m_faces[i].m_plane[k]);
        ASSERT_EQ(a.m_faces[i].m_indices.size(), b.m_faces[i].m_indices.size());
        for (int k = 0; k < a.m_faces[i].m_indices.size(); ++k)
            EXPECT_EQ(a.m_faces[i].m_indices[k], b.m_faces[i].m_indices[k]);
    }
    EXPECT_EQ(a.m_extents, b.m_extents);
    EXPECT_EQ(a.m_radius, b.m_radius);
    EXPECT_EQ(a.mC, b.mC);
    EXPECT_EQ(a.mE, b.mE);
    EXPECT_NE(other.getConvexPolyhedron()->mE, b.mE) << "another size has faces of its own";
}
