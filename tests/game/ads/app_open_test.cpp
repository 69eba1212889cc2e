// App-open ads: the AdMob ad shown on its first load, later ones only on a return under the resume
// rule (skip mark, 10 s UTC gap), the 4 h expiry in local time, retries, paid reports, and the MAX
// app-open ad of the test panel.
#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"
#include "support/engine_fixture.h"

#include <memory>
#include <string>

using namespace engine;
using game::AdMobMediation;
using game::AdsManager;
using game::FirebaseManager;
using game::RemoteSetting;
using sdk::AdNetwork;
using sdk::AdSandbox;
using testing_support::EngineTest;

namespace {

// Plays the life of app-open ads against the sandbox and checks what was requested, shown, logged
// and reported. The fixture installs a clock that only tests move, and its helpers stand in for
// the network (Deliver, CloseAd) and for the player (Return). What a return does depends on the
// held ad and on three statics of AdsManager: firstOpen, the skip mark OppenApp_Not_Shown and the
// stamp TimeForAppOpenAds. Tests of the resume rule start from SettleFirstShow, which uses up the
// first-open show and leaves one show and three requests on the counters. The clock has to be
// moved before Return, since that is when the gap is measured.
const std::string kUnit = "ca-app-pub-1234567890123456/1234567890";
const std::string kTestUnit = AdMobMediation::TestAppOpenID;

sdk::PaidOptions Micros(int64_t micros) {
  sdk::PaidOptions o;
  o.micros = micros;
  return o;
}
// The other options keep their defaults, so a failing report can be put down to this one gap.
sdk::PaidOptions WithoutResponseInfo() {
  sdk::PaidOptions o;
  o.withResponseInfo = false;
  return o;
}
sdk::PaidOptions WithoutAdapterInfo() {
  sdk::PaidOptions o;
  o.withAdapterInfo = false;
  return o;
}

// Wall clocks that move only when a test moves them, so a gap of exactly 10.0 s is exactly that.
class HeldClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  // Ignores the step that frames would add. Game time still runs, so Seconds(1.1) lets a
  // one-second retry fire while UTC and local time stand still.
  void Advance(double) override {}
};

// Switches for Build. The defaults describe a run in which app-open ads work and are reported; a
// test names only what it changes.
struct World {
  bool adsOn = true;
  bool appOpenEnabled = true;
  bool testMode = false;
  bool analytics = true;
};

class AppOpen : public EngineTest {
 protected:
  void SetUp() override {
    auto c = std::make_unique<HeldClock>(DateTime::FromUnixSeconds(1.8e9), TimeSpan::FromHours(2));
    // The raw pointer is taken before ownership moves to the engine. It stays usable only while
    // the engine keeps this clock.
    clock = c.get();
    engine().SetClock(std::move(c));
    sandbox().SetSettings({.autoplay = false});
  }

  // The start scene's ad objects; the manager's first frame requests the app-open ad.
  void Build(const World& s = {}) {
    // All settings are written before Commit, because the manager's first frame reads them when it
    // decides whether and for which unit to request.
    auto scene = Stage();
    GameObject& ads = scene.Object("Ads");
    manager = ads.AddComponent<AdsManager>();
    manager->adMobMediation.isAdMobAppOpenShowing = s.appOpenEnabled;
    manager->adMobMediation.AdMobAppOpen = kUnit;
    manager->adMobMediation.isAdAdmobTestAds = s.testMode;
    auto remote = scene.Object("Remote").AddComponent<RemoteSetting>();
    remote->Adon = s.adsOn;
    remote->adsManager = manager;
    if (s.analytics) scene.Object("Firebase").AddComponent<FirebaseManager>();
    scene.Commit();
  }

