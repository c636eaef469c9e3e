// Audio records: clips with their lengths, and sources that remember what they were told
// to play, so behaviour that depends on sound is testable and korvo-sim can report it.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"
#include "platform/engine/record_ring.h"

namespace engine {

class World;

// An authored sound: only its name and length matter here.
class AudioClip {
  public:
    static std::shared_ptr<const AudioClip> Create(std::string name, float lengthSeconds,
                                                   int frequency = 44100, int channels = 1);
    const std::string& name() const { return name_; }
    float length() const { return length_; }
    int frequency() const { return frequency_; }
    int channels() const { return channels_; }

  private:
    AudioClip(std::string name, float length, int frequency, int channels)
        : name_(std::move(name)), length_(length), frequency_(frequency), channels_(channels) {}
    std::string name_;
    float length_;
    int frequency_, channels_;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

// Authored form: {"name": "shot", "length": 0.4} or just the length.
AudioClipRef audioClipFromJson(const nlohmann::json& j, std::string defaultName = {});

struct AudioEvent {
    enum class Kind : std::uint8_t { Play, PlayOneShot, PlayAtPoint, Stop, Pause, UnPause };
    Kind kind;
    std::string clip;     // empty for Stop / Pause / UnPause
    std::string source;   // the source's object name
    float volume = 1.0f;  // for one-shots: the source volume times the scale
    float pitch = 1.0f;
    double time = 0.0;  // the world's unscaled time
    Vector3 position;   // PlayAtPoint
};

// Every sound event of one world, oldest first, bounded.
class AudioLog {
  public:
    static constexpr std::size_t kMaxEvents = 4096;
    static AudioLog& of(World& world);
    void add(const AudioEvent& e) { events_.push_back(e); }
    const RecordRing<AudioEvent, kMaxEvents>& events() const { return events_; }
    std::size_t count(AudioEvent::Kind kind, std::string_view clip) const;
    void clear() { events_.clear(); }

  private:
    RecordRing<AudioEvent, kMaxEvents> events_;
};

// Sound plays in real time (unscaled), at the source's pitch. isPlaying follows the clip's
// length: true from Play until the clip ends (never ends when looping), and while a
// one-shot is still sounding. A pitch change during playback is applied as if it had
// held since the start.
class AudioSource : public Behaviour {
  public:
    AudioClipRef clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.0f;  // 0: 2D, 1: 3D
    float spread = 0.0f;        // degrees of the 3D sound's spread
    float minDistance = 1.0f, maxDistance = 500.0f;

    void Play();
    void PlayDelayed(float delaySeconds);
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip over whatever is playing, leaving `clip` as it is. A missing clip is ignored.
    void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const;
    // Seconds into the main clip.
    float time() const;

    // What this source was told, oldest first (the last 256 events).
    static constexpr std::size_t kHistory = 256;
    const RecordRing<AudioEvent, kHistory>& history() const { return history_; }
    std::size_t playCount(std::string_view clipName) const;

    // A temporary object named "One shot audio" at `position` that plays the clip once and
    // is destroyed when it ends.
    static void PlayClipAtPoint(const AudioClipRef& clip, Vector3 position, float volume = 1.0f);

    void OnEnable() override;
    void OnDisable() override;

  private:
    void record(AudioEvent::Kind kind, const AudioClip* c, float volumeValue,
                Vector3 position = {});
    double now() const;

    RecordRing<AudioEvent, kHistory> history_;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0.0;  // unscaled time the main clip started (after any delay)
    double pausedAt_ = 0.0;
    double oneShotsUntil_ = 0.0;
};

}  // namespace engine
