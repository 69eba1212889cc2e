// The ad manager's core: the ads-off switch, one manager for the run, the first-frame resets and
// the AppLovin MAX start-up.
#include "ads_world.h"

#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

// Checks the ad manager against the sandbox, where a load or an event settles only when a test
// says so. Tests on AdsManagerCore call Build, which writes the scene data, runs the first frame
// and, unless told otherwise, reports MAX initialised. The scene tests bypass Build and load two
// real scenes, because a single staged scene cannot show what outlives a load. Much of the state
// is static on AdsManager or kept in Prefs and the MAX callbacks, so values meant for start-up
// must be set before Build. The results are read back from those statics, the sandbox's record and
// the captured log.
class AdsManagerCore : public AdsWorld {};

// ---- the ads-off switch ------------------------------------------------------------------------

struct RemoveAdsCase {
  const char* name;
  bool adon;
  std::optional<int> removeAds;  // the preference, absent when unset
  bool off;
};
// Each case is one row of a truth table: Adon and the RemoveAds preference go in, the answer of
// IsRemoveAds comes out.
class RemoveAds : public AdsManagerCore, public testing::WithParamInterface<RemoveAdsCase> {};
TEST_P(RemoveAds, FollowsTheMasterSwitchThenThePreference) {
  const RemoveAdsCase& c = GetParam();
  // Written before Build so that start-up already runs under the preference. An absent value
  // writes nothing, which keeps "unset" apart from a stored 0.
  if (c.removeAds) Prefs::SetInt("RemoveAds", *c.removeAds);
  Build({.adsOn = c.adon});
  EXPECT_EQ(AdsManager::IsRemoveAds(), c.off);
}
// With Adon false the answer is "off" even for a stored 0. With Adon true only the value 1
// switches ads off: unset, 0 and 2 all leave them on, so the test is for equality with 1, not for
// non-zero.
const RemoveAdsCase kRemoveAds[] = {
    {"BeforeAnyFetchEvenWithZero", false, 0, true},
    {"BeforeAnyFetchUnset", false, std::nullopt, true},
    {"OnUnset", true, std::nullopt, false},
    {"OnZero", true, 0, false},
    {"OnOneSwitchesOff", true, 1, true},
    {"OnTwoCountsAsOn", true, 2, false},
};
INSTANTIATE_TEST_SUITE_P(Inputs, RemoveAds, testing::ValuesIn(kRemoveAds),
                         [](const testing::TestParamInfo<RemoveAdsCase>& i) { return std::string(i.param.name); });

// No frame runs between the changes, so an answer cached at start-up or refreshed once per frame
// would fail here.
TEST_F(AdsManagerCore, RemoveAdsReadsBothInputsOnEveryCall) {
  Build();
  EXPECT_FALSE(AdsManager::IsRemoveAds());
  Prefs::SetInt("RemoveAds", 1);
  EXPECT_TRUE(AdsManager::IsRemoveAds());
  Prefs::SetInt("RemoveAds", 0);
  EXPECT_FALSE(AdsManager::IsRemoveAds());
  // The preference is back at 0 by now, so only the master switch can turn the answer.
  RemoteSetting::instance()->Adon = false;
  EXPECT_TRUE(AdsManager::IsRemoveAds());
}

// ---- one manager for the run -------------------------------------------------------------------

