// Surface detection under the feet and the step sound.
#include "player/kx_footstep.h"

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

// Turns a surface tag into a step sound: DetectSurface reads the tag below the object, and
// PlayStep has SurfaceFor map a tag to clips and plays one of them. Awake provides the source they
// sound from, adding one only when none is assigned or found.
void kx_Footstep::Awake() {
    if (!source) source = GetComponent<engine::AudioSource>();
    if (!source) {
        engine::AudioSource& made = gameObject().AddComponent<engine::AudioSource>();
        made.playOnAwake = false;
        source = &made;
    }
}

std::string_view kx_Footstep::DetectSurface() const {
    physics::RaycastHit hit;
    if (!physics::Physics::Raycast(transform().position(), engine::Vector3::down(), hit, rayLength,
                                   surfaceLayers, physics::QueryTriggerInteraction::Ignore) ||
        !hit.collider)
        return {};
    return hit.collider->tag();
}

const kx_Footstep::Surface* kx_Footstep::SurfaceFor(std::string_view tag) const {
    const Surface* generic = nullptr;
    for (const Surface& s : surfaces) {
        // An entry without clips counts as missing, so a "Wood" surface with an empty list falls
        // through to "Generic".
        if (s.Tag == tag && !s.Clips.empty()) return &s;
        if (s.Tag == "Generic" && !s.Clips.empty()) generic = &s;
    }
    return generic;
}

void kx_Footstep::PlayStep(std::string_view surfaceTag) {
    const Surface* surface = SurfaceFor(surfaceTag);
    engine::AudioSource* out = source.get();
    if (!surface || !out) return;
    // The pick indexes Clips directly, so it relies on SurfaceFor returning only surfaces with
    // clips and on Range excluding its upper bound.
    const int pick = engine::Random::Range(0, static_cast<int>(surface->Clips.size()));
    out->pitch = engine::Random::Range(minPitch, maxPitch);
    out->PlayOneShot(surface->Clips[static_cast<std::size_t>(pick)], stepVolume);
}
