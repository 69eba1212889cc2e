// Banners and medium rectangles: the MAX views (created hidden after MAX initialised, shown on a
// banner load, re-created 2 s after a failure, clicks, revenue) and the AdMob views (requested at
// their configured sizes and anchors, shown 1 s after loading, their texts and paid reports).
#include "ads_world.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;
using sdk::MaxViewCall;
using sdk::admob::AdPosition;
using sdk::admob::AdSize;
using testing::ElementsAre;
using Pos = sdk::max::AdViewPosition;

namespace {

// Gives the first parameter called `name` as text. A string comes back unchanged; anything else is
// read as a double, so a parameter of a third type would throw std::bad_variant_access.
// std::to_string writes six decimals, which turns 0.25 into "0.250000", and a number is therefore
// best compared with std::to_string of the expected value.
std::string Param(const sdk::analytics::SentEvent& e, const std::string& name) {
  for (const auto& p : e.parameters)
    if (p.name == name) {
      if (const auto* s = std::get_if<std::string>(&p.value)) return *s;
      return std::to_string(std::get<double>(p.value));
    }
  // A marker instead of an empty string, so that an absent parameter can be told from one sent
  // empty.
  return "<missing>";
}
const std::vector<sdk::analytics::SentEvent>& Events() { return sdk::analytics::AnalyticsSandbox::Get().events(); }
// The attribution side is checked by count alone; the contents of an impression are checked on the
// analytics events.
size_t Records() { return sdk::attribution::AttributionSandbox::Get().records().size(); }

// Both networks' views, with what the ad layer hands to its log hook.
class Banners : public AdsWorld {
 protected:
  // Installed before the test body builds the ad layer, so texts handed over during start-up are
  // collected as well.
  void SetUp() override {
    AdsManager::DebugLogTap = [this](const std::string& text) { hooks.push_back(text); };
  }
  // The hook is static and its lambda holds `this`. Left in place, it would write into the `hooks`
  // of a fixture that no longer exists once the next test runs.
  void TearDown() override { AdsManager::DebugLogTap = std::function<void(const std::string&)>{}; }

  // Matches the whole text, not a part of it, so the expected strings must carry the exact spacing
  // and trailing blanks, as in "TrackAdClick BannerAd 1 ".
  bool Hooked(const std::string& text) const {
    return std::find(hooks.begin(), hooks.end(), text) != hooks.end();
  }
  // The hook texts that begin with `prefix`, in order.
  std::vector<std::string> HooksFrom(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind with start 0 can match at the first character alone, which makes it a prefix test.
    // "Banner view" therefore does not pick up texts that begin with "Banner_2 view".
    for (const auto& h : hooks)
      if (h.rfind(prefix, 0) == 0) out.push_back(h);
    return out;
  }
  // Switches ads off through the stored preference, which can be done after the views exist. The
  // `adsOn` setting of the build functions instead decides the state in which the ad layer starts.
  static void AdsOff() { Prefs::SetInt("RemoveAds", 1); }

  // Texts in the order they arrived. GoogleTest makes a new fixture for each test, so the list
  // starts empty.
  std::vector<std::string> hooks;
};

// ---- MAX ---------------------------------------------------------------------------------------

struct MaxSettings {
  bool banner1 = true;
  bool banner2 = true;
  bool firebase = false;
  bool adsOn = true;
};

// Drives the MAX views through AdsManager and reads the outcome from the sandbox, either as the
// state of one view or as the list of view calls made.
class MaxBanners : public Banners {
 protected:
  // Builds the ad layer with the flags under test. The three views get three different positions,
  // so a view created with another one's position fails the check. The lambda borrows `s`, so it
  // has to run before the settings object goes away.
  void BuildMax(const MaxSettings& s = {}) {
    Build({.adsOn = s.adsOn, .firebase = s.firebase}, [&s](AdsManager& m) {
      m.Maxmediation.isShowBanner = s.banner1;
      m.Maxmediation.isShowBanner2 = s.banner2;
      m.Maxmediation._BannerPosition = Pos::BottomCenter;
      m.Maxmediation._BannerPosition2 = Pos::TopRight;
      m.Maxmediation._MRecPosition = Pos::CenterLeft;
    });
  }
  // The three unit ids are read from the manager's own configuration, so they can be used only
  // after BuildMax.
  const std::string& b1() const { return ads->Maxmediation.ApplovinBannerId_1; }
  const std::string& b2() const { return ads->Maxmediation.ApplovinBannerId_2; }
  const std::string& mrec() const { return ads->Maxmediation.ApplovinMRecId; }
  // Null for a unit whose view was never created, as for a disabled banner. Visible and Creations
  // turn that null into false and 0, so they can be asked about any unit; code that reads other
  // fields must check the pointer first.
  static const sdk::MaxAdViewState* View(const std::string& unit) { return sandbox().maxView(unit); }
  static bool Visible(const std::string& unit) { return View(unit) && View(unit)->visible; }
  static int Creations(const std::string& unit) { return View(unit) ? View(unit)->created : 0; }
  // The view calls made from now on.
  size_t Mark() const { return sandbox().maxViewCalls().size(); }
  // Copies the calls from index `mark` to the end. An index stays valid when the list grows,
  // whereas a saved iterator might not. `mark` must come from Mark() in the same test, since a
  // value above the current size would start past the end.
  static std::vector<MaxViewCall> CallsSince(size_t mark) {
    const auto& all = sandbox().maxViewCalls();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }
};

struct EnableCase {
  const char* name;
  bool banner1, banner2;
};
// Runs through the four combinations of the two banner flags. The medium rectangle is expected in
// every one of them.
class MaxCreation : public MaxBanners, public testing::WithParamInterface<EnableCase> {};
TEST_P(MaxCreation, EnabledBannersAndTheMediumRectangleAreCreatedHiddenOnceMaxInitialised) {
  const EnableCase& c = GetParam();
  BuildMax({.banner1 = c.banner1, .banner2 = c.banner2});
  EXPECT_TRUE(AdsManager::isMaxAdsInitialized);
  const struct {
    const std::string& unit;
    bool enabled;
    Pos position;
  } banners[] = {{b1(), c.banner1, Pos::BottomCenter}, {b2(), c.banner2, Pos::TopRight}};
  for (const auto& b : banners) {
    const sdk::MaxAdViewState* v = View(b.unit);
    // A disabled banner must leave no trace: neither a view nor a load request.
    if (!b.enabled) {
      EXPECT_EQ(v, nullptr) << b.unit;
      EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, b.unit), 0);
      continue;
    }
    // Fatal on purpose, because the lines below dereference the pointer.
    ASSERT_NE(v, nullptr) << b.unit;
    EXPECT_EQ(v->kind, AdKind::Banner);
    EXPECT_EQ(v->config.position, b.position);
    EXPECT_TRUE(v->config.isAdaptive);
    // Compares the complete map, so an additional parameter would fail the test too.
    EXPECT_EQ(v->extraParameters, (std::map<std::string, std::string>{{"adaptive_banner", "true"}}));
    EXPECT_FLOAT_EQ(v->width, 300);
    EXPECT_FALSE(v->visible);
    EXPECT_EQ(v->created, 1);
    EXPECT_EQ(sandbox().pendingLoads(AdNetwork::Max, b.unit), 1) << "creating a view starts its loading";
  }
  // The medium rectangle has no enable flag, no extra parameter and no width.
  const sdk::MaxAdViewState* m = View(mrec());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, AdKind::MRec);
  EXPECT_EQ(m->config.position, Pos::CenterLeft);
  EXPECT_TRUE(m->config.isAdaptive);
  EXPECT_TRUE(m->extraParameters.empty());
  EXPECT_FLOAT_EQ(m->width, -1);
  EXPECT_FALSE(m->visible);
}
const EnableCase kEnable[] = {
    {"Both", true, true}, {"OnlyBanner1", true, false}, {"OnlyBanner2", false, true}, {"Neither", false, false}};
