// The smoothing helpers for a streamed transform: the owner writes its local position and
// rotation into the stream; a remote copy moves towards the newest received values,
// extrapolates a little past them, and jumps when it falls too far behind.
#pragma once

#include "platform/engine/math.h"
#include "platform/net/views/network_view.h"

namespace net {

struct PositionSmoothingSettings {
    bool synchronize = true;
    float lerpSpeed = 8.0f;           // share of the gap closed per second (times the frame time)
    bool extrapolate = true;          // run on at the last measured speed between updates
    float maxExtrapolationS = 0.25f;  // no further than this past the newest update
    float teleportDistance = 4.0f;    // a larger gap is jumped, not smoothed (0: never)
};

struct RotationSmoothingSettings {
    bool synchronize = true;
    float lerpSpeed = 8.0f;
};

class PositionSmoother {
  public:
    explicit PositionSmoother(PositionSmoothingSettings settings = {}) : settings_(settings) {}
    bool synchronizes() const { return settings_.synchronize; }
    bool receivedUpdate() const { return received_; }

    // Owner: the value goes into the stream (nothing when not synchronising).
    void write(NetStream& stream, engine::Vector3 localPosition) const;
    // Remote copy: takes the next stream value; `serverTime` is the update's stamp.
    void read(NetStream& stream, std::uint32_t serverTime);
    // Remote copy, once per frame: where the object should be now.
    engine::Vector3 update(engine::Vector3 current, float deltaTime);

  private:
    PositionSmoothingSettings settings_;
    engine::Vector3 target_, velocity_;
    std::uint32_t lastTime_ = 0;
    float sinceUpdate_ = 0;
    bool received_ = false;
};

class RotationSmoother {
  public:
    explicit RotationSmoother(RotationSmoothingSettings settings = {}) : settings_(settings) {}
    bool synchronizes() const { return settings_.synchronize; }
    bool receivedUpdate() const { return received_; }
    void write(NetStream& stream, engine::Quaternion localRotation) const;
    void read(NetStream& stream);
    engine::Quaternion update(engine::Quaternion current, float deltaTime) const;

  private:
    RotationSmoothingSettings settings_;
    engine::Quaternion target_;
    bool received_ = false;
};

}  // namespace net