class AdsManagerScenes : public AdsManagerCore {
 protected:
  // Build index 0 holds the manager and the remote switches; 1 holds another manager.
  void SetUpScenes() {
    // Build is not used here, so autoplay has to be turned off separately. Otherwise loads could
    // settle by themselves.
    sandbox().SetSettings({.autoplay = false});
    std::vector<SceneEntry> list;
    // The builders run when the scene is loaded, not here. They capture the fixture to hand their
    // objects back through remote, ads and second.
    list.push_back({"start", [this](Engine& e, StagedScene& s, std::string&) {
                      GameObject& r = Stage(e, s, "RemoteSetting");
                      remote = r.AddComponent<RemoteSetting>();
                      remote->Adon = true;
                      ads = Stage(e, s, "AdsManager").AddComponent<AdsManager>();
                      return true;
                    }});
    list.push_back({"later", [this](Engine& e, StagedScene& s, std::string&) {
                      Stage(e, s, "Ground");
                      second = Stage(e, s, "AdsManager").AddComponent<AdsManager>();
                      // Differs on purpose from the first manager, which keeps this switch off, so
                      // scene data leaking into the survivor would be visible.
                      second->IsShowLoading = true;
                      return true;
                    }});
    engine().SetBuildList(std::move(list));
  }
  // Creates an object and enters it in the staged scene's list. In this class the name hides the
  // fixture's Stage() without arguments; Build still reaches that one because it is defined in
  // AdsWorld.
  static GameObject& Stage(Engine& e, StagedScene& s, const std::string& name) {
    GameObject& g = e.CreateStagedObject(name);
    s.objects.push_back(&g);
    return g;
  }
  // Hides the Load(Unit) of AdsWorld within this class. A failed assertion leaves only this
  // helper, so the tests check ads again after calling it.
  void Load(int index) {
    ASSERT_TRUE(engine().LoadScene(index));
    Frames(2);
  }
  Ref<AdsManager> second;
};

TEST_F(AdsManagerScenes, ManagerAndItsStatePersistAcrossASceneLoad) {
  SetUpScenes();
  Load(0);
  ASSERT_TRUE(ads);
  EXPECT_EQ(AdsManager::instance.Get(), ads.Get());
  // Build would have reported this; with scenes loaded directly the test has to do it.
  sandbox().FireMaxSdkInitialized();
  Frames(1);
  // This flag and RewardVideoads are among those the first frame clears, so finding them still set
  // after the second load also shows that start-up did not run again.
  ads->isInterstitialLoading = true;
  AdsManager::RewardVideoads = true;
  int paid = 0;
  AdsManager::NotifyReward = RewardUserDelegate([&paid] { ++paid; });
  Load(1);
  ASSERT_TRUE(ads) << "the manager's object is kept across loads";
  EXPECT_EQ(AdsManager::instance.Get(), ads.Get());
  EXPECT_TRUE(ads->isInterstitialLoading);
  EXPECT_TRUE(AdsManager::RewardVideoads);
  EXPECT_TRUE(pendingReward());
  EXPECT_FALSE(ads->IsShowLoading) << "nothing of the newcomer's scene data reached the first manager";
}

