// The footstep player of a player's body: finds the surface under it and plays that
// surface's step sound, at walking, running or crouching rates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/physics/layers.h"

class kx_Footstep : public engine::Behaviour {
  public:
    // One surface of the library: the map geometry's tag and its step clips.
    struct Surface {
        std::string Tag;
        std::vector<engine::AudioClipRef> Clips;
    };

    std::vector<Surface> surfaces;  // "Generic" is the fallback and the ladder's sound
    physics::LayerMask surfaceLayers = physics::LayerMask::defaultRaycast();
    float minPitch = 0.9f, maxPitch = 1.1f;
    float stepVolume = 0.6f;
    float walkStepRate = 0.45f;  // seconds between steps
    float runStepRate = 0.3f;
    float crouchStepRate = 0.65f;
    float rayLength = 5.0f;
    engine::Handle<engine::AudioSource> source;

    // Seconds until the next step may sound, and when the last one did.
    float currentStepInterval = 0.45f;
    float lastStepTime = 0.0f;

    // The tag of what lies under this object within rayLength, empty over nothing (valid
    // for the current frame).
    std::string_view DetectSurface() const;
    // Plays one step of that surface (the "Generic" one when it has none).
    void PlayStep(std::string_view surfaceTag);
    // The clip a step on that surface would take, none without a library entry.
    const Surface* SurfaceFor(std::string_view tag) const;

  protected:
    void Awake() override;
};
