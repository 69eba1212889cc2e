// The ad break: the countdown from "AdTimeGP" in scaled time, its texts and overlay, the break
// with its panel, interstitial, count and analytics event, the idle timer while no interval has
// been fetched, the freeze under "RemoveAds", and the skip button.
#include "game/ads/ads_world.h"
#include "game/ads/placements/inap_loop.h"
#include "sdk/analytics/analytics_control.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

constexpr Unit kI = Unit::Interstitial;

// Counts what a break does to its panel.
class BreakPanelProbe : public Behaviour {
  WH_COMPONENT(BreakPanelProbe, Behaviour)
 public:
  // The panel goes on and off within one frame, so its active state read afterwards looks
  // untouched. Only these counts show that it was used.
  int enables = 0;
  int disables = 0;
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};
WH_REGISTER_COMPONENT(BreakPanelProbe)

struct BreakOptions {
  // An empty value leaves the key unwritten, which is a different start from writing 0.
  // IdleInterval runs both.
  std::optional<float> interval = 30.0f;  // "AdTimeGP"; none: never written
  int panels = 1;
  bool manager = true;
  bool firebase = false;          // an analytics manager, its check done
  bool interstitialReady = true;  // the MAX interstitial filled before the timer starts
};

class AdBreak : public AdsWorld {
 protected:
  // The order matters: the manager, the analytics check and the filled interstitial come first,
  // then the interval, then the commit. The commit already runs the timer's first counting frame,
  // so an interval written later would find it idle.
  void BuildBreak(const BreakOptions& o = {}) {
    if (o.manager) {
      Build({.firebase = o.firebase});
      if (o.firebase) {
        // The check is waited for and a frame stepped before the timer exists, so even the first
        // break finds analytics ready.
        sdk::analytics::AnalyticsSandbox::Get().WaitForChecks();
        Frames(1);
      }
      if (o.interstitialReady) MakeReady(kI);
    } else {
      sandbox().SetSettings({.autoplay = false});
    }
    if (o.interval) Prefs::SetFloat("AdTimeGP", *o.interval);
    auto scene = Stage();
    GameObject& root = scene.Object("AdBreak");
    loop = root.AddComponent<InapLoop>();
    GameObject& overlay = scene.Object("Overlay", {.parent = &root, .active = false});
    loop->adbreak = overlay;
    loop->breaktime = scene.Object("Seconds", {.parent = &overlay}).AddComponent<Text>();
    loop->time = scene.Object("Countdown", {.parent = &root}).AddComponent<Text>();
    // A text the timer never writes itself, so a test can tell an untouched countdown from a
    // written one.
    loop->time->text = kSceneText;
    for (int i = 0; i < o.panels; ++i) {
      // Panels start switched off, so an enable counted by the probe comes from a break and not
      // from the scene's start.
      GameObject& panel = scene.Object("Panel" + std::to_string(i), {.parent = &root, .active = false});
      probes.push_back(panel.AddComponent<BreakPanelProbe>());
      loop->inappanels.push_back(panel);
    }
    scene.Commit();
  }

  // The -1 stands for a key that was never written, so a count of 0 proves that the timer wrote
  // it.
  static int breaks() { return Prefs::GetInt("AdBreaktime", -1); }
  bool overlayShown() const { return loop->adbreak->activeSelf(); }
  const std::string& countdown() const { return loop->time->text; }
  const std::string& overlaySeconds() const { return loop->breaktime->text; }
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    // A prefix test: rfind from position 0 can match only at the start. Events sent by other parts
    // are left out, so the lists compared hold breaks alone.
    for (const auto& e : sdk::analytics::AnalyticsSandbox::Get().events())
      if (e.name.rfind("wildhollow", 0) == 0) out.push_back(e.name);
    return out;
  }
  // Steps to the frame that holds the next break; -1 when none comes within `maxFrames`.
  int UntilBreak(int maxFrames) {
    // Waits for the count to rise above its present value, so it can be called again for each
    // following break.
    const int before = breaks();
    return FramesUntil([&] { return breaks() > before; }, maxFrames);
  }

  static constexpr const char* kSceneText = "Ad";
  Ref<InapLoop> loop;
  std::vector<Ref<BreakPanelProbe>> probes;
};

