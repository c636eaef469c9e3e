// Camera shakes by key: started by the event hub, faded by time.
#include "periphery/kx_camera_shaker.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "platform/engine/time.h"

// Keeps a list of running shakes, one entry per key, filled by the local player's shake event or
// by a direct call to Shake. Strength is worked out on demand from the start time and never
// stored, so Update only has to drop entries that have run out. The event is bound in OnEnable and
// unbound in OnDisable, which also forgets every shake.
void kx_CameraShaker::OnEnable() {
    kx_EventHandler::onLocalPlayerShake +=
        kx_EventHandler::LocalPlayerShakeEvent::Bind<&kx_CameraShaker::Shake>(this);
}

void kx_CameraShaker::OnDisable() {
    kx_EventHandler::onLocalPlayerShake -=
        kx_EventHandler::LocalPlayerShakeEvent::Bind<&kx_CameraShaker::Shake>(this);
    shakes_.clear();
}

void kx_CameraShaker::Shake(const ShakerPresent& preset, const std::string& key, float influence) {
    const double now = engine::Time::timeAsDouble();
    for (ActiveShake& s : shakes_) {
        if (s.key != key) continue;
        // A repeated key restarts its entry in place, so the fade-in begins again and strengths do
        // not add up.
        s.preset = preset;
        s.influence = influence;
        s.started = now;
        return;
    }
    shakes_.push_back({key, preset, influence, now});
}

void kx_CameraShaker::Stop(std::string_view key) {
    std::erase_if(shakes_, [&](const ActiveShake& s) { return s.key == key; });
}

float kx_CameraShaker::strengthOf(const ActiveShake& s, double now) const {
    const float elapsed = static_cast<float>(now - s.started);
    // A looping preset skips both fades and holds full strength.
    if (s.preset.Loop) return s.influence * s.preset.amplitude;
    if (s.preset.Duration <= 0.0f || elapsed >= s.preset.Duration) return 0.0f;
    const float fadeIn =
        s.preset.fadeInTime > 0.0f ? std::min(1.0f, elapsed / s.preset.fadeInTime) : 1.0f;
    // Influence 1, amplitude 2, Duration 1 and fadeInTime 0.2 give, after 0.1 s, 2 * 0.5 * 0.9 =
    // 0.9.
    return s.influence * s.preset.amplitude * fadeIn * (1.0f - elapsed / s.preset.Duration);
}

bool kx_CameraShaker::IsShaking(std::string_view key) const { return Strength(key) > 0.0f; }

float kx_CameraShaker::Strength(std::string_view key) const {
    const double now = engine::Time::timeAsDouble();
    for (const ActiveShake& s : shakes_)
        if (s.key == key) return strengthOf(s, now);
    return 0.0f;
}

void kx_CameraShaker::Update() {
    const double now = engine::Time::timeAsDouble();
    std::erase_if(shakes_, [&](const ActiveShake& s) {
        return !s.preset.Loop && now - s.started >= s.preset.Duration;
    });
}
