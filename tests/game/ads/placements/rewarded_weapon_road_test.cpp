// The road of one rewarded weapon, end to end: the player stands 2 s in the "Sword-1" zone, the
// full bar asks for kind 1, the MAX rewarded ad shows (the app loses focus), the network plays it
// out (reward, close, revenue, focus back) and the weapon is equipped, with its impression
// reported and no app-open ad on the return.
#include "game/ads/ads_world.h"
#include "game/ads/placements/rewarded_loading_ads.h"
#include "game/ads/placements/rewarded_video_adz.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/weapons_manager.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"

#include <string>
#include <variant>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

constexpr Unit kRV = Unit::Rewarded;
const std::string kAppOpenUnit = "ca-app-pub-1234567890123456/1234567890";
constexpr Vec3 kAway{50, 0, 0};
constexpr Vec3 kSword{0, 0, 0};
constexpr Vec3 kAxe{20, 0, 0};

class RewardedWeaponRoad : public AdsWorld {
 protected:
  void BuildRoad() {
    Build({.firebase = true}, [](AdsManager& m) {
      m.adMobMediation.isAdMobAppOpenShowing = true;
      m.adMobMediation.AdMobAppOpen = kAppOpenUnit;
    });
    auto scene = Stage();
    GameObject& p = scene.Object("Player", {.tag = "Player", .position = kAway});
    p.AddComponent<CapsuleCollider>();
    weapons = p.AddComponent<WeaponsManager>();
    GameObject& panel = scene.Object("FillPanel", {.parent = &p, .active = false});
    weapons->fillBarObject = panel;
    weapons->fillBar = scene.Object("Bar", {.parent = &panel}).AddComponent<Image>();
    weapons->GetBtn = scene.Object("GetButton", {.parent = &p});
    for (std::string_view name : WeaponsManager::kWeaponNames)
      weapons->weapons.push_back(scene.Object("Model " + std::string(name), {.parent = &p, .active = false}));
    scene.Object("Reach").AddComponent<EnemyManager>();
    GameObject& r = scene.Object("RewardAds");
    r.AddComponent<RewardedVideoAdz>();
    weapons->rewardLoading = r.AddComponent<RewardedLoadingAds>();
    Zone(scene, "Sword-1", kSword);
    Zone(scene, "Axe", kAxe);
    scene.Commit();
  }
  static void Zone(testing_support::SceneBuilder& scene, const std::string& name, Vec3 at) {
    auto box = scene.Object(name, {.tag = "Weapon", .position = at}).AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
  }

  // The run's first app-open ad shows as it loads; once it is closed a second one is loaded and
  // waits for a return, well past the 10 s resume gap, so a return that did not skip would show it.
  void AppOpenWaiting() {
    ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, kAppOpenUnit));
    Frames(1);
    ASSERT_EQ(appOpenShows(), 1);
    ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, kAppOpenUnit));
    Frames(2);
    Seconds(1.5);
    while (sandbox().pendingLoads(AdNetwork::AdMob, kAppOpenUnit) > 0) {
      ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, kAppOpenUnit));
      Frames(1);
    }
    ASSERT_TRUE(ads->IsAppOpenAdAvailable());
    ASSERT_TRUE(Application::isFocused());
    auto& clock = dynamic_cast<ManualClock&>(engine().clock());
    clock.SetUtc(clock.UtcNow() + TimeSpan::FromSeconds(60));
  }
  int appOpenShows() const { return sandbox().showCount(AdNetwork::AdMob, kAppOpenUnit); }

  static int Impressions(const std::string& unit) {
    int n = 0;
    for (const auto& e : sdk::analytics::AnalyticsSandbox::Get().events()) {
      if (e.name != "ad_impression") continue;
      for (const auto& param : e.parameters)
        if (param.name == "ad_unit_name" && std::get_if<std::string>(&param.value) &&
            std::get<std::string>(param.value) == unit)
          ++n;
    }
    return n;
  }

  Ref<WeaponsManager> weapons;
};

// Where the player is when the reward arrives: the zone is remembered from the full bar.
struct Walk {
  const char* name;
  Vec3 to;
};
class Road : public RewardedWeaponRoad, public testing::WithParamInterface<Walk> {};
TEST_P(Road, StandingTwoSecondsInSwordOneEquipsWeaponFour) {
  BuildRoad();
  AppOpenWaiting();
  MakeReady(kRV);
  const size_t logged = Log::Captured().size();

  weapons->transform().SetPosition(kSword);
  const int frames = FramesUntil([&] { return shows(kRV) == 1; }, 140);
  EXPECT_GE(frames, 119) << "the bar takes 2 s";
  EXPECT_EQ(Prefs::GetInt("Reward", -99), 1);
  EXPECT_TRUE(pendingReward());
  Frames(1);
  EXPECT_FALSE(Application::isFocused()) << "the ad takes the screen";

  weapons->transform().SetPosition(GetParam().to);
  Frames(3);
  EXPECT_EQ(Prefs::GetInt("weapon", -99), -99) << "nothing before the reward";

  ASSERT_TRUE(sandbox().Finish(AdNetwork::Max, id(kRV), /*rewarded=*/true));
  Frames(2);
  EXPECT_TRUE(Application::isFocused());
  EXPECT_FALSE(pendingReward());

  EXPECT_EQ(Prefs::GetInt("weapon", -99), 4);
  for (size_t i = 0; i < weapons->weapons.size(); ++i)
    EXPECT_EQ(weapons->weapons[i]->activeSelf(), i == 4) << weapons->weapons[i]->name();
  EXPECT_FALSE(engine().Find("Sword-1")) << "the zone is used up";
  EXPECT_TRUE(engine().Find("Axe"));
  EXPECT_FALSE(weapons->GetBtn->activeSelf());

  EXPECT_EQ(Impressions(id(kRV)), 1);
  const auto& records = sdk::attribution::AttributionSandbox::Get().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].data.mediationNetwork, sdk::attribution::MediationNetwork::ApplovinMax);
  EXPECT_DOUBLE_EQ(records[0].data.eventRevenue, sandbox().settings().revenue);

  RealSeconds(3);
  EXPECT_EQ(appOpenShows(), 1) << "the return after a reward skips the app-open ad";
  EXPECT_FALSE(AdsManager::OppenApp_Not_Shown) << "the skip is used up";
  std::vector<std::string> warnings;
  for (size_t i = logged; i < Log::Captured().size(); ++i) {
    const LogLine& l = Log::Captured()[i];
    EXPECT_NE(l.level, LogLevel::Error) << l.text;
    if (l.level == LogLevel::Warning) warnings.push_back(l.text);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"Reward Game1"});
}
const Walk kWalks[] = {
    {"StaysInTheZone", kSword},
    {"WalksOutBeforeTheReward", kAway},
    {"WalksIntoAnotherWeaponZone", kAxe},
};
INSTANTIATE_TEST_SUITE_P(Player, Road, testing::ValuesIn(kWalks),
                         [](const testing::TestParamInfo<Walk>& i) { return std::string(i.param.name); });

}  // namespace
