// The real scenes after a remote fetch that switches ads on: what the player sees of the ad layer
// from the start scene through the menu into the game, and what reaches the analytics services.
#include "game/ads/ads_manager.h"
#include "game/ads/placements/inap_loop.h"
#include "game/frontend/menu_manager.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"
#include "sdk/remoteconfig/remote_config_control.h"
#include "support/engine_fixture.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

using namespace engine;
using game::AdsManager;
using sdk::AdNetwork;
using testing_support::EngineTest;

namespace {

// Drives the real scenes while both ad networks and the config server wait for the test to answer,
// so each step in the chain can be checked before the next one is allowed.
class AdsOnRoad : public EngineTest {
 protected:
  static sdk::AdSandbox& ads() { return sdk::AdSandbox::Get(); }
  static sdk::remoteconfig::RemoteConfigSandbox& server() { return sdk::remoteconfig::RemoteConfigSandbox::Get(); }

  // The start scene, with both networks and the server held, until its fetch has delivered
  // `values` (ads on) and MAX has reported itself initialised.
  void StartWithAdsOn(sdk::remoteconfig::Values values) {
    // The sandboxes are set up before scene 0 loads, because its objects begin asking for ads and
    // values as soon as they start.
    ads().SetSettings({.autoplay = false});
    server().SetServerValues(std::move(values));
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(0);
    Frames(2);
    ASSERT_TRUE(AdsManager::instance);
    // Ads must still be off here; otherwise the check after the fetch could pass without the
    // fetched values having done anything.
    ASSERT_TRUE(AdsManager::IsRemoveAds()) << "off until the fetch";
    ads().FireMaxSdkInitialized();
    ASSERT_TRUE(server().CompleteInitialization());
    // The fetch is started by the game some frames after initialisation, so it is waited for; a
    // negative result means that 10 frames were not enough.
    ASSERT_GE(FramesUntil([] { return server().pendingFetches() > 0; }, 10), 0);
    ASSERT_TRUE(server().CompleteFetch());
    Frames(1);
    ASSERT_FALSE(AdsManager::IsRemoveAds());
    sdk::analytics::AnalyticsSandbox::Get().WaitForChecks();
    Frames(1);
  }

  static int Sent(const std::string& name) {
    const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.name == name; }));
  }
  // The "ad_format" of the last "ad_impression" sent; empty when none was.
  static std::string LastImpressionFormat() {
    const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
      if (e->name != "ad_impression") continue;
      // The type is tested first because std::get throws when the variant holds something else.
      for (const auto& p : e->parameters)
        if (p.name == "ad_format" && std::holds_alternative<std::string>(p.value)) return std::get<std::string>(p.value);
    }
    return {};
  }
  // False for a missing object, an object without a button or a click that was not accepted, so
  // asserting on it covers all three.
  bool Press(const std::string& path) {
    Ref<GameObject> g = engine().Find(path);
    if (!g) return false;
    Ref<Button> b = g->GetComponent<Button>();
    return b && b->Click();
  }
  void Return() {
    engine().SetFocus(false);
    engine().SetFocus(true);
    Frames(1);
  }
  // Settles every outstanding load of `unit` with an ad.
  void FillAll(AdNetwork n, const std::string& unit) {
    while (ads().pendingLoads(n, unit) > 0) ASSERT_TRUE(ads().CompleteLoad(n, unit));
    Frames(1);
  }
};

