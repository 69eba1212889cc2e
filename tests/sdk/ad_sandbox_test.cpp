// The ad sandbox as the ad manager relies on it: everything reaches the game through the queue at
// the next frame, shows take focus away and give it back after their last event, readiness and
// can-show follow loads and shows, and autoplay runs on real time.
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace sdk;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// The probe writes here because it is a component and has no link to the fixture. It points at the
// fixture's own log, so focus changes and ad events share one list and their order can be checked.
// Null means nobody is listening.
std::vector<std::string>* g_focusLog = nullptr;

class SdkFocusProbe : public Behaviour {
  WH_COMPONENT(SdkFocusProbe, Component)
 public:
  void OnApplicationFocus(bool f) override {
    if (g_focusLog) g_focusLog->push_back(f ? "focus:true" : "focus:false");
  }
};
WH_REGISTER_COMPONENT(SdkFocusProbe)

SandboxSettings Manual() {
  SandboxSettings s;
  // With autoplay off, a load or show stays as it is until a control call such as CompleteLoad or
  // Close settles it, so the test picks the moment.
  s.autoplay = false;
  return s;
}

// Common ground for the sandbox tests: an engine, a sandbox that waits for control calls, and a
// focus probe. The Watch overloads turn SDK events into short strings in log_. A typical test
// makes an SDK call, settles it with a control call, runs a frame and compares the whole log,
// which pins both the events and their order.
class SandboxTest : public EngineTest {
 protected:
  SandboxTest() {
    sandbox().SetSettings(Manual());
    g_focusLog = &log_;
    Make("Focus").AddComponent<SdkFocusProbe>();
  }
  // log_ is destroyed before the EngineTest base. Clearing the pointer first keeps a focus change
  // during the base's teardown from writing into a dead vector.
  ~SandboxTest() override { g_focusLog = nullptr; }

  static AdSandbox& sandbox() { return AdSandbox::Get(); }

  // Every event of a MAX full-screen group, noted as "<event>:<unit>".
  void Watch(max::FullScreenCallbacks& cb) {
    // Builds one handler per event name. Holding the bare pointer is fine because the names passed
    // in are string literals. These five events also store their AdInfo; the failure and reward
    // handlers below do not, so infos_ can be shorter than log_.
    auto note = [this](const char* what) {
      return [this, what](const std::string& unit, const max::AdInfo& info) {
        log_.push_back(std::string(what) + ":" + unit);
        infos_.push_back(info);
      };
    };
    cb.OnAdLoadedEvent += note("loaded");
    cb.OnAdDisplayedEvent += note("displayed");
    cb.OnAdClickedEvent += note("clicked");
    cb.OnAdHiddenEvent += note("hidden");
    cb.OnAdRevenuePaidEvent += note("revenue");
    // The error code is added to the entry, as in "loadFailed:inter:NoFill", so one string
    // comparison covers event, unit and code.
    cb.OnAdLoadFailedEvent += [this](const std::string& unit, const max::ErrorInfo& e) {
      log_.push_back("loadFailed:" + unit + ":" + e.code);
    };
    cb.OnAdDisplayFailedEvent += [this](const std::string& unit, const max::ErrorInfo& e, const max::AdInfo&) {
      log_.push_back("displayFailed:" + unit + ":" + e.code);
    };
    cb.OnAdReceivedRewardEvent += [this](const std::string& unit, const max::Reward&, const max::AdInfo&) {
      log_.push_back("reward:" + unit);
    };
  }
  // AdMob events belong to an ad object and bring no unit name, so the entries are bare words.
  // When two ads are watched at once, their entries can be told apart only by order or message.
  void Watch(admob::FullScreenAd& ad) {
    ad.OnAdFullScreenContentOpened += [this] { log_.push_back("opened"); };
    ad.OnAdImpressionRecorded += [this] { log_.push_back("impression"); };
    ad.OnAdClicked += [this] { log_.push_back("clicked"); };
    ad.OnAdFullScreenContentClosed += [this] { log_.push_back("closed"); };
    ad.OnAdFullScreenContentFailed += [this](const admob::AdError& e) { log_.push_back("failed:" + e.message); };
    // The value is kept beside the log entry so that tests can check micros and currency
    // separately.
    ad.OnAdPaid += [this](const admob::AdValue& v) {
      log_.push_back("paid");
      paid_.push_back(v);
    };
  }

  // Loads an AdMob rewarded ad and completes it; the ad as the completion handed it over.
  std::shared_ptr<admob::RewardedAd> LoadedRewarded(const std::string& unit, const PaidOptions& info = {}) {
    std::shared_ptr<admob::RewardedAd> got;
    // The completion writes to a local by reference. That holds because the frame run below
    // delivers it before this method returns; without that frame the result would be null and the
    // reference would dangle.
    admob::RewardedAd::Load(unit, {}, [&got](std::shared_ptr<admob::RewardedAd> ad, const admob::LoadAdError*) { got = ad; });
    EXPECT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, unit, info));
    Frames(1);
    return got;
  }

  std::vector<std::string> log_;
  std::vector<max::AdInfo> infos_;
  std::vector<admob::AdValue> paid_;
};

