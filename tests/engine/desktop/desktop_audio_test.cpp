// The desktop mixer's arithmetic, and the device side: what the engine asks to play becomes
// voices that follow their sources, and a machine with no usable driver still runs (silent).
#include "engine/audio/audio.h"
#include "engine/backend/desktop/audio_mixer.h"
#include "engine/backend/desktop/desktop_audio.h"
#include "support/engine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::desktop;
using testing_support::EngineTest;

namespace {

// The samples move into a shared read-only buffer, so copying the voice into a test's vector
// shares them instead of duplicating them. Fields not set here keep the defaults that Voice gives
// them.
Voice MakeVoice(std::vector<float> samples, float volume, float pitch = 1, bool loop = false) {
  Voice v;
  v.samples = std::make_shared<const std::vector<float>>(std::move(samples));
  v.volume = volume;
  v.pitch = pitch;
  v.loop = loop;
  return v;
}

// One row is one mix of a fresh voice. The clip has four samples and the output six, so the last
// two show what happens past the end: silence, or the start again for a loop.
struct MixCase {
  const char* name;
  float volume, pitch;
  bool loop;
  std::vector<float> want;  // 6 output samples of the clip {0.2, 0.4, 0.6, 0.8}
  // True when Mix should take the voice out of the vector during this one call.
  bool ended;
};

TEST(AudioMixer, VolumePitchAndLoopShapeTheOutput) {
  // The pitch is the step through the clip per output sample. At 2 the reads fall on positions 0
  // and 2, and the next, 4, is past the end. At 0.5 they fall on 0, 0.5, 1 and so on, so the
  // second output is halfway between 0.2 and 0.4, which is 0.3. After six such outputs the
  // position is 3, still inside the clip, so that voice lives on.
  const std::vector<MixCase> cases = {
      {"full volume plays the clip as it is", 1, 1, false, {0.2f, 0.4f, 0.6f, 0.8f, 0, 0}, true},
      {"half volume halves every sample", 0.5f, 1, false, {0.1f, 0.2f, 0.3f, 0.4f, 0, 0}, true},
      {"silent volume adds nothing", 0, 1, false, {0, 0, 0, 0, 0, 0}, true},
      {"a loop starts over at its end", 1, 1, true, {0.2f, 0.4f, 0.6f, 0.8f, 0.2f, 0.4f}, false},
      {"double pitch skips every other sample", 1, 2, false, {0.2f, 0.6f, 0, 0, 0, 0}, true},
      {"half pitch reads between samples", 1, 0.5f, false, {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Voice> voices{MakeVoice({0.2f, 0.4f, 0.6f, 0.8f}, c.volume, c.pitch, c.loop)};
    // Starts at zero so that samples after the clip's end can be compared with silence.
    std::vector<float> out(6, 0.0f);
    Mix(voices, out.data(), 6);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-5f) << "sample " << i;
    // The row with volume 0 also expects the voice to end: a silent voice must keep advancing, or
    // it would stay in the list for good.
    EXPECT_EQ(voices.empty(), c.ended) << "a voice that ran off its end is dropped, a live one kept";
  }
}

TEST(AudioMixer, VoicesAddUpAndTheSumIsHeldWithinRange) {
  // The first output is 0.3 + 0.15 = 0.45, which shows that a sum within range is left as it is.
  // Only the second one, 1.35, meets the limit.
  std::vector<Voice> voices{MakeVoice({0.3f, 0.9f}, 1), MakeVoice({0.3f, 0.9f}, 0.5f)};
  std::vector<float> out(2, 0.0f);
  Mix(voices, out.data(), 2);
  EXPECT_NEAR(out[0], 0.45f, 1e-5f);
  EXPECT_FLOAT_EQ(out[1], 1.0f) << "0.9 + 0.45 would clip past full scale";
}

TEST(AudioMixer, ASourceRepeatsItsFileWhenItLoopsOrItsClipOutlastsTheFileTwice) {
  struct Case {
    bool loops;
    // Both in seconds: how long the sound file lasts, and how long the scene says the clip lasts.
    double file, clip;
    bool repeats;
  };
  // Exactly twice the file's length already counts: 4 s over a 2 s file repeats, while 1.2 s over
  // 0.8 s is only 1.5 times and plays once. An empty file never repeats here, however long its
  // clip.
  const Case cases[] = {
      {true, 2, 1, true},    // a looping source always starts over
      {false, 2, 90, true},  // a 90 s music bed kept as a 2 s loop
      {false, 2, 4, true},
      {false, 0.8, 1.2, false},  // a little longer than its file: plays once, not a stutter
      {false, 2, 2, false},
      {false, 0, 5, false},  // nothing to repeat
  };
  for (const auto& c : cases)
    EXPECT_EQ(Repeats(c.loops, c.file, c.clip), c.repeats) << c.loops << " " << c.file << " s file, " << c.clip << " s clip";
}

TEST(AudioMixer, TheBeepForAMissingClipIsShortAndAudible) {
  const auto beep = Beep(44100);
  // At 44100 samples a second the bounds are about 23 ms and 250 ms.
  EXPECT_GT(beep.size(), 1000u);
  EXPECT_LT(beep.size(), 44100u / 4);
  float peak = 0;
  // The absolute value lets negative swings count towards the peak as well.
  for (float s : beep) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LE(peak, 1.0f);
}

TEST(AudioAssets, EveryClipTheScenesNameHasASoundFile) {
  // Clips are written {"name": ..., "length": ...} wherever a scene or template holds one; sound
  // clips are named in snake case, animation clips ("Walk", "Attack 0") are not.
  const std::regex clip(R"re(\{\s*"name"\s*:\s*"([a-z0-9_]+)"\s*,\s*"length")re");
  const std::filesystem::path assets = std::filesystem::path(WH_SOURCE_DIR) / "assets";
  int named = 0;
  // The directory iterator throws when a folder is missing, so a moved folder cannot pass as one
  // without clips.
  for (const char* dir : {"scenes", "templates"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets / dir)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      // The match iterator points into this string, so it has to be a named variable that outlives
      // the loop below.
      const std::string s = text.str();
      for (std::sregex_iterator it(s.begin(), s.end(), clip), end; it != end; ++it) {
        ++named;
        const std::string name = (*it)[1];
        EXPECT_TRUE(std::filesystem::exists(assets / "audio" / (name + ".wav")))
            << entry.path().filename() << " names clip '" << name << "' with no assets/audio/" << name
            << ".wav (scripts/make_audio makes them)";
      }
    }
  EXPECT_GT(named, 0) << "the scenes name no clip: has the clip format changed?";
}

class DesktopAudioTest : public EngineTest {
 protected:
  // Runs before the test body, where each DesktopAudio is made, so the variable is in place by
  // then. The final 1 replaces a value already set in the shell.
  void SetUp() override {
    // Never a real device in tests: an unknown driver makes SDL fail as a machine without sound does.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  }
  AudioSource& MakeSource(const std::string& clip, bool loop) {
    auto& g = Make("Speaker");
    auto s = g.AddComponent<AudioSource>();
    // Nothing asks for sound until the test calls Play, which keeps the voice counts exact.
    s->playOnAwake = false;
    s->clip = {clip, 1.0f};
    s->loop = loop;
    return *s;
  }
  std::string dir_ = std::string(WH_SOURCE_DIR) + "/assets/audio";
};

TEST_F(DesktopAudioTest, NoSoundDeviceWarnsOnceAndRunsOnTheDummyDriver) {
  DesktopAudio audio(dir_);
  // The requested driver does not exist, yet open() still succeeds because the audio falls back to
  // the dummy driver.
  ASSERT_TRUE(audio.open()) << "the dummy driver always opens";
  EXPECT_EQ(audio.driver(), "dummy");
  EXPECT_EQ(Log::Count(LogLevel::Warning), 1u);
  EXPECT_TRUE(Logged(LogLevel::Warning, "audio: no sound device"));
  // A machine without sound is a normal condition, so it must not be logged as an error.
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(DesktopAudioTest, ALoopingSourcePlaysUntilStoppedAndOneShotsEndByThemselves) {
  DesktopAudio audio(dir_);
  auto& source = MakeSource("fire_crackle", true);
  source.Play();
  source.PlayOneShot({"button_click", 0.05f});
  // Play and PlayOneShot leave requests on the source; the voices are counted after Update has
  // picked them up.
  audio.Update(engine());
  EXPECT_EQ(audio.voices(), 2);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 1u) << "both clips have files: only the device warning";

  source.Play();  // starts over: one voice for the source, not two
  audio.Update(engine());
  // An upper bound, since the 0.05 s click may or may not have run out by now. While it still
  // sounds, a leftover voice from the first Play would make three.
  EXPECT_LE(audio.voices(), 2);

  source.Stop();
  audio.Update(engine());
  // The one voice still allowed is the click.
  EXPECT_LE(audio.voices(), 1) << "the stopped source's sound is gone";
}

TEST_F(DesktopAudioTest, AClipWithNoFileBeepsWithAWarningNamingIt) {
  DesktopAudio audio(dir_);
  auto& source = MakeSource("no_such_clip", false);
  source.Play();
  audio.Update(engine());
  // The beep takes a voice in place of the missing clip, so the request is heard and not dropped.
  EXPECT_EQ(audio.voices(), 1);
  EXPECT_TRUE(Logged(LogLevel::Warning, "no sound file for clip 'no_such_clip'"));
}

TEST_F(DesktopAudioTest, ADestroyedSourceFallsSilent) {
  DesktopAudio audio(dir_);
  auto& source = MakeSource("music_menu", true);
  source.Play();
  audio.Update(engine());
  // Fatal, because a count of 0 at the end proves nothing unless the voice was there first.
  ASSERT_EQ(audio.voices(), 1);
  Destroy(source.gameObject());
  // The frame lets the destruction take effect before the audio looks at the scene again. The
  // source reference is not used after this.
  Frames(1);
  audio.Update(engine());
  EXPECT_EQ(audio.voices(), 0);
}

}  // namespace
