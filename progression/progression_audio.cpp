// The progression's sounds.
#include "progression/progression_audio.h"

namespace progression {

// Finds or adds the audio source of an object, with playing on awake turned off for an added one,
// and plays clips on it by name.
engine::AudioSource& SoundSource(engine::GameObject& go) {
    if (engine::AudioSource* s = go.GetComponent<engine::AudioSource>()) return *s;
    engine::AudioSource& made = go.AddComponent<engine::AudioSource>();
    made.playOnAwake = false;
    return made;
}

void PlaySound(engine::GameObject& go, const std::string& clip) {
    if (clip.empty()) return;
    SoundSource(go).PlayOneShot(engine::AudioClip::Create(clip, kClipSeconds));
}

}  // namespace progression
