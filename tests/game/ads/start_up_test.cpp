// The ad manager's start-up as it meets the master switch: the AdMob loads and the MAX views start
// once per run, at start-up or at the first fetch with ads on; the SDK-initialised step's view
// handlers; the AdMob initialisation's adapter lines.
#include "ads_world.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;
using testing::ElementsAre;

namespace {

// Counts how often the ad manager asks the sandbox for its app-open ad, two AdMob banners, MAX
// banner and MAX medium rectangle, depending on when ads are switched on and when MAX reports
// itself initialised. BuildStart sets up a manager that wants all five, Fetched plays a settings
// fetch, and Asked reads the sandbox's request counters for comparison with none or once. Tests
// that hold MAX back can fire its event by hand, then run a frame before looking at the result.
const std::string kAppOpen = "ca-app-pub-4444444444444444/4444444444";
const std::string kAdmob1 = "ca-app-pub-1111111111111111/1111111111";
const std::string kAdmob2 = "ca-app-pub-2222222222222222/2222222222";

class StartUp : public AdsWorld {
 protected:
  // The extra step runs last, so a test can override the ids and switches set here. An empty one
  // is skipped, because calling an empty std::function throws.
  void BuildStart(const AdsOptions& o, const std::function<void(AdsManager&)>& more = {}) {
    Build(o, [&more](AdsManager& m) {
      AdMobMediation& a = m.adMobMediation;
      a.isAdMobAppOpenShowing = true;
      a.AdMobAppOpen = kAppOpen;
      a.isAdMobBannerShowing1 = true;
      a.AdMobBannerId_1 = kAdmob1;
      a.isAdMobBannerShowing2 = true;
      a.AdMobBannerId_2 = kAdmob2;
      m.Maxmediation.isShowBanner = true;
      if (more) more(m);
    });
  }
  // What the once-per-run loads have asked for so far: app-open, AdMob banners 1 and 2, MAX
  // banner 1 and the MAX medium rectangle.
  std::vector<int> Asked() const {
    const auto admob = [](const std::string& u) { return sandbox().requestCount(AdNetwork::AdMob, u); };
    // The MAX ids are read from the live manager, since BuildStart supplies only the AdMob ones.
    // Asked therefore needs a built world.
    const auto max = [](const std::string& u) { return sandbox().requestCount(AdNetwork::Max, u); };
    return {admob(kAppOpen), admob(kAdmob1), admob(kAdmob2), max(ads->Maxmediation.ApplovinBannerId_1),
            max(ads->Maxmediation.ApplovinMRecId)};
  }
  // The switch is written before the re-check runs: the call takes no argument, so the new value
  // has to be in place by then.
  void Fetched(bool adson) {
    RemoteSetting::instance()->Adon = adson;
    ads->AdsLoadCallReCheck();
  }
  // Both lists match Asked entry by entry, so a failed comparison shows which of the five loads
  // went wrong.
  const std::vector<int> none{0, 0, 0, 0, 0};
  const std::vector<int> once{1, 1, 1, 1, 1};
};

TEST_F(StartUp, AdsOffThenOnStartsEverythingOnceAndALaterFetchNothing) {
  BuildStart({.adsOn = false});
  EXPECT_EQ(Asked(), none);
  Fetched(false);
  EXPECT_EQ(Asked(), none);
  EXPECT_FALSE(AdsManager::isAdmobInitialized);
  EXPECT_FALSE(AdsManager::isMaxAdsInitialized);

  Fetched(true);
  EXPECT_EQ(Asked(), once);
  EXPECT_TRUE(AdsManager::isAdmobInitialized);
  EXPECT_TRUE(AdsManager::isMaxAdsInitialized);
  Fetched(true);
  EXPECT_EQ(Asked(), once);
  // Ads off again and on again: the flags stay set, nothing starts twice.
  Fetched(false);
  Fetched(true);
  EXPECT_EQ(Asked(), once);
  // View creation is counted apart from requests, so this also rules out a second banner view that
  // made no request of its own.
  EXPECT_EQ(sandbox().maxView(ads->Maxmediation.ApplovinBannerId_1)->created, 1);
}

class AdsOnInSceneData : public StartUp, public testing::WithParamInterface<bool> {};
TEST_P(AdsOnInSceneData, StartUpRequestsTheAdMobLoadsAndTheFetchNeverRepeatsThem) {
  const bool maxInitialized = GetParam();
  BuildStart({.adsOn = true, .maxInitialized = maxInitialized});
  EXPECT_TRUE(AdsManager::isAdmobInitialized);
  // The size is asserted, not just expected, because the next lines index both entries.
  const auto banners = sandbox().admobBanners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners[0]->adUnitId(), kAdmob1) << "banner 1 first";
  EXPECT_EQ(banners[1]->adUnitId(), kAdmob2);
  EXPECT_EQ(AdsManager::isMaxAdsInitialized, maxInitialized);
  // The bool converts to a count: the expected list is 1, 1, 1, 1, 1 when MAX has initialised and
  // 1, 1, 1, 0, 0 when it has not. The AdMob entries are 1 either way.
  EXPECT_EQ(Asked(), (std::vector<int>{1, 1, 1, maxInitialized, maxInitialized}));
  Fetched(true);
  EXPECT_EQ(Asked(), once) << "only the MAX views, and only if MAX had not created them";
  EXPECT_EQ(sandbox().admobBanners().size(), 2u);
}
INSTANTIATE_TEST_SUITE_P(Max, AdsOnInSceneData, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Initialised" : "NotYet"; });

TEST_F(StartUp, MaxNeverReportingInitialisedLeavesTheViewsToTheFetch) {
  BuildStart({.adsOn = true, .maxInitialized = false});
  const std::string& banner = ads->Maxmediation.ApplovinBannerId_1;
  EXPECT_EQ(sandbox().maxView(banner), nullptr);
  // No subscriber yet: the handlers are attached by the MAX initialised event, which this test
  // never fires.
  EXPECT_EQ(sdk::max::callbacks().Banner.OnAdLoadedEvent.subscriberCount(), 0u);
  // The fetch creates the views without waiting for MAX, so they exist here with nobody listening
  // to their events.
  Fetched(true);
  ASSERT_NE(sandbox().maxView(banner), nullptr);
  ASSERT_NE(sandbox().maxView(ads->Maxmediation.ApplovinMRecId), nullptr);
  // Without its handlers the manager never hears the load.
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, banner));
  Frames(1);
  // The load completed in the sandbox, yet the banner stays hidden, because showing it depends on
  // the loaded handler.
  EXPECT_FALSE(sandbox().maxView(banner)->visible);
}