  static AdSandbox& sandbox() { return AdSandbox::Get(); }
  int Requests(const std::string& unit = kUnit) const { return sandbox().requestCount(AdNetwork::AdMob, unit); }
  int Shows(const std::string& unit = kUnit) const { return sandbox().showCount(AdNetwork::AdMob, unit); }
  // Fills one pending load and runs the frame that delivers it. The result tells whether a load
  // was pending; with two pending it has to be called twice.
  bool Deliver(const std::string& unit = kUnit, const sdk::PaidOptions& info = {}) {
    const bool pending = sandbox().CompleteLoad(AdNetwork::AdMob, unit, info);
    Frames(1);
    return pending;
  }
  // Close the ad on screen; the close event and the focus coming back follow.
  void CloseAd(const std::string& unit = kUnit) {
    ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, unit));
    // The focus coming back is a return like any other, so the resume rule runs in here too:
    // closing an ad can move the stamp and cause a request.
    Frames(2);
    ASSERT_TRUE(Application::isFocused());
  }
  // The player leaves the app and comes back.
  void Return() {
    // Losing and regaining focus happen without a frame between them; the frame afterwards lets
    // what the return started take effect.
    engine().SetFocus(false);
    engine().SetFocus(true);
    Frames(1);
  }
  // Moves both wall clocks by the same amount: the gap is measured in UTC, the expiry in local
  // time. No frame runs and no game time passes, so pending retries do not come closer.
  void LaterUtcAndLocal(double seconds) {
    clock->SetUtc(clock->UtcNow() + TimeSpan::FromSeconds(seconds));
    clock->SetLocal(clock->LocalNow() + TimeSpan::FromSeconds(seconds));
  }
  static DateTime Stamp() { return AdsManager::TimeForAppOpenAds; }
  // Counts the show lines since the capture was last cleared. After SettleFirstShow it therefore
  // starts from 0, while Shows() starts from 1.
  static size_t ShowCalls() {
    size_t n = 0;
    for (const LogLine& l : Log::Captured()) n += l.text == " AppOpen Ad ShowCall";
    return n;
  }

  // The first ad of the run has been shown and closed; the return it caused passed the gap check
  // (stamp = now) and found the used ad unavailable. Both replacement requests are settled, so a
  // fresh ad is held and nothing is pending.
  void SettleFirstShow(const World& s = {}) {
    Build(s);
    ASSERT_EQ(Requests(), 1);
    ASSERT_TRUE(Deliver());
    ASSERT_EQ(Shows(), 1);
    CloseAd();
    // Game time only: the retry fires, but the stamp is still exactly "now" on the held clock, so
    // the seconds a test adds later are the whole gap.
    Seconds(1.1);
    // One request from start-up, one from the return inside CloseAd and one from the close's retry
    // make three.
    ASSERT_EQ(Requests(), 3) << "the return's request and the close's retry";
    ASSERT_TRUE(Deliver());
    ASSERT_TRUE(Deliver());
    // No load may be left over, or a later Deliver would fill an old request instead of the one
    // under test.
    ASSERT_EQ(sandbox().pendingLoads(AdNetwork::AdMob, kUnit), 0);
    ASSERT_TRUE(manager->IsAppOpenAdAvailable());
    // Drops the lines of the first show so that the log checks see only what the test itself
    // causes.
    Log::ClearCapture();
  }

  // Not owned: the engine holds the clock that SetUp gave it.
  HeldClock* clock = nullptr;
  Ref<AdsManager> manager;
};

// ---- the first ad and the first return ----------------------------------------------------------

TEST_F(AppOpen, FirstAdIsShownTheMomentItLoads) {
  Build();
  EXPECT_EQ(Requests(), 1) << "start-up requests it with ads on";
  EXPECT_TRUE(AdsManager::firstOpen);
  EXPECT_EQ(Shows(), 0);
  ASSERT_TRUE(Deliver());
  EXPECT_FALSE(AdsManager::firstOpen);
  EXPECT_EQ(Shows(), 1);
  EXPECT_TRUE(Logged(LogLevel::Info, " AppOpen Ad ShowCall"));
  EXPECT_TRUE(Logged(LogLevel::Info, " Admob AppOpen Ad:WillDisplay"));
  EXPECT_EQ(Stamp(), DateTime::Min()) << "the first show does not touch the resume stamp";
}

