// Steering along path corners: accelerate towards the next corner, brake before the end,
// stop within the stopping distance.
#include "platform/nav/path_follower.h"

#include <algorithm>
#include <cmath>

namespace nav {

bool PathFollower::setDestination(const NavMesh& mesh, Vector3 target) {
    destination_ = target;
    nextCorner_ = 1;
    if (!mesh.CalculatePath(position_, target, path_, areaMask)) {
        path_.clear();
        return false;
    }
    if (path_.status == NavMeshPathStatus::PathPartial || !path_.corners.empty()) {
        destination_ = path_.corners.back();
    }
    return true;
}

void PathFollower::resetPath() {
    path_.clear();
    nextCorner_ = 0;
    velocity_ = {};
}

void PathFollower::warp(Vector3 position) {
    position_ = position;
    resetPath();
}

float PathFollower::remainingDistance() const {
    if (path_.corners.empty()) return 0.0f;
    float total = 0;
    Vector3 at = position_;
    for (std::size_t i = nextCorner_; i < path_.corners.size(); ++i) {
        total += Vector3::Distance(at, path_.corners[i]);
        at = path_.corners[i];
    }
    return total;
}

Vector3 PathFollower::steeringTarget() const {
    if (path_.corners.empty()) return position_;
    return path_.corners[std::min(nextCorner_, path_.corners.size() - 1)];
}

Vector3 PathFollower::update(float dt) {
    if (path_.corners.empty() || isStopped || dt <= 0) {
        // Without a path or while stopped the agent holds its place (resume keeps the path).
        velocity_ = {};
        return position_;
    }
    float remaining = remainingDistance();
    if (remaining <= std::max(stoppingDistance, 1e-3f)) {
        velocity_ = {};
        if (stoppingDistance <= 1e-3f) position_ = path_.corners.back();
        nextCorner_ = path_.corners.size();
        return position_;
    }
    float wanted = speed;
    if (autoBraking) {
        // Decelerate so the agent comes to rest at the stopping distance.
        float brakeRoom = std::max(0.0f, remaining - stoppingDistance);
        float brakeSpeed = std::sqrt(2.0f * acceleration * brakeRoom);
        wanted = std::min(wanted, std::max(brakeSpeed, 0.1f));
    }
    Vector3 target = steeringTarget();
    Vector3 toTarget = target - position_;
    Vector3 dir = toTarget.normalized();
    velocity_ = Vector3::MoveTowards(velocity_, dir * wanted, acceleration * dt);
    // Turning corners: keep the velocity on the path rather than drifting off it.
    float along = std::max(0.0f, Vector3::Dot(velocity_, dir));
    velocity_ = dir * along;
    float step = along * dt;
    while (step > 0 && nextCorner_ < path_.corners.size()) {
        Vector3 corner = path_.corners[nextCorner_];
        float d = Vector3::Distance(position_, corner);
        if (step < d) {
            position_ += (corner - position_) / d * step;
            break;
        }
        position_ = corner;
        step -= d;
        ++nextCorner_;
        if (nextCorner_ < path_.corners.size()) {
            velocity_ = (path_.corners[nextCorner_] - position_).normalized() * along;
        }
    }
    if (nextCorner_ >= path_.corners.size()) velocity_ = {};
    return position_;
}

}  // namespace nav
