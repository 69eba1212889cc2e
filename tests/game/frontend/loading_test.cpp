// The loading bar shared by the splash, LoadingAd, the menu and the HUD: the text one step behind
// the bar, halves to the even neighbour, the load one step after the bar is full; the splash and
// LoadingAd that exist only for it.
#include "game/frontend/loading_ad.h"
#include "game/frontend/splash.h"

#include "support/engine_fixture.h"

#include <cfenv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using game::LoadingAd;
using game::Splash;
using testing_support::EngineTest;
using testing_support::SceneBuilder;

namespace {

// A fill as a player reads it: the nearest whole percent, halves to even (the default rounding
// mode), from the product in single precision.
std::string Shown(float fillBefore) {
  const float product = fillBefore * 100.0f;
  // nearbyint follows the current rounding mode, so this agrees with the bar only under
  // round-to-nearest. A fill of 0.125 gives 12.5 and then "12 %", where std::round would give 13.
  return std::to_string(static_cast<int>(std::nearbyint(product))) + " %";
}

// Drives the bar through a real build list, so a finished load is seen as a change of the active
// scene index. The default frame is 1/60 s, which makes one step of a 4 s bar 1/240 of its width.
class LoadingBars : public EngineTest {
 protected:
  // Build index 0 is put together by `start`; 1 and 2 hold one marker object each, so a test sees
  // which scene is up.
  void Scenes(std::function<void(SceneBuilder&)> start) {
    // The builder keeps its own copy of `start`, so the list does not depend on the parameter
    // living on after this call.
    engine().SetBuildList({
        {"start",
         [start](Engine& e, StagedScene& s, std::string&) {
           SceneBuilder b(e);
           start(b);
           b.MoveTo(s);
           return true;
         }},
        {"menu", Marker("MenuMarker")},
        {"game", Marker("GameMarker")},
    });
    // The request takes effect at the next frame, so without the Frames(1) below the objects
    // staged by `start` would not exist yet when a test goes on.
    engine().LoadScene(0);
    Frames(1);
  }
  // The lambda keeps only the pointer, so `name` has to be a string that outlives the build list,
  // such as a literal.
  static std::function<bool(Engine&, StagedScene&, std::string&)> Marker(const char* name) {
    return [name](Engine& e, StagedScene& s, std::string&) {
      SceneBuilder b(e);
      b.Object(name);
      b.MoveTo(s);
      return true;
    };
  }
  // A loading screen whose object starts off, as the menu's LoadingAds panel does.
  void LoadingScreen(SceneBuilder& b, int scene, float timeToLoad = 4) {
    // The bar starts when its object is switched on. Staging it off lets every member be set first
    // and leaves the moment of the start to Show.
    GameObject& panel = b.Object("LoadingAds", {.active = false});
    screen = panel.AddComponent<LoadingAd>();
    screen->scene = scene;
    screen->timeToLoad = timeToLoad;
    screen->FillBar = b.Object("Bar", {.parent = &panel}).AddComponent<Image>();
    screen->percentageText = b.Object("Percent", {.parent = &panel}).AddComponent<Text>();
  }
  void WithLoadingScreen(int scene = 2, float timeToLoad = 4) {
    // The parameters are borrowed by reference, which holds because scene 0 is built before Scenes
    // returns and no test here loads it again.
    Scenes([&](SceneBuilder& b) { LoadingScreen(b, scene, timeToLoad); });
  }
  int activeScene() const { return SceneManager::activeSceneIndex(); }
  float fill() const { return screen->FillBar->fillAmount(); }
  std::string text() const { return screen->percentageText->text; }
  // The first step runs inside this call, so a bar stands at (n + 1) steps after n further frames,
  // not at n.
  void Show() { screen->gameObject().SetActive(true); }

