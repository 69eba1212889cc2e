// The day/night cycle: phases in scaled time, saved counts, the looks, the enemies and the text.
#include "game/gameplay/day_night_cycle.h"

#include "game/frontend/ui_manager.h"
#include "support/engine_fixture.h"

#include <string>
#include <vector>

using namespace engine;
using game::DayNightCycle;
using game::UIManager;
using testing_support::EngineTest;

namespace {

// Runs the day/night component in a small staged scene and checks what each phase change leaves
// behind: the timer, the stored values, the sky and lights, the music, the enemies and the text. A
// test writes any stored values first, then calls Build, whose commit starts the cycle and already
// spends one frame of 1/60 s. After that it steps frames or sets the timer directly to reach the
// moment it wants. Event counters filled by subscribers show whether a change was announced and in
// what order.
Material Sky(const char* name) {
  Material m;
  m.name = name;
  return m;
}
AudioClip Clip(const char* name) {
  AudioClip c;
  c.name = name;
  c.length = 60;
  return c;
}

class Cycle : public EngineTest {
 protected:
  // The game scene's parts the cycle works with: the HUD's music, the sun, the second light,
  // two enemies (and an empty slot between them) and the phase text.
  void Build(float dayDuration = 120, float nightDuration = 25) {
    auto scene = Stage();
    GameObject& hud = scene.Object("Hud");
    auto ui = hud.AddComponent<UIManager>();
    music = hud.AddComponent<AudioSource>();
    ui->musicSource = music;
    GameObject& world = scene.Object("World");
    cycle = world.AddComponent<DayNightCycle>();
    cycle->dayDuration = dayDuration;
    cycle->nightDuration = nightDuration;
    cycle->sunLight = scene.Object("Sun").AddComponent<Light>();
    cycle->light = scene.Object("Moonless");
    // The two enemies start in opposite states, so a day must switch the bear off and a night must
    // switch the wolf on; neither check can pass by leaving things as they were.
    wolf = scene.Object("Wolf", {.active = false});
    bear = scene.Object("Bear");
    cycle->enemies = {wolf, Ref<GameObject>(), bear};
    cycle->cycleText = scene.Object("CycleText").AddComponent<Text>();
    cycle->daySkybox = Sky("DaySky");
    cycle->nightSkybox = Sky("NightSky");
    cycle->eveningSkybox = Sky("DuskSky");
    cycle->day = Clip("DayTheme");
    cycle->night = Clip("NightTheme");
    // Both subscriptions come before the commit, so an event raised while the cycle starts would
    // be counted too. The tests that expect no event on a reset or a resume depend on this order.
    nightToken = DayNightCycle::OnNightStarted.Subscribe([this] {
      ++nightsStarted;
      // The references are tested first because one test destroys the bear before night falls.
      enemiesOnAtNightStart = (wolf && wolf->activeSelf()) || (bear && bear->activeSelf());
    });
    DayNightCycle::OnDayStarted.Subscribe([this] { ++daysStarted; });
    scene.Commit();
  }
  std::string text() const { return cycle->cycleText->text; }
  // These two are not opposites: with one enemy on and the other off, both return false.
  bool enemiesOn() const { return wolf->activeSelf() && bear->activeSelf(); }
  bool enemiesOff() const { return !wolf->activeSelf() && !bear->activeSelf(); }
  void ExpectDayLook() {
    EXPECT_EQ(cycle->sunLight->intensity, 3);
    EXPECT_EQ(RenderSettings::ambientMode(), AmbientMode::Skybox);
    EXPECT_TRUE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::skybox(), "DaySky");
    EXPECT_EQ(music->clip.name, "DayTheme");
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(cycle->sunLight->enabled());
    EXPECT_TRUE(cycle->light->activeSelf());
  }
  void ExpectNightLook() {
    // The sun keeps its full intensity at night because its light component is switched off
    // instead. Checking for 3 also proves that the evening's 0.5 was undone.
    EXPECT_EQ(cycle->sunLight->intensity, 3);
    EXPECT_EQ(RenderSettings::ambientMode(), AmbientMode::Flat);
    EXPECT_EQ(RenderSettings::ambientLight(), Color::FromBytes(0x71, 0x6B, 0x6B));
    EXPECT_FALSE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::skybox(), "NightSky");
    EXPECT_EQ(music->clip.name, "NightTheme");
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(cycle->sunLight->enabled());
    EXPECT_FALSE(cycle->light->activeSelf());
  }
  void ExpectSaved(int days, int nights, int isDay, float timer) {
    // The fallback of -1 matches none of the expected values, so a key that was never written
    // fails the check. The timer expected here is the phase's full length, stored when the phase
    // begins, not the running countdown.
    EXPECT_EQ(Prefs::GetInt("DayCount", -1), days);
    EXPECT_EQ(Prefs::GetInt("NightCount", -1), nights);
    EXPECT_EQ(Prefs::GetInt("IsDay", -1), isDay);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CycleTimer", -1), timer);
    EXPECT_EQ(Prefs::GetInt("ResetCycle", -1), 0);
  }

  Ref<DayNightCycle> cycle;
  Ref<AudioSource> music;
  Ref<GameObject> wolf, bear;
  int nightsStarted = 0, daysStarted = 0;
  // Starts as true so that a false seen later proves the night subscriber really ran and sampled
  // the enemies.
  bool enemiesOnAtNightStart = true;
  StaticEvent<>::Token nightToken = 0;
};