TEST_F(AppOpen, LaterAdsWaitForAReturn) {
  SettleFirstShow();
  // Half a minute of game time with the wall clocks at rest: neither a timer nor a frame shows the
  // held ad.
  Seconds(30);
  EXPECT_EQ(Shows(), 1) << "a held ad is not shown on load once the first one was";
  LaterUtcAndLocal(11);
  Return();
  EXPECT_EQ(Shows(), 2);
}

TEST_F(AppOpen, ReturnBeforeAnyAdLoadedDoesNothing) {
  Build();
  // An hour is far beyond the gap, so the gap cannot be what prevents the show.
  LaterUtcAndLocal(3600);
  Return();
  EXPECT_EQ(ShowCalls(), 0u);
  EXPECT_EQ(Stamp(), DateTime::Min()) << "the gap check did not run";
  EXPECT_EQ(Requests(), 1);
}

TEST_F(AppOpen, FirstReturnAfterTheFirstLoadPassesAndStampsUtcNow) {
  Build();
  Deliver();
  // Two seconds would fail a gap measured from the first show. The return passes because that show
  // left the stamp at its minimum. The move also makes the expected stamp differ from the starting
  // time.
  LaterUtcAndLocal(2);
  CloseAd();
  EXPECT_EQ(Stamp(), clock->UtcNow()) << "from the minimum date-time the gap is long past";
  EXPECT_TRUE(Logged(LogLevel::Info, " Admob AppOpen Ad: No Ad Loaded")) << "the used ad cannot show again";
  EXPECT_EQ(Requests(), 2) << "a replacement at once";
  Seconds(1.1);
  EXPECT_EQ(Requests(), 3) << "and the close's own retry a second later";
}

TEST_F(AppOpen, StampIsUtcWhateverTheLocalClockSays) {
  Build();
  Deliver();
  // Local time is thrown back nine hours while UTC stays, so a stamp taken from the wrong clock
  // could not match.
  clock->SetLocal(clock->LocalNow() - TimeSpan::FromHours(9));
  CloseAd();
  EXPECT_EQ(Stamp(), clock->UtcNow());
}

// ---- the gap ---------------------------------------------------------------------------------

struct Gap {
  const char* name;
  double seconds;
  bool shown;
};
class ResumeGap : public AppOpen, public testing::WithParamInterface<Gap> {};
// The clocks stand still between the settling and the move, so the parameter is the exact distance
// from the stamp.
TEST_P(ResumeGap, ShowsOnlyWhenMoreThanTenSecondsPassed) {
  const Gap& g = GetParam();
  SettleFirstShow();
  const DateTime stamp = Stamp();
  LaterUtcAndLocal(g.seconds);
  Return();
  // One show is already counted from the settling, hence 2 or 1, while ShowCalls starts from a
  // cleared log and gives 1 or 0.
  EXPECT_EQ(Shows(), g.shown ? 2 : 1);
  EXPECT_EQ(ShowCalls(), g.shown ? 1u : 0u);
  EXPECT_EQ(Stamp(), g.shown ? clock->UtcNow() : stamp) << "a failed check leaves the stamp";
}
// The comparison is strict: 10.0 s is refused and 10.1 s passes. A clock set back a minute gives a
// gap of -60 s, which is refused like any other short one.
const Gap kGaps[] = {
    {"FiveSeconds", 5, false},
    {"ExactlyTen", 10.0, false},
    {"TenPointOne", 10.1, true},
    {"ElevenSeconds", 11, true},
    {"ClockSetBack", -60, false},
};
INSTANTIATE_TEST_SUITE_P(Returns, ResumeGap, testing::ValuesIn(kGaps),
                         [](const testing::TestParamInfo<Gap>& i) { return std::string(i.param.name); });

