// Loading the machine's clips, the ring of one-shot sources and the music.
#include "slots/slot_sound.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "slots/qe_setting.h"

namespace Korvo::Slots {

namespace {
constexpr const char* kSoundsAsset = "slots/sounds";
}

// Entries for which audioClipFromJson gives nothing are left out. If an exception ends the
// loading, the clips already added stay usable.
void SlotSound::loadClips() {
    clips.clear();
    try {
        const nlohmann::json& doc = engine::Resources::LoadJson(kSoundsAsset);
        for (const auto& clip : doc.value("clips", nlohmann::json::array()))
            if (auto c = engine::audioClipFromJson(clip)) clips.push_back(std::move(c));
        if (doc.contains("music")) musicClip = engine::audioClipFromJson(doc["music"], "Music");
    } catch (const std::exception& e) {
        // The machine plays on without sound rather than not at all.
        engine::Log::Warning(std::string("The machine's sounds are missing: ") + e.what());
    }
}

// The clips are loaded first because the music source takes musicClip below. Every source has
// playOnAwake off, so sound starts only through Play and MusicPlay.
void SlotSound::Awake() {
    claim(*this);
    loadClips();
    sources.clear();
    for (int i = 0; i < kSourceCount; ++i) {
        auto& go = engine::GameObject::Create(world(), "OneShot" + std::to_string(i));
        go.transform().setParent(&transform(), false);
        auto& source = go.AddComponent<engine::AudioSource>();
        source.playOnAwake = false;
        sources.emplace_back(&source);
    }
    auto& go = engine::GameObject::Create(world(), "Music");
    go.transform().setParent(&transform(), false);
    auto& source = go.AddComponent<engine::AudioSource>();
    source.playOnAwake = false;
    source.loop = true;
    source.clip = musicClip;
    music = engine::Handle<engine::AudioSource>(&source);
}

// With the volume at 0 this returns before the index is checked, so a bad index is logged only
// while sound is on.
void SlotSound::Play(int index) {
    if (QeSetting::SoundVolume() == 0) return;
    if (index < 0 || index >= static_cast<int>(clips.size())) {
        engine::Log::Warning("No sound clip " + std::to_string(index) + ".");
        return;
    }
    // Sources are used in turn, so a burst of sounds never cuts the newest one short.
    if (auto* source = sources[nextSource].get()) {
        // The setting is a percentage and the source takes a fraction: 50 becomes 0.5.
        source->volume = static_cast<float>(QeSetting::SoundVolume()) / 100.f;
        source->PlayOneShot(clips[index]);
    }
    // Moves on even when the handle was empty, so a lost source costs one sound instead of
    // blocking the ring. After 99 it returns to 0.
    nextSource = (nextSource + 1) % kSourceCount;
}

// Does nothing while the music is playing, so repeated calls do not restart it. The volume is read
// only here, so this method applies a new setting at the next start.
void SlotSound::MusicPlay() {
    auto* source = music.get();
    if (!source || !source->clip || QeSetting::MusicVolume() == 0 || source->isPlaying()) return;
    source->volume = static_cast<float>(QeSetting::MusicVolume()) / 100.f;
    source->Play();
}

void SlotSound::MusicStop() {
    if (auto* source = music.get()) source->Stop();
}

void SlotSound::Start() { MusicPlay(); }

}  // namespace Korvo::Slots