TEST_F(Cycle, AFirstRunStartsDayOneAndSavesIt) {
  Build();
  // The commit frame has already taken 1/60 s, leaving about 119.98 s, which the text rounds up to
  // 120.
  EXPECT_EQ(text(), "Day# 1  120s");
  ExpectDayLook();
  EXPECT_TRUE(enemiesOff());
  ExpectSaved(1, 0, 1, 120);
  EXPECT_EQ(nightsStarted + daysStarted, 0) << "a reset raises no event";
}

TEST_F(Cycle, NightBeginsAfterTheDayAndDayAfterTheNight) {
  Build();
  // 120 s at 60 frames a second is 7200 frames, less the one spent in the commit. The tolerance of
  // one frame allows for rounding as the timer is counted down.
  const int toNight = FramesUntil([&] { return cycle->IsNight(); }, 7300);
  EXPECT_NEAR(toNight, 7200 - 1, 1) << "120 s of scaled time, the first of them in the commit frame";
  EXPECT_EQ(nightsStarted, 1);
  EXPECT_FALSE(enemiesOnAtNightStart) << "subscribers run before the enemies are switched on";
  EXPECT_TRUE(enemiesOn());
  EXPECT_EQ(text(), "Night# 1  25s") << "the change frame shows the new phase's full length";
  ExpectNightLook();
  ExpectSaved(1, 1, 0, 25);

  const int toDay = FramesUntil([&] { return !cycle->IsNight(); }, 1600);
  // 25 s is 1500 frames. Nothing is subtracted here, because the change frame leaves the timer at
  // its full length.
  EXPECT_NEAR(toDay, 1500, 1);
  EXPECT_EQ(text(), "Day# 2  120s");
  EXPECT_TRUE(enemiesOff());
  EXPECT_EQ(daysStarted, 1);
  EXPECT_EQ(nightsStarted, 1);
  ExpectDayLook();
  ExpectSaved(2, 1, 1, 120);
}

TEST_F(Cycle, APhaseChangeDropsTheOvershoot) {
  Build();
  // A step of 0.03 s takes the timer from 0.01 to -0.02, and those 0.02 s must not shorten the
  // night.
  cycle->timer = 0.01f;
  engine().Step(0.03f);
  EXPECT_TRUE(cycle->IsNight());
  EXPECT_FLOAT_EQ(cycle->timer, 25) << "full length, not 25 - 0.02";
}

