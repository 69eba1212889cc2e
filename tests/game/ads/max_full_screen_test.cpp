// The MAX full-screen units: the show entries and their fallbacks, the overlay routines in real
// time, the loads and their flags, the event handlers and the one pending reward.
#include "ads_world.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"

#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

constexpr Unit kI = Unit::Interstitial;
constexpr Unit kRI = Unit::RewardedInterstitial;
constexpr Unit kRV = Unit::Rewarded;
constexpr Unit kAllUnits[] = {kI, kRI, kRV};

class MaxFullScreen : public AdsWorld {
 protected:
  // These flags are static members of AdsManager, so the check needs no fixture state. One left
  // set changes later calls: IsDisplayInterstitial, for example, blocks the next interstitial
  // request.
  static void ExpectNoShowFlags() {
    EXPECT_FALSE(AdsManager::RewardVideoads);
    EXPECT_FALSE(AdsManager::RewardedInterstitial);
    EXPECT_FALSE(AdsManager::IsDisplayInterstitial);
  }
  void ExpectShown(std::optional<Unit> shown) {
    // An empty optional compares unequal to each unit, so nullopt demands zero shows everywhere.
    // With kI it demands one interstitial show and none of the other two. The counts are totals,
    // so this fits tests with at most one show so far.
    for (Unit u : kAllUnits) EXPECT_EQ(shows(u), shown == u ? 1 : 0) << UnitName(u) << " shows";
  }
  // Readiness without a request (a unit MAX already holds an ad for).
  void SetReady(const std::vector<Unit>& units, bool ready = true) {
    // Setting readiness straight in the sandbox leaves the request counters alone, which lets a
    // test demand an exact count of 0 or 1 afterwards.
    for (Unit u : units) sandbox().SetMaxReady(id(u), ready);
    Frames(1);
  }
  void Pause() {
    // Scale 0 stands for a paused game. Waits measured in real seconds still run out, which the
    // paused runs of OverlayTiming depend on.
    Time::SetTimeScale(0);
    Frames(1);
  }
};

// ---- ShowRewardedVideo: every path, directly and behind the overlay ----------------------------

struct RewardedPath {
  const char* name;
  bool showLoading;
  // These units are filled before the show is called; an empty list means that no unit has an ad.
  std::vector<Unit> ready;
  // Holds nullopt when the call must end without an ad, in which case the callback must not be
  // stored either.
  std::optional<Unit> shown;
  // True when the show call itself must send one request for the rewarded unit, apart from those
  // made while preparing the case.
  bool rewardedRequested;
};
class RewardedPaths : public MaxFullScreen, public testing::WithParamInterface<RewardedPath> {};

