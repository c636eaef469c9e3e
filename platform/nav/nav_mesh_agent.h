// The navigation agent component: walks its object along paths on the world's mesh at a
// speed, or only plans (updatePosition off) for copies another client moves.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/nav/path_follower.h"

namespace nav {

class NavMeshAgent final : public engine::Behaviour {
  public:
    float speed() const { return follower_.speed; }
    void setSpeed(float s) { follower_.speed = s; }
    float acceleration() const { return follower_.acceleration; }
    void setAcceleration(float a) { follower_.acceleration = a; }
    float stoppingDistance() const { return follower_.stoppingDistance; }
    void setStoppingDistance(float d) { follower_.stoppingDistance = d; }
    bool autoBraking() const { return follower_.autoBraking; }
    void setAutoBraking(bool b) { follower_.autoBraking = b; }
    std::uint32_t areaMask() const { return follower_.areaMask; }
    void setAreaMask(std::uint32_t mask) { follower_.areaMask = mask; }
    float angularSpeed = 360.0f;  // degrees per second the object turns to face its way
    bool updatePosition = true;   // false: plan and steer, but leave the transform alone
    bool updateRotation = true;
    // Height of the object's origin above the mesh (a capsule's centre stands half its height up).
    float baseOffset = 0.0f;

    // Plans a path from where the object is; false when no path can start (no mesh, off it).
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return follower_.destination(); }
    bool CalculatePath(Vector3 target, NavMeshPath& path) const;
    void ResetPath() { follower_.resetPath(); }
    void Warp(Vector3 position);

    bool isStopped() const { return follower_.isStopped; }
    void setStopped(bool stopped) { follower_.isStopped = stopped; }
    void Stop() { follower_.isStopped = true; }
    void Resume() { follower_.isStopped = false; }

    bool hasPath() const { return follower_.hasPath(); }
    bool pathPending() const { return false; }  // paths are planned at once
    NavMeshPathStatus pathStatus() const { return follower_.pathStatus(); }
    const NavMeshPath& path() const { return follower_.path(); }
    float remainingDistance() const { return follower_.remainingDistance(); }
    Vector3 velocity() const { return follower_.velocity(); }
    Vector3 nextPosition() const { return follower_.position(); }
    Vector3 steeringTarget() const { return follower_.steeringTarget(); }

    void Update() override;

  private:
    Vector3 onMesh() const;
    PathFollower follower_;
};

}  // namespace nav