TEST_F(Cycle, TheLastTwentySecondsOfADayHaveTheEveningLookOnEveryFrame) {
  Build();
  // About 21 s of the day remain after this, just above the 20 s limit; two more seconds leave
  // about 19, just below it.
  Seconds(99);
  EXPECT_EQ(RenderSettings::skybox(), "DaySky");
  Seconds(2);
  EXPECT_EQ(RenderSettings::skybox(), "DuskSky");
  EXPECT_EQ(cycle->sunLight->intensity, 0.5f);
  // Overwriting the sky and the sun from outside tells a look applied on each frame from one
  // applied once on entering the evening.
  RenderSettings::SetSkybox("Elsewhere");
  cycle->sunLight->intensity = 2;
  Frames(1);
  EXPECT_EQ(RenderSettings::skybox(), "DuskSky") << "set again every frame";
  EXPECT_EQ(cycle->sunLight->intensity, 0.5f);
  FramesUntil([&] { return cycle->IsNight(); }, 2000);
  EXPECT_EQ(RenderSettings::skybox(), "NightSky") << "the night look replaces it in the change frame";
  EXPECT_EQ(cycle->sunLight->intensity, 3);
}

TEST_F(Cycle, AnEmptyEveningSkyClearsTheSkyForTheEvening) {
  Build(30);
  cycle->eveningSkybox = Material{};
  // With a day of 30 s, 11 s leave about 19, so the evening has begun. The sky was emptied after
  // Build and still counts, since it is read when the evening look is applied.
  Seconds(11);
  EXPECT_EQ(RenderSettings::skybox(), "");
}

TEST_F(Cycle, AGameClosedDuringNightThreeResumesItWithItsFullLengthAndNoEvent) {
  // A stored 0 makes the start resume from the store instead of resetting to day one. These values
  // must be written before Build, whose commit reads them.
  Prefs::SetInt("ResetCycle", 0);
  Prefs::SetInt("DayCount", 3);
  Prefs::SetInt("NightCount", 3);
  Prefs::SetInt("IsDay", 0);
  Prefs::SetFloat("CycleTimer", 25);
  Build();
  EXPECT_EQ(text(), "Night# 3  25s");
  EXPECT_TRUE(enemiesOn());
  ExpectNightLook();
  EXPECT_EQ(nightsStarted, 0);
  EXPECT_EQ(cycle->dayCount, 3);
  EXPECT_EQ(cycle->nightCount, 3);
}