TEST_P(RewardedPaths, ShowPaysOnceAndClearsItsFlags) {
  const RewardedPath& p = GetParam();
  Build({.showLoading = p.showLoading});
  for (Unit u : p.ready) MakeReady(u);
  // The baseline is read after MakeReady, because filling the rewarded unit may itself have made a
  // request. Only the difference belongs to ShowRewardedVideo.
  const int rewardedRequests = requests(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  // The longest overlay path shows its ad after 2 s and switches the overlay off after 3 s, so 3.5
  // s covers it with a margin.
  if (p.showLoading) RealSeconds(3.5);
  Frames(1);
  ExpectShown(p.shown);
  EXPECT_EQ(requests(kRV) - rewardedRequests, p.rewardedRequested ? 1 : 0);
  // Nothing in this test completes the new request, so the loading flag stays set exactly when a
  // request was sent.
  EXPECT_EQ(ads->isRewardedVideoLoading, p.rewardedRequested);
  EXPECT_EQ(pendingReward(), p.shown.has_value()) << "a show that goes ahead stores its callback, no other";
  if (!p.shown) {
    ExpectNoShowFlags();
    return;
  }
  if (*p.shown == kRV) {
    EXPECT_TRUE(AdsManager::RewardVideoads);
    Reward();
    EXPECT_EQ(paid, 1);
    Close(kRV);
  } else {
    EXPECT_TRUE(AdsManager::RewardedInterstitial);
    EXPECT_EQ(AdsManager::IsDisplayInterstitial, *p.shown == kI);
    EXPECT_EQ(paid, 0) << "paid before the close";
    Close(*p.shown);
  }
  EXPECT_EQ(paid, 1);
  EXPECT_FALSE(pendingReward());
  ExpectNoShowFlags();
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  if (p.showLoading) {
    EXPECT_FALSE(overlayOn());
  }
}

// The fallback prefers the rewarded-interstitial unit, the reverse of ShowInterstitial. With kI
// and kRI ready and no rewarded ad, the direct call shows kRI and still sends one rewarded
// request. Behind the overlay, the request is sent only when the interstitial unit is ready.
const RewardedPath kRewardedPaths[] = {
    {"DirectRewardedReady", false, {kRV, kI, kRI}, kRV, false},
    {"DirectOnlyInterstitial", false, {kI}, kI, true},
    {"DirectBothInterstitialUnitsPrefersRewardedInterstitial", false, {kI, kRI}, kRI, true},
    {"DirectOnlyRewardedInterstitial", false, {kRI}, kRI, true},
    {"DirectNothingReady", false, {}, std::nullopt, true},
    {"OverlayRewardedReady", true, {kRV, kI, kRI}, kRV, false},
    {"OverlayOnlyInterstitial", true, {kI}, kI, true},
    {"OverlayBothInterstitialUnitsPrefersRewardedInterstitial", true, {kI, kRI}, kRI, true},
    // The overlay routine looks only at the interstitial unit before it falls back.
    {"OverlayOnlyRewardedInterstitialShowsNothing", true, {kRI}, std::nullopt, false},
    {"OverlayNothingReadyRequestsNothing", true, {}, std::nullopt, false},
};
// GoogleTest appends the returned string to the test name, so each name must be unique within its
// table and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ready, RewardedPaths, testing::ValuesIn(kRewardedPaths),
                         [](const testing::TestParamInfo<RewardedPath>& i) { return std::string(i.param.name); });