// ---- MAX --------------------------------------------------------------------------------------

TEST_F(SandboxTest, MaxLoadIsDecidedByTheControlCallAndReachesTheGameAtTheNextFrame) {
  Watch(max::callbacks().Interstitial);
  bool readyInHandler = false;
  // Asks for readiness from inside the event, since a game may show an ad straight from this
  // handler. The state must therefore change before the handlers run.
  max::callbacks().Interstitial.OnAdLoadedEvent +=
      [&](const std::string& unit, const max::AdInfo&) { readyInHandler = max::IsInterstitialReady(unit); };

  max::LoadInterstitial("inter");
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, "inter"), 1);
  EXPECT_EQ(sandbox().pendingLoads(AdNetwork::Max, "inter"), 1);
  Frames(3);
  EXPECT_TRUE(log_.empty()) << "with autoplay off a load waits for the control call";

  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, "inter"));
  // The load stops being pending inside the control call, while the event and the unit's readiness
  // both wait for the next frame.
  EXPECT_EQ(sandbox().pendingLoads(AdNetwork::Max, "inter"), 0);
  EXPECT_TRUE(log_.empty()) << "nothing is delivered inside the control call";
  EXPECT_FALSE(max::IsInterstitialReady("inter"));
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("loaded:inter"));
  EXPECT_TRUE(readyInHandler) << "the unit is ready when its loaded event arrives";
  ASSERT_EQ(infos_.size(), 1u);
  EXPECT_EQ(infos_[0].adUnitIdentifier, "inter");
  EXPECT_EQ(infos_[0].adFormat, "INTER");
  EXPECT_EQ(infos_[0].networkName, "SandboxNetwork");
  // No paid options were given, so this is the sandbox's default revenue. The AdMob test sees the
  // same amount as 1500 micros.
  EXPECT_DOUBLE_EQ(infos_[0].revenue, 0.0015);
  EXPECT_FALSE(sandbox().CompleteLoad(AdNetwork::Max, "inter")) << "no load left to settle";
}

TEST_F(SandboxTest, MaxLoadFailureCarriesTheErrorCodeNameForEveryFullScreenFormat) {
  // Plain function pointers let one loop run the same steps for three formats. A row without a
  // code leaves the choice to the sandbox settings, which give NoFill.
  struct Case {
    const char* unit;
    void (*load)(const std::string&);
    bool (*ready)(const std::string&);
    max::FullScreenCallbacks& (*group)();
    std::optional<std::string> code;
    const char* expected;
  };
  const Case cases[] = {
      {"inter", max::LoadInterstitial, max::IsInterstitialReady, []() -> max::FullScreenCallbacks& { return max::callbacks().Interstitial; },
       std::nullopt, "loadFailed:inter:NoFill"},
      {"rewarded", max::LoadRewardedAd, max::IsRewardedAdReady, []() -> max::FullScreenCallbacks& { return max::callbacks().Rewarded; },
       "NetworkError", "loadFailed:rewarded:NetworkError"},
      {"appopen", max::LoadAppOpenAd, max::IsAppOpenAdReady, []() -> max::FullScreenCallbacks& { return max::callbacks().AppOpen; },
       "Timeout", "loadFailed:appopen:Timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    log_.clear();
    // Each round subscribes to a different group. Watching the same group twice would log its
    // events twice.
    Watch(c.group());
    c.load(c.unit);
    ASSERT_TRUE(sandbox().FailLoad(AdNetwork::Max, c.unit, c.code));
    Frames(1);
    EXPECT_THAT(log_, ElementsAre(c.expected));
    EXPECT_FALSE(c.ready(c.unit));
  }
}

TEST_F(SandboxTest, AShowUsesUpReadinessAndAShowOfAUnitNotReadyFailsToDisplayWithoutTakingFocus) {
  Watch(max::callbacks().Interstitial);
  // Makes the unit ready without a load, so no loaded event gets into the log.
  sandbox().SetMaxReady("inter", true);
  EXPECT_TRUE(max::IsInterstitialReady("inter"));

  max::ShowInterstitial("inter");
  // Readiness, the show count and onScreen() change inside the show call; the displayed event and
  // the loss of focus follow at the next frame.
  EXPECT_FALSE(max::IsInterstitialReady("inter")) << "a shown unit stops being ready at once";
  EXPECT_EQ(sandbox().showCount(AdNetwork::Max, "inter"), 1);
  ASSERT_TRUE(sandbox().onScreen());
  EXPECT_EQ(sandbox().onScreen()->kind, AdKind::Interstitial);
  EXPECT_TRUE(log_.empty());
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("displayed:inter", "focus:false"));
  ASSERT_TRUE(sandbox().Close(AdNetwork::Max, "inter"));
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("displayed:inter", "focus:false", "hidden:inter", "focus:true"));

  log_.clear();
  // The first show used up readiness and nothing was loaded since, so this one fails. The log has
  // no focus entry because focus was never taken.
  max::ShowInterstitial("inter");
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("displayFailed:inter:DisplayFailed"));
  EXPECT_EQ(sandbox().showCount(AdNetwork::Max, "inter"), 1) << "a failed show is not recorded";
  EXPECT_FALSE(sandbox().onScreen());
  EXPECT_TRUE(engine().focused());
}