INSTANTIATE_TEST_SUITE_P(Flags, MaxCreation, testing::ValuesIn(kEnable),
                         [](const testing::TestParamInfo<EnableCase>& i) { return std::string(i.param.name); });

// With ads off from the start MAX is not initialised at all, so even the medium rectangle, which
// no flag guards, is missing from the calls.
TEST_F(MaxBanners, AdsOffCreatesNothing) {
  BuildMax({.adsOn = false});
  EXPECT_FALSE(AdsManager::isMaxAdsInitialized);
  EXPECT_TRUE(sandbox().maxViewCalls().empty());
}

// One banner's load event shows both banners. Banner 2 becomes visible on banner 1's load while
// its own is still pending, and after a hide the later load of banner 2 brings both back.
TEST_F(MaxBanners, ABannerLoadShowsEveryEnabledBannerAgainAfterAHide) {
  BuildMax();
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, b1()));
  Frames(1);
  EXPECT_TRUE(Visible(b1()));
  EXPECT_TRUE(Visible(b2())) << "shown while still loading";
  EXPECT_FALSE(Visible(mrec()));
  EXPECT_TRUE(Hooked("Banner1 ad loaded"));

  ads->HideSmallBanner();
  EXPECT_FALSE(Visible(b1()));
  EXPECT_FALSE(Visible(b2()));
  // Banner 2's load is handled as banner 1's, and shows both with no holder enabled.
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, b2()));
  Frames(1);
  EXPECT_TRUE(Visible(b1()));
  EXPECT_TRUE(Visible(b2()));
}

// Showing tests the enable flags and hiding does not. With banner 1 disabled, a show makes a
// single call for banner 2, while a hide makes two calls, banner 1 first, although banner 1 has no
// view.
TEST_F(MaxBanners, OnlyBanner2EnabledShowsItAloneAndHidingStillAsksForBanner1) {
  BuildMax({.banner1 = false});
  size_t mark = Mark();
  ads->ShowSmallBanner();
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"ShowBanner", b2()}));
  mark = Mark();
  ads->HideSmallBanner();
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"HideBanner", b1()}, MaxViewCall{"HideBanner", b2()}));
}

TEST_F(MaxBanners, NeitherEnabledALoadedEventAndAShowDoNothing) {
  BuildMax({.banner1 = false, .banner2 = false});
  // Taken after the build because creating the medium rectangle has already added calls to the
  // list. What matters is that neither the event nor the show adds another.
  const size_t mark = Mark();
  sandbox().FireMax(AdKind::Banner, MaxEvent::Loaded, b1());
  Frames(1);
  ads->ShowSmallBanner();
  EXPECT_TRUE(CallsSince(mark).empty());
}

