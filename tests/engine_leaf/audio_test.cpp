// Audio records: playing state from clip lengths in real time, pitch, loops, pauses,
// one-shots and the records kept per source and per world.
#include "platform/engine/audio.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace {

using engine::AudioClip;
using engine::AudioEvent;
using engine::AudioSource;

// Checks when a source counts as playing by stepping a world and comparing the time passed with
// the clip's length and pitch. Clips are just a name and a length in seconds; the shared one lasts
// 0.5 s. Calls that start sounds also leave events, in the source's own history and in a log for
// the whole world, and the tests count and inspect both. The source is created in the constructor
// body, once the world that holds its object exists.
class AudioTest : public testing::Test {
  protected:
    AudioTest() : world(engine::WorldOptions::ForTest("audio")), scope(world) {
        source = &engine::GameObject::Create(world, "Gun").AddComponent<AudioSource>();
    }
    engine::World world;
    engine::World::Scope scope;
    AudioSource* source;
    engine::AudioClipRef shot = AudioClip::Create("shot", 0.5f);
};

TEST_F(AudioTest, PlayingLastsTheClipInRealTimeAtThePitch) {
    EXPECT_FALSE(source->isPlaying());
    source->Play();  // no clip: nothing
    EXPECT_TRUE(source->history().empty());
    source->clip = shot;
    source->Play();
    world.time().timeScale = 0.0f;  // a paused game still sounds
    world.step(0.3f);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(0.3f, source->time(), 1e-5f);
    world.step(0.3f);
    EXPECT_FALSE(source->isPlaying());

    // Pitch 2 halves the playing time to 0.25 s, so it still plays at 0.2 s and has ended at 0.3
    // s.
    source->pitch = 2.0f;
    source->Play();
    world.step(0.2f);
    EXPECT_TRUE(source->isPlaying());
    world.step(0.1f);
    EXPECT_FALSE(source->isPlaying());

    source->pitch = 1.0f;
    source->loop = true;
    source->Play();
    // Exactly 20 rounds of the 0.5 s clip, so the place wraps back to about 0.
    world.step(10.0f);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(0.0f, source->time(), 1e-3f);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, PauseHoldsThePlaceAndOneShotsSoundOverTheClip) {
    source->clip = shot;
    source->Play();
    world.step(0.2f);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    // Paused time does not count, however long: the clip resumes at 0.2 s, and 0.31 s more passes
    // its end.
    world.step(5.0f);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(0.2f, source->time(), 1e-5f);
    world.step(0.31f);
    EXPECT_FALSE(source->isPlaying());

    auto reload = AudioClip::Create("reload", 1.0f);
    source->volume = 0.5f;
    // The recorded volume is the source's times the call's: 0.5 * 0.7 = 0.35.
    source->PlayOneShot(reload, 0.7f);
    // A null clip leaves no event, so the reload stays last in the history.
    source->PlayOneShot(nullptr);
    EXPECT_EQ(shot, source->clip);
    EXPECT_TRUE(source->isPlaying());
    world.step(1.01f);
    EXPECT_FALSE(source->isPlaying());
    ASSERT_FALSE(source->history().empty());
    const AudioEvent& last = source->history().back();
    EXPECT_EQ(AudioEvent::Kind::PlayOneShot, last.kind);
    EXPECT_EQ("reload", last.clip);
    EXPECT_FLOAT_EQ(0.35f, last.volume);
    EXPECT_EQ(1u, source->playCount("reload"));
    // Resuming after the pause is not counted as a second Play.
    EXPECT_EQ(1u, engine::AudioLog::of(world).count(AudioEvent::Kind::Play, "shot"));
}

TEST_F(AudioTest, PlayOnAwakeAndDisabling) {
    auto& go = engine::GameObject::Create(world, "Music");
    // Made inactive first, so the clip can be set before activation starts it.
    go.SetActive(false);
    auto& music = go.AddComponent<AudioSource>();
    music.clip = AudioClip::Create("theme", 60.0f);
    go.SetActive(true);
    EXPECT_TRUE(music.isPlaying());
    go.SetActive(false);
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(AudioTest, ClipAtAPointPlaysOnATemporaryObject) {
    AudioSource::PlayClipAtPoint(shot, {1, 2, 3}, 0.8f);
    engine::GameObject* temp = engine::GameObject::Find("One shot audio");
    ASSERT_NE(nullptr, temp);
    EXPECT_TRUE(temp->GetComponent<AudioSource>()->isPlaying());
    EXPECT_EQ(1u, engine::AudioLog::of(world).count(AudioEvent::Kind::PlayAtPoint, "shot"));
    EXPECT_EQ(3.0f, engine::AudioLog::of(world).events().back().position.z);
    // Past the 0.5 s clip, the temporary object is removed.
    world.stepFor(0.6f);
    EXPECT_EQ(nullptr, engine::GameObject::Find("One shot audio"));
}

TEST(AudioClip, FromData) {
    auto a = engine::audioClipFromJson(nlohmann::json::parse(R"({"name": "boom", "length": 2.5})"));
    EXPECT_EQ("boom", a->name());
    EXPECT_EQ(2.5f, a->length());
    // A bare number is taken as the length, and the second argument gives the name.
    EXPECT_EQ(0.75f, engine::audioClipFromJson(0.75, "step")->length());
    // A negative length becomes 0.
    EXPECT_EQ(0.0f, AudioClip::Create("bad", -3.0f)->length());
    EXPECT_THROW(engine::audioClipFromJson(nlohmann::json::parse(R"("x")")), std::exception);
}

}  // namespace