TEST_F(SandboxTest, RewardedFinishSendsRewardThenHiddenThenRevenueAndOnlyThenGivesFocusBack) {
  Watch(max::callbacks().Rewarded);
  ASSERT_FALSE(max::IsRewardedAdReady("rw"));
  max::LoadRewardedAd("rw");
  sandbox().CompleteLoad(AdNetwork::Max, "rw");
  Frames(1);
  ASSERT_TRUE(max::IsRewardedAdReady("rw"));
  max::ShowRewardedAd("rw");
  Frames(1);
  ASSERT_TRUE(sandbox().Finish(AdNetwork::Max, "rw", true));
  // The screen is free as soon as Finish returns, though the closing events and the return of
  // focus are still queued.
  EXPECT_FALSE(sandbox().onScreen());
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("loaded:rw", "displayed:rw", "focus:false", "reward:rw", "hidden:rw", "revenue:rw",
                                "focus:true"));
  // Revenue comes last among the events that store an AdInfo, so back() is the revenue event's
  // info.
  EXPECT_EQ(infos_.back().adFormat, "REWARDED");
  EXPECT_FALSE(sandbox().Finish(AdNetwork::Max, "rw", true)) << "nothing of the unit is on screen any more";
}

TEST_F(SandboxTest, DisplayFailureOfAShowOnScreenGivesFocusBack) {
  Watch(max::callbacks().AppOpen);
  sandbox().SetMaxReady("ao", true);
  max::ShowAppOpenAd("ao");
  Frames(1);
  // This show has already taken focus, so its failure must give it back, unlike a show refused
  // because the unit was not ready. The chosen code arrives unchanged in the event.
  ASSERT_TRUE(sandbox().FailDisplay(AdNetwork::Max, "ao", "AdExpired"));
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("displayed:ao", "focus:false", "displayFailed:ao:AdExpired", "focus:true"));
}

TEST_F(SandboxTest, ControlCallsWithNothingToActOnReturnFalseAndSendNothing) {
  Watch(max::callbacks().Interstitial);
  Watch(max::callbacks().Rewarded);
  sandbox().SetMaxReady("inter", true);
  max::ShowInterstitial("inter");
  // Show and close fall in the same frame, so one frame delivers both. Afterwards the unit is
  // known to the sandbox but has nothing loading or on screen, which is the state the rows below
  // need.
  sandbox().Close(AdNetwork::Max, "inter");
  Frames(1);
  log_.clear();

  struct Case {
    const char* what;
    // The calls take different arguments, so each row wraps its own in a function without
    // parameters.
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"complete a load never asked", [] { return sandbox().CompleteLoad(AdNetwork::Max, "inter"); }},
      {"fail a load never asked", [] { return sandbox().FailLoad(AdNetwork::AdMob, "inter"); }},
      {"empty completion of a MAX unit", [] { return sandbox().CompleteLoadEmpty("inter"); }},
      {"close what has closed", [] { return sandbox().Close(AdNetwork::Max, "inter"); }},
      {"finish what has closed", [] { return sandbox().Finish(AdNetwork::Max, "inter", false); }},
      {"display failure of what has closed", [] { return sandbox().FailDisplay(AdNetwork::Max, "inter"); }},
      {"reward of an interstitial", [] { return sandbox().Reward(AdNetwork::Max, "inter"); }},
      {"click of a unit never shown", [] { return sandbox().Click(AdNetwork::Max, "rewarded"); }},
      {"pay a unit never shown", [] { return sandbox().Pay(AdNetwork::AdMob, "inter"); }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.call()) << c.what;
  // The frame comes after the whole loop, so an event wrongly queued by any row would still turn
  // up in the log.
  Frames(1);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(engine().focused());
}

TEST_F(SandboxTest, RawMaxEventsArriveAsFiredOutOfOrderAndTwiceWithoutStateOrFocusChange) {
  Watch(max::callbacks().Interstitial);
  Watch(max::callbacks().Rewarded);
  // Hidden before loaded and a doubled reward are orders a normal show here does not produce.
  // FireMax passes them on as given, so a test can check how the game copes with them.
  sandbox().FireMax(AdKind::Interstitial, AdSandbox::MaxEvent::Hidden, "inter");
  sandbox().FireMax(AdKind::Interstitial, AdSandbox::MaxEvent::Loaded, "inter");
  sandbox().FireMax(AdKind::Rewarded, AdSandbox::MaxEvent::Reward, "rw");
  sandbox().FireMax(AdKind::Rewarded, AdSandbox::MaxEvent::Reward, "rw");
  sandbox().FireMax(AdKind::Rewarded, AdSandbox::MaxEvent::RevenuePaid, "rw", {.revenue = 0.5, .withNetworkName = false});
  EXPECT_TRUE(log_.empty());
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("hidden:inter", "loaded:inter", "reward:rw", "reward:rw", "revenue:rw"));
  // FireMax sends the event alone. Readiness comes from a completed load or from SetMaxReady.
  EXPECT_FALSE(max::IsInterstitialReady("inter")) << "a raw loaded event makes no unit ready";
  EXPECT_DOUBLE_EQ(infos_.back().revenue, 0.5);
  // The network name is optional: withNetworkName = false leaves it unset, not empty.
  EXPECT_FALSE(infos_.back().networkName.has_value());
  EXPECT_TRUE(sandbox().shows().empty());
  EXPECT_TRUE(engine().focused());
}

