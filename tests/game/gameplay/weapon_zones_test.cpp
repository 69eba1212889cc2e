// The reward zones on the player: 2 s of scaled time in a "Weapon" or "2x" zone fill the bar and
// ask the dispatcher for kind 1 or 2, once per entry; leaving empties and hides the bar.
#include "game/ads/placements/rewarded_loading_ads.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/weapons_manager.h"
#include "support/engine_fixture.h"

#include <optional>
#include <string>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// The zones lie 10 apart while their boxes are 2 wide, so the player stands in one at a time, and
// kAway lies outside them all.
constexpr Vec3 kAway{50, 0, 0};
constexpr Vec3 kSword{0, 0, 0};
constexpr Vec3 kCoins{10, 0, 0};
constexpr Vec3 kAxe{20, 0, 0};
constexpr Vec3 kPond{30, 0, 0};

class WeaponZones : public EngineTest {
 protected:
  // The player starts at kAway, so no zone is entered while the stage is being set up and each
  // test decides when the first entry happens.
  void SetUp() override {
    auto scene = Stage();
    GameObject& p = scene.Object("Player", {.tag = "Player", .position = kAway});
    p.AddComponent<CapsuleCollider>();
    weapons = p.AddComponent<WeaponsManager>();
    GameObject& panel = scene.Object("FillPanel", {.parent = &p, .active = false});
    weapons->fillBarObject = panel;
    bar = scene.Object("Bar", {.parent = &panel}).AddComponent<Image>();
    bar->imageType = ImageType::Filled;
    weapons->fillBar = bar;
    weapons->GetBtn = scene.Object("GetButton", {.parent = &p});
    for (int i = 0; i < 8; ++i)
      weapons->weapons.push_back(scene.Object("Model" + std::to_string(i), {.parent = &p, .active = false}));
    scene.Object("Reach").AddComponent<EnemyManager>();
    dispatcher = scene.Object("RewardAds").AddComponent<RewardedLoadingAds>();
    weapons->rewardLoading = dispatcher;
    Zone(scene, "Sword-1", "Weapon", kSword);
    Zone(scene, "Coins", "2x", kCoins);
    Zone(scene, "Axe", "Weapon", kAxe);
    Zone(scene, "Pond", "", kPond);
    scene.Commit();
    // Done after Commit, so that whatever value the dispatcher starts with is not mistaken for a
    // request.
    dispatcher->chkreward = kNone;
  }
  // The tag alone sets a weapon zone, a coin zone and a plain trigger apart; the box is the same
  // for all. As a trigger it reports the player without blocking the way.
  static void Zone(testing_support::SceneBuilder& scene, const std::string& name, const std::string& tag, Vec3 at) {
    auto box = scene.Object(name, {.tag = tag, .position = at}).AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
  }

  // Jumps to the place and runs two frames, about 0.033 s, so at least one fixed step passes and
  // the entry or exit is noticed before the caller goes on.
  void WalkTo(Vec3 p) {
    weapons->transform().SetPosition(p);
    Frames(2);  // the fixed step of 0.02 s may skip a frame of 1/60 s
  }
  // The kind asked for since the last call, if any.
  std::optional<int> TakeRequest() {
    // Reading also clears, so one request is never counted twice and a later call sees only what
    // was asked since.
    const int kind = dispatcher->chkreward;
    dispatcher->chkreward = kNone;
    if (kind == kNone) return std::nullopt;
    return kind;
  }
  // Steps until a request comes, at most `frames` frames; the kind asked for.
  std::optional<int> RequestWithin(int frames) {
    // Looks before it steps, so a request already waiting is returned without running a frame.
    // When none comes within the limit, the result is nullopt.
    for (int i = 0; i < frames; ++i) {
      if (dispatcher->chkreward != kNone) break;
      Frames(1);
    }
    return TakeRequest();
  }
  bool panelOn() const { return weapons->fillBarObject->activeSelf(); }

  // Lies outside the kinds 1 and 2 that the zones ask for, so it can mark "nothing asked".
  static constexpr int kNone = -100;
  Ref<WeaponsManager> weapons;
  Ref<Image> bar;
  Ref<RewardedLoadingAds> dispatcher;
};

