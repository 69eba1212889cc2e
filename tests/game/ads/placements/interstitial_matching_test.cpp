// The interstitial loading bar: a second's fill (at Loading_Time 10) in scaled time, its
// percentage text, the interstitial and self-deactivation at full, the time scale it restores, the
// object it hides, and what it does offline or without an ad manager.
#include "game/ads/ads_world.h"
#include "game/ads/placements/interstitial_matching.h"

#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

// Drives the bar frame by frame in a small staged scene and reads back the label, the slider, the
// active flags and the number of interstitials shown. BuildBar stages the bar inactive and fills
// the Refs, so it comes first; then Fill, or SetActive(true) plus stepped frames, opens the bar
// and lets it run. The parameterised suites derive from the same fixture to reuse both steps. The
// last test skips BuildBar and lets a scene file do the wiring, where the bar is active from the
// load.
constexpr Unit kI = Unit::Interstitial;

struct BarOptions {
  bool manager = true;
  float loadingTime = 10;
  bool customiz = false;
  bool obby = true;
};

class LoadingBar : public AdsWorld {
 protected:
  // The bar starts inactive, as a panel that a button opens.
  void BuildBar(const BarOptions& o = {}) {
    if (o.manager) {
      Build();
      MakeReady(kI);
    } else {
      sandbox().SetSettings({.autoplay = false});
    }
    auto scene = Stage();
    GameObject& canvas = scene.Object("Canvas");
    // Inactive at first, so the enable step waits for SetActive and a test can still set the
    // pause, the network or once beforehand.
    GameObject& b = scene.Object("InterstitialBar", {.parent = &canvas, .active = false});
    bar = b.AddComponent<InterstitialMatching>();
    bar->SliderBar = scene.Object("Slider", {.parent = &b}).AddComponent<Slider>();
    bar->loadingTxt = scene.Object("Percent", {.parent = &b}).AddComponent<Text>();
    bar->Loading_Time = o.loadingTime;
    bar->customiz = o.customiz;
    if (o.obby) {
      GameObject& hud = scene.Object("Hud", {.parent = &canvas});
      bar->obby = hud;
      obby = hud;
    }
    scene.Commit();
    barObject = b;
  }

  // Opens the bar and steps until it has switched itself off; the frames that took, -1 if never.
  int Fill(int maxFrames = 400) {
    barObject->SetActive(true);
    texts.clear();
    // The check has a side effect: it stores the label before it tests the active flag, so the
    // label of the closing frame is stored too. Entry n belongs to n sixtieths of the fill at the
    // normal speed: entry 30 is 30/60, or 50%.
    return FramesUntil(
        [&] {
          texts.push_back(bar->loadingTxt->text);
          return !barObject->activeSelf();
        },
        maxFrames);
  }
  int interstitials() const { return manager() ? shows(kI) : 0; }
  bool manager() const { return static_cast<bool>(ads); }

  Ref<InterstitialMatching> bar;
  Ref<GameObject> barObject;
  Ref<GameObject> obby;
  std::vector<std::string> texts;  // the label after each frame of the last Fill
};

TEST_F(LoadingBar, FillsInOneSecondThenShowsOneInterstitialAndEndsOnZero) {
  BuildBar();
  const int frames = Fill();
  EXPECT_EQ(frames, 60) << "a full bar after 1 s of scaled time: 60 frames, not one more for float sums";
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], "<size=150>2%</size>") << "1/60 of the bar";
  EXPECT_EQ(texts[30], "<size=150>50%</size>");
  EXPECT_EQ(texts[texts.size() - 2], "<size=150>98%</size>") << "59/60 of the bar, the frame before";
  EXPECT_EQ(texts.back(), "0") << "the full frame ends on the plain digit";
  EXPECT_EQ(interstitials(), 1);
  EXPECT_TRUE(bar->once);
  EXPECT_EQ(bar->SliderBar->value(), 0);
  EXPECT_FALSE(barObject->activeSelf());
  Frames(5);
  EXPECT_EQ(interstitials(), 1) << "one request per fill";
}

