// The machine's settings, kept across its scenes and in the stored preferences: music and
// sound volume, run counters and the gold balance ("Credit").
#pragma once

#include "platform/engine/behaviour.h"
#include "slots/qe_number.h"
#include "slots/scene_singleton.h"

namespace engine {
class World;
}

namespace Korvo::Slots {

class QeSetting : public engine::Behaviour, public SceneSingleton<QeSetting> {
  public:
    static constexpr double kStartGold = 2000;
    static constexpr double kMaxGold = 10000000000.0;

    // The settings of the current world (the statics of the settings object).
    static int& MusicVolume();
    static int& SoundVolume();
    static bool& bFirstRun();
    static int& StageRunCount();
    static int& ShowInstruction();
    static QeNumber& Gold();

    // Makes the settings object of this world, once: it survives scene loads and saves
    // when destroyed.
    static QeSetting& Ensure(engine::World& world);
    static void Load();
    // Writes all five keys; a store that cannot write is logged, play goes on.
    static void Save();
    // The gold balance to play with: the stored one once loaded.
    static double GoldBalance() { return Gold().fTarget; }
    static void SetGoldBalance(double gold) { Gold().ChangeTo(gold); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace Korvo::Slots