TEST_F(AdsOnRoad, TheMenusPlayAsksForTheAdMobInterstitialAndTheModeForTheMaxOne) {
  // MainMenuAdsTwo is left out on purpose: it then counts as false, and that sends the mode button
  // to MAX while Play goes to AdMob.
  StartWithAdsOn({{"adson", true}, {"MainMenuAdsOne", true}});
  const game::AdMobMediation& admob = AdsManager::instance->adMobMediation;
  const std::string slot1 = admob.AdMobInterstitialId;
  const std::string max = AdsManager::instance->Maxmediation.ApplovinInterstitialId;
  // 600 frames, about 10 s, for the loop to come round to this slot.
  ASSERT_GE(FramesUntil([&] { return ads().pendingLoads(AdNetwork::AdMob, slot1) > 0; }, 60 * 10), 0)
      << "the preload loop keeps the first AdMob slot requested";
  FillAll(AdNetwork::AdMob, slot1);
  // Both networks now have an ad ready, so the one that appears is the menu's choice and not
  // simply the only one available.
  ads().SetMaxReady(max, true);

  engine().LoadScene(1);
  Frames(2);
  ASSERT_TRUE(game::MenuManager::instance);
  ASSERT_TRUE(Press("Menu/MainMenuPanel/Play"));
  ASSERT_TRUE(AdsManager::instance->AdsLoading);
  EXPECT_TRUE(AdsManager::instance->AdsLoading->activeSelf()) << "the overlay first";
  // The interstitial follows the overlay after a delay, which is waited out in real time so that
  // it passes whatever the time scale is.
  RealSeconds(2.1);
  EXPECT_EQ(ads().showCount(AdNetwork::AdMob, slot1), 1);
  EXPECT_EQ(ads().showCount(AdNetwork::Max, max), 0);
  ASSERT_TRUE(ads().Close(AdNetwork::AdMob, slot1));
  // The overlay is taken down only some time after the ad closes, so it is checked after another
  // wait.
  RealSeconds(1.1);
  EXPECT_FALSE(AdsManager::instance->AdsLoading->activeSelf());

  ASSERT_TRUE(Press("Menu/ModePanel/Survival"));
  Frames(1);
  EXPECT_EQ(ads().showCount(AdNetwork::Max, max), 1) << "MainMenuAdsTwo is false";
  ASSERT_TRUE(ads().Close(AdNetwork::Max, max));
  // The game scene follows the mode's ad with a delay in scaled time; by now scene 2 must be
  // active.
  Seconds(4.2);
  EXPECT_EQ(engine().activeSceneIndex(), 2);
}

TEST_F(AdsOnRoad, TheFetchedIntervalBringsTheAdBreakWithItsInterstitialAndItsEvent) {
  // The interval arrives as a double and must reach the stored AdTimeGP, which sets when the break
  // comes in the game scene.
  StartWithAdsOn({{"adson", true}, {"admint", 30.0}});
  EXPECT_FLOAT_EQ(Prefs::GetFloat("AdTimeGP"), 30);
  // The default of -1 separates a stored 0, meaning ads are on, from a key never written.
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 0);
  const std::string unit = AdsManager::instance->Maxmediation.ApplovinInterstitialId;
  ads().SetMaxReady(unit, true);
  engine().LoadScene(2);
  Frames(2);
  ASSERT_EQ(engine().activeSceneIndex(), 2);
  Ref<game::InapLoop> loop = engine().Find("AdBreak")->GetComponent<game::InapLoop>();
  ASSERT_TRUE(loop);

  // Stops just short of the 30 s: the break panel is already up, but no ad or event may have gone
  // out. The next 0.6 s crosses the mark.
  Seconds(29.5);
  EXPECT_TRUE(loop->adbreak->activeSelf());
  EXPECT_EQ(ads().showCount(AdNetwork::Max, unit), 0);
  EXPECT_EQ(Sent("wildhollow1"), 0);
  Seconds(0.6);
  EXPECT_EQ(ads().showCount(AdNetwork::Max, unit), 1) << "the break asks for the interstitial";
  EXPECT_EQ(Prefs::GetInt("AdBreaktime"), 1);
  EXPECT_EQ(Sent("wildhollow1"), 1);
  EXPECT_FALSE(loop->adbreak->activeSelf());
  for (const auto& panel : loop->inappanels) EXPECT_FALSE(panel->activeSelf());
  // The timer is back near the fetched interval, so the next break is a full 30 s away.
  EXPECT_NEAR(loop->MissionTimer, 30, 0.1);

  // Reports revenue for the ad shown; the impression event and the attribution record checked
  // below follow from this step.
  ASSERT_TRUE(ads().Pay(AdNetwork::Max, unit));
  Frames(1);
  EXPECT_EQ(LastImpressionFormat(), "INTER");
  // back() on an empty container is undefined, so the test has to stop here if nothing was
  // recorded.
  ASSERT_FALSE(sdk::attribution::AttributionSandbox::Get().records().empty());
  EXPECT_EQ(sdk::attribution::AttributionSandbox::Get().records().back().additionalParameters.at("ad_unit"), unit);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

}  // namespace