TEST_F(AppOpen, FailedCheckMeasuresTheNextReturnFromTheLastPass) {
  SettleFirstShow();
  const DateTime stamp = Stamp();
  LaterUtcAndLocal(5);
  Return();
  EXPECT_EQ(Shows(), 1);
  EXPECT_EQ(Stamp(), stamp);
  LaterUtcAndLocal(6);
  // The gap is 5 + 6 = 11 s from the last pass. Had the refused return moved the stamp, it would
  // be 6 s and the ad would stay hidden.
  Return();
  EXPECT_EQ(Shows(), 2) << "11 s after the stamp, though only 6 s after the last return";
  EXPECT_EQ(Stamp(), clock->UtcNow());
}

TEST_F(AppOpen, GapFollowsUtcNotLocalTime) {
  SettleFirstShow();
  // A minute is enough for the gap if local time were used, yet far below the four-hour expiry, so
  // the held ad stays available.
  clock->SetLocal(clock->LocalNow() + TimeSpan::FromSeconds(60));
  Return();
  EXPECT_EQ(Shows(), 1) << "local time moved a minute, UTC not at all";
}

// ---- the skip mark ------------------------------------------------------------------------------

TEST_F(AppOpen, SkipMarkIsConsumedWithoutTouchingTheStamp) {
  SettleFirstShow();
  const DateTime stamp = Stamp();
  AdsManager::OppenApp_Not_Shown = true;  // another ad was clicked or shown
  // Twenty seconds would pass the gap check, so only the mark can hold this ad back.
  LaterUtcAndLocal(20);
  Return();
  EXPECT_EQ(Shows(), 1);
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown);
  EXPECT_EQ(Stamp(), stamp);
  EXPECT_EQ(ShowCalls(), 0u);
  // The clock is not moved again. The skipped return left the stamp alone, so the gap is still 20
  // s and this return passes.
  Return();
  EXPECT_EQ(Shows(), 2) << "the next return is judged by the gap check";
}

TEST_F(AppOpen, TwoClicksThenTwoReturnsSkipOnlyTheFirst) {
  SettleFirstShow();
  AdsManager::OppenApp_Not_Shown = true;
  AdsManager::OppenApp_Not_Shown = true;
  LaterUtcAndLocal(20);
  Return();
  EXPECT_EQ(Shows(), 1);
  Return();
  EXPECT_EQ(Shows(), 2) << "a mark, not a count";
}

TEST_F(AppOpen, ItsOwnClickDoesNotSkipTheNextReturn) {
  SettleFirstShow();
  LaterUtcAndLocal(11);
  Return();
  ASSERT_EQ(Shows(), 2);
  // The app-open ad's own click must not set the skip mark; the return after the close would
  // otherwise use it up unseen.
  ASSERT_TRUE(sandbox().Click(AdNetwork::AdMob, kUnit));
  Frames(1);
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown);
  // This return comes 0 s after the stamp, so it is refused and requests nothing. The single
  // Deliver below fills the close's retry.
  CloseAd();
  Seconds(1.1);
  ASSERT_TRUE(Deliver());
  LaterUtcAndLocal(11);
  Return();
  EXPECT_EQ(Shows(), 3);
}

// ---- availability: expiry in local time, AdMob's answer -----------------------------------------

struct Expiry {
  const char* name;
  TimeSpan localLater;
  bool shown;
};
class AppOpenExpiry : public AppOpen, public testing::WithParamInterface<Expiry> {};
TEST_P(AppOpenExpiry, HeldAdLastsFourHoursOfLocalTime) {
  const Expiry& e = GetParam();
  SettleFirstShow();
  const int requests = Requests();
  // The ad was loaded at the current local time, so this offset is its exact age.
  clock->SetLocal(clock->LocalNow() + e.localLater);
  // UTC moves by 11 s in every case: the gap always passes and the expiry alone decides.
  clock->SetUtc(clock->UtcNow() + TimeSpan::FromSeconds(11));
  Return();
  EXPECT_EQ(Shows(), e.shown ? 2 : 1);
  EXPECT_EQ(Logged(LogLevel::Info, " Admob AppOpen Ad: No Ad Loaded"), !e.shown);
  EXPECT_EQ(Requests(), e.shown ? requests : requests + 1) << "an expired ad is replaced at once";
}
// The limit itself counts as expired: at 14399 s the ad is shown, at 14400 s it is not.
const Expiry kExpiries[] = {
    {"OneSecondBefore", TimeSpan::FromSeconds(4 * 3600 - 1), true},
    {"ExactlyFourHours", TimeSpan::FromHours(4), false},
    {"FiveHours", TimeSpan::FromHours(5), false},
};
INSTANTIATE_TEST_SUITE_P(LocalTime, AppOpenExpiry, testing::ValuesIn(kExpiries),
                         [](const testing::TestParamInfo<Expiry>& i) { return std::string(i.param.name); });

