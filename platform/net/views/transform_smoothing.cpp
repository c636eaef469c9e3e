// Interpolation, extrapolation and teleporting of streamed transforms.
#include "platform/net/views/transform_smoothing.h"

#include <algorithm>

namespace net {

// Sends a transform's position and rotation through a NetStream and eases the remote copy towards
// what arrives. Each read stores a target, and each update moves the current value towards it.
// Both ends need the same synchronize setting: a disabled smoother neither writes nor takes a
// value, so a mismatch would shift whatever follows in the stream.
void PositionSmoother::write(NetStream& stream, engine::Vector3 localPosition) const {
    if (settings_.synchronize) stream.SendNext(NetValue(toNet(localPosition)));
}

void PositionSmoother::read(NetStream& stream, std::uint32_t serverTime) {
    if (!settings_.synchronize) return;
    NetValue v = stream.ReceiveNext();
    const Vec3* p = v.get<Vec3>();
    if (!p) return;  // a stream of another shape: keep the last good value
    engine::Vector3 next = toEngine(*p);
    if (received_) {
        // Stamps are in milliseconds: 0.5 units in 100 ms gives a velocity of 5 units per second.
        // A repeated stamp gives zero velocity instead of a division by zero.
        float dt = static_cast<float>(serverTimeDiff(serverTime, lastTime_)) / 1000.0f;
        velocity_ = dt > 0.0f ? (next - target_) / dt : engine::Vector3{};
    }
    // Replaced only now, since the velocity above needs the previous target.
    target_ = next;
    lastTime_ = serverTime;
    sinceUpdate_ = 0;
    received_ = true;
}

engine::Vector3 PositionSmoother::update(engine::Vector3 current, float deltaTime) {
    if (!received_ || !settings_.synchronize) return current;
    sinceUpdate_ += deltaTime;
    engine::Vector3 goal = target_;
    if (settings_.extrapolate)
        goal = goal + velocity_ * std::min(sinceUpdate_, settings_.maxExtrapolationS);
    // The gap is measured to the extrapolated goal, not to the last received position.
    if (settings_.teleportDistance > 0.0f &&
        engine::Vector3::Distance(current, goal) > settings_.teleportDistance)
        return goal;
    return engine::Vector3::Lerp(current, goal, settings_.lerpSpeed * deltaTime);
}

void RotationSmoother::write(NetStream& stream, engine::Quaternion localRotation) const {
    if (settings_.synchronize) stream.SendNext(NetValue(toNet(localRotation)));
}

void RotationSmoother::read(NetStream& stream) {
    if (!settings_.synchronize) return;
    NetValue v = stream.ReceiveNext();
    if (const Quat* q = v.get<Quat>()) {
        target_ = toEngine(*q);
        received_ = true;
    }
}

engine::Quaternion RotationSmoother::update(engine::Quaternion current, float deltaTime) const {
    if (!received_ || !settings_.synchronize) return current;
    // At speed 8, a frame longer than 0.125 s would give a share above 1 and overshoot; the clamp
    // stops at the target.
    return engine::Quaternion::Slerp(current, target_,
                                     std::clamp(settings_.lerpSpeed * deltaTime, 0.0f, 1.0f));
}

}  // namespace net