// Follows the ads-off switch through a running session: the shows and the re-creation test it, the
// hides do not.
TEST_F(MaxBanners, AdsOffShowsNothingButHidesAndFailuresStillRun) {
  BuildMax();
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, b1()));
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, mrec()));
  Frames(1);
  ads->ShowMediumBanner();
  ASSERT_TRUE(Visible(b1()));
  ASSERT_TRUE(Visible(mrec()));
  // Set after both views are on screen, which separates two effects: the switch removes nothing by
  // itself, but it blocks the shows that follow.
  AdsOff();
  EXPECT_TRUE(Visible(b1())) << "a view on screen stays until a hide";
  ads->HideSmallBanner();
  ads->HideMediumBanner();
  EXPECT_FALSE(Visible(b1()));
  EXPECT_FALSE(Visible(mrec()));
  ads->ShowSmallBanner();
  ads->ShowMediumBanner();
  // The event is fired directly because the load started by the view's creation was completed
  // above. It reaches the handler, whose show is then refused.
  sandbox().FireMax(AdKind::Banner, MaxEvent::Loaded, b1());
  Frames(1);
  EXPECT_FALSE(Visible(b1()));
  EXPECT_FALSE(Visible(mrec()));

  // The failure handler schedules the re-creation, which stops at its ads-off test.
  sandbox().FireMax(AdKind::Banner, MaxEvent::LoadFailed, b1());
  Frames(1);
  EXPECT_TRUE(ads->IsInvoking("LoadSmallBanner"));
  // Just past the 2 s delay, so the scheduled call has had its turn. The count stays at 1, the
  // creation from start-up.
  Seconds(2.1);
  EXPECT_EQ(Creations(b1()), 1);
}

// Takes the medium rectangle through show before load, load, show, hide, failure while visible,
// and show after the failure. No step may add a request to the one from creation.
TEST_F(MaxBanners, MediumRectangleShowsOnlyOnceLoadedAndAFailureDoesNotHideIt) {
  BuildMax();
  ads->ShowMediumBanner();
  EXPECT_FALSE(Visible(mrec())) << "before its load: nothing, and nothing remembered";
  EXPECT_FALSE(ads->IsMediumBannerReady());
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, mrec()));
  Frames(1);
  // Despite its name the flag follows loading and not visibility: a load sets it while nothing is
  // on screen, a show leaves it alone and a failed load clears it.
  EXPECT_TRUE(ads->isMRecShowing);
  EXPECT_TRUE(ads->IsMediumBannerReady());
  EXPECT_FALSE(Visible(mrec())) << "a load shows nothing";
  EXPECT_TRUE(Hooked("MRec ad loaded"));
  ads->ShowMediumBanner();
  EXPECT_TRUE(Visible(mrec()));
  ads->HideMediumBanner();
  EXPECT_FALSE(Visible(mrec()));
  ads->ShowMediumBanner();
  EXPECT_TRUE(ads->isMRecShowing) << "showing does not change it";

  sandbox().FireMax(AdKind::MRec, MaxEvent::LoadFailed, mrec());
  Frames(1);
  EXPECT_FALSE(ads->isMRecShowing);
  EXPECT_TRUE(Visible(mrec())) << "one on screen is not hidden";
  EXPECT_TRUE(Hooked("MRec ad failed to load with error code: NoFill"));
  // Hiding first makes the next show a real test. The failure cleared the flag, so that show is
  // refused and the view stays hidden, although it could be shown a moment earlier.
  ads->HideMediumBanner();
  ads->ShowMediumBanner();
  EXPECT_FALSE(Visible(mrec()));
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, mrec()), 1) << "a show never requests";
}

enum class Slot { Banner1, Banner2, MRec };
// Also supplies the suffix of the parameterised test names, for which GoogleTest accepts letters
// and digits, so the texts hold no spaces.
const char* SlotName(Slot v) { return v == Slot::Banner1 ? "Banner1" : v == Slot::Banner2 ? "Banner2" : "MRec"; }

class MaxMove : public MaxBanners, public testing::WithParamInterface<Slot> {};
// Banner 2 is disabled and ads are switched off before the move, so the three expected calls prove
// that neither is tested. The order matters as well: the view is hidden before it is moved and
// shown after that.
TEST_P(MaxMove, HidesMovesAndShowsWithoutTestingFlagsOrTheSwitch) {
  BuildMax({.banner2 = false});
  AdsOff();
  const size_t mark = Mark();
  const std::string unit = GetParam() == Slot::Banner1 ? b1() : GetParam() == Slot::Banner2 ? b2() : mrec();
  // BottomRight differs from all three positions set by BuildMax, so finding it on the view
  // afterwards proves that the move took effect.
  switch (GetParam()) {
    case Slot::Banner1: ads->ResetBannerPos(Pos::BottomRight); break;
    case Slot::Banner2: ads->ResetBanner2Pos(Pos::BottomRight); break;
    case Slot::MRec: ads->ResetMediumBannerPos(Pos::BottomRight); break;
  }
  const bool mr = GetParam() == Slot::MRec;
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{mr ? "HideMRec" : "HideBanner", unit},
                                            MaxViewCall{mr ? "UpdateMRecPosition" : "UpdateBannerPosition", unit},
                                            MaxViewCall{mr ? "ShowMRec" : "ShowBanner", unit}));
  if (GetParam() == Slot::Banner2) return;  // disabled: never created
  EXPECT_EQ(View(unit)->position, Pos::BottomRight);
  EXPECT_TRUE(View(unit)->visible);
}
INSTANTIATE_TEST_SUITE_P(Views, MaxMove, testing::Values(Slot::Banner1, Slot::Banner2, Slot::MRec),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(SlotName(i.param)); });