TEST_F(AppOpen, ExpiredAdIsReplacedAndTheReplacementShownAtTheNextReturn) {
  SettleFirstShow();
  // Local time ends up 4 h and 11 s later and UTC 11 s later, so the gap check passes and the
  // expiry is what stops the show.
  clock->SetLocal(clock->LocalNow() + TimeSpan::FromHours(4));
  LaterUtcAndLocal(11);
  Return();
  ASSERT_EQ(Shows(), 1);
  ASSERT_FALSE(manager->appOpenAd) << "the expired ad was destroyed before the new request";
  Deliver();
  Seconds(5);
  EXPECT_EQ(Shows(), 1) << "the replacement waits for a return";
  // A fresh gap is needed: the return that found the expired ad had passed the check and moved the
  // stamp, although nothing was shown.
  LaterUtcAndLocal(11);
  Return();
  EXPECT_EQ(Shows(), 2);
}

TEST_F(AppOpen, AdThatAdMobWillNotShowIsUnavailable) {
  SettleFirstShow();
  // Neither age nor gap is in the way here, so this covers the remaining condition of
  // IsAppOpenAdAvailable. The outcome matches an expired ad: no show, one replacement request.
  sandbox().SetAdMobCanShow(kUnit, false);
  Frames(1);
  EXPECT_FALSE(manager->IsAppOpenAdAvailable());
  const int requests = Requests();
  LaterUtcAndLocal(11);
  Return();
  EXPECT_EQ(Shows(), 1);
  EXPECT_TRUE(Logged(LogLevel::Info, " Admob AppOpen Ad: No Ad Loaded"));
  EXPECT_EQ(Requests(), requests + 1);
}

// ---- retries ------------------------------------------------------------------------------------

struct Outcome {
  const char* name;
  bool error;
};
class LoadRetry : public AppOpen, public testing::WithParamInterface<Outcome> {};
// A load can end with an error or with neither ad nor error. Both must lead to the same retry, or
// the run would be left without an ad.
TEST_P(LoadRetry, RequestsAgainAfterOneSecondOfGameTime) {
  Build();
  ASSERT_EQ(Requests(), 1);
  if (GetParam().error)
    ASSERT_TRUE(sandbox().FailLoad(AdNetwork::AdMob, kUnit, "no fill here"));
  else
    ASSERT_TRUE(sandbox().CompleteLoadEmpty(kUnit));
  Frames(1);
  EXPECT_FALSE(manager->appOpenAd);
  // Only an ad that arrives uses up the first-open show; a failed load leaves it for the retry.
  EXPECT_TRUE(AdsManager::firstOpen);
  // Five real seconds at time scale 0 add nothing to the wait. Afterwards 0.9 s is still too
  // early, and a further 0.2 s brings it to 1.1 s and releases the request.
  Time::SetTimeScale(0);
  RealSeconds(5);
  EXPECT_EQ(Requests(), 1) << "the retry stands still while the game is paused";
  Time::SetTimeScale(1);
  Seconds(0.9);
  EXPECT_EQ(Requests(), 1);
  Seconds(0.2);
  EXPECT_EQ(Requests(), 2);
  ASSERT_TRUE(Deliver());
  EXPECT_EQ(Shows(), 1) << "the first ad to arrive is still the first-open show";
}
INSTANTIATE_TEST_SUITE_P(Completions, LoadRetry, testing::Values(Outcome{"LoadError", true}, Outcome{"Neither", false}),
                         [](const testing::TestParamInfo<Outcome>& i) { return std::string(i.param.name); });