struct ResumeCase {
  const char* name;
  int isDay;         // stored "IsDay"
  bool storedTimer;  // "CycleTimer" stored as 7
  bool resumesNight;
  float timer;       // what the phase starts from
};
class CycleResume : public Cycle, public testing::WithParamInterface<ResumeCase> {};
TEST_P(CycleResume, ReadsThePhaseAndItsLengthFromTheStore) {
  const ResumeCase& c = GetParam();
  Prefs::SetInt("ResetCycle", 0);
  Prefs::SetInt("IsDay", c.isDay);
  if (c.storedTimer) Prefs::SetFloat("CycleTimer", 7);
  // The lengths differ from the fixture's usual 120 and 25, and from the stored 7, so the
  // resulting timer shows which source it came from. The counts are left out of the store on
  // purpose, to check their defaults.
  Build(90, 40);
  EXPECT_EQ(cycle->IsNight(), c.resumesNight);
  // A night without a stored timer, for example, starts at 40 and stands at about 39.983 here.
  EXPECT_NEAR(cycle->timer, c.timer - 1 / 60.0f, 1e-4) << "less the commit frame";
  EXPECT_EQ(cycle->dayCount, 1) << "defaults";
  EXPECT_EQ(cycle->nightCount, 0);
}
const ResumeCase kResumes[] = {
    {"DayWithoutTimerGetsTheDaysLength", 1, false, false, 90},
    {"NightWithoutTimerGetsTheNightsLength", 0, false, true, 40},
    {"AnyOtherValueIsNight", 7, false, true, 40},
    {"StoredTimer", 1, true, false, 7},
};
INSTANTIATE_TEST_SUITE_P(Store, CycleResume, testing::ValuesIn(kResumes),
                         [](const testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

TEST_F(Cycle, ResettingAtNightBringsDayOneAtOnce) {
  Build();
  FramesUntil([&] { return cycle->IsNight(); }, 7300);
  // A running value that is neither phase's full length, so the reset has to replace it with 120.
  cycle->timer = 12;
  const std::string before = text();
  cycle->ResetCycle();
  EXPECT_FALSE(cycle->IsNight());
  EXPECT_TRUE(enemiesOff());
  EXPECT_EQ(music->clip.name, "DayTheme");
  EXPECT_EQ(RenderSettings::skybox(), "DaySky");
  ExpectSaved(1, 0, 1, 120);
  EXPECT_EQ(text(), before) << "the reset leaves the text to the next frame";
  Frames(1);
  EXPECT_EQ(text(), "Day# 1  120s");
  EXPECT_EQ(daysStarted, 0);
}

TEST_F(Cycle, SecondsShownRoundUpAndNeverGoBelowZero) {
  Build(120, -3);  // a night of no length leaves a negative timer behind for one frame
  struct Shown {
    float left;
    const char* text;
  };
  for (const Shown s : {Shown{119.98f, "Day# 1  120s"}, Shown{0.2f, "Day# 1  1s"}}) {
    // The frame takes 1/60 s off before the text is written, so adding it first leaves exactly the
    // wanted remainder: 119.98 shows as 120 and 0.2 as 1.
    cycle->timer = s.left + 1 / 60.0f;
    Frames(1);
    EXPECT_EQ(text(), s.text);
  }
  // Less than one frame remains, so the next step starts the night with its length of -3, and the
  // text must show 0.
  cycle->timer = 0.01f;
  Frames(1);
  EXPECT_FLOAT_EQ(cycle->timer, -3);
  EXPECT_EQ(text(), "Night# 1  0s");
}

TEST_F(Cycle, EnemySlotsThatAreEmptyOrDestroyedAreSkipped) {
  Build();
  // The bear stays in the cycle's list as a reference to a destroyed object, next to the slot that
  // was empty from the start. The wolf must still be switched on.
  Destroy(*bear);
  Frames(1);
  EXPECT_NO_THROW(FramesUntil([&] { return cycle->IsNight(); }, 7300));
  EXPECT_TRUE(wolf->activeSelf());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Cycle, LoadsFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "Hud", "components": [ { "component": "UIManager", "musicSource": "Hud" }, { "component": "AudioSource" } ] },
    { "name": "Sun", "components": [ { "component": "Light" } ] },
    { "name": "Fill" },
    { "name": "Wolf", "active": false },
    { "name": "Text", "components": [ { "component": "Text" } ] },
    { "name": "Cycle", "components": [ { "component": "DayNightCycle", "dayDuration": 30, "nightDuration": 10,
        "sunLight": "Sun", "light": "Fill", "enemies": ["Wolf"], "cycleText": "Text",
        "nightSkybox": { "name": "Stars" }, "night": { "name": "Owls", "length": 20 } } ] }
  ] })";
  LoadSceneText(json, "game.json");
  ASSERT_TRUE(DayNightCycle::ins);
  EXPECT_EQ(DayNightCycle::ins->cycleText->text, "Day# 1  30s");
  // The day of 30 s takes 1800 frames, within the limit of 2000.
  FramesUntil([] { return DayNightCycle::ins->IsNight(); }, 2000);
  EXPECT_EQ(RenderSettings::skybox(), "Stars");
  EXPECT_TRUE(engine().Find("Wolf"));
  EXPECT_EQ(DayNightCycle::ins->cycleText->text, "Night# 1  10s");
}

}  // namespace