class MaxRetry : public MaxBanners, public testing::WithParamInterface<Slot> {};
// Each round fails the load that the previous creation started. In round 1 the count is still 1
// after 1.9 s and becomes 2 after another 0.2 s; round 2 starts from 2 and ends at 3. FailLoad
// must succeed in round 2, which shows that the re-created view began loading again.
TEST_P(MaxRetry, LoadFailureRecreatesTwoSecondsLaterWithoutLimit) {
  BuildMax();
  const bool mr = GetParam() == Slot::MRec;
  const std::string failing = mr ? mrec() : b2();
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(sandbox().FailLoad(AdNetwork::Max, failing, "NetworkError"));
    Frames(1);
    Seconds(1.9);
    EXPECT_EQ(Creations(failing), round);
    Seconds(0.2);
    // A banner failure re-creates both enabled banners; the medium rectangle only itself.
    EXPECT_EQ(Creations(b1()), mr ? 1 : round + 1);
    EXPECT_EQ(Creations(b2()), mr ? 1 : round + 1);
    EXPECT_EQ(Creations(mrec()), mr ? round + 1 : 1);
  }
  // Re-creation must repeat the whole set-up, not just the creation call, or the new view would
  // lose its width and its adaptive parameter.
  if (!mr) {
    EXPECT_FLOAT_EQ(View(b1())->width, 300);
    EXPECT_EQ(View(b1())->extraParameters.at("adaptive_banner"), "true");
  }
  // One text per round. The failing unit is banner 2, yet the text names Banner1, because both
  // banners share one handler.
  EXPECT_THAT(HooksFrom(mr ? "MRec ad failed" : "Banner1 ad failed"),
              ElementsAre(std::string(mr ? "MRec" : "Banner1") + " ad failed to load with error code: NetworkError",
                          std::string(mr ? "MRec" : "Banner1") + " ad failed to load with error code: NetworkError"));
}
// Banner 2's failure, handled as banner 1's.
INSTANTIATE_TEST_SUITE_P(Views, MaxRetry, testing::Values(Slot::Banner2, Slot::MRec),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(SlotName(i.param)); });

// The delay runs on scaled game time. Five real seconds at time scale 0 do not advance it, and the
// re-creation comes once 2.1 game seconds have passed after the pause.
TEST_F(MaxBanners, RecreationWaitsWhileTheGameIsPaused) {
  BuildMax();
  ASSERT_TRUE(sandbox().FailLoad(AdNetwork::Max, b1()));
  Frames(1);
  Time::SetTimeScale(0);
  RealSeconds(5);
  EXPECT_EQ(Creations(b1()), 1);
  Time::SetTimeScale(1);
  Seconds(2.1);
  EXPECT_EQ(Creations(b1()), 2);
}

class MaxClick : public MaxBanners, public testing::WithParamInterface<Slot> {};
TEST_P(MaxClick, MarksTheNextReturnAsOneWithoutAnAppOpenAd) {
  BuildMax();
  const std::string unit = GetParam() == Slot::Banner1 ? b1() : GetParam() == Slot::Banner2 ? b2() : mrec();
  // The flag is static, so its starting value is checked first; otherwise a value left over from
  // earlier could pass for the effect of the click.
  ASSERT_FALSE(AdsManager::OppenApp_Not_Shown);
  ASSERT_TRUE(sandbox().Click(AdNetwork::Max, unit));
  Frames(1);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  // Both banners report through the same handler, so a click on banner 2 also gives the text for
  // "BannerAd 1".
  EXPECT_TRUE(Hooked(GetParam() == Slot::MRec ? "MRec ad clicked" : "TrackAdClick BannerAd 1 "));
}
INSTANTIATE_TEST_SUITE_P(Views, MaxClick, testing::Values(Slot::Banner1, Slot::Banner2, Slot::MRec),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(SlotName(i.param)); });

struct RevenueCase {
  const char* name;
  Slot view;
  bool firebase;
};
class MaxRevenue : public MaxBanners, public testing::WithParamInterface<RevenueCase> {};
// Banner 2's text again names banner 1, but the event carries the unit that was really paid. The
// unit and format parameters are therefore what tells the views apart.
TEST_P(MaxRevenue, GoesToAnalyticsWithWhatMaxReports) {
  const RevenueCase& c = GetParam();
  BuildMax({.firebase = c.firebase});
  const bool mr = c.view == Slot::MRec;
  const std::string unit = c.view == Slot::Banner1 ? b1() : c.view == Slot::Banner2 ? b2() : mrec();
  ASSERT_TRUE(sandbox().Pay(AdNetwork::Max, unit, {.revenue = 0.25}));
  Frames(1);
  EXPECT_TRUE(Hooked(mr ? "MRec ad revenue paid" : "TrackAdImpression BannerAd 1 "));
  // Without the analytics manager the payment still reaches the hook, as checked above, but no
  // event is sent.
  if (!c.firebase) {
    EXPECT_TRUE(Events().empty());
    return;
  }
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].name, "ad_impression");
  EXPECT_EQ(Param(Events()[0], "ad_platform"), "AppLovin");
  EXPECT_EQ(Param(Events()[0], "ad_unit_name"), unit);
  EXPECT_EQ(Param(Events()[0], "ad_format"), mr ? "MREC" : "BANNER");
  // Param formats numbers with std::to_string, so the expected value goes through the same call
  // and both sides read "0.250000".
  EXPECT_EQ(Param(Events()[0], "value"), std::to_string(0.25));
  EXPECT_EQ(Records(), 1u);
}
const RevenueCase kRevenue[] = {{"Banner1", Slot::Banner1, true},
                                {"Banner2", Slot::Banner2, true},
                                {"MRec", Slot::MRec, true},
                                {"NoAnalyticsManager", Slot::Banner1, false}};
INSTANTIATE_TEST_SUITE_P(Views, MaxRevenue, testing::ValuesIn(kRevenue),
                         [](const testing::TestParamInfo<RevenueCase>& i) { return std::string(i.param.name); });

// ---- AdMob -------------------------------------------------------------------------------------