TEST_F(SandboxTest, MaxStartUpRecordsWhatTheGameSetAndReportsInitialisedOnlyWhenTold) {
  int initialised = 0;
  max::callbacks().OnSdkInitializedEvent += [&](const max::SdkConfiguration&) { ++initialised; };
  max::SetHasUserConsent(true);
  max::SetSdkKey("secret-sdk-key");
  max::SetTestDeviceAdvertisingIdentifiers({"device-a", "device-b"});
  max::InitializeSdk();
  // Several frames pass to show that initialisation is not just late: with autoplay off it waits
  // for FireMaxSdkInitialized.
  Frames(5);
  EXPECT_TRUE(sandbox().maxInitialized());
  EXPECT_EQ(initialised, 0) << "MAX may never report initialised";
  EXPECT_FALSE(max::IsInitialized());

  sandbox().FireMaxSdkInitialized();
  EXPECT_EQ(initialised, 0);
  Frames(1);
  EXPECT_EQ(initialised, 1);
  EXPECT_TRUE(max::IsInitialized());
  EXPECT_TRUE(sandbox().maxUserConsent());
  EXPECT_EQ(sandbox().maxSdkKey(), "secret-sdk-key");
  EXPECT_THAT(sandbox().maxTestDevices(), ElementsAre("device-a", "device-b"));
  // The sandbox keeps the key so that tests can read it back, but no captured log line may contain
  // it, at any level.
  for (const LogLine& line : Log::Captured()) EXPECT_EQ(line.text.find("secret-sdk-key"), std::string::npos) << line.text;
}

TEST_F(SandboxTest, MaxBannersKeepWhatTheGameSetAndReportTheirLoads) {
  std::vector<std::string> got;
  max::callbacks().Banner.OnAdLoadedEvent += [&](const std::string& unit, const max::AdInfo& info) {
    // The format is optional in AdInfo; a missing one would show up as "?" in the comparison.
    got.push_back("banner:" + unit + ":" + info.adFormat.value_or("?"));
  };
  max::callbacks().MRec.OnAdLoadFailedEvent += [&](const std::string& unit, const max::ErrorInfo& e) {
    got.push_back("mrecFailed:" + unit + ":" + e.code);
  };
  max::CreateBanner("banner", {max::AdViewPosition::BottomCenter, true});
  max::SetBannerExtraParameter("banner", "adaptive_banner", "true");
  max::SetBannerWidth("banner", 300);
  max::CreateMRec("mrec", {max::AdViewPosition::Centered, true});
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, "banner"), 1) << "creating a view starts its loading";

  // The same pointer is read again after later calls, so the sandbox has to update a view's state
  // in place and not move it.
  const MaxAdViewState* banner = sandbox().maxView("banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->visible) << "a view stays hidden until shown";
  max::ShowBanner("banner");
  max::UpdateBannerPosition("banner", max::AdViewPosition::TopLeft);
  EXPECT_TRUE(banner->visible);
  EXPECT_EQ(banner->position, max::AdViewPosition::TopLeft);
  // Moving a view changes its current position only; config still holds what it was created with.
  EXPECT_EQ(banner->config.position, max::AdViewPosition::BottomCenter);
  EXPECT_FLOAT_EQ(banner->width, 300);
  EXPECT_EQ(banner->extraParameters.at("adaptive_banner"), "true");

  sandbox().CompleteLoad(AdNetwork::Max, "banner");
  sandbox().FailLoad(AdNetwork::Max, "mrec", "NoFill");
  Frames(1);
  EXPECT_THAT(got, ElementsAre("banner:banner:BANNER", "mrecFailed:mrec:NoFill"));
  EXPECT_TRUE(banner->loaded);
  EXPECT_FALSE(sandbox().maxView("mrec")->loaded);
  max::HideMRec("mrec");
  // Showing a unit that was never created leaves a warning in the log and does nothing worse.
  // Hiding one is quiet, as a later test checks.
  max::ShowBanner("no such unit");
  EXPECT_TRUE(Logged(LogLevel::Warning, "MAX: ShowBanner for an ad unit with no banner or MRec created"));
}

