// The test support itself: every game test counts on stepping exactly the frames a span in
// seconds makes, on a failure instead of a hang, and on a staged world being created as a scene
// load creates one.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::SceneBuilder;

namespace {

// One row of the table: how many frames a span must take. A frame adds frameTime * timeScale of
// game time, and a part frame counts as a whole one: 0.31 s at 60 frames a second is 18.6 frames,
// so 19.
struct SpanCase {
  const char* name;
  float frameTime;
  float timeScale;
  double seconds;
  int frames;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpanCase; without it a failing case is printed as raw bytes.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class SecondsSpan : public EngineTest, public testing::WithParamInterface<SpanCase> {};

TEST_P(SecondsSpan, StepsTheFramesThatMakeTheSpan) {
  const SpanCase& c = GetParam();
  engine().SetFrameTime(c.frameTime);
  Time::SetTimeScale(c.timeScale);
  Frames(7);  // not from zero
  const double before = engine().time().time;
  EXPECT_EQ(Seconds(c.seconds), c.frames);
  // The 7 frames stepped beforehand are counted too, so a span measured from time zero instead of
  // from the current time would come out short here.
  EXPECT_EQ(engine().time().frameCount, 7u + c.frames);
  // The relative slack covers float frame times that add up to slightly less than the span, as
  // 4470 frames of 1.0f / 50 do for 89.4 s.
  EXPECT_GE(engine().time().time - before, c.seconds * (1 - 1e-6));
}

// The long spans catch rounding that piles up: 89.4 * 60 is exactly 5364, so a sum a hair off must
// not cost or add a frame. The lambda turns each name into a part of the test's name, so names
// must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsSpan,
    testing::Values(SpanCase{"LongSpanAt60", 1.0f / 60, 1, 89.4, 5364},  // float 1/60 sums a hair over
                    SpanCase{"LongSpanAt50", 1.0f / 50, 1, 89.4, 4470},  // float 1/50 sums a hair under
                    SpanCase{"OneNinetyHundredths", 1.0f / 60, 1, 1.9, 114},
                    SpanCase{"ThreeTenths", 1.0f / 60, 1, 0.3, 18},
                    SpanCase{"HalfSpeedTakesTwiceTheFrames", 1.0f / 60, 0.5f, 0.3, 36},
                    SpanCase{"DoubleSpeedTakesHalf", 1.0f / 60, 2, 0.3, 9},
                    SpanCase{"PartFrameRoundsUp", 1.0f / 60, 1, 0.31, 19},
                    SpanCase{"ShorterThanAFrameIsOne", 1.0f / 30, 1, 0.01, 1},
                    SpanCase{"ZeroIsNone", 1.0f / 60, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets the time scale from its Update once scaled time reaches `at`.
class ScaleChanger : public Behaviour {
  WH_COMPONENT(ScaleChanger, Component)
 public:
  double at = 0;
  float scale = 1;
  bool done = false;
  void Update() override {
    // The slack lets the change land on the intended frame even when the summed frame times fall
    // just short of `at`.
    if (done || Time::time() < at - 1e-6) return;
    done = true;
    Time::SetTimeScale(scale);
  }
};
WH_REGISTER_COMPONENT(ScaleChanger)

using Stepping = EngineTest;

TEST_F(Stepping, SecondsFollowsAScaleChangeFromTheFrameAfterIt) {
  auto c = Make("Slow").AddComponent<ScaleChanger>();
  c->at = 0.5;
  c->scale = 0.5f;
  // Update sees 0.5 s in frame 30 and halves the scale. That frame's time has already been added,
  // so the remaining 0.5 s goes by at 1/120 s a frame, which takes 60 more.
  EXPECT_EQ(Seconds(1), 30 + 60) << "half a second at full speed, then the other half at half speed";
}

TEST_F(Stepping, SecondsAtTimeScaleZeroFailsWithoutSteppingAndRealSecondsGoesOn) {
  Time::SetTimeScale(0);
  // Starts at a value Seconds must not return here, so the 0 expected below proves that the call
  // came back with a count. EXPECT_NONFATAL_FAILURE, unlike the fatal form, lets its statement use
  // locals.
  int stepped = -1;
  EXPECT_NONFATAL_FAILURE(stepped = Seconds(5), "the time scale is 0");
  EXPECT_EQ(stepped, 0);
  EXPECT_EQ(engine().time().frameCount, 0u);
  // Real time ignores the scale: 3 s at the fixture's 60 frames a second is 180 frames, even while
  // paused.
  EXPECT_EQ(RealSeconds(3), 180);
  EXPECT_EQ(engine().time().time, 0.0) << "a paused game's time stands still";
  EXPECT_NEAR(engine().time().realtimeSinceStartup, 3.0, 1e-5);
}

TEST_F(Stepping, SecondsStopsWhereTheGameIsPausedUnderIt) {
  auto c = Make("Pauser").AddComponent<ScaleChanger>();
  c->at = 1.0;
  c->scale = 0;
  int stepped = -1;
  // The pause comes in the Update of frame 60, when 1 of the 2 seconds has passed. Game time can't
  // reach the end after that, so the wait has to give up and return the frames it did step.
  EXPECT_NONFATAL_FAILURE(stepped = Seconds(2), "Seconds(2) stopped after 1 s (60 frames)");
  EXPECT_EQ(stepped, 60);
}

TEST_F(Stepping, BadSpansAndAZeroFrameTimeFailInsteadOfLooping) {
  EXPECT_NONFATAL_FAILURE(Seconds(-1), "Seconds(-1): expected a finite time of 0 s or more");
  EXPECT_NONFATAL_FAILURE(RealSeconds(std::nan("")), "expected a finite time");
  engine().SetFrameTime(0);
  EXPECT_NONFATAL_FAILURE(RealSeconds(1), "the frame time is 0");
  // None of the three rejected calls may have stepped a frame before failing.
  EXPECT_EQ(engine().time().frameCount, 0u);
}

TEST_F(Stepping, FramesUntilCountsTheFramesAndNamesTheLimitWhenItNeverHolds) {
  EXPECT_EQ(FramesUntil([] { return true; }, 10), 0) << "already true: nothing is stepped";
  // The condition is tested before each step, and the count starts at frame 0 because the call
  // above stepped nothing.
  EXPECT_EQ(FramesUntil([&] { return engine().time().frameCount == 45; }, 100), 45);
  int stepped = 0;
  EXPECT_NONFATAL_FAILURE(stepped = FramesUntil([] { return false; }, 30), "maxFrames = 30");
  // -1 keeps "never held" apart from 0, which means "held at once". The 30 frames spent waiting
  // still count, hence 45 + 30 = 75 below.
  EXPECT_EQ(stepped, -1);
  EXPECT_EQ(engine().time().frameCount, 75u);
}

// ---- the stage-then-commit builder ------------------------------------------------------------

std::vector<std::string> g_log;
uint64_t g_base = 0;  // frames are logged counted from here

// Logs "<frame>: <object>.<callback>"; Awake also logs its field and whether it finds "Child".
class Recorder : public Behaviour {
  WH_COMPONENT(Recorder, Component)
  static void Reflect(TypeBuilder<Recorder>& t);

 public:
  int value = 0;
  void Awake() override {
    Note("Awake value=" + std::to_string(value) + (engine::Engine::Current().Find("Child") ? " sees Child" : ""));
    // Just one object starts the routine, so the expected logs hold a single routine line.
    if (name() == "Root") StartRoutine(Later());
  }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }

 private:
  Routine Later() {
    // Resumes in the following frame, after that frame's Update calls, as the last entry of the
    // commit test's log shows.
    co_await NextFrame();
    Note("routine");
  }
  void Note(const std::string& what) {
    g_log.push_back(std::to_string(Time::frameCount() - g_base) + ": " + name() + "." + what);
  }
};
WH_REGISTER_COMPONENT(Recorder)
void Recorder::Reflect(TypeBuilder<Recorder>& t) { WH_FIELDS(t, value); }

class Builder : public EngineTest {
 protected:
  // The log and its base are globals that outlive each test's fixture, so every test has to start
  // by resetting them.
  Builder() {
    g_log.clear();
    g_base = 0;
  }
  // Root (value 3) with Child under it, then Off, staged inactive.
  void StageWorld(SceneBuilder& scene) {
    GameObject& root = scene.Object("Root", {.tag = "Player", .layer = 8, .position = {1, 2, 3}});
    // On a staged object the component is merely attached, so the field is set before Awake logs
    // it.
    root.AddComponent<Recorder>()->value = 3;
    scene.Object("Child", {.parent = &root}).AddComponent<Recorder>();
    scene.Object("Off", {.active = false}).AddComponent<Recorder>();
  }
};

TEST_F(Builder, CommitCreatesInTheFrameItStepsWithTheSameCallbacksAsASceneLoad) {
  engine().SetBuildList({{"world",
                          [this](Engine& e, StagedScene& staged, std::string&) {
                            SceneBuilder scene(e);
                            StageWorld(scene);
                            scene.MoveTo(staged);
                            return true;
                          }},
                         {"empty", [](Engine&, StagedScene&, std::string&) { return true; }}});
  Frames(3);
  // Makes the frame that creates the scene number 1 in the log, for the load here and for the
  // commit below alike.
  g_base = engine().time().frameCount;
  engine().LoadScene(0);
  Frames(2);
  const std::vector<std::string> byLoad = g_log;
  // Loading the empty scene clears away the first world, so the lookups at the end find the
  // committed Root and not the loaded one.
  engine().LoadScene(1);
  Frames(5);

  g_log.clear();
  g_base = engine().time().frameCount;
  SceneBuilder scene = Stage();
  StageWorld(scene);
  scene.Commit();
  // Commit has already stepped one frame, so this makes two, matching the Frames(2) after the
  // load.
  Frames(1);
  EXPECT_EQ(g_log, byLoad);
  EXPECT_THAT(g_log, ElementsAre("1: Root.Awake value=3 sees Child", "1: Root.OnEnable",
                                 "1: Child.Awake value=0 sees Child", "1: Child.OnEnable", "1: Root.Start",
                                 "1: Child.Start", "1: Root.Update", "1: Child.Update", "2: Root.Update",
                                 "2: Child.Update", "2: Root.routine"));
  Ref<GameObject> root = engine().Find("Root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->tag(), "Player");
  EXPECT_EQ(root->layer(), 8);
  // Child was staged at local zero, so having Root's position shows that it was parented.
  EXPECT_EQ(engine().Find("Root/Child")->transform().position(), Vec3(1, 2, 3));
}

TEST_F(Builder, AnObjectStagedInactiveIsCreatedWithItsFieldsAtItsFirstActivation) {
  SceneBuilder scene = Stage();
  GameObject& off = scene.Object("Off", {.active = false});
  off.AddComponent<Recorder>()->value = 7;
  // Kid is active itself but sits under an inactive parent, so it too must wait for Off to be
  // activated.
  scene.Object("Kid", {.parent = &off}).AddComponent<Recorder>();
  scene.Commit();
  Frames(2);
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(engine().Find("Off"));

  g_base = engine().time().frameCount;
  // Awake and OnEnable run inside this call, before any step, hence the 0 in the log; Start and
  // Update wait for the next frame.
  off.SetActive(true);
  Frames(1);
  EXPECT_THAT(g_log, ElementsAre("0: Off.Awake value=7", "0: Off.OnEnable", "0: Kid.Awake value=0", "0: Kid.OnEnable",
                                 "1: Off.Start", "1: Kid.Start", "1: Off.Update", "1: Kid.Update"));
}

TEST_F(Builder, ATemplateIsNeverCreatedAndItsCopiesCarryItsFieldsAndChildren) {
  SceneBuilder scene = Stage();
  GameObject& spark = scene.Template("Spark");
  spark.AddComponent<Recorder>()->value = 5;
  // Staged through Object, yet Commit leaves it out of the world because its topmost parent is a
  // template root.
  scene.Object("Ember", {.parent = &spark});
  scene.Commit();
  Frames(1);
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(engine().Find("Spark"));
  EXPECT_FALSE(engine().Find("Ember")) << "a template's children are part of it";
  ASSERT_TRUE(engine().FindTemplate("Spark"));

  g_base = engine().time().frameCount;
  Ref<GameObject> copy = Instantiate(*engine().FindTemplate("Spark"), {0, 1, 0}, math::Identity());
  ASSERT_TRUE(copy);
  // No frame is stepped after Instantiate, so Start is absent from the log.
  EXPECT_THAT(g_log, ElementsAre("0: Spark.Awake value=5", "0: Spark.OnEnable"));
  EXPECT_TRUE(engine().Find("Spark/Ember"));
}

TEST_F(Builder, AChildStagedAheadOfItsParentFailsTheTest) {
  SceneBuilder scene = Stage();
  GameObject& kid = scene.Object("Kid");
  GameObject& parent = scene.Object("Parent");
  // Parenting by hand after staging gives an order that the `parent` option can't easily produce:
  // Commit reaches Kid while Parent is still waiting behind it in the list.
  kid.transform().SetParent(&parent.transform(), false);
  EXPECT_NONFATAL_FAILURE(scene.Commit(), "'Parent/Kid' is staged before its parent");
}

}  // namespace
