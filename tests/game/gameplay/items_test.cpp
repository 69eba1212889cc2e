// Items: the pickup scan, the flight to the player, what apples and wood do, the inventory and
// the wood and apple missions.
#include "game/frontend/ui_manager.h"
#include "game/gameplay/apple.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_controller.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/player_pickup_radius.h"
#include "game/gameplay/wood.h"
#include "mission_list.h"
#include "support/engine_fixture.h"

#include <climits>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Checks items from the scan that finds them to the effects they have on the player. A frame lets
// PlayerPickupRadius list what is in reach, PickupAllInRange or a direct Collect starts the
// flight, and the landing changes the inventory, health, HUD and missions. Each test calls Build
// before it uses the handles, and Drop then places items around the player at the origin. Tests
// about effects alone set pickupDuration to 0 or call the inventory directly, so no flight time
// has to pass.
constexpr int kItemLayer = 8;

// Holds the staged scene for a test. The Ref members test false once their object is destroyed,
// which is how the tests see that an item is gone.
class Items : public EngineTest {
 protected:
  // A HUD, a player at the origin with inventory, reach and health, and missions with `ids`.
  void Build(std::vector<int> ids = {}) {
    auto scene = Stage();
    GameObject& hud = scene.Object("Hud");
    ui = hud.AddComponent<UIManager>();
    ui->appleText = scene.Object("Apples", {.parent = &hud}).AddComponent<Text>();
    ui->woodText = scene.Object("Wood", {.parent = &hud}).AddComponent<Text>();
    ui->PickupButton = scene.Object("Pickup", {.parent = &hud});
    GameObject& p = scene.Object("Player", {.tag = "Player"});
    player = p;
    p.AddComponent<LineRenderer>();
    p.AddComponent<PlayerController>();
    inventory = p.AddComponent<PlayerInventory>();
    reach = p.AddComponent<PlayerPickupRadius>();
    // The scan takes a bit mask, not a layer number, so layer 8 becomes 1 << 8.
    reach->itemLayer = 1 << kItemLayer;
    health = p.AddComponent<PlayerHealth>();
    health->warning = p.AddComponent<AudioSource>();
    // Both panels start inactive, so neither shows before the health code turns it on.
    health->warningPanel = scene.Object("Warning", {.active = false});
    health->hungerPanel = scene.Object("Hunger", {.active = false});
    scene.Object("Missions").AddComponent<MissionManager>()->missions = MissionsWithIds(ids);
    scene.Commit();
  }
  // Makes an item of type T at the given place. More than one collider lets a test check that an
  // object the physics query can hit several times is still treated as one item.
  template <typename T>
  Ref<T> Drop(const Vec3& at, int colliders = 1, int layer = kItemLayer) {
    GameObject& g = Make(std::string(T::StaticType().name));
    g.SetLayer(layer);
    g.transform().SetPosition(at);
    for (int i = 0; i < colliders; ++i) g.AddComponent<SphereCollider>()->radius = 0.3f;
    return g.AddComponent<T>();
  }
  int missionId() const { return MissionManager::Instance->GetCurrentMissionId(); }

  Ref<UIManager> ui;
  Ref<GameObject> player;
  Ref<PlayerInventory> inventory;
  Ref<PlayerPickupRadius> reach;
  Ref<PlayerHealth> health;
};

TEST_F(Items, TheScanQueuesItemsInReachOnceAndDrivesThePickupButton) {
  Build();
  Ref<Wood> twoColliders = Drop<Wood>({1, 0, 0}, 2);
  Drop<Apple>({0, 0, 2});
  Drop<Wood>({10, 0, 0});          // out of reach
  Drop<Wood>({0, 0, -1}, 1, 0);    // not on the item layer
  // The list is filled by a frame's scan, so it has to run after the items are dropped and before
  // anything is read or picked up.
  Frames(1);
  EXPECT_EQ(reach->itemsInRange.size(), 2u) << "two in reach, the one with two colliders once";
  EXPECT_TRUE(ui->PickupButton->activeSelf());
  reach->PickupAllInRange();
  // Read before another frame runs, so the pickup itself hides the button rather than the next
  // scan.
  EXPECT_FALSE(ui->PickupButton->activeSelf());
  EXPECT_TRUE(twoColliders->isBeingCollected);
  Frames(1);
  EXPECT_TRUE(reach->itemsInRange.empty()) << "items in flight are not listed again";
  Seconds(0.6);
  EXPECT_EQ(inventory->WoodCount(), 1) << "collected once";
  EXPECT_EQ(inventory->AppleCount(), 1);
  EXPECT_EQ(ui->woodText->text, "Wood # 1");
  EXPECT_EQ(ui->appleText->text, "Apples # 1");
}