TEST_F(SandboxTest, CreatingAMaxViewAgainReplacesTheOldOneAndItsLoad) {
  int loaded = 0;
  max::callbacks().Banner.OnAdLoadedEvent += [&](const std::string&, const max::AdInfo&) { ++loaded; };
  max::CreateBanner("banner", {max::AdViewPosition::TopLeft, true});
  max::ShowBanner("banner");
  // The first view's fill is on its way when the second view replaces it.
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, "banner"));
  // This falls between the control call and the next frame, when the first view's fill is decided
  // but not yet delivered. Replacing the view must also withdraw that queued outcome.
  max::CreateBanner("banner", {max::AdViewPosition::BottomRight, true});
  const MaxAdViewState* banner = sandbox().maxView("banner");
  EXPECT_EQ(banner->created, 2);
  EXPECT_FALSE(banner->visible) << "the new view starts hidden";
  EXPECT_EQ(banner->config.position, max::AdViewPosition::BottomRight);
  // The first load was already settled, so the one pending load belongs to the new view.
  EXPECT_EQ(sandbox().pendingLoads(AdNetwork::Max, "banner"), 1);
  Frames(1);
  EXPECT_EQ(loaded, 0) << "the replaced view's outcome never arrives";
  EXPECT_FALSE(banner->loaded);

  // A third creation drops the second view's pending load.
  max::CreateBanner("banner", {max::AdViewPosition::BottomRight, true});
  EXPECT_EQ(sandbox().pendingLoads(AdNetwork::Max, "banner"), 1);
  // Requests count all three creations, while pending loads count just the view that is still
  // there.
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, "banner"), 3);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, "banner"));
  Frames(1);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(banner->loaded);
}

TEST_F(SandboxTest, MaxViewCallsAreNotedAndHidingAViewNeverCreatedIsQuiet) {
  max::CreateMRec("mrec", {max::AdViewPosition::Centered, true});
  max::HideMRec("mrec");
  // Noted in the call list like the others, though no such view exists, and without the warning
  // that ShowBanner gives.
  max::HideBanner("never");
  max::UpdateMRecPosition("mrec", max::AdViewPosition::TopRight);
  // Banner and MRec calls share one list in the order they were made, so a test can check the
  // order across both kinds.
  EXPECT_THAT(sandbox().maxViewCalls(),
              ElementsAre(MaxViewCall{"CreateMRec", "mrec"}, MaxViewCall{"HideMRec", "mrec"},
                          MaxViewCall{"HideBanner", "never"}, MaxViewCall{"UpdateMRecPosition", "mrec"}));
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// ---- AdMob ------------------------------------------------------------------------------------

TEST_F(SandboxTest, AdMobLoadCompletesWithAnAdOrAnErrorOrNeitherAtTheNextFrame) {
  struct Case {
    const char* what;
    std::function<bool()> settle;
    bool ad;
    const char* error;  // nullptr: no error
  };
  const Case cases[] = {
      {"filled", [] { return sandbox().CompleteLoad(AdNetwork::AdMob, "unit"); }, true, nullptr},
      {"failed with the settings' message", [] { return sandbox().FailLoad(AdNetwork::AdMob, "unit"); }, false, "No fill."},
      {"failed with a chosen message", [] { return sandbox().FailLoad(AdNetwork::AdMob, "unit", "Network down"); }, false,
       "Network down"},
      {"neither", [] { return sandbox().CompleteLoadEmpty("unit"); }, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    std::shared_ptr<admob::InterstitialAd> got;
    std::optional<std::string> error;
    // The handler captures this round's locals by reference; the frame below delivers it before
    // they go out of scope. The message is copied out at once, so the error pointer is not used
    // after the callback.
    admob::InterstitialAd::Load("unit", {}, [&](std::shared_ptr<admob::InterstitialAd> ad, const admob::LoadAdError* e) {
      ++calls;
      got = ad;
      if (e) error = e->message;
    });
    ASSERT_TRUE(c.settle());
    EXPECT_EQ(calls, 0);
    Frames(1);
    ASSERT_EQ(calls, 1);
    // In the "neither" row both the ad and the error are null, so a missing error does not prove
    // that an ad arrived.
    EXPECT_EQ(got != nullptr, c.ad);
    EXPECT_EQ(error.has_value(), c.error != nullptr);
    // A failed EXPECT does not stop the test, so both sides are checked before they are
    // dereferenced.
    if (c.error && error) {
      EXPECT_EQ(*error, c.error);
    }
    if (got) {
      EXPECT_EQ(got->format(), admob::Format::Interstitial);
      EXPECT_TRUE(got->CanShowAd());
      ASSERT_NE(got->GetResponseInfo(), nullptr);
      ASSERT_NE(got->GetResponseInfo()->GetLoadedAdapterResponseInfo(), nullptr);
      EXPECT_EQ(got->GetResponseInfo()->GetLoadedAdapterResponseInfo()->adSourceName, "SandboxNetwork");
      // The sandbox hands back the very object the completion delivered, so a test can reach an ad
      // that the game holds.
      EXPECT_EQ(sandbox().lastAdMobAd("unit"), got);
    }
  }
  // All four rows load the same unit, and a request counts whatever its outcome: 4.
  EXPECT_EQ(sandbox().requestCount(AdNetwork::AdMob, "unit"), 4);
}

TEST_F(SandboxTest, AnAdMobAdShowsOnceAndNotAfterItMayNoLongerShowOrWasDestroyed) {
  auto ad = LoadedRewarded("rw");
  ASSERT_TRUE(ad);
  Watch(*ad);
  ad->Show([](const admob::Reward&) {});
  EXPECT_FALSE(ad->CanShowAd()) << "a shown ad cannot be shown again";
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("opened", "impression", "focus:false"));
  // The close and the second show are queued in one frame. The log expects focus back right after
  // "closed" and before the failure of the later show.
  sandbox().Close(AdNetwork::AdMob, "rw");
  ad->Show([](const admob::Reward&) {});
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("opened", "impression", "focus:false", "closed", "focus:true", "failed:The ad can not be shown."));
  // The refused second show is not counted, as with MAX.
  EXPECT_EQ(sandbox().showCount(AdNetwork::AdMob, "rw"), 1);

  auto expired = LoadedRewarded("rw2");
  // Acts on the ad already loaded for the unit, standing in for one that has become too old to
  // show.
  sandbox().SetAdMobCanShow("rw2", false);
  EXPECT_FALSE(expired->CanShowAd());
  auto destroyed = LoadedRewarded("rw3");
  destroyed->Destroy();
  EXPECT_FALSE(destroyed->CanShowAd());
  log_.clear();
  Watch(*expired);
  Watch(*destroyed);
  // A show without a reward handler is allowed. Both refusals still reach the ad's own events,
  // even on the destroyed ad, and their messages tell the two reasons apart.
  expired->Show(nullptr);
  destroyed->Show(nullptr);
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("failed:The ad can not be shown.", "failed:The ad has been destroyed."));
  EXPECT_TRUE(engine().focused());
}