// A scene value other than 10 holds for the first fill only.
struct SpeedCase {
  const char* name;
  float loadingTime;
  // At 60 frames a second this is 600 / loadingTime: 600 / 5 = 120 and 600 / 20 = 30.
  int firstFrames;
};
class FillSpeed : public LoadingBar, public testing::WithParamInterface<SpeedCase> {};
TEST_P(FillSpeed, TheFirstFillTakesTheSceneSpeedAndLaterOnesOneSecond) {
  const SpeedCase& c = GetParam();
  BuildBar({.loadingTime = c.loadingTime});
  EXPECT_EQ(Fill(), c.firstFrames);
  EXPECT_EQ(bar->Loading_Time, 10);
  // The ad from the first fill is closed and a new one made ready; the second fill needs one for
  // the total to reach 2.
  Close(kI);
  MakeReady(kI);
  EXPECT_TRUE(bar->once) << "still set until the next enable";
  EXPECT_NEAR(Fill(), 60, 1);
  EXPECT_EQ(interstitials(), 2);
}
const SpeedCase kSpeedCases[] = {{"Ten", 10, 60}, {"Five", 5, 120}, {"Twenty", 20, 30}};
INSTANTIATE_TEST_SUITE_P(LoadingTime, FillSpeed, testing::ValuesIn(kSpeedCases),
                         [](const testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

TEST_F(LoadingBar, OpenedDuringAPauseItSetsTheTimeScaleToOneAndFills) {
  BuildBar();
  Time::SetTimeScale(0);
  Frames(1);
  ASSERT_EQ(Time::deltaTime(), 0);
  EXPECT_NEAR(Fill(), 60, 1) << "from the frame after the enable, scaled time runs again";
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_EQ(interstitials(), 1);
}

struct ObbyCase {
  const char* name;
  bool customiz;
  bool obby;
};
class HiddenObject : public LoadingBar, public testing::WithParamInterface<ObbyCase> {};
TEST_P(HiddenObject, IsHiddenWhileTheBarIsActiveOnlyWithCustomiz) {
  const ObbyCase& c = GetParam();
  BuildBar({.customiz = c.customiz, .obby = c.obby});
  barObject->SetActive(true);
  // c.obby is tested first because the Ref is null in the case without an object.
  const auto obbyShown = [&] { return c.obby && obby->activeSelf(); };
  EXPECT_EQ(obbyShown(), c.obby && !c.customiz);
  Seconds(0.5);
  EXPECT_EQ(obbyShown(), c.obby && !c.customiz);
  ASSERT_GT(FramesUntil([&] { return !barObject->activeSelf(); }, 60), 0);
  EXPECT_EQ(obbyShown(), c.obby);
  EXPECT_EQ(interstitials(), 1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
const ObbyCase kObbyCases[] = {
    {"Customiz", true, true}, {"NotCustomiz", false, true}, {"CustomizWithoutObby", true, false}};
INSTANTIATE_TEST_SUITE_P(Obby, HiddenObject, testing::ValuesIn(kObbyCases),
                         [](const testing::TestParamInfo<ObbyCase>& i) { return std::string(i.param.name); });

TEST_F(LoadingBar, OfflineTheBarSwitchesItselfOffAtOnceAndShowsNothing) {
  BuildBar({.customiz = true});
  Engine::Current().SetInternetReachability(NetworkReachability::NotReachable);
  // An enable with a connection clears once; starting from true shows that the offline path leaves
  // before that step.
  bar->once = true;
  barObject->SetActive(true);
  // No frame is stepped in between: the bar goes off inside the SetActive call itself.
  EXPECT_FALSE(barObject->activeSelf());
  EXPECT_TRUE(obby->activeSelf()) << "the disable step gave it back";
  EXPECT_TRUE(bar->once) << "left as it was";
  Frames(3);
  EXPECT_EQ(allShows(), 0);
  EXPECT_EQ(bar->SliderBar->value(), 0);
}

TEST_F(LoadingBar, WithoutAnAdManagerItFillsAtTenAndShowsNothing) {
  BuildBar({.manager = false, .loadingTime = 2});
  // Loading_Time 2 would need 600 / 2 = 300 frames, so about 60 shows that the value became 10
  // before the first fill and not after it.
  EXPECT_NEAR(Fill(), 60, 1);
  EXPECT_EQ(texts.back(), "0");
  // Asks the sandbox itself, since interstitials() is 0 here by its own check.
  EXPECT_TRUE(sandbox().shows().empty());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The percentage rounds halves away from zero; held still with Loading_Time 0.
struct PercentCase {
  const char* name;
  float value;
  const char* text;
};
class Percent : public LoadingBar, public testing::WithParamInterface<PercentCase> {};
TEST_P(Percent, IsTheValueTimesAHundredWithHalvesAwayFromZero) {
  // This setup needs the manager: without one Loading_Time becomes 10 and the bar would move off
  // the value set below.
  BuildBar({.loadingTime = 0});
  barObject->SetActive(true);
  bar->SliderBar->SetValue(GetParam().value);
  Frames(1);
  EXPECT_EQ(bar->loadingTxt->text, GetParam().text);
  // The switch-off follows the value and not the label: 0.995 reads 100% and the bar is still
  // open.
  EXPECT_TRUE(barObject->activeSelf());
}
// 0.125 gives 12.5 and 0.025 gives 2.5; rounding halves to even would print 12 and 2, so these two
// cases tell the rules apart.
const PercentCase kPercentCases[] = {
    {"TwelveAndAHalf", 0.125f, "<size=150>13%</size>"},
    {"TwoAndAHalf", 0.025f, "<size=150>3%</size>"},
    {"Half", 0.5f, "<size=150>50%</size>"},
    {"NinetyNineAndAHalf", 0.995f, "<size=150>100%</size>"},
    {"BelowAHalf", 0.994f, "<size=150>99%</size>"},
    {"Empty", 0.0f, "<size=150>0%</size>"},
};
INSTANTIATE_TEST_SUITE_P(Texts, Percent, testing::ValuesIn(kPercentCases),
                         [](const testing::TestParamInfo<PercentCase>& i) { return std::string(i.param.name); });

TEST_F(LoadingBar, LoadsFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "Canvas" },
    { "name": "Bar", "parent": "Canvas", "components": [ { "component": "InterstitialMatching",
        "SliderBar": "Canvas/Bar", "loadingTxt": "Canvas/Bar/Percent", "Loading_Time": 5, "customiz": true,
        "obby": "Canvas/Hud" }, { "component": "Slider" } ] },
    { "name": "Percent", "parent": "Canvas/Bar", "components": [ { "component": "Text" } ] },
    { "name": "Hud", "parent": "Canvas" }
  ] })";
  sandbox().SetSettings({.autoplay = false});
  LoadSceneText(json, "game.json");
  Ref<GameObject> b = engine().Find("Canvas/Bar");
  ASSERT_TRUE(b);
  InterstitialMatching& m = *b->GetComponent<InterstitialMatching>();
  ASSERT_TRUE(m.obby);
  // The bar is active in the file, so loading alone has enabled it and hidden the Hud.
  EXPECT_FALSE(m.obby->activeSelf());
  EXPECT_EQ(m.Loading_Time, 10) << "no ad manager in this scene";
  // At the file's speed of 5 the fill would take 120 frames; the limit of 70 passes only if 10 is
  // in use.
  ASSERT_GT(FramesUntil([&] { return !b->activeSelf(); }, 70), 0);
  EXPECT_TRUE(m.obby->activeSelf());
  EXPECT_EQ(m.loadingTxt->text, "0");
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