TEST_F(StartUp, FetchBeforeMaxInitialisedCreatesTheViewsOnceNotTwice) {
  BuildStart({.adsOn = true, .maxInitialized = false});
  Fetched(true);
  // The event arrives after the fetch has already created the views, so it may only add the
  // handlers. A second creation would raise created to 2.
  sandbox().FireMaxSdkInitialized();
  Frames(1);
  const std::string& banner = ads->Maxmediation.ApplovinBannerId_1;
  EXPECT_EQ(sandbox().maxView(banner)->created, 1);
  EXPECT_EQ(sandbox().maxView(ads->Maxmediation.ApplovinMRecId)->created, 1);
  EXPECT_EQ(Asked(), once);
  // The first creation's load is the one that counts, now heard by the handlers.
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, banner));
  Frames(1);
  // The same completed load leaves the banner hidden when the handlers are missing; here they are
  // subscribed, so it is shown.
  EXPECT_TRUE(sandbox().maxView(banner)->visible);
}

TEST_F(StartUp, TestModeWithoutTestDevicesInitialisesNormally) {
  // Only the test mode flag is set and no device is listed, so the manager must cope with an empty
  // list and still initialise MAX and create the banner.
  BuildStart({.adsOn = true}, [](AdsManager& m) { m.Maxmediation.isTestMode = true; });
  EXPECT_TRUE(sandbox().maxTestDevices().empty());
  EXPECT_TRUE(sandbox().maxInitialized());
  EXPECT_TRUE(AdsManager::isMaxAdsInitialized);
  EXPECT_NE(sandbox().maxView(ads->Maxmediation.ApplovinBannerId_1), nullptr);
}

TEST_F(StartUp, MaxInitialisedSubscribesEachViewHandlerOnce) {
  BuildStart({.maxInitialized = false});
  const auto counts = [](const sdk::max::AdViewCallbacks& c) {
    return std::vector<size_t>{c.OnAdLoadedEvent.subscriberCount(), c.OnAdLoadFailedEvent.subscriberCount(),
                               c.OnAdClickedEvent.subscriberCount(), c.OnAdRevenuePaidEvent.subscriberCount(),
                               c.OnAdExpandedEvent.subscriberCount(), c.OnAdCollapsedEvent.subscriberCount()};
  };
  // Parentheses give six zeros, where braces would give the two elements 6 and 0. In the second
  // list loaded, load failed, clicked and revenue paid have one handler each, while expanded and
  // collapsed have none.
  const std::vector<size_t> none(6, 0), subscribed{1, 1, 1, 1, 0, 0};
  EXPECT_EQ(counts(sdk::max::callbacks().Banner), none);
  EXPECT_EQ(counts(sdk::max::callbacks().MRec), none);
  sandbox().FireMaxSdkInitialized();
  Frames(1);
  EXPECT_EQ(counts(sdk::max::callbacks().Banner), subscribed);
  EXPECT_EQ(counts(sdk::max::callbacks().MRec), subscribed);
}

class AdapterLines : public StartUp, public testing::WithParamInterface<bool> {};
TEST_P(AdapterLines, OneLinePerAdapterInTheMapsOrderWhateverTheSwitch) {
  using sdk::admob::AdapterState;
  // The names are deliberately out of alphabetical order, so sorted output would fail. The third
  // adapter's state is neither Ready nor NotReady, and no line is expected for it.
  sandbox().SetAdMobAdapters({{"zeta.Adapter", {AdapterState::Ready, "", 0}},
                              {"alpha.Adapter", {AdapterState::NotReady, "", 0}},
                              {"odd.Adapter", {static_cast<AdapterState>(2), "", 0}}});
  const bool adsOn = GetParam();
  BuildStart({.adsOn = adsOn});
  // The loads do not wait for the initialisation.
  EXPECT_EQ(sandbox().requestCount(AdNetwork::AdMob, kAdmob1), adsOn ? 1 : 0);
  sandbox().CompleteAdMobInitialization();
  Frames(1);
  std::vector<std::string> lines;
  // Searching backwards from position 0 can match only at the start of the text, so this keeps
  // just the lines that begin with the prefix.
  for (const LogLine& l : Log::Captured())
    if (l.text.rfind("Adapter: ", 0) == 0) {
      EXPECT_EQ(l.level, LogLevel::Info);
      lines.push_back(l.text);
    }
  EXPECT_THAT(lines, ElementsAre("Adapter: zeta.Adapter is initialized.", "Adapter: alpha.Adapter not ready."));
  // The count is the same as before the initialisation completed, so completing it neither
  // triggers a first load nor repeats one.
  EXPECT_EQ(sandbox().requestCount(AdNetwork::AdMob, kAdmob1), adsOn ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Switch, AdapterLines, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "AdsOn" : "AdsOff"; });

}  // namespace