TEST_F(SandboxTest, AdMobRewardedFinishCallsTheRewardHandlerThenClosesThenPaysThenGivesFocusBack) {
  auto ad = LoadedRewarded("rw");
  Watch(*ad);
  std::vector<admob::Reward> rewards;
  // The reward comes through this handler and not through an event that Watch covers, so it writes
  // its own entry to get a place in the order.
  ad->Show([&](const admob::Reward& r) {
    rewards.push_back(r);
    log_.push_back("reward");
  });
  Frames(1);
  ASSERT_TRUE(sandbox().Finish(AdNetwork::AdMob, "rw", true));
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("opened", "impression", "focus:false", "reward", "closed", "paid", "focus:true"));
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_GT(rewards[0].amount, 0);
}

TEST_F(SandboxTest, AdMobPaidEventsCarryMicrosAndCurrencyAndMayLoseTheirInformation) {
  struct Case {
    const char* what;
    PaidOptions paid;
    int64_t micros;
    const char* currency;
    bool response, adapter;
  };
  // Micros are millionths of the currency unit: the default 0.0015 becomes 1500 and 0.25 becomes
  // 250000. A row that sets micros gets exactly that number.
  const Case cases[] = {
      {"the settings' revenue", {}, 1500, "USD", true, true},
      {"exact micros", {.micros = 1'500'000}, 1'500'000, "USD", true, true},
      {"a revenue in euros", {.revenue = 0.25, .currency = "EUR"}, 250'000, "EUR", true, true},
      {"no adapter information", {.withAdapterInfo = false}, 1500, "USD", true, false},
      {"no response information", {.withResponseInfo = false}, 1500, "USD", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paid_.clear();
    auto ad = LoadedRewarded("rw");
    Watch(*ad);
    // Pay needs a show to act on; for a full-screen unit never shown it returns false.
    ad->Show(nullptr);
    ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, "rw", c.paid));
    Frames(1);
    ASSERT_EQ(paid_.size(), 1u);
    EXPECT_EQ(paid_[0].valueMicros, c.micros);
    EXPECT_EQ(paid_[0].currencyCode, c.currency);
    // The options given to Pay also change what the ad itself reports afterwards: its response
    // information can disappear although it was there after loading.
    EXPECT_EQ(ad->GetResponseInfo() != nullptr, c.response);
    // The && stops at a missing response, so the last row gives false without following a null
    // pointer.
    EXPECT_EQ(ad->GetResponseInfo() && ad->GetResponseInfo()->GetLoadedAdapterResponseInfo(), c.adapter);
    // Takes the ad off the screen before the next round shows another one of the same unit.
    sandbox().Close(AdNetwork::AdMob, "rw");
  }
  // A load may already come without them.
  auto bare = LoadedRewarded("bare", {.withAdapterInfo = false});
  ASSERT_NE(bare->GetResponseInfo(), nullptr);
  EXPECT_EQ(bare->GetResponseInfo()->GetLoadedAdapterResponseInfo(), nullptr);
  EXPECT_NE(bare->GetResponseInfo()->ToString().find(bare->GetResponseInfo()->responseId), std::string::npos);
}