const std::string kAdmob1 = "ca-app-pub-1111111111111111/1111111111";
// The three ids differ, so a request or report that used another slot's id would fail the
// comparison.
const std::string kAdmob2 = "ca-app-pub-2222222222222222/2222222222";
const std::string kAdmobMRec = "ca-app-pub-3333333333333333/3333333333";
// In test mode these units are requested in place of the configured ones. Both small banners then
// share kTestBanner, so a test that counts its requests should enable one banner at a time.
const std::string kTestBanner = AdMobMediation::TestBannerID;
const std::string kTestMRec = AdMobMediation::TestMediumRectangleID;
// Both banners produce this same text and differ in where it goes: banner 1 writes it to the
// engine log, banner 2 hands it to the hook. The double space is part of the match.
const std::string kPositionLine = "Show Banner Ads Position  AdsManager";

// By default banner 1 alone is enabled; a test that needs another view has to ask for it.
struct AdmobSettings {
  bool banner1 = true;
  bool banner2 = false;
  bool mrec = false;
  AdmobBannerPosition position1 = AdmobBannerPosition::TopLeft;
  AdmobBannerPosition position2 = AdmobBannerPosition::TopRight;
  MRecAdsPosition mrecPosition = MRecAdsPosition::BottomLeft;
  bool testMode = false;
  bool firebase = false;
  bool adsOn = true;
};

// Drives the AdMob views. Unlike the MAX views, these are held by AdsManager in its own fields, so
// the tests read the view objects directly and use the sandbox for requests and events.
class AdmobBanners : public Banners {
 protected:
  // Sets the enable flags, the positions and the three unit ids before the ad layer starts,
  // because an enabled small banner is requested during start-up.
  void BuildAdmob(const AdmobSettings& s = {}) {
    Build({.adsOn = s.adsOn, .firebase = s.firebase}, [&s](AdsManager& m) {
      AdMobMediation& a = m.adMobMediation;
      a.isAdMobBannerShowing1 = s.banner1;
      a.isAdMobBannerShowing2 = s.banner2;
      a.isAdMobMRecShowing = s.mrec;
      a.AdmobBanner_1_AdsPosition = s.position1;
      a.AdmobBanner_2_AdsPosition = s.position2;
      a.AdmobMRecPosition = s.mrecPosition;
      a.AdMobBannerId_1 = kAdmob1;
      a.AdMobBannerId_2 = kAdmob2;
      a.AdMobMRecId = kAdmobMRec;
      a.isAdAdmobTestAds = s.testMode;
    });
  }
  static int Requests(const std::string& unit) { return sandbox().requestCount(AdNetwork::AdMob, unit); }
  // Completes the pending load and runs a frame so that the result can be read. A failed ASSERT
  // leaves this helper but not the calling test, which goes on with its next line.
  void Deliver(const std::string& unit, const sdk::PaidOptions& info = {}) {
    ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, unit, info)) << unit << ": no load pending";
    Frames(1);
  }
  // Runs a manager method by its name through the engine instead of by a direct C++ call. The name
  // is printed if the call is not accepted.
  void Call(const char* method) { ASSERT_TRUE(engine().CallMethod(*ads, method)) << method; }
  static size_t InfoLines(const std::string& text) {
    size_t n = 0;
    // Adds 1 for each line that has both the Info level and exactly this text; the condition
    // counts as 0 or 1.
    for (const LogLine& l : Log::Captured()) n += l.level == LogLevel::Info && l.text == text;
    return n;
  }
};

struct PlacementCase {
  AdmobBannerPosition position;
  std::optional<AdPosition> anchor;  // none: nothing is requested
  bool adaptive;
};
// A minus sign is not allowed in a GoogleTest name, so -1 becomes "ValueMinus1" while 14 becomes
// "Value14".
std::string PlacementName(const testing::TestParamInfo<PlacementCase>& i) {
  const int v = static_cast<int>(i.param.position);
  return v < 0 ? "ValueMinus" + std::to_string(-v) : "Value" + std::to_string(v);
}

class AdmobPlacement : public AdmobBanners, public testing::WithParamInterface<PlacementCase> {};
TEST_P(AdmobPlacement, Banner1IsRequestedAtItsSizeAndAnchorAndLogsItsPositionLine) {
  const PlacementCase& c = GetParam();
  BuildAdmob({.position1 = c.position});
  EXPECT_EQ(InfoLines(kPositionLine), 1u) << "whether or not anything was requested";
  const auto& view = ads->AdmobbannerView1;
  // With no anchor for the position the request step is skipped completely: no request, an empty
  // field and no view in the sandbox.
  if (!c.anchor) {
    EXPECT_EQ(Requests(kAdmob1), 0);
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(sandbox().admobBanners().empty());
    return;
  }
  EXPECT_EQ(Requests(kAdmob1), 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->adUnitId(), kAdmob1);
  EXPECT_EQ(view->position(), *c.anchor);
  const AdSize size = view->size();
  EXPECT_EQ(size.adaptive, c.adaptive);
  EXPECT_EQ(size.width, c.adaptive ? engine().screenWidth() : 320) << "adaptive banners take the full width";
  // Holds for the fixed banners too: they are 320 wide, but their height is the anchored adaptive
  // height for that width.
  EXPECT_EQ(size.height, AdSize::CurrentOrientationAnchoredAdaptive(size.width).height);
  EXPECT_FALSE(view->visible()) << "loaded hidden";
}
using P = AdmobBannerPosition;
using A = AdPosition;
// The two smart banner positions and the cast values 14 and -1 have no anchor and must end without
// a request. Each remaining anchor appears twice, once at the fixed size and once adaptive.
const PlacementCase kPlacements[] = {
    {P::TopSmartBanner, std::nullopt, false},  {P::BottomSmartBanner, std::nullopt, false},
    {P::TopCenter, A::Top, false},             {P::TopRight, A::TopRight, false},
    {P::TopLeft, A::TopLeft, false},           {P::BottomCenter, A::Bottom, false},
    {P::BottomRight, A::BottomRight, false},   {P::BottomLeft, A::BottomLeft, false},
    {P::AdaptiveTop, A::Top, true},            {P::AdaptiveTopLeft, A::TopLeft, true},
    {P::AdaptiveTopRight, A::TopRight, true},  {P::AdaptiveBottom, A::Bottom, true},
    {P::AdaptiveBottomLeft, A::BottomLeft, true}, {P::AdaptiveBottomRight, A::BottomRight, true},
    {static_cast<P>(14), std::nullopt, false}, {static_cast<P>(-1), std::nullopt, false},
};
INSTANTIATE_TEST_SUITE_P(Positions, AdmobPlacement, testing::ValuesIn(kPlacements), PlacementName);

