// Collide-and-slide in three passes (step up, move sideways, step down), after pushing the
// capsule out of anything it already overlaps.
#include "platform/physics/character_motor.h"

#include <algorithm>
#include <cmath>

namespace physics {
namespace {
constexpr int kMaxSlides = 4;
constexpr float kMinMove = 1e-5f;

int classify(Vector3 normal) {
    // Any upward-facing contact touches the lower cap, a downward-facing one the upper cap.
    if (normal.y > 0.05f) return Below;
    if (normal.y < -0.05f) return Above;
    return Sides;
}
}  // namespace

CharacterMotor::CharacterMotor(PhysicsScene& scene, const CharacterShape& shape, Vector3 position,
                               int layer, Collider* owner)
    : scene_(scene), shape_(shape), position_(position) {
    ColliderDesc desc;
    desc.shape = ShapeDesc::Capsule(shape.radius, shape.height, shape.center);
    desc.position = position;
    desc.layer = layer;
    desc.owner = owner;
    id_ = scene_.addCollider(desc);
    BodyDesc body;
    body.kind = BodyKind::Kinematic;
    scene_.setBody(id_, body);
}

CharacterMotor::~CharacterMotor() { scene_.removeCollider(id_); }

void CharacterMotor::sync() { scene_.setPose(id_, position_, Quaternion::identity()); }

void CharacterMotor::setPosition(Vector3 position) {
    position_ = position;
    needsDepenetration_ = true;
    sync();
}

void CharacterMotor::setShape(const CharacterShape& shape) {
    shape_ = shape;
    needsDepenetration_ = true;  // a taller capsule may now reach into the ceiling
    scene_.setShape(id_, ShapeDesc::Capsule(shape.radius, shape.height, shape.center));
}

void CharacterMotor::setEnabled(bool enabled) {
    if (enabled && !enabled_) needsDepenetration_ = true;
    enabled_ = enabled;
    scene_.setEnabled(id_, enabled);
}

int CharacterMotor::slide(Vector3& center, Vector3 motion, bool downPass) {
    int flags = None;
    float cosLimit = std::cos(shape_.slopeLimit * engine::Mathf::Deg2Rad);
    Vector3 original = motion;
    for (int i = 0; i < kMaxSlides; ++i) {
        float distance = motion.magnitude();
        if (distance < kMinMove) break;
        Vector3 dir = motion / distance;
        RaycastHit hit;
        if (!scene_.sweepCapsule(id_, center, shape_.radius, shape_.height, dir,
                                 distance + shape_.skinWidth, hit)) {
            center += motion;
            break;
        }
        float travel = std::max(0.0f, hit.distance - shape_.skinWidth);
        if (hit.distance < shape_.skinWidth * 0.25f)
            needsDepenetration_ = true;  // closer than the skin allows
        center += dir * std::min(travel, distance);
        Vector3 n = hit.normal;
        flags |= classify(n);
        if (n.y > 0.05f) groundNormal_ = n;
        Vector3 rest = motion - dir * std::min(travel, distance);
        bool walkable = n.y >= cosLimit;
        if (downPass && walkable) break;  // standing on walkable ground: no creeping downhill
        if (!downPass && n.y > 0.05f && !walkable) {
            // Too steep to climb: treat it as a wall so sliding never lifts the capsule.
            n.y = 0;
            n = n.magnitude() > 1e-4f ? n.normalized() : Vector3{-dir.x, 0, -dir.z}.normalized();
        }
        motion = rest - n * Vector3::Dot(rest, n);
        // Never slide back against the wanted direction (corners would jitter).
        if (Vector3::Dot(motion, original) <= 0) break;
    }
    return flags;
}

CollisionFlags CharacterMotor::move(Vector3 delta, float dt) {
    if (!enabled_) return None;
    Vector3 start = position_;
    Vector3 center = centerOf(position_);
    // Only after a placement or a sweep that started in contact: resolving overlap every move
    // would cost a contact test per move for nothing.
    if (needsDepenetration_) {
        center += scene_.depenetrateCapsule(id_, center, shape_.radius, shape_.height);
        needsDepenetration_ = false;
    }

    Vector3 horizontal{delta.x, 0, delta.z};
    bool movingSideways = horizontal.sqrMagnitude() > kMinMove * kMinMove;
    float cosLimit = std::cos(shape_.slopeLimit * engine::Mathf::Deg2Rad);

    // One attempt of the three passes, with or without room to step over a small ledge.
    auto attempt = [&](Vector3& c, float stepUp, bool& landedSteep) {
        int flags = None;
        float up = std::max(0.0f, delta.y);
        float down = std::min(0.0f, delta.y);
        float rise = up + stepUp;
        float risen = 0;
        if (rise > kMinMove) {
            RaycastHit hit;
            float travel = rise;
            if (scene_.sweepCapsule(id_, c, shape_.radius, shape_.height, Vector3::up(),
                                    rise + shape_.skinWidth, hit)) {
                travel = std::max(0.0f, std::min(rise, hit.distance - shape_.skinWidth));
                if (hit.distance < shape_.skinWidth * 0.25f) needsDepenetration_ = true;
                if (up > 0 && travel < up) flags |= Above;
            }
            c.y += travel;
            risen = travel;
        }
        float stepTaken = std::max(0.0f, risen - up);
        if (movingSideways) flags |= slide(c, horizontal, false);
        float fall = -down + stepTaken;
        landedSteep = false;
        if (fall > kMinMove) {
            int downFlags = slide(c, Vector3{0, -fall, 0}, true);
            landedSteep = stepTaken > 0 && (downFlags & Below) && groundNormal_.y < cosLimit;
            flags |= downFlags;
        }
        return flags;
    };

    Vector3 c = center;
    bool landedSteep = false;
    int flags = attempt(c, movingSideways ? shape_.stepOffset : 0.0f, landedSteep);
    if (landedSteep && c.y > center.y + 1e-3f) {
        // The step offset carried the capsule onto a slope it may not climb: move without it.
        c = center;
        flags = attempt(c, 0.0f, landedSteep);
    }

    position_ = c - shape_.center;
    flags_ = static_cast<CollisionFlags>(flags);
    if (!(flags & Below)) groundNormal_ = Vector3::up();
    velocity_ = dt > 0 ? (position_ - start) / dt : Vector3{};
    sync();
    return flags_;
}

}  // namespace physics