// A mask of 0 matches no layer, so wood well within reach is left alone and the button stays
// hidden.
TEST_F(Items, AnEmptyItemLayerFindsNothing) {
  Build();
  reach->itemLayer = 0;
  Drop<Wood>({1, 0, 0});
  Frames(2);
  EXPECT_TRUE(reach->itemsInRange.empty());
  EXPECT_FALSE(ui->PickupButton->activeSelf());
}

TEST_F(Items, TheFlightEndsOneUnitAboveWhereThePlayerStoodAndTakesEffectOnce) {
  Build();
  Ref<Wood> wood = Drop<Wood>({2, 0, 0});
  wood->Collect(*player);
  EXPECT_TRUE(wood->isBeingCollected) << "marked inside Collect";
  // Were this call to start a second flight, the wood could be counted twice; the final count of 1
  // rules that out.
  wood->Collect(*player);  // a second Collect in flight does nothing
  player->transform().SetPosition({-5, 0, 0});  // the end point was fixed when it began
  Seconds(0.25);
  // Collect's own step moved it by the first frame's share: 16 frames of the 30 are flown.
  const float t = (16 / 60.0f) / 0.5f;
  const Vec3 mid = wood->transform().position();
  // The path is a straight line from (2, 0, 0) to (0, 1, 0). At t = 16/30 that is about x = 0.93
  // and y = 0.53; following the moved player would give a negative x.
  EXPECT_NEAR(mid.x, 2 - 2 * t, 1e-4);
  EXPECT_NEAR(mid.y, t, 1e-4);
  Time::SetTimeScale(0);
  Frames(30);
  EXPECT_TRUE(wood) << "the flight stands still at time scale 0";
  Time::SetTimeScale(1);
  // Fourteen frames of flight remain and this runs about eighteen, enough to land and be
  // destroyed.
  Seconds(0.3);
  EXPECT_FALSE(wood);
  EXPECT_EQ(inventory->WoodCount(), 1);
}

// With no duration the apple counts before Collect returns, while the object itself is only gone
// after a frame. Code that calls Collect must therefore expect its effects at once.
TEST_F(Items, AnInstantFlightTakesEffectInsideCollect) {
  Build();
  Ref<Apple> apple = Drop<Apple>({1, 0, 0});
  apple->pickupDuration = 0;
  apple->Collect(*player);
  EXPECT_EQ(inventory->AppleCount(), 1);
  Frames(1);
  EXPECT_FALSE(apple);
}

TEST_F(Items, AnAppleHealsAndFeedsAndCountsEvenWhenFull) {
  Build();
  // Ten damage from 100 leaves 90, and the apple's 5 makes it 95; hunger goes from 50 to 55 in the
  // same way. No frame runs in between, so hunger has no time to drift.
  health->TakeDamage(10);
  health->currentHungerFloat = 50;
  Ref<Apple> apple = Drop<Apple>({1, 0, 0});
  apple->pickupDuration = 0;
  apple->Collect(*player);
  EXPECT_EQ(health->CurrentHealth(), 95);
  EXPECT_NEAR(health->currentHungerFloat, 55, 1e-4);
  Ref<Apple> another = Drop<Apple>({1, 0, 0});
  another->pickupDuration = 0;
  // Fills hunger first, to show that an apple with nothing left to feed is still used up, still
  // counted and still heals.
  health->HungerFull();
  another->Collect(*player);
  EXPECT_EQ(inventory->AppleCount(), 2);
  EXPECT_EQ(health->CurrentHealth(), 100);
}

// A wood mission looks at the stock when wood is picked up. One pickup completes at most the
// current mission, so the third piece finishes mission 0 and mission 2 stays open, though 3 are
// already held, until the fourth arrives.
TEST_F(Items, TheThirdWoodCompletesAWoodMissionAtAPickupOnly) {
  Build({0, 2, 7});
  auto pick = [&] {
    Ref<Wood> w = Drop<Wood>({1, 0, 0});
    w->pickupDuration = 0;
    w->Collect(*player);
  };
  pick();
  pick();
  EXPECT_EQ(missionId(), 0) << "two wood do not";
  pick();
  EXPECT_EQ(missionId(), 2) << "the third does";
  EXPECT_EQ(inventory->WoodCount(), 3);
  EXPECT_EQ(missionId(), 2) << "mission 2 becomes current with 3 held and waits for a pickup";
  pick();
  EXPECT_EQ(missionId(), 7);
}