TEST_F(SandboxTest, AdMobInitialisationWaitsForItsControlCallAndListsTheAdaptersInOrder) {
  sandbox().SetAdMobAdapters({{"first.Adapter", {admob::AdapterState::Ready, "ok", 10}},
                              {"second.Adapter", {admob::AdapterState::NotReady, "timeout", 0}}});
  std::vector<std::string> seen;
  admob::SetRaiseAdEventsOnMainThread(true);
  admob::Initialize([&](const admob::InitializationStatus& status) {
    for (const auto& [name, s] : status.adapterStatusMap)
      seen.push_back(name + "=" + std::to_string(static_cast<int>(s.initializationState)));
  });
  // True as soon as the game has asked for initialisation; the status callback still waits for its
  // control call.
  EXPECT_TRUE(sandbox().admobInitialized());
  EXPECT_TRUE(sandbox().admobEventsOnMainThread());
  Frames(3);
  EXPECT_TRUE(seen.empty());
  sandbox().CompleteAdMobInitialization();
  Frames(1);
  // The numbers are the enum values, 1 for Ready and 0 for NotReady. The order follows the list
  // given to SetAdMobAdapters.
  EXPECT_THAT(seen, ElementsAre("first.Adapter=1", "second.Adapter=0"));
}

TEST_F(SandboxTest, AdMobBannerViewsLoadThroughTheSandboxAndADestroyedViewHearsNothing) {
  // FullWidth is a marker that resolves to the engine's screen width; an explicit width such as
  // 320 is adaptive too.
  EXPECT_EQ(admob::AdSize::CurrentOrientationAnchoredAdaptive(admob::AdSize::FullWidth).width, engine().screenWidth());
  EXPECT_TRUE(admob::AdSize::CurrentOrientationAnchoredAdaptive(320).adaptive);

  auto view = admob::BannerView::Create("banner", admob::AdSize::Banner(), admob::AdPosition::Bottom);
  auto gone = admob::BannerView::Create("mrec", admob::AdSize::MediumRectangle(), admob::AdPosition::Top);
  int loaded = 0, goneEvents = 0;
  view->OnBannerAdLoaded += [&] { ++loaded; };
  gone->OnBannerAdLoadFailed += [&](const admob::LoadAdError&) { ++goneEvents; };
  view->LoadAd({});
  gone->LoadAd({});
  EXPECT_EQ(sandbox().admobBanners().size(), 2u);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, "banner"));
  ASSERT_TRUE(sandbox().FailLoad(AdNetwork::AdMob, "mrec"));
  // Destroyed after its failure was decided but before the frame that would deliver it. The queued
  // outcome must be dropped, so goneEvents stays 0.
  gone->Destroy();
  Frames(1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(goneEvents, 0);
  ASSERT_NE(view->GetResponseInfo(), nullptr);

  std::vector<int64_t> paid;
  view->OnAdPaid += [&](const admob::AdValue& v) { paid.push_back(v.valueMicros); };
  // A banner has no show call, so Pay works on it once it has loaded.
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, "banner", {.micros = 42}));
  Frames(1);
  EXPECT_THAT(paid, ElementsAre(42));

  std::vector<std::string> events;
  view->OnAdImpressionRecorded += [&] { events.push_back("impression"); };
  view->OnAdFullScreenContentOpened += [&] { events.push_back("opened"); };
  view->OnAdFullScreenContentClosed += [&] { events.push_back("closed"); };
  // These go to the view as fired. The calls report whether a live view was found, and the events
  // still wait for the next frame.
  ASSERT_TRUE(sandbox().FireAdMobView("banner", AdMobViewEvent::ImpressionRecorded));
  ASSERT_TRUE(sandbox().FireAdMobView("banner", AdMobViewEvent::FullScreenContentOpened));
  ASSERT_TRUE(sandbox().FireAdMobView("banner", AdMobViewEvent::FullScreenContentClosed));
  EXPECT_FALSE(sandbox().FireAdMobView("mrec", AdMobViewEvent::ImpressionRecorded)) << "destroyed";
  Frames(1);
  EXPECT_THAT(events, ElementsAre("impression", "opened", "closed"));
}

// ---- autoplay ---------------------------------------------------------------------------------

