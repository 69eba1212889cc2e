// Sources and the play log: clips running out, loops, one-shots and sounds at a point.
#include "engine/audio/audio.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

using namespace engine;
using testing_support::EngineTest;

namespace {

const AudioClip kChop{"chop", 0.5f};
const AudioClip kWind{"wind", 2.0f};

class AudioTest : public EngineTest {
 protected:
  // playOnAwake is switched off so that the log holds only what a test starts itself. The object's
  // name and position matter too: the warning text and the one-shot record are checked against
  // them.
  Ref<AudioSource> Source(AudioClip clip, bool loop = false) {
    auto& g = Make("Campfire");
    g.transform().SetPosition({3, 0, -2});
    auto s = g.AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = clip;
    s->loop = loop;
    return s;
  }
  AudioSystem& audio() { return *engine().system<AudioSystem>(); }
};

TEST_F(AudioTest, ClipPlaysForItsLengthInUnscaledTimeAndStopEndsIt) {
  auto s = Source(kChop);
  EXPECT_FALSE(s->isPlaying());
  s->Play();
  Time::SetTimeScale(0);  // a paused game does not hold its sounds
  // 29 frames are 0.483 s, just short of the 0.5 s clip; one more frame reaches its end.
  Frames(29);
  EXPECT_TRUE(s->isPlaying());
  Frames(1);
  EXPECT_FALSE(s->isPlaying()) << "a half-second clip has run out after 30 frames";

  s->Play();
  Frames(5);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  ASSERT_EQ(s->playLog().size(), 2u);
  EXPECT_EQ(s->playLog()[1].clip, "chop");
  // The second Play comes after 29 + 1 frames, and the five frames that follow do not change the
  // recorded number.
  EXPECT_EQ(s->playLog()[1].frame, 30u);
}

TEST_F(AudioTest, LoopingClipKeepsPlayingPastItsLength) {
  auto s = Source(kChop, true);
  s->Play();
  Frames(100);
  EXPECT_TRUE(s->isPlaying());
  // 100 frames are 1.667 s. Three whole passes of the half-second clip take 1.5 s, so time()
  // should read about 0.167 s into the fourth.
  EXPECT_NEAR(s->time(), 100.0 / 60 - 1.5, 1e-3);
  s->gameObject().SetActive(false);
  EXPECT_FALSE(s->isPlaying()) << "switching the object off stops its sound";
}

TEST_F(AudioTest, OneShotIsHeardAtSourceVolumeTimesScaleAndLeavesTheClipPlaying) {
  auto s = Source(kWind);
  s->SetVolume(0.5f);
  s->Play();
  Frames(3);
  s->PlayOneShot(kChop, 0.6f);
  EXPECT_TRUE(s->isPlaying());
  // Still three frames into the wind clip: the one-shot neither restarts nor replaces it.
  EXPECT_FLOAT_EQ(s->time(), 3.0f / 60);

  ASSERT_EQ(s->playLog().size(), 2u);
  const AudioPlayRecord& shot = s->playLog()[1];
  EXPECT_EQ(shot.clip, "chop");
  EXPECT_TRUE(shot.oneShot);
  // 0.5 source volume times 0.6 scale gives 0.3.
  EXPECT_FLOAT_EQ(shot.volume, 0.3f);
  EXPECT_EQ(shot.position, Vec3(3, 0, -2));
  EXPECT_TRUE(shot.source == s);
  EXPECT_FALSE(s->playLog()[0].oneShot);
  EXPECT_FLOAT_EQ(s->playLog()[0].volume, 0.5f);
}

TEST_F(AudioTest, ClipAtPointIsRecordedWithItsPositionAndNoSource) {
  AudioSource::PlayClipAtPoint(kChop, {10, 1, 4}, 0.8f);
  // There is no source whose playLog could be asked, so the record is read from the audio system's
  // own log.
  ASSERT_EQ(audio().log().size(), 1u);
  const AudioPlayRecord& r = audio().log()[0];
  EXPECT_EQ(r.clip, "chop");
  EXPECT_EQ(r.position, Vec3(10, 1, 4));
  EXPECT_FLOAT_EQ(r.volume, 0.8f);
  EXPECT_TRUE(r.atPoint);
  EXPECT_FALSE(r.source.HoldsReference());
}

TEST_F(AudioTest, VolumeIsHeldWithinRangeAndBadRequestsAreRefusedWithAWarning) {
  auto s = Source(AudioClip{});
  s->SetVolume(4);
  EXPECT_FLOAT_EQ(s->volume(), 1);
  s->SetVolume(-1);
  EXPECT_FLOAT_EQ(s->volume(), 0);

  // The two refusals are set up one at a time: first an enabled source with no clip, then a source
  // with a clip that is disabled. Each warning therefore has a single cause, and neither request
  // may leave a record in the log.
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(Logged(LogLevel::Warning, "AudioSource on 'Campfire': Play has no clip"));
  s->clip = kChop;
  s->SetEnabled(false);
  s->PlayOneShot(kChop);
  EXPECT_TRUE(Logged(LogLevel::Warning, "PlayOneShot refused, the source is not active and enabled"));
  EXPECT_TRUE(audio().log().empty());
}

TEST_F(AudioTest, PlayOnAwakeStartsTheClipWhenTheObjectWakes) {
  // Made inactive so that clip and loop are in place before the object wakes. playOnAwake is left
  // alone, so the test also relies on its default being on.
  auto& g = Make("Stream", false);
  auto s = g.AddComponent<AudioSource>();
  s->clip = kWind;
  s->loop = true;
  EXPECT_TRUE(audio().log().empty());
  g.SetActive(true);
  EXPECT_TRUE(s->isPlaying());
  ASSERT_EQ(audio().log().size(), 1u);
  EXPECT_EQ(audio().log()[0].clip, "wind");
}

}  // namespace
