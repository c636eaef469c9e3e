// An agent's movement along a navigation mesh path: speed, acceleration, stopping distance,
// remaining distance and velocity. The engine's NavMeshAgent drives one per agent.
#pragma once

#include "platform/nav/nav_mesh.h"

namespace nav {

class PathFollower {
  public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float stoppingDistance = 0.0f;
    bool autoBraking = true;
    std::uint32_t areaMask = kAllAreas;

    // Plans a path from the current position; false (and no path) when none can start.
    bool setDestination(const NavMesh& mesh, Vector3 target);
    void resetPath();
    // Places the agent without moving along the mesh; the path is dropped.
    void warp(Vector3 position);
    // Advances along the path by dt unless stopped; returns the new position.
    Vector3 update(float dt);

    Vector3 position() const { return position_; }
    // Where the agent wants to be; equals position() unless the owner moves it elsewhere.
    void setPosition(Vector3 p) { position_ = p; }
    Vector3 destination() const { return destination_; }
    Vector3 velocity() const { return velocity_; }
    bool hasPath() const { return !path_.corners.empty(); }
    const NavMeshPath& path() const { return path_; }
    NavMeshPathStatus pathStatus() const { return path_.status; }
    // Distance along what is left of the path; 0 without a path.
    float remainingDistance() const;
    // The corner the agent is heading for.
    Vector3 steeringTarget() const;
    bool isStopped = false;

  private:
    NavMeshPath path_;
    std::size_t nextCorner_ = 0;
    Vector3 position_{};
    Vector3 destination_{};
    Vector3 velocity_{};
};

}  // namespace nav