// The counterpart for banner 2. Its position line must be missing from the engine log and present
// in the hook, the reverse of banner 1.
TEST_F(AdmobBanners, OnlyBanner2AdaptiveBottomIsRequestedAndItsPositionLineGoesToTheHook) {
  BuildAdmob({.banner1 = false, .banner2 = true, .position2 = AdmobBannerPosition::AdaptiveBottom});
  EXPECT_EQ(Requests(kAdmob1), 0);
  EXPECT_EQ(ads->AdmobbannerView1, nullptr);
  ASSERT_NE(ads->AdmobbannerView2, nullptr);
  EXPECT_EQ(ads->AdmobbannerView2->position(), AdPosition::Bottom);
  EXPECT_TRUE(ads->AdmobbannerView2->size().adaptive);
  EXPECT_EQ(ads->AdmobbannerView2->size().width, engine().screenWidth());
  EXPECT_EQ(InfoLines(kPositionLine), 0u);
  EXPECT_TRUE(Hooked(kPositionLine));
}

class AdmobShow : public AdmobBanners, public testing::WithParamInterface<int> {};
// The load itself leaves the view hidden. Checks at 0.9 s and 1.1 s enclose the 1 s delay, and the
// unchanged request count shows that the delayed show uses the loaded view.
TEST_P(AdmobShow, ShownOneSecondAfterItLoads) {
  const bool first = GetParam() == 1;
  BuildAdmob({.banner1 = first, .banner2 = !first});
  const std::string unit = first ? kAdmob1 : kAdmob2;
  const auto view = first ? ads->AdmobbannerView1 : ads->AdmobbannerView2;
  ASSERT_NE(view, nullptr);
  Deliver(unit);
  // Fatal, since the expected text below is built from this object.
  ASSERT_NE(view->GetResponseInfo(), nullptr);
  EXPECT_TRUE(Hooked(std::string(first ? "Banner view" : "Banner_2 view") +
                     " loaded an ad with response : " + view->GetResponseInfo()->ToString()));
  Seconds(0.9);
  EXPECT_FALSE(view->visible());
  Seconds(0.2);
  EXPECT_TRUE(view->visible());
  EXPECT_EQ(Requests(unit), 1);
}
INSTANTIATE_TEST_SUITE_P(Banners, AdmobShow, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& i) { return "Banner" + std::to_string(i.param); });

// The delay counts game time. The 3 real seconds of pause contribute nothing, which is why the
// banner is still hidden 0.9 s after the pause ends and appears only past the full second.
TEST_F(AdmobBanners, ShowWaitsForTheEndOfAPause) {
  BuildAdmob();
  Deliver(kAdmob1);
  Time::SetTimeScale(0);
  RealSeconds(3);
  EXPECT_FALSE(ads->AdmobbannerView1->visible());
  Time::SetTimeScale(1);
  Seconds(0.9);
  EXPECT_FALSE(ads->AdmobbannerView1->visible());
  Seconds(0.2);
  EXPECT_TRUE(ads->AdmobbannerView1->visible());
}

// The switch is tested again when the delayed show runs, so turning ads off between the load and
// the show is enough to keep the banner hidden.
TEST_F(AdmobBanners, AdsSwitchedOffBeforeTheShowKeepItHidden) {
  BuildAdmob();
  Deliver(kAdmob1);
  AdsOff();
  Seconds(1.5);
  EXPECT_FALSE(ads->AdmobbannerView1->visible());
}