struct ZoneCase {
  const char* name;
  Vec3 at;
  int kind;
  const char* held;  // the zone object held while standing in it, or none
};
class FullBar : public WeaponZones, public testing::WithParamInterface<ZoneCase> {};
// Brackets the 2 s mark: nothing at 1.9 s, then the request within 10 frames, about 0.17 s more. A
// second visit is timed the same way to show that the entry, not the time spent standing, allows a
// new request.
TEST_P(FullBar, TwoSecondsRequestTheZonesKindOncePerEntry) {
  const ZoneCase& c = GetParam();
  // Set directly and not through WalkTo, whose two frames would already count towards the fill.
  weapons->transform().SetPosition(c.at);
  Seconds(1);
  EXPECT_TRUE(weapons->isFilling);
  EXPECT_TRUE(panelOn());
  // One second of two is half the bar. The tolerance of 0.02 equals 0.04 s of filling, room for
  // the fixed step that first notices the entry.
  EXPECT_NEAR(bar->fillAmount(), 0.5f, 0.02f);
  if (c.held) {
    ASSERT_TRUE(weapons->getobject);
    EXPECT_EQ(weapons->getobject->name(), c.held);
  } else {
    EXPECT_FALSE(weapons->getobject.HoldsReference()) << "a coin zone holds no zone object";
  }
  Seconds(0.9);
  EXPECT_EQ(TakeRequest(), std::nullopt) << "not before 2 s";
  EXPECT_EQ(RequestWithin(10), c.kind);
  // The default of -99 matches no kind, so a key that was never written fails the check.
  EXPECT_EQ(Prefs::GetInt("Reward", -99), c.kind);
  EXPECT_FALSE(weapons->isFilling);
  EXPECT_FALSE(panelOn());
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  EXPECT_EQ(weapons->currentFill, 0.0f);

  // Five seconds would be enough for two more full bars if standing still restarted the fill.
  Seconds(5);
  EXPECT_EQ(TakeRequest(), std::nullopt) << "standing on asks for nothing more";
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  EXPECT_FALSE(panelOn());

  // The frames inside WalkTo are needed here: moving away and back with none between would never
  // register as leaving, and the zone would stay spent.
  WalkTo(kAway);
  weapons->transform().SetPosition(c.at);
  Seconds(1.9);
  EXPECT_EQ(TakeRequest(), std::nullopt);
  EXPECT_EQ(RequestWithin(10), c.kind) << "after leaving and coming back the bar runs again";
}
const ZoneCase kZones[] = {
    {"WeaponZoneAsksForKindOne", kSword, 1, "Sword-1"},
    {"CoinZoneAsksForKindTwo", kCoins, 2, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Zones, FullBar, testing::ValuesIn(kZones),
                         [](const testing::TestParamInfo<ZoneCase>& i) { return std::string(i.param.name); });

// At 1.9 s the bar is at about 0.95, so nearly everything is there to lose when the player walks
// off.
TEST_F(WeaponZones, LeavingAfterOnePointNineSecondsEmptiesTheBarAndAReturnNeedsTheFullTwo) {
  weapons->transform().SetPosition(kSword);
  Seconds(1.9);
  ASSERT_GT(bar->fillAmount(), 0.9f);
  WalkTo(kAway);
  EXPECT_FALSE(weapons->isFilling);
  EXPECT_EQ(weapons->currentFill, 0.0f);
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  EXPECT_FALSE(panelOn());
  EXPECT_FALSE(weapons->GetBtn->activeSelf());
  EXPECT_FALSE(weapons->getobject.HoldsReference());
  // Longer than a whole fill, so a bar still running unseen after the exit would have asked by
  // now.
  Seconds(3);
  EXPECT_EQ(TakeRequest(), std::nullopt);

  weapons->transform().SetPosition(kSword);
  // Had the old 0.95 been kept, the request would come after about 0.1 s, well inside this wait.
  Seconds(1.9);
  EXPECT_EQ(TakeRequest(), std::nullopt) << "the fill starts again from 0";
  EXPECT_EQ(RequestWithin(10), 1);
}

TEST_F(WeaponZones, APauseFreezesTheFill) {
  weapons->transform().SetPosition(kCoins);
  Seconds(1);
  const float before = bar->fillAmount();
  Time::SetTimeScale(0);
  // Real time moves on while scaled time stands still, so the fill must match exactly, not just
  // nearly.
  RealSeconds(5);
  EXPECT_EQ(bar->fillAmount(), before);
  EXPECT_TRUE(weapons->isFilling);
  EXPECT_EQ(TakeRequest(), std::nullopt);
  Time::SetTimeScale(1);
  // Adds up to 1.9 s of scaled time; had the five paused seconds counted, the request would
  // already be out.
  Seconds(0.9);
  EXPECT_EQ(TakeRequest(), std::nullopt) << "the paused seconds count for nothing";
  EXPECT_EQ(RequestWithin(10), 2);
}

TEST_F(WeaponZones, AnUntaggedTriggerIsNoZone) {
  // The pond is a trigger like the zones but has an empty tag, so neither entering nor leaving it
  // may touch the bar or the get button.
  WalkTo(kPond);
  Seconds(3);
  WalkTo(kAway);
  EXPECT_FALSE(weapons->isFilling);
  EXPECT_FALSE(panelOn());
  EXPECT_TRUE(weapons->GetBtn->activeSelf()) << "only leaving a zone hides the get button";
  EXPECT_EQ(TakeRequest(), std::nullopt);
}

// The reward goes to the zone whose bar filled, not to one the player has walked into since.
TEST_F(WeaponZones, TheWeaponRewardGoesToTheZoneThatAskedForIt) {
  weapons->transform().SetPosition(kSword);
  Seconds(1.9);
  ASSERT_EQ(RequestWithin(10), 1);
  WalkTo(kAway);
  // The player is in the axe zone for only two frames, long enough to become the held zone but far
  // too short to fill its bar and ask for a reward of its own.
  WalkTo(kAxe);
  ASSERT_TRUE(weapons->getobject);
  ASSERT_EQ(weapons->getobject->name(), "Axe");
  weapons->GiveReward();
  Frames(1);
  // 4 is the weapon of Sword-1; the held Axe would have given 3. The sword zone is used up and the
  // axe zone is left for later.
  EXPECT_EQ(Prefs::GetInt("weapon", -99), 4);
  EXPECT_TRUE(weapons->weapons[4]->activeSelf());
  EXPECT_FALSE(weapons->weapons[3]->activeSelf());
  EXPECT_FALSE(engine().Find("Sword-1"));
  EXPECT_TRUE(engine().Find("Axe"));
}

TEST_F(WeaponZones, EnablingEmptiesTheBarAndStopsAFill) {
  weapons->transform().SetPosition(kCoins);
  Seconds(1);
  // No frame runs between the two calls and the checks, so the zone the player still stands in has
  // no chance to start the bar again.
  weapons->SetEnabled(false);
  weapons->SetEnabled(true);
  EXPECT_FALSE(weapons->isFilling);
  EXPECT_EQ(weapons->currentFill, 0.0f);
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  EXPECT_TRUE(WeaponsManager::instance == weapons);
}

// Derives straight from EngineTest, as the stage built by the WeaponZones set-up would put a
// second player and manager beside those in the file.
class WeaponZonesScene : public EngineTest {};
TEST_F(WeaponZonesScene, LoadsFromASceneFileWithItsLinks) {
  // The bar is saved full, so finding it at 0 after loading shows that enabling the manager
  // emptied it. Coins has no position in the file and is reached at the origin.
  LoadSceneText(R"({ "objects": [
    { "name": "RewardAds", "components": [ { "component": "RewardedLoadingAds" } ] },
    { "name": "Player", "tag": "Player", "position": [50, 0, 0], "components": [
        { "component": "CapsuleCollider" },
        { "component": "WeaponsManager", "fillBarObject": "Player/FillPanel", "fillBar": "Player/FillPanel/Bar",
          "rewardLoading": "RewardAds", "GetBtn": "Player/GetButton" } ] },
    { "name": "FillPanel", "parent": "Player", "active": false },
    { "name": "Bar", "parent": "Player/FillPanel", "components": [ { "component": "Image", "type": 1, "fillAmount": 1 } ] },
    { "name": "GetButton", "parent": "Player" },
    { "name": "Coins", "tag": "2x", "components": [ { "component": "BoxCollider", "isTrigger": true, "size": [2, 2, 2] } ] }
  ] })",
                "game.json");
  Ref<WeaponsManager> weapons = WeaponsManager::instance;
  ASSERT_TRUE(weapons);
  ASSERT_TRUE(weapons->fillBar);
  EXPECT_EQ(weapons->fillBar->fillAmount(), 0.0f) << "emptied when enabled";
  weapons->transform().SetPosition({0, 0, 0});
  // A little over 2 s, to leave room for the step that notices the entry.
  Seconds(2.2);
  EXPECT_EQ(weapons->rewardLoading->chkreward, 2);
  EXPECT_EQ(Prefs::GetInt("Reward", -99), 2);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