TEST_F(AdBreak, ThirtySecondsCountDownWithTheOverlayForTheLastFiveAndBreakTheFrameAfterZero) {
  BuildBreak({.interval = 30});
  // One frame has gone from 30, leaving about 29.98, and the text drops the fraction.
  EXPECT_EQ(countdown(), "Ad in: 29") << "the first frame already counts";
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(breaks(), 0);

  std::vector<std::string> overlayTexts;
  int frame = 0, belowZeroAt = -1, overlayMismatches = 0;
  // The cap of 40 s ends the loop when no break ever comes, and the assertion after it then fails.
  while (breaks() == 0 && frame < 40 * 60) {
    Frames(1);
    ++frame;
    // The break frame has already reset the timer and the overlay, so it is kept out of the
    // per-frame checks.
    if (breaks() != 0) break;
    overlayMismatches += overlayShown() != (loop->MissionTimer < 5);
    // A text is stored only when it differs from the last one, so about 60 frames of "4" make one
    // entry.
    if (overlayShown() && (overlayTexts.empty() || overlayTexts.back() != overlaySeconds()))
      overlayTexts.push_back(overlaySeconds());
    if (belowZeroAt < 0 && loop->MissionTimer < 0) {
      belowZeroAt = frame;
      // About -0.017 is left here. Truncation makes that 0, where rounding down would show -1.
      EXPECT_EQ(countdown(), "Ad in: 0") << "the seconds are truncated toward zero";
      EXPECT_FALSE(loop->OnceActive);
    }
  }
  ASSERT_EQ(breaks(), 1);
  EXPECT_EQ(overlayMismatches, 0) << "the overlay shows exactly while fewer than 5 s are left";
  EXPECT_EQ(overlayTexts, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
  // 30 s are 1800 frames, and one was spent before this loop began counting. The margin of 1
  // covers the rounding of 1/60, which decides whether the last step lands just above or just
  // below 0.
  EXPECT_NEAR(belowZeroAt, 30 * 60 - 1, 1) << "the commit frame counted the first 1/60 s";
  EXPECT_EQ(frame, belowZeroAt + 1) << "the break comes one frame after the countdown passes below 0";

  // The break frame: the panel was switched on and off, the interstitial asked for, all reset.
  EXPECT_EQ(loop->MissionTimer, 30);
  EXPECT_FALSE(loop->OnceActive);
  EXPECT_FALSE(loop->stop);
  EXPECT_FALSE(overlayShown());
  // Both counts are 1 in the same frame: the panel does not stay up after its break.
  EXPECT_EQ(probes[0]->enables, 1);
  EXPECT_EQ(probes[0]->disables, 1);
  EXPECT_FALSE(loop->inappanels[0]->activeSelf());
  EXPECT_EQ(shows(kI), 1);
  // The break resets the timer but not the text, which is written again when counting resumes a
  // frame later.
  EXPECT_EQ(countdown(), "Ad in: 0");

  Frames(1);
  EXPECT_EQ(countdown(), "Ad in: 29") << "counting again from 30";
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(breaks(), 1);
}

// Quarter-second frames land the countdown on 0 exactly: it is decremented once more first.
TEST_F(AdBreak, ACountdownLandingOnZeroCountsOnceMoreBeforeTheBreak) {
  // A quarter has an exact float value, so the countdown can be compared for equality: 0.75 after
  // the commit, then 0.5, 0.25, 0 and -0.25. The break follows in the frame after that.
  engine().SetFrameTime(0.25f);
  BuildBreak({.interval = 1});
  ASSERT_EQ(loop->MissionTimer, 0.75f);
  Frames(2);
  ASSERT_EQ(loop->MissionTimer, 0.25f);
  Frames(1);
  EXPECT_EQ(loop->MissionTimer, 0);
  EXPECT_FALSE(loop->OnceActive);
  Frames(1);
  EXPECT_EQ(loop->MissionTimer, -0.25f);
  EXPECT_EQ(breaks(), 0);
  Frames(1);
  EXPECT_EQ(breaks(), 1);
}

TEST_F(AdBreak, NinetySecondsLeaveTheSceneTextUntilTheLastMinute) {
  BuildBreak({.interval = 90});
  EXPECT_EQ(countdown(), kSceneText);
  // With the commit frame that makes just over 29.9 s, so about 60.08 s are left, still above the
  // minute.
  Seconds(29.9);
  EXPECT_GT(loop->MissionTimer, 60);
  EXPECT_EQ(countdown(), kSceneText);
  ASSERT_GT(FramesUntil([&] { return loop->MissionTimer < 60; }, 60), 0);
  // The first frame below 60 writes the text, so "60" is never shown.
  EXPECT_EQ(countdown(), "Ad in: 59");
  EXPECT_FALSE(overlayShown());
}

// Before any fetch "AdTimeGP" reads 0: counting from it would hold a break every second frame.
struct IdleCase {
  const char* name;
  std::optional<float> interval;
};
class IdleInterval : public AdBreak, public testing::WithParamInterface<IdleCase> {};
TEST_P(IdleInterval, WaitsWithoutABreakUntilAPositiveIntervalArrives) {
  BuildBreak({.interval = GetParam().interval, .firebase = true});
  // An overlay that starts switched off would pass the later check by itself. Switched on here, it
  // has to be turned off by the idle timer.
  loop->adbreak->SetActive(true);  // left on by the scene
  // Ten seconds, enough for hundreds of breaks if the timer counted from 0.
  Frames(600);
  EXPECT_TRUE(loop->idle());
  EXPECT_EQ(breaks(), 0);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(shows(kI), 0);
  EXPECT_EQ(probes[0]->enables, 0);
  EXPECT_FALSE(overlayShown()) << "the overlay is off while idle";
  EXPECT_EQ(countdown(), kSceneText);

  Prefs::SetFloat("AdTimeGP", 30);  // a fetch completes
  Frames(1);
  EXPECT_FALSE(loop->idle());
  EXPECT_EQ(countdown(), "Ad in: 29") << "read again the next frame, counting from it at once";
  EXPECT_NEAR(loop->MissionTimer, 30 - 1.0f / 60, 1e-4);
  // About 1800 frames, the full 30 s: the time spent idle is not taken off the first countdown.
  EXPECT_GT(UntilBreak(31 * 60), 29 * 60);
  // The first break after the idle time is still number one.
  EXPECT_EQ(Events(), std::vector<std::string>{"wildhollow1"});
}
// Infinity less a frame is still infinity, and comparisons such as "below 0" are false for a NaN,
// so neither would ever reach a break. A test for "not above 0" written as <= 0 would let both
// through, which is why they have rows here.
const IdleCase kIdleCases[] = {
    {"NeverFetched", std::nullopt},
    {"Zero", 0.0f},
    {"Negative", -5.0f},
    {"Infinite", std::numeric_limits<float>::infinity()},
    {"NotANumber", std::numeric_limits<float>::quiet_NaN()},
};
INSTANTIATE_TEST_SUITE_P(Intervals, IdleInterval, testing::ValuesIn(kIdleCases),
                         [](const testing::TestParamInfo<IdleCase>& i) { return std::string(i.param.name); });

TEST_F(AdBreak, AnIntervalClearedBeforeTheBreakLeavesTheTimerIdleAfterIt) {
  BuildBreak({.interval = 1});
  // Cleared once the countdown is under way. The break still comes after about a second, and the
  // interval is read again only for the next round, which finds 0 and goes idle.
  Prefs::SetFloat("AdTimeGP", 0);
  ASSERT_GT(UntilBreak(120), 0) << "the running countdown is not re-read";
  EXPECT_TRUE(loop->idle());
  Frames(300);
  EXPECT_EQ(breaks(), 1);
  EXPECT_FALSE(overlayShown());
}

TEST_F(AdBreak, RemoveAdsFreezesTheShownOverlayUntilItReadsZeroAgain) {
  BuildBreak({.interval = 10});
  ASSERT_GT(FramesUntil([&] { return overlayShown() && overlaySeconds() == "3"; }, 10 * 60), 0);
  const float frozenAt = loop->MissionTimer;
  Prefs::SetInt("RemoveAds", 1);
  // Far longer than the three to four seconds left, so a countdown that still ran would have
  // reached its break.
  Seconds(20);
  EXPECT_EQ(loop->MissionTimer, frozenAt);
  EXPECT_TRUE(overlayShown()) << "the overlay stays as it was";
  EXPECT_EQ(overlaySeconds(), "3");
  EXPECT_EQ(countdown(), "Ad in: 3");
  EXPECT_EQ(breaks(), 0);

  Prefs::SetInt("RemoveAds", 0);
  const int frames = UntilBreak(5 * 60);
  // The countdown goes on from where it stood. Frozen at about 3.98 it needs some 239 frames to
  // pass 0 and one more for the break, give or take one for rounding.
  EXPECT_NEAR(frames, std::ceil(frozenAt * 60) + 1, 1);
}

// The count behind the event name starts at 0 with every new timer, whatever the preference held.
TEST_F(AdBreak, BreaksSendWildhollowOneThenTwo) {
  Prefs::SetInt("AdBreaktime", 7);
  BuildBreak({.interval = 1, .firebase = true});
  EXPECT_EQ(breaks(), 0);
  ASSERT_GT(UntilBreak(120), 0);
  // The first interstitial is closed and another filled before the next break, so that the second
  // break has one to show.
  Close(kI);
  MakeReady(kI);
  ASSERT_GT(UntilBreak(120), 0);
  EXPECT_EQ(breaks(), 2);
  EXPECT_EQ(Events(), (std::vector<std::string>{"wildhollow1", "wildhollow2"}));
  EXPECT_EQ(shows(kI), 2);
}

// What a break does with each of its outside parts missing.
struct BreakCase {
  const char* name;
  BreakOptions options;
  NetworkReachability reachability;
  bool unsetPanel;  // the one panel destroyed before the break
  // Whether an interstitial is expected to show, and below it whether an analytics event is
  // expected. The break itself is expected in every case.
  bool interstitial;
  bool event;
};
class BreakParts : public AdBreak, public testing::WithParamInterface<BreakCase> {};
TEST_P(BreakParts, TheBreakIsCountedWhateverIsMissing) {
  const BreakCase& c = GetParam();
  BuildBreak(c.options);
  // Changed only after the build, so the interstitial is already filled. In the offline case it
  // stays unshown because of the network and not for want of an ad.
  Engine::Current().SetInternetReachability(c.reachability);
  // The list keeps its entry, which now refers to a destroyed object. The break may pick it and
  // must still count, show the ad and send the event.
  if (c.unsetPanel) Destroy(*loop->inappanels[0]);
  const size_t errors = Log::Count(LogLevel::Error);
  ASSERT_GT(UntilBreak(120), 0);
  EXPECT_EQ(breaks(), 1);
  EXPECT_EQ(Events().size(), c.event ? 1u : 0u);
  // The count for the manager's own interstitial is asked for only when there is a manager. The
  // sandbox total below covers the case without one.
  if (c.options.manager) {
    EXPECT_EQ(shows(kI), c.interstitial ? 1 : 0);
  }
  EXPECT_EQ(sandbox().shows().size(), c.interstitial ? 1u : 0u);
  EXPECT_EQ(Log::Count(LogLevel::Error), errors) << "nothing is logged";
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(loop->MissionTimer, 1);
  EXPECT_FALSE(loop->stop);
}
constexpr auto kOnline = NetworkReachability::ReachableViaLocalAreaNetwork;
// Offline still expects the event: only the interstitial depends on the network. CarrierData and
// NoAnalytics expect none because they run without an analytics manager.
const BreakCase kBreakCases[] = {
    {"Everything", {.interval = 1, .firebase = true}, kOnline, false, true, true},
    {"CarrierData", {.interval = 1}, NetworkReachability::ReachableViaCarrierDataNetwork, false, true, false},
    {"Offline", {.interval = 1, .firebase = true}, NetworkReachability::NotReachable, false, false, true},
    {"NoAdManager", {.interval = 1, .manager = false}, kOnline, false, false, false},
    {"NoAnalytics", {.interval = 1}, kOnline, false, true, false},
    {"NoPanels", {.interval = 1, .panels = 0, .firebase = true}, kOnline, false, true, true},
    {"UnsetPanel", {.interval = 1, .firebase = true}, kOnline, true, true, true},
};
INSTANTIATE_TEST_SUITE_P(Parts, BreakParts, testing::ValuesIn(kBreakCases),
                         [](const testing::TestParamInfo<BreakCase>& i) { return std::string(i.param.name); });

TEST_F(AdBreak, BreaksPickTheirPanelAtRandomAndShowNoOther) {
  BuildBreak({.interval = 0.05f, .panels = 3});
  // At 0.05 s a break comes every few frames, so 10 are plenty. With even picks among three
  // panels, the chance that a given one is missed 60 times is (2/3)^60, about 3 in 100 billion, so
  // the random choice does not make the test flaky.
  for (int i = 0; i < 60; ++i) ASSERT_GT(UntilBreak(10), 0);
  int enables = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_GT(probes[i]->enables, 0) << "panel " << i << " never picked";
    EXPECT_EQ(probes[i]->enables, probes[i]->disables);
    EXPECT_FALSE(loop->inappanels[i]->activeSelf());
    enables += probes[i]->enables;
  }
  // The sum would exceed 60 if a break ever switched on two panels, and fall short if one switched
  // on none.
  EXPECT_EQ(enables, 60) << "one panel per break";
}

