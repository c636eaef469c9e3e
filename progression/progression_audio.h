// The progression's sounds (streak notices, level-ups, unlocks, announcements, the
// helicopter's gun). The assets name their clips only; each piece plays them on an audio
// source of its own object, so korvo-sim and the tests can read what sounded.
#pragma once

#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"

namespace progression {

// The length given to a clip known only by name.
inline constexpr float kClipSeconds = 1.0f;

// The object's audio source, added (2D, silent until told) when it has none.
engine::AudioSource& SoundSource(engine::GameObject& go);
// One shot of the named clip on the object's source; an empty name plays nothing.
void PlaySound(engine::GameObject& go, const std::string& clip);

}  // namespace progression