TEST_F(AdsManagerScenes, LaterManagerDestroysItselfAndLeavesTheFirstAlone) {
  SetUpScenes();
  Load(0);
  sandbox().FireMaxSdkInitialized();
  Frames(1);
  // Taken once MAX is initialised, when the handlers are in place. A second start-up would raise
  // these counts.
  const size_t sdkInitSubscribers = sdk::max::callbacks().OnSdkInitializedEvent.subscriberCount();
  const size_t hiddenSubscribers = sdk::max::callbacks().Interstitial.OnAdHiddenEvent.subscriberCount();
  // This flag, the skip mark and the time scale of 0 are each something a first frame would
  // overwrite, with false, false and 1.
  ads->isRewardedInterstitialLoading = true;
  AdsManager::OppenApp_Not_Shown = true;
  Time::SetTimeScale(0);
  Load(1);
  // Holding a reference while testing false means the manager was created and then destroyed.
  // Without this line a builder that never ran would pass the next check.
  EXPECT_TRUE(second.HoldsReference());
  EXPECT_FALSE(second) << "the newcomer destroyed its own object";
  EXPECT_EQ(AdsManager::instance.Get(), ads.Get()) << "its disable step did not clear the survivor";
  // The newcomer ran no start-up: no first-frame resets, no second MAX start-up.
  EXPECT_TRUE(ads->isRewardedInterstitialLoading);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_EQ(sdk::max::callbacks().OnSdkInitializedEvent.subscriberCount(), sdkInitSubscribers);
  EXPECT_EQ(sdk::max::callbacks().Interstitial.OnAdHiddenEvent.subscriberCount(), hiddenSubscribers);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The counterpart of the newcomer's case above: disabling the registered manager clears the
// instance, while disabling another one leaves it.
TEST_F(AdsManagerCore, DisablingTheManagerClearsTheInstance) {
  Build();
  ASSERT_EQ(AdsManager::instance.Get(), ads.Get());
  ads->SetEnabled(false);
  EXPECT_FALSE(AdsManager::instance);
}

// ---- the first frame -----------------------------------------------------------------------------

TEST_F(AdsManagerCore, FirstFrameResetsTimeFrameRateAndItsOwnFlagsOnly) {
  // Every value that start-up should reset begins as something else, 0.25 against 1 and 30 against
  // 60, so no check passes by default.
  Time::SetTimeScale(0.25f);
  Time::SetTargetFrameRate(30);
  AdsManager::firstOpen = false;
  AdsManager::RewardVideoads = true;
  AdsManager::OppenApp_Not_Shown = true;
  AdsManager::IsDisplayInterstitial = true;
  AdsManager::RewardedInterstitial = true;
  // The instance flags go in through configure, before the first frame. Build shows the preload
  // pass all three MAX units as ready, so no request sets a loading flag again before the checks.
  Build({.maxInitialized = false}, [](AdsManager& m) {
    m.isInterstitialLoading = true;
    m.isRewardedInterstitialLoading = true;
    m.isRewardedVideoLoading = true;
    m.isAdmobInterstitialLoading = true;
  });
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Time::targetFrameRate(), 60);
  EXPECT_TRUE(AdsManager::firstOpen);
  EXPECT_FALSE(AdsManager::RewardVideoads);
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown);
  EXPECT_FALSE(ads->isInterstitialLoading);
  EXPECT_FALSE(ads->isRewardedInterstitialLoading);
  EXPECT_FALSE(ads->isRewardedVideoLoading);
  // Nothing else.
  EXPECT_TRUE(AdsManager::IsDisplayInterstitial);
  EXPECT_TRUE(AdsManager::RewardedInterstitial);
  EXPECT_TRUE(ads->isAdmobInterstitialLoading);
}

// ---- MAX start-up ----------------------------------------------------------------------------------

TEST_F(AdsManagerCore, MaxStartsWithTheStoredConsentAndTheKeyWhichNoLogLineShows) {
  Prefs::SetInt("ConsentAd", 1);
  Build();
  EXPECT_TRUE(sandbox().maxInitialized());
  EXPECT_TRUE(sandbox().maxUserConsent());
  const std::string key = ads->Maxmediation.MaxSdkKey;
  // Guards the search below: find() with an empty key matches at position 0 of any line.
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(sandbox().maxSdkKey(), key);
  // A little play, so any start-up or load diagnostics are in the capture.
  ads->LoadRewardedVideo();
  sandbox().FailLoad(AdNetwork::Max, id(Unit::Rewarded));
  RealSeconds(3);
  for (const LogLine& line : Log::Captured()) EXPECT_EQ(line.text.find(key), std::string::npos) << line.text;
}

// A player who has not answered, or who withdrew, gets non-personalised ads.
TEST_F(AdsManagerCore, MaxStartsWithoutConsentUnlessTheStoredAnswerIsYes) {
  Build();
  EXPECT_FALSE(sandbox().maxUserConsent()) << "a fresh install";
  // Here -1 means "delete the preference" and is never stored. The 2 shows that only an exact 1
  // counts as a yes.
  for (int stored : {-1, 0, 2}) {
    if (stored < 0) Prefs::DeleteKey("ConsentAd");
    else Prefs::SetInt("ConsentAd", stored);
    // Consent is forced to true first, so the false read below must come from InitializeMaxlovin
    // and not be left over from the previous round.
    sdk::max::SetHasUserConsent(true);
    ads->InitializeMaxlovin();
    EXPECT_FALSE(sandbox().maxUserConsent()) << "ConsentAd " << stored;
  }
}