struct TextsCase {
  int banner;
  const char* view;  // how the banner's texts begin
};
class AdmobTexts : public AdmobBanners, public testing::WithParamInterface<TextsCase> {};
// Fires the view's events one after another and expects their texts in that same order, with
// nothing between them. The view stays in its field after the failed load, so the later events
// still reach its handlers.
TEST_P(AdmobTexts, EveryEventHandsItsTextToTheHookAndAFailureIsNotRetried) {
  const TextsCase& c = GetParam();
  const bool first = c.banner == 1;
  BuildAdmob({.banner1 = first, .banner2 = !first});
  const std::string unit = first ? kAdmob1 : kAdmob2;
  const std::string v = c.view;
  ASSERT_TRUE(sandbox().FailLoad(AdNetwork::AdMob, unit, "Request Error: No ad to show."));
  Frames(1);
  ASSERT_TRUE(sandbox().FireAdMobView(unit, sdk::AdMobViewEvent::ImpressionRecorded));
  ASSERT_TRUE(sandbox().Click(AdNetwork::AdMob, unit));
  ASSERT_TRUE(sandbox().FireAdMobView(unit, sdk::AdMobViewEvent::FullScreenContentOpened));
  ASSERT_TRUE(sandbox().FireAdMobView(unit, sdk::AdMobViewEvent::FullScreenContentClosed));
  // The text prints the amount in micros as it arrives: 1.5 EUR is 1500000 micros and appears as
  // "paid 1500000 EUR.".
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, unit, {.micros = 1'500'000, .currency = "EUR"}));
  Frames(1);
  EXPECT_THAT(HooksFrom(v), ElementsAre(v + " failed to load an ad with error : Request Error: No ad to show.",
                                        v + " recorded an impression.", v + " was clicked.",
                                        v + " full screen content opened.", v + " full screen content closed.",
                                        v + " paid 1500000 EUR."));
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  // None of these texts reaches the engine log.
  for (const LogLine& l : Log::Captured()) EXPECT_EQ(l.text.find(v), std::string::npos) << l.text;
  // Longer than the 1 s show delay and the 2 s after which MAX would try again, so neither a late
  // show nor a retry can be missed.
  Seconds(3);
  EXPECT_EQ(Requests(unit), 1) << "a failed banner is not requested again";
  EXPECT_FALSE((first ? ads->AdmobbannerView1 : ads->AdmobbannerView2)->visible());
}
INSTANTIATE_TEST_SUITE_P(Banners, AdmobTexts, testing::Values(TextsCase{1, "Banner view"}, TextsCase{2, "Banner_2 view"}),
                         [](const testing::TestParamInfo<TextsCase>& i) { return "Banner" + std::to_string(i.param.banner); });

struct AdmobPaidCase {
  const char* name;
  int banner;
  bool testMode;
  sdk::PaidOptions info;
  // Whether an attribution record is expected. It is false where the response info or the adapter
  // info is missing; the analytics event is expected in both situations.
  bool recorded;
};
class AdmobPaid : public AdmobBanners, public testing::WithParamInterface<AdmobPaidCase> {};
// Separates the requested unit from the reported one. In test mode the request goes to the shared
// test unit, while the event still names the slot's configured id and its own format label.
TEST_P(AdmobPaid, ReportsTheSlotsOwnUnitAndLabel) {
  const AdmobPaidCase& c = GetParam();
  const bool first = c.banner == 1;
  BuildAdmob({.banner1 = first, .banner2 = !first, .testMode = c.testMode, .firebase = true});
  const std::string requested = c.testMode ? kTestBanner : first ? kAdmob1 : kAdmob2;
  EXPECT_EQ(Requests(requested), 1);
  // The load and the payment get the same options, so the view lacks the same information when it
  // reports as when it loaded.
  Deliver(requested, c.info);
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, requested, c.info));
  Frames(1);
  ASSERT_EQ(Events().size(), 1u) << "the event goes out whatever the view lacks";
  EXPECT_EQ(Param(Events()[0], "ad_platform"), "AdMob");
  EXPECT_EQ(Param(Events()[0], "ad_unit_name"), first ? kAdmob1 : kAdmob2);
  EXPECT_EQ(Param(Events()[0], "ad_format"), first ? "Banner" : "Banner2");
  EXPECT_EQ(Records(), c.recorded ? 1u : 0u);
  if (!c.recorded) {
    EXPECT_EQ(Param(Events()[0], "ad_source"), "unknown");
  }
  // The case without response info uses banner 1, hence the fixed "Banner view" prefix. The text
  // ends right after the colon and blank.
  if (!c.info.withResponseInfo) {
    EXPECT_TRUE(Hooked("Banner view loaded an ad with response : ")) << "an empty response text";
  }
}
const AdmobPaidCase kAdmobPaid[] = {
    {"Banner1", 1, false, {}, true},
    {"Banner2", 2, false, {}, true},
    {"Banner1TestMode", 1, true, {}, true},
    {"Banner2TestMode", 2, true, {}, true},
    {"NoResponseInfo", 1, false, {.withResponseInfo = false}, false},
    {"NoAdapterInfo", 2, false, {.withAdapterInfo = false}, false},
};
INSTANTIATE_TEST_SUITE_P(Slots, AdmobPaid, testing::ValuesIn(kAdmobPaid),
                         [](const testing::TestParamInfo<AdmobPaidCase>& i) { return std::string(i.param.name); });

// Starting with ads off leaves the field empty, so the show method falls through to the load step,
// which tests the switch itself. The first call is refused; after Adon is set the second one
// requests the banner, and its load shows it without a third call.
TEST_F(AdmobBanners, AShowWithNoViewHeldRunsTheLoadStep) {
  BuildAdmob({.adsOn = false});
  EXPECT_EQ(Requests(kAdmob1), 0);
  Call("ShowAdmobBanner_1");
  EXPECT_EQ(Requests(kAdmob1), 0) << "ads off";
  RemoteSetting::instance()->Adon = true;
  Call("ShowAdmobBanner_1");
  EXPECT_EQ(Requests(kAdmob1), 1);
  Deliver(kAdmob1);
  Seconds(1.1);
  EXPECT_TRUE(ads->AdmobbannerView1->visible());
}

// Both banners are loaded and on screen before being destroyed. The show method looks at whether a
// view is held, not at whether it is alive, so a destroyed view blocks a new request.
TEST_F(AdmobBanners, DestroyedViewsStayInTheirFieldsAndNeitherShowNorHide) {
  BuildAdmob({.banner2 = true});
  Deliver(kAdmob1);
  Deliver(kAdmob2);
  Seconds(1.1);
  ads->DestroyBanner();
  const auto first = ads->AdmobbannerView1;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->destroyed());
  EXPECT_TRUE(ads->AdmobbannerView2->destroyed());
  Call("ShowAdmobBanner_1");
  Call("HideAdmobBannerAd");
  EXPECT_FALSE(first->visible());
  EXPECT_EQ(Requests(kAdmob1), 1) << "a held view, even destroyed, is not requested again";
}