  // Turns false once its scene has been replaced. fill() and text() go through it, so they may be
  // called only while scene 0 is up.
  Ref<LoadingAd> screen;
};

TEST_F(LoadingBars, SplashShowsEachFillBeforeItsStepAndLoadsTheMenuOneStepAfterTheBarIsFull) {
  Ref<Image> bar;
  Ref<Text> percent;
  Scenes([&](SceneBuilder& b) {
    GameObject& g = b.Object("Splash");
    auto splash = g.AddComponent<Splash>();
    bar = splash->FillBar = b.Object("Bar", {.parent = &g}).AddComponent<Image>();
    percent = splash->percentageText = b.Object("Percent", {.parent = &g}).AddComponent<Text>();
  });
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(percent->text, "0 %") << "the first step ran on the splash's first frame";

  int frames = 0;
  int fullAt = -1;  // the frame whose step filled the bar
  // The limit is 10 s of frames, so a bar that never asks for its load ends in a failed assertion
  // instead of an endless loop.
  while (activeScene() == 0 && frames < 600) {
    // Both values are taken before the frame because the step writes the text from the fill it
    // finds and only then advances it. A bar found at 0.5 shows "50 %" although it ends the frame
    // further on.
    const float before = bar->fillAmount();
    const std::string textBefore = percent->text;
    Frames(1);
    ++frames;
    // Leaves before the text is read again: the image and text went with the start scene.
    if (activeScene() != 0) break;
    if (before >= 1) {
      EXPECT_EQ(percent->text, textBefore) << "the step that begins full only asks for the load";
      continue;
    }
    EXPECT_EQ(percent->text, Shown(before)) << "frame " << frames;
    if (percent->text == "100 %") {
      // 0.995 gives 99.5, which rounds to the even 100, while 0.99 still shows "99 %".
      EXPECT_GE(before, 0.995f) << "100 % only from a partial fill of 0.995";
    }
    if (bar->fillAmount() >= 1 && fullAt < 0) fullAt = frames;
  }
  ASSERT_EQ(activeScene(), 1) << "the main menu replaced the start scene";
  EXPECT_TRUE(engine().Find("MenuMarker"));
  EXPECT_FALSE(bar) << "the splash ended with its scene";
  // The step after the filling one asks for the load, and the load comes at the next frame.
  EXPECT_EQ(frames, fullAt + 2);
  // With a 2 s fill a step is 1/120. The first was taken before counting began, so about 119
  // frames fill the bar and two more bring the load, near 121 in all. The tolerance of three
  // frames covers this and the rounding of the summed fill.
  EXPECT_NEAR(frames / 60.0, 2.0, 3 / 60.0) << "about 2 s";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

struct FillCase {
  float fill;
  const char* shown;
};
class LoadingBarFills : public LoadingBars, public testing::WithParamInterface<FillCase> {};

TEST_P(LoadingBarFills, ShowsTheFillBeforeTheStepRoundedHalfToEven) {
  WithLoadingScreen();
  Show();
  EXPECT_EQ(text(), "0 %") << "\"0%\" is replaced within the call that starts the bar";
  // Overwrites the 1/240 left by the first step. The bar keeps its progress in the image, so the
  // next step goes on from this value: 0.125 shows "12 %" and ends at about 0.1292.
  screen->FillBar->SetFillAmount(GetParam().fill);
  Frames(1);
  EXPECT_EQ(text(), GetParam().shown);
  EXPECT_FLOAT_EQ(fill(), GetParam().fill + 1 / 240.0f) << "one frame of 1/60 s over 4 s";
  EXPECT_EQ(activeScene(), 0);
}
// The fills all stay below 1 after one more step, even 0.995 at about 0.9992, so no case gets as
// far as asking for the load.
const FillCase kFills[] = {
    {0.125f, "12 %"},  // 12.5 to the even 12
    {0.145f, "14 %"},  // 14.5 in single precision
    {0.135f, "14 %"},  // 13.500001 in single precision
    {0.025f, "2 %"},
    {0.995f, "100 %"},
};
INSTANTIATE_TEST_SUITE_P(Fills, LoadingBarFills, testing::ValuesIn(kFills));

TEST_F(LoadingBars, PercentagesAreHeldWithinTheBarsRange) {
  EXPECT_EQ(game::LoadingPercentage(0), 0);
  EXPECT_EQ(game::LoadingPercentage(1), 100);
  EXPECT_EQ(game::LoadingPercentage(-3), 0);
  // The range has to be applied before the conversion to int, because converting a float that int
  // cannot hold is undefined in C++.
  EXPECT_EQ(game::LoadingPercentage(1e30f), 100);
  EXPECT_EQ(game::LoadingPercentage(INFINITY), 100);
  // Comparisons with NaN are false, so a plain clamp would let it through. It has to come out as 0
  // all the same.
  EXPECT_EQ(game::LoadingPercentage(NAN), 0);
}

TEST_F(LoadingBars, ABarStartedAtTimeScaleZeroStandsAtZeroUntilTimeGoesOn) {
  WithLoadingScreen();
  // The scale is set and a frame run before the bar starts, so that the step taken inside Show
  // already sees no time passing.
  Time::SetTimeScale(0);
  Frames(1);
  Show();
  Frames(120);
  EXPECT_EQ(fill(), 0);
  EXPECT_EQ(text(), "0 %");
  EXPECT_EQ(activeScene(), 0);
  Time::SetTimeScale(1);
  Frames(2);
  // Two steps and not three, since the one taken inside Show added nothing.
  EXPECT_FLOAT_EQ(fill(), 2 / 240.0f);
  Seconds(4.1);
  EXPECT_EQ(activeScene(), 2);
}

TEST_F(LoadingBars, ReEnablingTheComponentStartsASecondBarBesideTheFirst) {
  WithLoadingScreen();
  Show();
  Frames(59);
  // 59 frames and the step inside Show make 60 steps, a quarter of the bar.
  EXPECT_NEAR(fill(), 60 / 240.0f, 1e-5);
  screen->SetEnabled(false);
  Frames(1);
  EXPECT_NEAR(fill(), 61 / 240.0f, 1e-5) << "switching off only the component stops nothing";
  screen->SetEnabled(true);
  EXPECT_FLOAT_EQ(fill(), 1 / 240.0f) << "the second bar's first step emptied the bar";
  EXPECT_EQ(text(), "0 %");
  Frames(1);
  // Two routines now share one image and each adds 1/240 a frame, so the fill goes from 1 to 3 to
  // 5 steps.
  EXPECT_FLOAT_EQ(fill(), 3 / 240.0f) << "both advance it";
  Frames(1);
  EXPECT_FLOAT_EQ(fill(), 5 / 240.0f);

  // Off and on again with its object: the running bars stop and one new bar starts.
  screen->gameObject().SetActive(false);
  Show();
  EXPECT_FLOAT_EQ(fill(), 1 / 240.0f);
  Frames(1);
  // A single step in this frame shows that neither of the two earlier bars survived the switch.
  EXPECT_FLOAT_EQ(fill(), 2 / 240.0f);
}

TEST_F(LoadingBars, AFrameAsLongAsTheFillTimeFillsTheBarAndTheNextStepLoads) {
  WithLoadingScreen(2, 0.25f);
  // The frame time equals the fill time, so one step adds 0.25 / 0.25 = 1. The frame before Show
  // makes the new length current for the step taken inside it.
  engine().SetFrameTime(0.25f);
  Frames(1);
  Show();
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(text(), "0 %");
  Frames(1);
  EXPECT_EQ(activeScene(), 0) << "asked for in this frame's step, loaded at the next frame";
  EXPECT_EQ(text(), "0 %");
  Frames(1);
  EXPECT_EQ(activeScene(), 2);
  EXPECT_TRUE(engine().Find("GameMarker"));
}

TEST_F(LoadingBars, AnIndexOutsideTheBuildListIsRefusedAndTheSceneStays) {
  WithLoadingScreen(7, 0.1f);
  Show();
  // Counted after Show, so the bar's own routine is included and its end lowers the count by
  // exactly one.
  const size_t routines = engine().runningRoutineCount();
  // The bar fills in 0.1 s. The remaining time would bring further errors if it repeated the
  // request.
  Seconds(0.5);
  EXPECT_TRUE(Logged(LogLevel::Error, "Scene with build index 7 cannot be loaded"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 1u) << "the bar ended with its one request";
  EXPECT_EQ(engine().runningRoutineCount(), routines - 1);
  EXPECT_EQ(activeScene(), 0);
  EXPECT_TRUE(screen);
}

TEST_F(LoadingBars, AFillTimeThatIsNotPositiveIsReportedAndFillsAtOnce) {
  // A step is frame time over fill time, so zero needs a path of its own. After it the usual order
  // holds: one frame to ask for the load, one for the load itself.
  WithLoadingScreen(2, 0);
  Show();
  EXPECT_TRUE(Logged(LogLevel::Error, "LoadingAd.timeToLoad is 0: a loading bar needs a positive fill time"));
  EXPECT_EQ(fill(), 1);
  Frames(2);
  EXPECT_EQ(activeScene(), 2);
}

TEST_F(LoadingBars, LoadFromASceneFileWithTheirMembersNames) {
  // "Bar" and "Percent" each occur twice, so the references are paths from the parent. They also
  // name objects that come later in the text, so they can be resolved only once all objects are
  // known.
  const char* json = R"({ "objects": [
    { "name": "Splash", "components": [ { "component": "Splash", "FillBar": "Splash/Bar",
        "percentageText": "Splash/Percent", "timeToLoad": 3 } ] },
    { "name": "Bar", "parent": "Splash", "components": [ { "component": "Image" } ] },
    { "name": "Percent", "parent": "Splash", "components": [ { "component": "Text" } ] },
    { "name": "Screen", "components": [ { "component": "LoadingAd", "FillBar": "Screen/Bar",
        "percentageText": "Screen/Percent", "scene": 2, "timeToLoad": 5 } ] },
    { "name": "Bar", "parent": "Screen", "components": [ { "component": "Image" } ] },
    { "name": "Percent", "parent": "Screen", "components": [ { "component": "Text" } ] }
  ] })";
  LoadSceneText(json, "start.json");
  auto splash = engine().Find("Splash")->GetComponent<Splash>();
  ASSERT_TRUE(splash);
  EXPECT_FLOAT_EQ(splash->timeToLoad, 3);
  EXPECT_EQ(splash->percentageText->text, "0 %");
  // One step has already run when the scene is up: 1/60 s over the 3 s from the text is 1/180. The
  // other bar's 5 s give 1/300 below.
  EXPECT_FLOAT_EQ(splash->FillBar->fillAmount(), 1 / 180.0f);

  auto ad = engine().Find("Screen")->GetComponent<LoadingAd>();
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->scene, 2);
  EXPECT_FLOAT_EQ(ad->timeToLoad, 5);
  EXPECT_FLOAT_EQ(ad->FillBar->fillAmount(), 1 / 300.0f);
}

}  // namespace