TEST_F(AdBreak, ABreakHeldDuringAPauseSetsTheTimeScaleBackToOne) {
  BuildBreak({.interval = 1});
  ASSERT_GT(FramesUntil([&] { return loop->MissionTimer < 0; }, 120), 0);
  // Once the countdown is below 0 the break no longer needs scaled time to pass, so it comes in
  // the next frame even at scale 0.
  Time::SetTimeScale(0);  // paused with the countdown already below 0
  Frames(1);
  EXPECT_EQ(breaks(), 1);
  EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(AdBreak, ThePausedCountdownStandsStill) {
  BuildBreak({.interval = 10});
  Time::SetTimeScale(0);
  Frames(1);
  const float at = loop->MissionTimer;
  RealSeconds(30);
  EXPECT_EQ(loop->MissionTimer, at);
  EXPECT_EQ(breaks(), 0);
  // Waiting alone leaves the pause in place. The scale goes back to 1 with a break or with
  // Cross().
  EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(AdBreak, CrossInTheLastFiveSecondsRestartsWithoutABreak) {
  BuildBreak({.interval = 8});
  ASSERT_GT(FramesUntil([&] { return overlayShown(); }, 8 * 60), 0);
  // Paused first, so that the scale of 1 checked below can only have been set by Cross().
  Time::SetTimeScale(0);
  loop->Cross();
  EXPECT_FALSE(overlayShown());
  // Back to the full interval inside the call. The countdown text follows with the next frame,
  // when about 7.98 reads as 7.
  EXPECT_EQ(loop->MissionTimer, 8);
  EXPECT_EQ(Time::timeScale(), 1);
  Frames(1);
  EXPECT_EQ(countdown(), "Ad in: 7");
  EXPECT_EQ(breaks(), 0);
  EXPECT_EQ(probes[0]->enables, 0);
  EXPECT_EQ(shows(kI), 0);
  EXPECT_FALSE(overlayShown());
}

TEST_F(AdBreak, TimestopIsReachedByNameOnly) {
  BuildBreak();
  // The method is given as a string, so a changed name would still compile here and show up only
  // as a scale that stays at 1.
  loop->gameObject().SendMessage("timestop");
  EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(AdBreak, LoadsFromASceneFileWithItsSkipButtonBound) {
  // Written before the load, because loading already runs the timer's first counting frame: the
  // text reads 5 below with no frame stepped in between.
  Prefs::SetFloat("AdTimeGP", 6);
  const char* json = R"({ "objects": [
    { "name": "AdBreak", "components": [ { "component": "InapLoop", "adbreak": "AdBreak/Overlay",
        "breaktime": "AdBreak/Overlay/Seconds", "time": "AdBreak/Countdown", "inappanels": ["AdBreak/Panel"] } ] },
    { "name": "Overlay", "parent": "AdBreak", "active": false },
    { "name": "Seconds", "parent": "AdBreak/Overlay", "components": [ { "component": "Text" } ] },
    { "name": "Countdown", "parent": "AdBreak", "components": [ { "component": "Text", "text": "Ad" } ] },
    { "name": "Panel", "parent": "AdBreak", "active": false },
    { "name": "Skip", "parent": "AdBreak/Overlay", "components": [ { "component": "Button",
        "onClick": [ { "object": "AdBreak", "component": "InapLoop", "method": "Cross" } ] } ] }
  ] })";
  LoadSceneText(json, "game.json");
  InapLoop& l = *engine().Find("AdBreak")->GetComponent<InapLoop>();
  EXPECT_EQ(l.time->text, "Ad in: 5");
  // The button sits under the overlay, and Find sees only active objects, so the test must wait
  // for the overlay before it can look the button up.
  ASSERT_GT(FramesUntil([&] { return l.adbreak->activeSelf(); }, 6 * 60), 0);
  EXPECT_TRUE(engine().Find("AdBreak/Overlay/Skip")->GetComponent<Button>()->Click());
  EXPECT_FALSE(l.adbreak->activeSelf());
  // No frame runs after the click, so the reset is the work of the bound method and not of a later
  // update.
  EXPECT_EQ(l.MissionTimer, 6);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