struct TestDevicesCase {
  const char* name;
  bool testMode;
  std::vector<std::string> devices;
  bool passed;
};
class TestDevices : public AdsManagerCore, public testing::WithParamInterface<TestDevicesCase> {};
TEST_P(TestDevices, PassedOnlyInTestModeWithDevices) {
  const TestDevicesCase& c = GetParam();
  // Configure runs before the scene is committed, so start-up already sees these settings.
  Build({}, [&c](AdsManager& m) {
    m.Maxmediation.isTestMode = c.testMode;
    m.Maxmediation.TestDevices = c.devices;
  });
  // Unset entries are dropped and the order is kept: {"", "b5b2c2a6", ""} becomes {"b5b2c2a6"}. A
  // case that is not passed expects an empty list.
  std::vector<std::string> expected;
  if (c.passed)
    for (const std::string& d : c.devices)
      if (!d.empty()) expected.push_back(d);
  EXPECT_EQ(sandbox().maxTestDevices(), expected);
  EXPECT_TRUE(sandbox().maxInitialized());
}
const TestDevicesCase kTestDevices[] = {
    {"TestModeWithDevices", true, {"38400000-8cf0-11bd-b23e-10b96e40000d", "b5b2c2a6"}, true},
    {"TestModeWithoutDevices", true, {}, false},
    {"UnsetEntriesSkipped", true, {"", "b5b2c2a6", ""}, true},
    {"DevicesOutsideTestMode", false, {"38400000-8cf0-11bd-b23e-10b96e40000d"}, false},
};
INSTANTIATE_TEST_SUITE_P(Settings, TestDevices, testing::ValuesIn(kTestDevices),
                         [](const testing::TestParamInfo<TestDevicesCase>& i) { return std::string(i.param.name); });

// The handlers of both full-screen formats, one count per event.
std::vector<size_t> Subscribers(const sdk::max::FullScreenCallbacks& f) {
  // The expected vectors below rely on this order: index 3 is the displayed event and index 7 the
  // reward.
  return {f.OnAdLoadedEvent.subscriberCount(),    f.OnAdLoadFailedEvent.subscriberCount(),
          f.OnAdDisplayFailedEvent.subscriberCount(), f.OnAdDisplayedEvent.subscriberCount(),
          f.OnAdClickedEvent.subscriberCount(),   f.OnAdHiddenEvent.subscriberCount(),
          f.OnAdRevenuePaidEvent.subscriberCount(), f.OnAdReceivedRewardEvent.subscriberCount()};
}

class MaxHandlers : public AdsManagerCore, public testing::WithParamInterface<bool> {};
TEST_P(MaxHandlers, SubscribedOnlyOnceMaxReportsItselfInitialised) {
  const bool rewardedOn = GetParam();
  Build({.rewardedOn = rewardedOn, .maxInitialized = false});
  // Eight zeros, one per event. Braces instead of parentheses would make a two-element vector of 8
  // and 0.
  const std::vector<size_t> none(8, 0);
  EXPECT_EQ(Subscribers(sdk::max::callbacks().Interstitial), none);
  EXPECT_EQ(Subscribers(sdk::max::callbacks().Rewarded), none);
  // Before the event, load outcomes do not reach the manager.
  ads->LoadRewardedInterstitial();
  // The sandbox fills the load, but nobody is subscribed yet, so the loading flag stays set.
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, id(Unit::RewardedInterstitial)));
  Frames(1);
  EXPECT_TRUE(ads->isRewardedInterstitialLoading);

  sandbox().FireMaxSdkInitialized();
  Frames(1);
  // Interstitials have no reward event; the rewarded handlers wait for IsRewardVideoShow.
  EXPECT_EQ(Subscribers(sdk::max::callbacks().Interstitial), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 0}));
  // The rewarded ad's displayed event has no handler.
  const std::vector<size_t> rewarded{1, 1, 1, 0, 1, 1, 1, 1};
  EXPECT_EQ(Subscribers(sdk::max::callbacks().Rewarded), rewardedOn ? rewarded : none);
  ads->LoadRewardedVideo();
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, id(Unit::Rewarded)));
  Frames(1);
  // The load handler is what clears the flag. With IsRewardVideoShow off there is none, and the
  // flag stays true after the fill.
  EXPECT_EQ(ads->isRewardedVideoLoading, !rewardedOn);
}
INSTANTIATE_TEST_SUITE_P(RewardVideoShow, MaxHandlers, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Set" : "Clear"; });

}  // namespace