struct MRecCase {
  MRecAdsPosition position;
  std::optional<AdPosition> anchor;
};
class AdmobMRec : public AdmobBanners, public testing::WithParamInterface<MRecCase> {};
// The medium rectangle is not requested during start-up, even when enabled. Its show method
// requests it if no view is held and shows it if one is.
TEST_P(AdmobMRec, RequestedByItsShowAtTheMediumRectangleSize) {
  const MRecCase& c = GetParam();
  BuildAdmob({.banner1 = false, .mrec = true, .mrecPosition = c.position});
  EXPECT_EQ(Requests(kAdmobMRec), 0) << "nothing at start-up";
  Call("ShowAdmobMRecAd");
  // Checked before the anchor is considered: the text is written even for a position that leads to
  // no request.
  EXPECT_TRUE(Logged(LogLevel::Info, "Load Medium Rectangle"));
  // A reference to the manager's field, so the checks below read what the field holds now.
  const auto& view = ads->AdmobbannerViewMediumRectangle;
  if (!c.anchor) {
    EXPECT_EQ(Requests(kAdmobMRec), 0);
    EXPECT_EQ(view, nullptr);
    return;
  }
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->position(), *c.anchor);
  EXPECT_EQ(view->size().width, 300);
  EXPECT_EQ(view->size().height, 250);
  EXPECT_FALSE(view->size().adaptive);
  EXPECT_FALSE(view->visible());
}
const MRecCase kMRec[] = {{MRecAdsPosition::TopLeft, AdPosition::TopLeft},
                          {MRecAdsPosition::TopRight, AdPosition::TopRight},
                          {MRecAdsPosition::BottomLeft, AdPosition::BottomLeft},
                          {MRecAdsPosition::BottomRight, AdPosition::BottomRight},
                          {static_cast<MRecAdsPosition>(4), std::nullopt}};
INSTANTIATE_TEST_SUITE_P(Positions, AdmobMRec, testing::ValuesIn(kMRec),
                         [](const testing::TestParamInfo<MRecCase>& i) {
                           return "Value" + std::to_string(static_cast<int>(i.param.position));
                         });

// The first ShowAdmobMRecAd call loads and the second shows. The load, impression and payment
// texts go to the engine log, unlike those of the small banners.
TEST_F(AdmobBanners, MediumRectangleWritesItsTextsToTheEngineLogAndShowsOnlyWhenAsked) {
  BuildAdmob({.banner1 = false, .mrec = true, .testMode = true, .firebase = true});
  Call("ShowAdmobMRecAd");
  EXPECT_EQ(Requests(kTestMRec), 1);
  EXPECT_EQ(Requests(kAdmobMRec), 0);
  Deliver(kTestMRec);
  const auto view = ads->AdmobbannerViewMediumRectangle;
  EXPECT_TRUE(Logged(LogLevel::Info, "Banner view loaded an ad with response : " + view->GetResponseInfo()->ToString()));
  // Twice the small banners' delay, which rules out a delayed show like theirs.
  Seconds(2);
  EXPECT_FALSE(view->visible()) << "its load shows nothing";
  Call("ShowAdmobMRecAd");
  EXPECT_TRUE(view->visible());
  EXPECT_TRUE(Logged(LogLevel::Info, "Show AdMob Medium Rectangle Ads"));
  EXPECT_EQ(Requests(kTestMRec), 1);

  ASSERT_TRUE(sandbox().Click(AdNetwork::AdMob, kTestMRec));
  ASSERT_TRUE(sandbox().FireAdMobView(kTestMRec, sdk::AdMobViewEvent::ImpressionRecorded));
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, kTestMRec, {.micros = 2000}));
  Frames(1);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  EXPECT_TRUE(Hooked("Banner view was clicked.")) << "the click text alone goes to the hook";
  EXPECT_FALSE(Logged(LogLevel::Info, "Banner view was clicked."));
  EXPECT_TRUE(Logged(LogLevel::Info, "Banner view recorded an impression."));
  EXPECT_TRUE(Logged(LogLevel::Info, "Banner view paid 2000 USD."));
  ASSERT_EQ(Events().size(), 1u);
  // As with the small banners, the request used the test unit but the report names the configured
  // one.
  EXPECT_EQ(Param(Events()[0], "ad_unit_name"), kAdmobMRec);
  EXPECT_EQ(Param(Events()[0], "ad_format"), "MediumRectangle");

  Call("HideAdmobMRecAd");
  EXPECT_FALSE(view->visible());
  ads->DestroyMediumRectangleAd();
  EXPECT_TRUE(view->destroyed());
  EXPECT_EQ(ads->AdmobbannerViewMediumRectangle, view) << "the field keeps it";
  // The field still holds the destroyed view, so this call neither shows it nor starts a new load,
  // and the request count stays at 1.
  Call("ShowAdmobMRecAd");
  EXPECT_FALSE(view->visible());
  EXPECT_EQ(Requests(kTestMRec), 1);
}

TEST_F(AdmobBanners, MediumRectangleDisabledShowsAndDestroysNothing) {
  BuildAdmob({.banner1 = false, .mrec = false});
  Call("ShowAdmobMRecAd");
  EXPECT_EQ(ads->AdmobbannerViewMediumRectangle, nullptr);
  // The missing text shows that the enable flag is tested before the load step begins, not just
  // before the request.
  EXPECT_FALSE(Logged(LogLevel::Info, "Load Medium Rectangle"));
}

}  // namespace