// The thresholds are reached by single steps: 4 + 1 = 5 completes mission 101, and 5 + 44 = 49 is
// one short of the 50 that mission 102 needs.
TEST_F(Items, AppleMissionsCompleteAtTheirCountsOnAnAppleGained) {
  Build({101, 102});
  inventory->AddApple(4);
  EXPECT_EQ(missionId(), 101);
  inventory->AddApple(1);
  EXPECT_EQ(missionId(), 102);
  inventory->AddApple(44);
  EXPECT_EQ(missionId(), 102);
  inventory->AddApple(1);
  EXPECT_EQ(missionId(), 102) << "the last one stays current once done";
  // The saved index counts finished missions and so moves past the last entry: 2 for a list of
  // two, while the current id remains 102.
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 2);
}

// A removal is all or nothing: asking for 3 of 2 returns false and takes none, and taking exactly
// the 2 held is allowed.
TEST_F(Items, RemovingMoreThanTheStockChangesNothing) {
  Build();
  inventory->AddWood(2);
  EXPECT_FALSE(inventory->RemoveWood(3));
  EXPECT_EQ(inventory->WoodCount(), 2);
  EXPECT_TRUE(inventory->RemoveWood(2));
  EXPECT_EQ(ui->woodText->text, "Wood # 0");
  EXPECT_FALSE(inventory->RemoveApple(1));
}

// One row of the limits table. The change is a plain function pointer, so the lambdas in the table
// cannot capture anything and get the inventory as an argument.
struct HugeCountCase {
  const char* name;
  void (*change)(PlayerInventory&);
  int wood;
  int apples;
};
class HugeCounts : public Items, public testing::WithParamInterface<HugeCountCase> {};
TEST_P(HugeCounts, StopAtTheEndsOfTheIntRange) {
  Build();
  GetParam().change(*inventory);
  EXPECT_EQ(inventory->WoodCount(), GetParam().wood);
  EXPECT_EQ(inventory->AppleCount(), GetParam().apples);
}
// Sums that leave the int range stop at its end instead of wrapping. The last row is the subtle
// one: removing INT_MIN means adding 2147483648, which an int cannot hold, so negating the amount
// first would already overflow.
const HugeCountCase kHugeCounts[] = {
    {"WoodAddedPastTheTop", [](PlayerInventory& i) { i.AddWood(INT_MAX); i.AddWood(2); }, INT_MAX, 0},
    {"ApplesAddedPastTheTop", [](PlayerInventory& i) { i.AddApple(INT_MAX); i.AddApple(INT_MAX); }, 0, INT_MAX},
    {"WoodTakenPastTheBottom", [](PlayerInventory& i) { i.AddWood(-2); i.AddWood(INT_MIN); }, INT_MIN, 0},
    {"ANegativeRemovalPastTheTop", [](PlayerInventory& i) { i.AddApple(3); i.RemoveApple(INT_MIN); }, 0, INT_MAX},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Inventory, HugeCounts, testing::ValuesIn(kHugeCounts),
                         [](const testing::TestParamInfo<HugeCountCase>& i) { return std::string(i.param.name); });

TEST_F(Items, WithoutAnInventoryTheItemStillFliesAndGoes) {
  Build();
  Destroy(*inventory);
  Frames(1);
  Ref<Wood> wood = Drop<Wood>({1, 0, 0});
  // Makes the landing happen inside Collect, so an exception caused by the missing inventory would
  // surface in the call being checked.
  wood->pickupDuration = 0;
  EXPECT_NO_THROW(wood->Collect(*player));
  Frames(1);
  EXPECT_FALSE(wood);
}

// The inventory is a single shared instance: a later one removes itself within a frame and must
// leave Instance pointing at the first, or the stock already gathered would be lost to other code.
TEST_F(Items, ASecondInventoryGoesAndTheFirstStays) {
  Build();
  Ref<PlayerInventory> second = Make("Other").AddComponent<PlayerInventory>();
  Frames(1);
  EXPECT_FALSE(second);
  EXPECT_TRUE(PlayerInventory::Instance == inventory);
}

}  // namespace