TEST_F(SandboxTest, PlaySettingsComeFromTheSettingsFile) {
  const SandboxSettings s = SandboxSettings::FromFile(engine());
  EXPECT_TRUE(s.autoplay);
  EXPECT_DOUBLE_EQ(s.fillRate, 0.9);
  EXPECT_DOUBLE_EQ(s.loadDelaySeconds, 1.5);
  EXPECT_DOUBLE_EQ(s.showSeconds, 5);
  EXPECT_EQ(s.networkName, "SandboxNetwork");
  // The values alone are not enough: reading the settings must also leave no error or warning in
  // the log.
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

TEST_F(SandboxTest, AutoplaySettlesLoadsAndClosesShowsInRealTimeWhileTheGameIsPaused) {
  SandboxSettings s;
  s.autoplay = true;
  // A fill rate of 1 takes chance out of the outcome, so the test depends on the delays alone.
  s.fillRate = 1;
  s.loadDelaySeconds = 1.5;
  s.showSeconds = 5;
  sandbox().SetSettings(s);
  Watch(max::callbacks().Rewarded);
  // Game time stands still from here, so whatever arrives later can only have been driven by real
  // time.
  engine().SetTimeScale(0);

  max::LoadRewardedAd("rw");
  RealSeconds(1.4);
  EXPECT_TRUE(log_.empty()) << "still loading";
  // 1.4 and 0.2 make 1.6 seconds, just past the 1.5 second load delay.
  RealSeconds(0.2);
  EXPECT_THAT(log_, ElementsAre("loaded:rw")) << "a paused game does not hold the load up";
  EXPECT_EQ(engine().time().time, 0.0);

  max::ShowRewardedAd("rw");
  RealSeconds(4.9);
  EXPECT_THAT(log_, ElementsAre("loaded:rw", "displayed:rw", "focus:false"));
  // 4.9 and 0.2 make 5.1 seconds, past the 5 second show. Autoplay then ends the show with the
  // same events in the same order as a manual Finish.
  RealSeconds(0.2);
  EXPECT_THAT(log_, ElementsAre("loaded:rw", "displayed:rw", "focus:false", "reward:rw", "hidden:rw", "revenue:rw",
                                "focus:true"));
}

TEST_F(SandboxTest, AutoplayFillRateDecidesSuccessAndStartUpReportsAtTheNextFrame) {
  SandboxSettings s;
  s.autoplay = true;
  // A rate of 0 makes the load fail for certain, with the error code set below.
  s.fillRate = 0;
  s.loadDelaySeconds = 0;
  s.loadErrorCode = "NoFill";
  sandbox().SetSettings(s);
  Watch(max::callbacks().Interstitial);
  int maxInit = 0, admobInit = 0;
  max::callbacks().OnSdkInitializedEvent += [&](const max::SdkConfiguration&) { ++maxInit; };
  max::InitializeSdk();
  // Adds the number of adapters, so a total of 1 shows both that the callback ran once and that it
  // listed one adapter.
  admob::Initialize([&](const admob::InitializationStatus& st) { admobInit += static_cast<int>(st.adapterStatusMap.size()); });
  max::LoadInterstitial("inter");
  Frames(1);
  EXPECT_EQ(maxInit, 1);
  EXPECT_EQ(admobInit, 1) << "one adapter by default";
  // Both start-up reports are in after the first frame; the outcome of the load is checked after a
  // second one, even with a delay of 0.
  Frames(1);
  EXPECT_THAT(log_, ElementsAre("loadFailed:inter:NoFill"));
}

// ---- lifetimes and handlers ----------------------------------------------------------------------

TEST(SandboxLifetime, NothingDecidedInAnEndedEngineReachesItsHandlersAndTheNextEngineStartsClean) {
  Log::SetConsole(false);
  // Declared outside the block because the handler refers to it and must not be left with a dead
  // reference while the second engine runs.
  bool called = false;
  {
    Engine e(testing_support::QuietOptions());
    AdSandbox::Get().SetSettings(Manual());
    max::callbacks().Interstitial.OnAdLoadedEvent += [&](const std::string&, const max::AdInfo&) { called = true; };
    max::LoadInterstitial("inter");
    // The load is decided, but the engine ends before a frame could deliver it, so the event is
    // still queued when the engine goes.
    AdSandbox::Get().CompleteLoad(AdNetwork::Max, "inter");
  }
  EXPECT_FALSE(called);
  Engine next(testing_support::QuietOptions());
  // The callbacks are reached through a free function, so handlers could carry over from one
  // engine to the next; the count of 0 shows they do not.
  EXPECT_EQ(max::callbacks().Interstitial.OnAdLoadedEvent.subscriberCount(), 0u);
  EXPECT_FALSE(max::IsInterstitialReady("inter"));
  // Runs the new engine's queue once, which would deliver anything left over from the old one.
  next.Step();
  EXPECT_FALSE(called);
}

TEST_F(SandboxTest, AHandlerThatThrowsIsLoggedAndTheOthersStillRun) {
  int after = 0;
  // Subscribed first, so the throw comes before the counting handler's turn and would skip it if
  // the exception were let through.
  max::callbacks().Interstitial.OnAdHiddenEvent += [](const std::string&, const max::AdInfo&) {
    throw std::runtime_error("boom");
  };
  max::callbacks().Interstitial.OnAdHiddenEvent += [&](const std::string&, const max::AdInfo&) { ++after; };
  // Sends the event directly, so no load or show is needed to reach the handlers.
  sandbox().FireMax(AdKind::Interstitial, AdSandbox::MaxEvent::Hidden, "inter");
  Frames(1);
  EXPECT_EQ(after, 1);
  // The logged text ends with the exception's own message, here "boom".
  EXPECT_TRUE(Logged(LogLevel::Error, "sdk event handler failed: boom"));
}

}  // namespace
