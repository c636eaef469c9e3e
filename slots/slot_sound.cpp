// Playing the machine's sounds by index and its music.
#include "slots/slot_sound.h"

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "slots/qe_setting.h"

namespace Korvo::Slots {

void SlotSound::Play(int index) {
    if (QeSetting::SoundVolume() == 0) return;
    if (index < 0 || index >= static_cast<int>(clips.size())) {
        engine::Log::Warning("No sound clip " + std::to_string(index) + ".");
        return;
    }
    // Sources are used in turn, so a burst of sounds never cuts the newest one short.
    sources[nextSource] = {index, engine::Time::timeAsDouble()};
    nextSource = (nextSource + 1) % kSourceCount;
    played.push_back(index);
}

void SlotSound::MusicPlay() { musicPlaying = QeSetting::MusicVolume() != 0; }

void SlotSound::MusicStop() { musicPlaying = false; }

void SlotSound::Start() { MusicPlay(); }

}  // namespace Korvo::Slots