// The retry does not look at the master switch, which stops shows: the failed load is followed by
// a second request although ads went off in between.
TEST_F(AppOpen, RetriesGoOnAfterAdsAreSwitchedOff) {
  Build();
  RemoteSetting::instance()->Adon = false;
  sandbox().FailLoad(AdNetwork::AdMob, kUnit);
  Frames(1);
  Seconds(1.1);
  EXPECT_EQ(Requests(), 2);
}

TEST_F(AppOpen, CloseRequestsTheNextAdAfterOneSecond) {
  SettleFirstShow();
  LaterUtcAndLocal(11);
  Return();
  ASSERT_EQ(Shows(), 2);
  // Read while the second ad is on screen, so that whatever the close adds can be told apart.
  const int requests = Requests();
  CloseAd();  // the return this close gives is within the gap: no request from it
  EXPECT_EQ(Requests(), requests);
  Seconds(0.9);
  EXPECT_EQ(Requests(), requests);
  Seconds(0.2);
  EXPECT_EQ(Requests(), requests + 1);
}

// ---- the switches -------------------------------------------------------------------------------

struct Switch {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*apply)(AdsManager&);
};
class AppOpenOff : public AppOpen, public testing::WithParamInterface<Switch> {};
TEST_P(AppOpenOff, ShowDoesNothing) {
  SettleFirstShow();
  // Applied after the settling, with an ad held and available. Only the switch can then explain
  // why nothing is shown.
  GetParam().apply(*manager);
  const int requests = Requests();
  // Calls the show directly as well as through a return, so the switch is tested apart from the
  // resume rule.
  manager->ShowAdmobAppOpenAd();
  LaterUtcAndLocal(11);
  Return();
  EXPECT_EQ(ShowCalls(), 0u);
  EXPECT_EQ(Shows(), 1);
  EXPECT_EQ(Requests(), requests);
}
const Switch kSwitches[] = {
    {"MasterSwitchOff", [](AdsManager&) { RemoteSetting::instance()->Adon = false; }},
    {"RemoveAdsPreference", [](AdsManager&) { Prefs::SetInt("RemoveAds", 1); }},
    {"AppOpenDisabled", [](AdsManager& m) { m.adMobMediation.isAdMobAppOpenShowing = false; }},
};
INSTANTIATE_TEST_SUITE_P(Off, AppOpenOff, testing::ValuesIn(kSwitches),
                         [](const testing::TestParamInfo<Switch>& i) { return std::string(i.param.name); });

TEST_F(AppOpen, DisabledAppOpenIsNeverRequestedAndNoReturnShowsOne) {
  Build({.appOpenEnabled = false});
  EXPECT_EQ(Requests(), 0);
  // A minute would satisfy the gap. With app-open ads disabled no ad ever loads, so firstOpen
  // stays true and the return shows nothing.
  LaterUtcAndLocal(60);
  Return();
  EXPECT_TRUE(AdsManager::firstOpen);
  EXPECT_EQ(ShowCalls(), 0u);
}

// ---- test mode and paid events -------------------------------------------------------------------

std::string Param(const sdk::analytics::SentEvent& e, const std::string& name) {
  for (const auto& p : e.parameters)
    if (p.name == name) {
      if (const auto* s = std::get_if<std::string>(&p.value)) return *s;
      // Whatever is not a string has to be a double; std::get throws for any other alternative.
      // The text has six decimals, so 1.5 reads "1.500000".
      return std::to_string(std::get<double>(p.value));
    }
  // A marker that differs from an empty value, so an absent parameter fails a comparison with a
  // readable message.
  return "<missing>";
}

