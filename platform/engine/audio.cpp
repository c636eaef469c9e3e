// Audio clips and sources: playback state from clip lengths in unscaled time, and the
// per-source and per-world records of what was played.
#include "platform/engine/audio.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

// Models playback as arithmetic on the world's unscaled time. Play and the other controls store
// start, pause and end times, then record() writes an event to the source's own ring and to the
// world's AudioLog. isPlaying() and time() work out their answers from those stored times on each
// call, so a clip that simply runs out records no event and leaves playing_ set.
std::shared_ptr<const AudioClip> AudioClip::Create(std::string name, float lengthSeconds,
                                                   int frequency, int channels) {
    // NaN and infinite lengths become 0 and negative ones are raised to 0, so length() is finite
    // and never below zero.
    const float length = std::isfinite(lengthSeconds) ? std::max(0.0f, lengthSeconds) : 0.0f;
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), length, frequency, channels));
}

AudioClipRef audioClipFromJson(const nlohmann::json& j, std::string defaultName) {
    if (j.is_number()) return AudioClip::Create(std::move(defaultName), j.get<float>());
    if (!j.is_object())
        throw std::invalid_argument("an audio clip is a length or {\"name\", \"length\"}");
    // A missing "length" makes at() throw, while the other keys fall back to defaults.
    return AudioClip::Create(j.value("name", defaultName), j.at("length").get<float>(),
                             j.value("frequency", 44100), j.value("channels", 1));
}

AudioLog& AudioLog::of(World& world) { return world.service<AudioLog>(); }

std::size_t AudioLog::count(AudioEvent::Kind kind, std::string_view clip) const {
    // Sees only the events the ring still holds. Stop, Pause and UnPause carry an empty clip name,
    // so they match only an empty `clip`.
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(),
                      [&](const AudioEvent& e) { return e.kind == kind && e.clip == clip; }));
}

double AudioSource::now() const { return world().time().unscaledTime; }

void AudioSource::record(AudioEvent::Kind kind, const AudioClip* c, float volumeValue,
                         Vector3 position) {
    // Filled in place: the ring's slot keeps its strings' storage from earlier records.
    AudioEvent& e = history_.push();
    // Every field must be written, because a reused slot may still hold an older event's values.
    e.kind = kind;
    if (c)
        e.clip.assign(c->name());
    else
        e.clip.clear();
    e.source.assign(gameObject().name());
    e.volume = volumeValue;
    e.pitch = pitch;
    e.time = now();
    e.position = position;
    AudioLog::of(world()).add(e);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startedAt_ = now();
    record(AudioEvent::Kind::Play, clip.get(), volume);
}

void AudioSource::PlayDelayed(float delaySeconds) {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    // The start may lie in the future. With now 10, a delay of 2 and a 3 s clip at pitch 1,
    // isPlaying() is true from 10 until 15 and time() stays 0 until 12.
    startedAt_ = now() + std::max(0.0f, delaySeconds);
    record(AudioEvent::Kind::Play, clip.get(), volume);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    oneShotsUntil_ = 0.0;
    record(AudioEvent::Kind::Stop, nullptr, volume);
}

void AudioSource::Pause() {
    // A source whose sound has already ended is not paused and records nothing.
    if (paused_ || !isPlaying()) return;
    paused_ = true;
    pausedAt_ = now();
    record(AudioEvent::Kind::Pause, nullptr, volume);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    const double paused = now() - pausedAt_;
    // Shifting the start by the pause keeps the position: started at 10, paused at 12, resumed at
    // 20 gives a start of 18, so time() continues from 2.
    startedAt_ += paused;
    // One-shots that had ended before the pause must not come back.
    if (oneShotsUntil_ > pausedAt_) oneShotsUntil_ += paused;
    paused_ = false;
    record(AudioEvent::Kind::UnPause, nullptr, volume);
}

void AudioSource::PlayOneShot(const AudioClipRef& oneShot, float volumeScale) {
    if (!oneShot) return;
    const float rate = std::fabs(pitch);
    // The end is fixed with the pitch at this moment: 3 s at pitch 2 ends 1.5 s from now. At pitch
    // 0 it never ends until Stop() or OnDisable().
    const double ends = rate > 0.0f ? now() + oneShot->length() / rate : INFINITY;
    // One latest end covers all overlapping one-shots, so a shorter one cannot cut a longer one
    // off.
    oneShotsUntil_ = std::max(oneShotsUntil_, ends);
    record(AudioEvent::Kind::PlayOneShot, oneShot.get(), volume * volumeScale);
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    const double t = now();
    if (t < oneShotsUntil_) return true;
    if (!playing_ || !clip) return false;
    if (loop) return true;
    const double elapsed = (t - startedAt_) * std::fabs(pitch);
    // Pitch 0 holds elapsed at 0, so even a zero-length clip counts as playing.
    return elapsed < clip->length() || (pitch == 0.0f);
}

float AudioSource::time() const {
    if (!playing_ || !clip) return 0.0f;
    const double t = paused_ ? pausedAt_ : now();
    double elapsed = std::max(0.0, (t - startedAt_) * std::fabs(pitch));
    const double length = clip->length();
    // Must come before fmod, which yields NaN for a zero length.
    if (length <= 0.0) return 0.0f;
    // With a 3 s clip, 7.5 s elapsed wraps to 1.5.
    if (loop) elapsed = std::fmod(elapsed, length);
    return static_cast<float>(std::min(elapsed, length));
}

std::size_t AudioSource::playCount(std::string_view clipName) const {
    return static_cast<std::size_t>(
        std::count_if(history_.begin(), history_.end(), [&](const AudioEvent& e) {
            return e.clip == clipName &&
                   (e.kind == AudioEvent::Kind::Play || e.kind == AudioEvent::Kind::PlayOneShot ||
                    e.kind == AudioEvent::Kind::PlayAtPoint);
        }));
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

// Resets the fields directly instead of calling Stop(), so no Stop event is recorded.
void AudioSource::OnDisable() {
    // A disabled source falls silent, as it would in a scene.
    playing_ = false;
    paused_ = false;
    oneShotsUntil_ = 0.0;
}

void AudioSource::PlayClipAtPoint(const AudioClipRef& clip, Vector3 position, float volume) {
    World* w = World::current();
    if (!clip || !w) return;
    GameObject& go = GameObject::Create(*w, "One shot audio");
    go.transform().setPosition(position);
    auto& source = go.AddComponent<AudioSource>();
    source.clip = clip;
    source.volume = volume;
    source.spatialBlend = 1.0f;
    // State is set by hand rather than through Play(), so the event is recorded as PlayAtPoint
    // with its position.
    source.playing_ = true;
    source.startedAt_ = source.now();
    source.record(AudioEvent::Kind::PlayAtPoint, clip.get(), volume, position);
    // Destroyed on game time: a paused game keeps the object a little longer, never forever.
    const float scale = std::max(w->time().timeScale, 0.01f);
    // Converts real seconds to game seconds: a 3 s clip at time scale 2 needs a delay of 6.
    w->destroy(go, clip->length() * scale);
}

}  // namespace engine
