// NavMeshAgent: the path follower fed from and written to the transform each frame.
#include "platform/nav/nav_mesh_agent.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_world.h"

namespace nav {

namespace {
// How far above or below its straight-line step the agent looks for the mesh surface.
constexpr float kSurfaceSearch = 3.0f;
}  // namespace

bool NavMeshAgent::SetDestination(Vector3 target) {
    const NavMesh* mesh = NavWorld::Of(world()).mesh();
    if (!mesh) {
        follower_.resetPath();
        return false;
    }
    follower_.setPosition(onMesh());
    return follower_.setDestination(*mesh, target);
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) const {
    const NavMesh* mesh = NavWorld::Of(world()).mesh();
    path.clear();
    return mesh && mesh->CalculatePath(onMesh(), target, path, follower_.areaMask);
}

void NavMeshAgent::Warp(Vector3 position) {
    transform().setPosition(position);
    follower_.warp(onMesh());
}

Vector3 NavMeshAgent::onMesh() const { return transform().position() - Vector3{0, baseOffset, 0}; }

void NavMeshAgent::Update() {
    // Whoever moved the transform last (this agent, a teleport or the network) is the truth.
    const Vector3 from = onMesh();
    follower_.setPosition(from);
    Vector3 next = follower_.update(world().time().deltaTime);
    // The path's corners are joined by straight lines; over rising or falling ground the
    // agent stands on the mesh surface under its step, not on the line. An agent that did
    // not step (arrived, stopped) stands where it stood: no query.
    if (const NavMesh* mesh = NavWorld::Of(world()).mesh();
        mesh && follower_.hasPath() && !(next == from)) {
        NavMeshHit hit;
        if (mesh->SamplePosition(next, hit, kSurfaceSearch, follower_.areaMask))
            next.y = hit.position.y;
    }
    if (updatePosition) transform().setPosition(next + Vector3{0, baseOffset, 0});
    Vector3 v = follower_.velocity();
    Vector3 flat{v.x, 0, v.z};
    if (updateRotation && flat.sqrMagnitude() > 1e-4f) {
        engine::Quaternion want = engine::Quaternion::LookRotation(flat);
        transform().setRotation(engine::Quaternion::RotateTowards(
            transform().rotation(), want, angularSpeed * world().time().deltaTime));
    }
}

}  // namespace nav