TEST_F(AppOpen, TestModeRequestsTheTestUnitButReportsTheSettingsUnit) {
  Build({.testMode = true});
  EXPECT_EQ(Requests(kTestUnit), 1);
  EXPECT_EQ(Requests(kUnit), 0);
  ASSERT_TRUE(Deliver(kTestUnit));
  ASSERT_EQ(Shows(kTestUnit), 1);
  // The amount is in micros: 1'500'000 stands for 1.5 units of the currency.
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, kTestUnit, Micros(1'500'000)));
  Frames(1);
  const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ad_impression");
  EXPECT_EQ(Param(events[0], "ad_platform"), "AdMob");
  // Load, show and payment all ran on the test unit, yet the report carries the unit from the
  // settings.
  EXPECT_EQ(Param(events[0], "ad_unit_name"), kUnit);
  EXPECT_EQ(Param(events[0], "ad_format"), "AppOpen");
  EXPECT_EQ(sdk::attribution::AttributionSandbox::Get().records().size(), 1u);
}

struct Paid {
  const char* name;
  bool analytics;
  // Given both to the load and to the payment, so the ad and its paid event lack the same piece.
  sdk::PaidOptions info;
  // Whether an attribution record is made as well; the analytics event does not depend on it.
  bool recorded;
};
class AppOpenPaid : public AppOpen, public testing::WithParamInterface<Paid> {};
TEST_P(AppOpenPaid, ReportsWhatTheAdCarries) {
  const Paid& p = GetParam();
  Build({.analytics = p.analytics});
  ASSERT_TRUE(Deliver(kUnit, p.info));
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, kUnit, p.info));
  Frames(1);
  const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
  const auto& records = sdk::attribution::AttributionSandbox::Get().records();
  // Without the analytics manager neither report goes out, so attribution also depends on it. The
  // checks below would have no event to read.
  if (!p.analytics) {
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(records.empty());
    return;
  }
  ASSERT_EQ(events.size(), 1u) << "the event goes out whatever the ad lacks";
  EXPECT_EQ(Param(events[0], "ad_format"), "AppOpen");
  // Incomplete information costs the attribution record but not the event, which then names its
  // source "unknown".
  EXPECT_EQ(records.size(), p.recorded ? 1u : 0u);
  if (!p.recorded) {
    EXPECT_EQ(Param(events[0], "ad_source"), "unknown");
    EXPECT_TRUE(Logged(LogLevel::Error, "[Firebase] Error sending AdMob ad_impression: "));
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), p.recorded ? 0u : 1u) << "one line, nothing thrown past the handler";
}
const Paid kPaid[] = {
    {"Complete", true, {}, true},
    {"NoResponseInfo", true, WithoutResponseInfo(), false},
    {"NoAdapterInfo", true, WithoutAdapterInfo(), false},
    {"NoAnalyticsManager", false, {}, false},
};
INSTANTIATE_TEST_SUITE_P(Info, AppOpenPaid, testing::ValuesIn(kPaid),
                         [](const testing::TestParamInfo<Paid>& i) { return std::string(i.param.name); });

// ---- the MAX app-open ad of the test panel -------------------------------------------------------

class MaxAppOpen : public AppOpen {
 protected:
  // Read from the manager's own settings, so it may be called only after Build.
  const std::string& unit() const { return manager->Maxmediation.ApplovinAppOpen; }
  int MaxRequests() const { return sandbox().requestCount(AdNetwork::Max, unit()); }
  int MaxShows() const { return sandbox().showCount(AdNetwork::Max, unit()); }
};

