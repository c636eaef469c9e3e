// The machine's sounds, played by index from one clip list through a ring of one-shot
// sources, and its background music on a source of its own; silent while the settings
// turn them off. The clips are authored in the asset "slots/sounds".
#pragma once

#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class SlotSound : public engine::Behaviour, public SceneSingleton<SlotSound> {
  public:
    static constexpr int kSourceCount = 100;
    // The indexes the machine uses.
    static constexpr int kButton = 0, kReelStop = 2, kSplash = 3;

    std::vector<engine::AudioClipRef> clips;
    engine::AudioClipRef musicClip;
    std::vector<engine::Handle<engine::AudioSource>> sources;
    int nextSource = 0;
    engine::Handle<engine::AudioSource> music;

    void Play(int index);
    void MusicPlay();
    void MusicStop();

    void Awake() override;
    void Start() override;

  private:
    void loadClips();
};

// Sound 0, which every button of the machine plays.
inline void PlayButtonSound() {
    if (auto* sound = SlotSound::instance()) sound->Play(SlotSound::kButton);
}

}  // namespace Korvo::Slots