// With the rewarded handlers never subscribed, the rewarded ad could never pay: it is passed over.
class RewardedAdSwitchedOff : public MaxFullScreen, public testing::WithParamInterface<bool> {};
TEST_P(RewardedAdSwitchedOff, ShowRewardedVideoFallsBackAndRequestsNoRewardedAd) {
  Build({.rewardedOn = false, .showLoading = GetParam()});
  // The rewarded unit is ready on purpose: passing it over must come from the missing handlers and
  // not from a lack of fill. SetReady makes no request, so the count below can be held to exactly
  // 0.
  SetReady({kRV, kI});
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  // One wait serves both modes. The direct call has shown its ad already, and the overlay call
  // needs 2 s to do so.
  RealSeconds(3.5);
  ExpectShown(kI);
  EXPECT_EQ(requests(kRV), 0);
  EXPECT_FALSE(ads->isRewardedVideoLoading);
  EXPECT_FALSE(AdsManager::RewardVideoads);
  Close(kI);
  EXPECT_EQ(paid, 1);
}
INSTANTIATE_TEST_SUITE_P(Entry, RewardedAdSwitchedOff, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Overlay" : "Direct"; });

// The ads-off switch stops ShowInterstitial, as the AdsOff rows of its table show, but a rewarded
// video must still show and pay.
TEST_F(MaxFullScreen, RewardedShowsIgnoreTheAdsOffSwitch) {
  Build({.adsOn = false});
  MakeReady(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  ExpectShown(kRV);
  Reward();
  EXPECT_EQ(paid, 1);
}

// ---- the overlay routines in real time ------------------------------------------------------------

class OverlayTiming : public MaxFullScreen, public testing::WithParamInterface<bool> {};

TEST_P(OverlayTiming, RewardedAdShowsTwoSecondsAfterTheRequestBehindTheOverlay) {
  Build({.showLoading = true});
  MakeReady(kRV);
  // The pause comes before the call, so a wait measured in scaled time would never end and the
  // paused run would fail.
  if (GetParam()) Pause();
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  EXPECT_TRUE(overlayOn()) << "switched on at once";
  RealSeconds(1.9);
  EXPECT_EQ(shows(kRV), 0);
  EXPECT_FALSE(pendingReward()) << "the callback is stored with the show";
  // 1.9 s plus 0.2 s makes 2.1 s, so the show must fall between 1.9 and 2.1 s after the call. The
  // same bracketing puts the overlay's end between 2.9 and 3.1 s.
  RealSeconds(0.2);
  EXPECT_EQ(shows(kRV), 1);
  EXPECT_TRUE(AdsManager::RewardVideoads);
  EXPECT_TRUE(overlayOn());
  RealSeconds(0.8);
  EXPECT_TRUE(overlayOn());
  RealSeconds(0.2);
  EXPECT_FALSE(overlayOn());
  EXPECT_EQ(Time::timeScale(), GetParam() ? 0.0f : 1.0f) << "the overlay leaves the time scale alone";
  Reward();
  EXPECT_EQ(paid, 1);
  // In the paused run it is the reward event that brings the scale from 0 back to 1; the running
  // run only checks that it stays 1.
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_P(OverlayTiming, StandInRoutineShowsTheInterstitialUnitWhileTheOuterRoutineDropsTheOverlay) {
  Build({.showLoading = true});
  MakeReady(kI);
  if (GetParam()) Pause();
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  EXPECT_TRUE(overlayOn());
  EXPECT_EQ(requests(kRV), 1) << "the rewarded ad is requested at once";
  RealSeconds(1.1);
  EXPECT_FALSE(overlayOn()) << "the outer routine switches it off after 1 s";
  EXPECT_EQ(shows(kI), 0);
  RealSeconds(1.0);
  EXPECT_EQ(shows(kI), 1);
  EXPECT_TRUE(AdsManager::IsDisplayInterstitial);
  EXPECT_TRUE(AdsManager::RewardedInterstitial);
  // The outer routine has already switched the overlay off, so a second switch-off would leave no
  // trace. Turning it on by hand at 2.1 s makes the one at 3 s visible.
  overlay->SetActive(true);
  RealSeconds(1.0);
  EXPECT_FALSE(overlayOn()) << "and the stand-in routine again after 3 s";
  Close(kI);
  EXPECT_EQ(paid, 1);
}

TEST_P(OverlayTiming, ChosenAdIsShownWithoutASecondReadinessTest) {
  Build({.showLoading = true});
  MakeReady(kI);
  if (GetParam()) Pause();
  ads->ShowInterstitial();
  // During the wait the chosen unit goes stale and the other one fills: the routine keeps its
  // choice, and MAX reports the display failure.
  SetReady({kI}, false);
  // Now the choice made at the call and a fresh choice would differ: the interstitial unit is
  // stale and the other is ready. A routine that tested again after its wait would show kRI.
  SetReady({kRI});
  int failures = 0;
  // A failed display adds nothing to the show counts, so the failure event is the evidence that
  // the routine tried the stale unit.
  sdk::max::callbacks().Interstitial.OnAdDisplayFailedEvent += [&failures](auto&&...) { ++failures; };
  RealSeconds(1.9);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(overlayOn());
  RealSeconds(0.2);
  EXPECT_EQ(failures, 1) << "the stale unit was shown";
  EXPECT_FALSE(AdsManager::IsDisplayInterstitial) << "the failed show's flag is cleared";
  EXPECT_EQ(allShows(), 0) << "the rewarded-interstitial unit was not taken instead";
  EXPECT_FALSE(AdsManager::RewardedInterstitial);
}

// The parameter says whether the game is paused before the call, so each timing is checked at
// scale 0 and at scale 1.
INSTANTIATE_TEST_SUITE_P(TimeScale, OverlayTiming, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Paused" : "Running"; });

// ---- ShowInterstitial ---------------------------------------------------------------------------

struct InterstitialCase {
  const char* name;
  bool adsOn;
  bool showLoading;
  std::vector<Unit> ready;
  // The unit that must appear, or nullopt when ads are off or neither unit is ready.
  std::optional<Unit> shown;
  bool overlayAfter;  // the overlay was on before the call
};
class InterstitialShows : public MaxFullScreen, public testing::WithParamInterface<InterstitialCase> {};

TEST_P(InterstitialShows, ShowOneUnitOrNothingAndRequestNothing) {
  const InterstitialCase& c = GetParam();
  Build({.adsOn = c.adsOn, .showLoading = c.showLoading});
  SetReady(c.ready);
  // Starting with the overlay on separates a call that leaves it alone from one that switches it
  // off. From an off state both would look the same.
  overlay->SetActive(true);
  ads->ShowInterstitial();
  RealSeconds(3.5);
  ExpectShown(c.shown);
  EXPECT_EQ(requests(kI) + requests(kRI), 0) << "the preload loop makes the requests";
  EXPECT_EQ(overlayOn(), c.overlayAfter);
  EXPECT_EQ(AdsManager::IsDisplayInterstitial, c.shown == kI);
  EXPECT_EQ(AdsManager::RewardedInterstitial, c.shown == kRI);
  EXPECT_FALSE(pendingReward()) << "a plain show takes no callback";
  if (!c.shown) return;
  // Pausing while the ad is up gives the close something to restore; at scale 1 the check below
  // would prove nothing.
  Pause();
  Close(*c.shown);
  ExpectNoShowFlags();
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  EXPECT_EQ(Time::timeScale(), 1.0f) << "a close while paused restores the time scale";
}

// The interstitial unit comes first here, and the rewarded-interstitial unit is taken only when it
// is not ready. With ads off the call ends before the overlay routine, so an overlay that was on
// stays on, while with nothing ready the routine still switches it off.
const InterstitialCase kInterstitialCases[] = {
    {"DirectInterstitialFirst", true, false, {kI, kRI}, kI, true},
    {"DirectRewardedInterstitialInItsPlace", true, false, {kRI}, kRI, true},
    {"DirectNothingReady", true, false, {}, std::nullopt, true},
    {"DirectAdsOff", false, false, {kI, kRI}, std::nullopt, true},
    {"OverlayInterstitialFirst", true, true, {kI, kRI}, kI, false},
    {"OverlayRewardedInterstitialInItsPlace", true, true, {kRI}, kRI, false},
    {"OverlayNothingReadySwitchesTheOverlayOff", true, true, {}, std::nullopt, false},
    {"OverlayAdsOffLeavesTheOverlayAlone", false, true, {kI, kRI}, std::nullopt, true},
};
INSTANTIATE_TEST_SUITE_P(Ready, InterstitialShows, testing::ValuesIn(kInterstitialCases),
                         [](const testing::TestParamInfo<InterstitialCase>& i) { return std::string(i.param.name); });

TEST_F(MaxFullScreen, NothingReadyOverlaySwitchesOffAfterOneSecond) {
  Build({.showLoading = true});
  // The overlay is put on by the test, since with nothing ready the routine does not switch it on
  // and its switch-off could not be seen.
  overlay->SetActive(true);
  ads->ShowInterstitial();
  RealSeconds(0.9);
  EXPECT_TRUE(overlayOn()) << "the routine never switched it on, and waits 1 s to switch it off";
  RealSeconds(0.2);
  EXPECT_FALSE(overlayOn());
}

TEST_F(MaxFullScreen, OverlayRoutinesRunWithoutAnOverlayObject) {
  Build({.showLoading = true, .overlay = false});
  MakeReady(kI);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  RealSeconds(3.5);
  ads->ShowInterstitial();
  RealSeconds(3.5);
  EXPECT_EQ(shows(kI), 1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// ---- the pending reward -------------------------------------------------------------------------------

TEST_F(MaxFullScreen, RewardEventWithAnEmptySlotRestoresTimeAndCallsNothing) {
  Build();
  // The flag is set by hand without a show, so the handler meets the state of a running video with
  // no callback stored. It must still restore the time and clear the flag.
  AdsManager::RewardVideoads = true;
  Pause();
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(AdsManager::RewardVideoads);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(MaxFullScreen, SecondRewardEventOfOneShowCallsNothing) {
  Build();
  MakeReady(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  Reward();
  // The first event paid and emptied the slot, so this one finds no callback and the count stays
  // at 1.
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(paid, 1);
}

// What restores the time scale after a pause during an ad, and what does not.
struct TimeCase {
  const char* name;
  Unit shown;
  MaxEvent event;
  // The expected time scale once the event is handled: 1 means restored, 0 means that the pause
  // still holds.
  float after;
};
class TimeScaleAfterAds : public MaxFullScreen, public testing::WithParamInterface<TimeCase> {};
TEST_P(TimeScaleAfterAds, EventWhilePaused) {
  const TimeCase& c = GetParam();
  Build();
  MakeReady(c.shown);
  int paid = 0;
  // The rewarded-interstitial case goes through ShowInterstitial too. It is the one unit made
  // ready there, so the fallback picks it.
  if (c.shown == kRV) ads->ShowRewardedVideo(Counting(paid));
  else ads->ShowInterstitial();
  Frames(1);
  Pause();
  Fire(c.shown, c.event);
  EXPECT_EQ(Time::timeScale(), c.after);
}
// For the rewarded ad the reward event restores the time scale and the close does not, so an ad
// closed without a reward leaves a pause in place. The interstitial units restore it on their
// close.
const TimeCase kTimeCases[] = {
    {"RewardEvent", kRV, MaxEvent::Reward, 1},
    {"InterstitialClose", kI, MaxEvent::Hidden, 1},
    {"RewardedInterstitialClose", kRI, MaxEvent::Hidden, 1},
    {"RewardedCloseLeavesThePause", kRV, MaxEvent::Hidden, 0},
};
INSTANTIATE_TEST_SUITE_P(Events, TimeScaleAfterAds, testing::ValuesIn(kTimeCases),
                         [](const testing::TestParamInfo<TimeCase>& i) { return std::string(i.param.name); });

TEST_F(MaxFullScreen, InterstitialCloseNeverPaysTheRewardedAdsCallback) {
  Build();
  MakeReady(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  Fire(kI, MaxEvent::Hidden);  // RewardedInterstitial clear
  EXPECT_EQ(paid, 0);
  EXPECT_TRUE(pendingReward());
  AdsManager::RewardedInterstitial = true;  // even with the flag of some other show set
  Fire(kI, MaxEvent::Hidden);
  EXPECT_EQ(paid, 0);
  Reward();
  EXPECT_EQ(paid, 1);
}

TEST_F(MaxFullScreen, RewardedAdClosedEarlyIsNotPaidByALaterInterstitialButALateRewardPaysOnce) {
  Build();
  MakeReady(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  // The close comes without a reward event, so the callback stays in the slot for a late reward
  // while the show flag is cleared.
  Close(kRV);
  EXPECT_FALSE(AdsManager::RewardVideoads) << "the preload loop may request the next video";
  EXPECT_TRUE(pendingReward());
  // A plain show falls back to the rewarded-interstitial unit, which sets RewardedInterstitial.
  MakeReady(kRI);
  ads->ShowInterstitial();
  EXPECT_EQ(shows(kRI), 1);
  EXPECT_TRUE(AdsManager::RewardedInterstitial);
  Close(kRI);
  EXPECT_EQ(paid, 0) << "an unearned reward";
  EXPECT_FALSE(AdsManager::RewardedInterstitial);
  // Some networks send the reward after the close.
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(paid, 1);
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(paid, 1);
}

TEST_F(MaxFullScreen, NextRewardedShowReplacesAPendingCallback) {
  Build();
  MakeReady(kRV);
  int first = 0, second = 0;
  ads->ShowRewardedVideo(Counting(first));
  Close(kRV);
  MakeReady(kI);
  ads->ShowRewardedVideo(Counting(second));
  EXPECT_EQ(shows(kI), 1);
  Close(kI);
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(MaxFullScreen, RewardedDisplayFailureDropsItsCallback) {
  Build();
  MakeReady(kRV);
  int paid = 0;
  ads->ShowRewardedVideo(Counting(paid));
  // The assertion makes sure that the failure was really delivered; otherwise the checks below
  // would judge a show still running.
  ASSERT_TRUE(sandbox().FailDisplay(AdNetwork::Max, id(kRV)));
  Frames(1);
  EXPECT_FALSE(pendingReward());
  EXPECT_FALSE(AdsManager::RewardVideoads);
  // A reward arriving after the failure must find an empty slot, since the ad was never displayed.
  Fire(kRV, MaxEvent::Reward);
  EXPECT_EQ(paid, 0);
}

// A display failure undoes what its show set, so the interstitial unit is requested again and a
// stand-in's callback cannot be paid by some later close.
struct DisplayFailureCase {
  const char* name;
  Unit unit;
  bool standIn;  // shown by ShowRewardedVideo in place of the rewarded ad
};
class DisplayFailure : public MaxFullScreen, public testing::WithParamInterface<DisplayFailureCase> {};
TEST_P(DisplayFailure, ClearsTheShowsFlagsAndItsCallback) {
  const DisplayFailureCase& c = GetParam();
  Build();
  MakeReady(c.unit);
  int paid = 0;
  if (c.standIn) ads->ShowRewardedVideo(Counting(paid));
  else ads->ShowInterstitial();
  ExpectShown(c.unit);
  ASSERT_TRUE(sandbox().FailDisplay(AdNetwork::Max, id(c.unit)));
  Frames(1);
  ExpectNoShowFlags();
  EXPECT_FALSE(pendingReward());
  // LoadInterstitial sends nothing while IsDisplayInterstitial is set, so one more request proves
  // that the failed show's flag is gone. The count is compared with a baseline because MakeReady
  // may have made a request.
  const int before = requests(kI);
  ads->LoadInterstitial();
  EXPECT_EQ(requests(kI), before + 1) << "the interstitial unit is not stuck";
  EXPECT_TRUE(ads->isInterstitialLoading);
  // A later plain show that falls back to the rewarded-interstitial unit pays nothing on close.
  SetReady({kRI});
  ads->ShowInterstitial();
  Close(kRI);
  EXPECT_EQ(paid, 0);
}
const DisplayFailureCase kDisplayFailures[] = {
    {"PlainInterstitial", kI, false},
    {"InterstitialStandIn", kI, true},
    {"RewardedInterstitialStandIn", kRI, true},
};
INSTANTIATE_TEST_SUITE_P(Shows, DisplayFailure, testing::ValuesIn(kDisplayFailures),
                         [](const testing::TestParamInfo<DisplayFailureCase>& i) { return std::string(i.param.name); });

// ---- loads and their flags ------------------------------------------------------------------------

struct LoadOutcome {
  const char* name;
  Unit unit;
  bool fill;
};
class LoadingFlags : public MaxFullScreen, public testing::WithParamInterface<LoadOutcome> {};
TEST_P(LoadingFlags, OutcomeClearsOnlyItsUnitsFlag) {
  const LoadOutcome& c = GetParam();
  Build();
  // All three loads are outstanding together, so an outcome handler that clears another unit's
  // flag is caught.
  for (Unit u : kAllUnits) {
    Load(u);
    EXPECT_TRUE(loadingFlag(u)) << UnitName(u);
    EXPECT_EQ(pending(u), 1) << UnitName(u);
  }
  if (c.fill) ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, id(c.unit)));
  else ASSERT_TRUE(sandbox().FailLoad(AdNetwork::Max, id(c.unit)));
  Frames(1);
  // If the rewarded-interstitial load fails, for example, its flag must be false while the
  // interstitial and rewarded flags stay true.
  for (Unit u : kAllUnits) EXPECT_EQ(loadingFlag(u), u != c.unit) << UnitName(u);
  EXPECT_EQ(Ready(c.unit), c.fill);
}
const LoadOutcome kLoadOutcomes[] = {
    {"InterstitialFilled", kI, true},
    {"InterstitialFailed", kI, false},
    {"RewardedInterstitialFilled", kRI, true},
    {"RewardedInterstitialFailed", kRI, false},
    {"RewardedFilled", kRV, true},
    {"RewardedFailed", kRV, false},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, LoadingFlags, testing::ValuesIn(kLoadOutcomes),
                         [](const testing::TestParamInfo<LoadOutcome>& i) { return std::string(i.param.name); });

// The event is fired without filling the unit, so the handler must ask MAX for readiness before it
// clears the loading flag.
TEST_F(MaxFullScreen, LoadedEventOfAnUnreadyUnitLeavesItsFlag) {
  Build();
  Load(kI);
  Load(kRI);
  Fire(kI, MaxEvent::Loaded);
  EXPECT_TRUE(ads->isInterstitialLoading);
  EXPECT_TRUE(ads->isRewardedInterstitialLoading);
}

struct LoadGate {
  const char* name;
  bool adsOn;
  Unit unit;
  // The state set up before the load: the unit already holds an ad, or a show flag says that an ad
  // is on screen.
  enum Prep { Nothing, UnitReady, InterstitialShowing, RewardedInterstitialShowing } prep;
  bool requests;
};
class LoadGates : public MaxFullScreen, public testing::WithParamInterface<LoadGate> {};
TEST_P(LoadGates, RequestOrLeaveTheFlag) {
  const LoadGate& c = GetParam();
  Build({.adsOn = c.adsOn});
  // The preparation must precede the load. SetReady makes no request of its own, so the count
  // afterwards is exactly 0 or 1.
  if (c.prep == LoadGate::UnitReady) SetReady({c.unit});
  if (c.prep == LoadGate::InterstitialShowing) AdsManager::IsDisplayInterstitial = true;
  if (c.prep == LoadGate::RewardedInterstitialShowing) AdsManager::RewardedInterstitial = true;
  Load(c.unit);
  EXPECT_EQ(requests(c.unit), c.requests ? 1 : 0);
  // A refused load must leave the loading flag clear, because no outcome event would follow to
  // clear it.
  EXPECT_EQ(loadingFlag(c.unit), c.requests);
}
// The interstitial unit is held back by the ads-off switch, by an ad it already has and by its
// show flag. The rewarded-interstitial unit is held back by readiness alone, and the rewarded unit
// requests in both of its cases.
const LoadGate kLoadGates[] = {
    {"InterstitialAdsOn", true, kI, LoadGate::Nothing, true},
    {"InterstitialAdsOff", false, kI, LoadGate::Nothing, false},
    {"InterstitialAlreadyReady", true, kI, LoadGate::UnitReady, false},
    {"InterstitialWhileShown", true, kI, LoadGate::InterstitialShowing, false},
    {"RewardedInterstitialAdsOff", false, kRI, LoadGate::Nothing, true},
    {"RewardedInterstitialAlreadyReady", true, kRI, LoadGate::UnitReady, false},
    {"RewardedInterstitialWhileShown", true, kRI, LoadGate::RewardedInterstitialShowing, true},
    {"RewardedAdsOff", false, kRV, LoadGate::Nothing, true},
    {"RewardedEvenWhenReady", true, kRV, LoadGate::UnitReady, true},
};
INSTANTIATE_TEST_SUITE_P(Loads, LoadGates, testing::ValuesIn(kLoadGates),
                         [](const testing::TestParamInfo<LoadGate>& i) { return std::string(i.param.name); });

class Clicks : public MaxFullScreen, public testing::WithParamInterface<Unit> {};
TEST_P(Clicks, MarkTheNextResumeToSkipTheAppOpenAd) {
  Build();
  // Checking the starting value first proves that the click set the flag and not the setup.
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown);
  Fire(GetParam(), MaxEvent::Clicked);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
}
INSTANTIATE_TEST_SUITE_P(Units, Clicks, testing::Values(kI, kRV),
                         [](const testing::TestParamInfo<Unit>& i) { return i.param == kI ? "Interstitial" : "Rewarded"; });

// ---- paid impressions ---------------------------------------------------------------------------------

struct RevenueCase {
  const char* name;
  Unit unit;
  bool firebase;
};
class Revenue : public MaxFullScreen, public testing::WithParamInterface<RevenueCase> {};
TEST_P(Revenue, GoesToTheAnalyticsManagerWhenThereIsOne) {
  const RevenueCase& c = GetParam();
  Build({.firebase = c.firebase});
  sdk::PaidOptions paid;
  paid.revenue = 0.25;
  sandbox().FireMax(kind(c.unit), MaxEvent::RevenuePaid, id(c.unit), paid);
  Frames(1);
  const auto& records = sdk::attribution::AttributionSandbox::Get().records();
  // This has to stop the test on a mismatch, since the first record is indexed below.
  ASSERT_EQ(records.size(), c.firebase ? 1u : 0u);
  if (c.firebase) {
    EXPECT_DOUBLE_EQ(records[0].data.eventRevenue, 0.25);
  }
  int impressions = 0;
  // The comparison yields 0 or 1, so the sum is the number of ad_impression events among whatever
  // else was logged.
  for (const auto& e : sdk::analytics::AnalyticsSandbox::Get().events()) impressions += e.name == "ad_impression";
  EXPECT_EQ(impressions, c.firebase ? 1 : 0);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u) << "an absent analytics manager is no fault";
}
const RevenueCase kRevenueCases[] = {
    {"InterstitialWithAnalytics", kI, true},
    {"RewardedInterstitialWithAnalytics", kRI, true},
    {"RewardedWithAnalytics", kRV, true},
    {"InterstitialDroppedWithoutAnalytics", kI, false},
    {"RewardedDroppedWithoutAnalytics", kRV, false},
};
INSTANTIATE_TEST_SUITE_P(Paid, Revenue, testing::ValuesIn(kRevenueCases),
                         [](const testing::TestParamInfo<RevenueCase>& i) { return std::string(i.param.name); });

// ---- a reward whose receiver is gone ---------------------------------------------------------------

class Grantee : public Behaviour {
  WH_COMPONENT(Grantee, Behaviour)
 public:
  int granted = 0;
  void Grant() { ++granted; }
};
WH_REGISTER_COMPONENT(Grantee)

class LateReward : public MaxFullScreen, public testing::WithParamInterface<bool> {};
TEST_P(LateReward, ReachesItsReceiverOrWarnsWhenItIsGone) {
  const bool gone = GetParam();
  Build();
  auto scene = Stage();
  Ref<Grantee> grantee = scene.Object("WeaponZone").AddComponent<Grantee>();
  scene.Commit();
  MakeReady(kRV);
  // The label passed here comes back in the warning text, so the string checked below must match
  // it.
  ads->ShowRewardedVideo(MakeRewardDelegate(grantee, &Grantee::Grant, "weapon"));
  if (gone) {
    // The receiver is destroyed between the show and the reward, while its delegate still waits in
    // the slot. Paying must then drop the reward with a warning instead of calling into the
    // destroyed component.
    Destroy(grantee->gameObject());
    Frames(1);
  }
  Reward();
  EXPECT_EQ(Logged(LogLevel::Warning, "reward for weapon dropped: its receiver is gone"), gone);
  if (!gone) {
    EXPECT_EQ(grantee->granted, 1);
  }
  // The slot is emptied whether or not the receiver was there to be paid.
  EXPECT_FALSE(pendingReward());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
INSTANTIATE_TEST_SUITE_P(Receiver, LateReward, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Gone" : "Present"; });

}  // namespace