TEST_F(MaxAppOpen, FirstPressRequestsALaterOneShowsAndCloseRequestsTheNext) {
  // AdMob's app-open ad is turned off so that its first-open show cannot mix with the MAX counts.
  Build({.appOpenEnabled = false});
  EXPECT_EQ(MaxRequests(), 0) << "nothing requests it at start-up";
  // With nothing ready a press only requests. The ad is not shown when it arrives; that takes
  // another press.
  manager->ShowAppOpen();
  EXPECT_EQ(MaxRequests(), 1);
  EXPECT_EQ(MaxShows(), 0);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, unit()));
  Frames(1);
  manager->ShowAppOpen();
  EXPECT_EQ(MaxShows(), 1);
  EXPECT_EQ(MaxRequests(), 1);
  ASSERT_TRUE(sandbox().Click(AdNetwork::Max, unit()));
  Frames(1);
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown) << "its click does not skip a resume ad";
  ASSERT_TRUE(sandbox().Pay(AdNetwork::Max, unit()));
  Frames(1);
  const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Param(events[0], "ad_platform"), "AppLovin");
  ASSERT_TRUE(sandbox().Close(AdNetwork::Max, unit()));
  // Unlike the AdMob ad, the next request follows the close within these frames, without the
  // one-second wait.
  Frames(2);
  EXPECT_EQ(MaxRequests(), 2);
  EXPECT_TRUE(AdsManager::firstOpen) << "the MAX ad plays no role in the AdMob first-open show";
  EXPECT_EQ(Stamp(), DateTime::Min());
}

TEST_F(MaxAppOpen, HandlersAreSubscribedOncePerRun) {
  Build({.appOpenEnabled = false});
  manager->ShowAppOpen();
  manager->ShowAppOpen();
  // Two presses with nothing loaded make two requests, but the handlers must still be subscribed
  // once.
  ASSERT_EQ(MaxRequests(), 2);
  EXPECT_EQ(sdk::max::callbacks().AppOpen.OnAdHiddenEvent.subscriberCount(), 1u);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, unit()));
  Frames(1);
  manager->ShowAppOpen();
  ASSERT_TRUE(sandbox().Close(AdNetwork::Max, unit()));
  Frames(2);
  // Two requests from the presses and one from the close give 3. A second hidden handler would
  // make it 4.
  EXPECT_EQ(MaxRequests(), 3) << "one close, one request";
}

TEST_F(MaxAppOpen, AdsOffNothingIsRequested) {
  Build({.adsOn = false});
  manager->ShowAppOpen();
  Frames(1);
  EXPECT_EQ(MaxRequests(), 0);
  // With ads off the press ends before the handlers are subscribed, not merely before the request.
  EXPECT_EQ(sdk::max::callbacks().AppOpen.OnAdHiddenEvent.subscriberCount(), 0u);
}

TEST_F(MaxAppOpen, CloseAfterAdsWentOffRequestsNothing) {
  Build({.appOpenEnabled = false});
  manager->ShowAppOpen();
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, unit()));
  Frames(1);
  manager->ShowAppOpen();
  ASSERT_EQ(MaxShows(), 1);
  // Set while the ad is on screen: the close handler asks again whether ads are on, so the only
  // request stays the one from the first press.
  Prefs::SetInt("RemoveAds", 1);
  ASSERT_TRUE(sandbox().Close(AdNetwork::Max, unit()));
  Frames(2);
  EXPECT_EQ(MaxRequests(), 1);
}

// ---- from scene text ------------------------------------------------------------------------------

TEST_F(AppOpen, LoadedFromSceneText) {
  // The unit is spliced into the raw text so that the scene and the request counters use the same
  // id.
  const std::string json = R"({ "objects": [
    { "name": "Ads", "components": [ { "component": "AdsManager",
        "adMobMediation": { "isAdMobAppOpenShowing": true, "AdMobAppOpen": ")" +
                           kUnit + R"(" } } ] },
    { "name": "Remote", "components": [ { "component": "RemoteSetting", "Adon": true } ] }
  ] })";
  LoadSceneText(json, "start.json");
  // No component was added by hand, so the manager is reached through the instance it registered
  // itself.
  ASSERT_TRUE(AdsManager::instance);
  manager = AdsManager::instance;
  EXPECT_EQ(Requests(), 1);
  ASSERT_TRUE(Deliver());
  EXPECT_EQ(Shows(), 1);
  CloseAd();
  Seconds(1.1);
  // The same three requests as in a scene built by code: start-up, the return and the close's
  // retry.
  EXPECT_EQ(Requests(), 3);
}

}  // namespace
