// The machine's sounds, played by index from one clip list through a ring of one-shot
// sources, and its background music; silent while the settings turn them off.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "slots/scene_singleton.h"

namespace Korvo::Slots {

class SlotSound : public engine::Behaviour, public SceneSingleton<SlotSound> {
public:
    static constexpr int kSourceCount = 100;
    // The indexes the machine uses.
    static constexpr int kButton = 0, kReelStop = 2, kSplash = 3;

    std::vector<std::string> clips{"Button", "Coin", "ReelStop", "Splash"};
    std::string musicClip = "Music";

    // One one-shot source: what it last played and when.
    struct Source {
        int clip = -1;
        double startedAt = 0;
    };
    std::vector<Source> sources = std::vector<Source>(kSourceCount);
    int nextSource = 0;
    std::vector<int> played;  // every clip index played, in order
    bool musicPlaying = false;

    void Play(int index);
    void MusicPlay();
    void MusicStop();

    void Awake() override { claim(*this); }
    void Start() override;
};

}  // namespace Korvo::Slots
