// The local player's camera shakes, as state the camera reads: each shake is kept under its
// key ("fpweapon" per shot, "explosion", "damage"), a new one of the same key replacing the
// old, and fades out over its preset's duration (a looping preset until stopped).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/event_records.h"
#include "platform/engine/behaviour.h"

class kx_CameraShaker : public engine::Behaviour {
  public:
    struct ActiveShake {
        std::string key;
        ShakerPresent preset;
        float influence = 1.0f;
        double started = 0.0;
    };

    // The shakes still running, and the strength of one key now (0 when it is not running).
    const std::vector<ActiveShake>& shakes() const { return shakes_; }
    bool IsShaking(std::string_view key) const;
    float Strength(std::string_view key) const;
    void Shake(const ShakerPresent& preset, const std::string& key, float influence);
    void Stop(std::string_view key);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    float strengthOf(const ActiveShake& s, double now) const;
    std::vector<ActiveShake> shakes_;
};
