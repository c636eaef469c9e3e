// How many of something a peer may have mirrored here per second (thrown weapons, throws,
// custom projectiles): the first `limit` of each second pass, the rest are dropped and
// counted.
#pragma once

#include "platform/engine/time.h"

class RateCap {
  public:
    explicit RateCap(int limit) : limit_(limit) {}

    // True when one more may pass now.
    bool allow() {
        const double now = engine::Time::timeAsDouble();
        if (windowStart_ < 0.0 || now - windowStart_ >= 1.0) {
            windowStart_ = now;
            inWindow_ = 0;
        }
        if (inWindow_ >= limit_) {
            ++dropped_;
            return false;
        }
        ++inWindow_;
        return true;
    }
    int dropped() const { return dropped_; }

  private:
    int limit_;
    double windowStart_ = -1.0;
    int inWindow_ = 0;
    int dropped_ = 0;
};
