// The real game scene played the way a player would: the campfire's circle at night, the missions'
// guide paths, the orchard, and the weapons against the forest.
#include "game/frontend/ui_manager.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/enemy_ai.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_controller.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/weapons_manager.h"
#include "game/gameplay/wood.h"
#include "game/scenes/game_scene_fixture.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

class GamePlay : public game_scene_testing::GameSceneTest {
 protected:
  // In to the tree, a moment there, then back out the way the player came, so the swing ends.
  void SwingAt(const game::TreeChoppable& tree, float within) {
    const Vec3 at = tree.transform().position();
    const Vec3 from = engine().FindWithTag("Player")->transform().position();
    WalkTo(at, within);
    Frames(10);
    Vec3 back = from - at;
    back.y = 0;
    WalkTo(at + math::Normalize(back) * 4.0f, 0.3f);
    Seconds(1);
  }

  void Pickup() {
    Ref<GameObject> button = engine().Find("Hud/PickupButton");
    ASSERT_TRUE(button) << "the pickup button is up";
    ASSERT_TRUE(button->GetComponent<Button>()->Click());
    Seconds(0.6);
  }
};

// Night 3 with the player inside the circle of a burning campfire: every enemy makes for the wait
// point 15.5 units out on its own side, stops there, roars, and the player sees the night through.
TEST_F(GamePlay, TheBurningCampfiresCircleHoldsEveryEnemyAtItsEdgeThroughNightThree) {
  SaveDayBefore(3);
  Load();
  auto cycle = game::DayNightCycle::ins;
  ASSERT_TRUE(cycle);
  Ref<GameObject> campfire = engine().Find("World/Campfire");
  ASSERT_TRUE(campfire);
  Ref<game::Fire> fire = campfire->GetComponent<game::Fire>();
  fire->AddWoodToFire(10);
  ASSERT_TRUE(fire->IsBurning());
  Ref<GameObject> player = engine().FindWithTag("Player");
  const Vec3 center = campfire->transform().position();
  ASSERT_LT(math::Distance(player->transform().position(), center), 15.0f) << "the player starts inside the circle";

  ASSERT_GE(FramesUntil([&] { return cycle->IsNight(); }, 60 * 2), 0);
  Frames(1);
  ASSERT_EQ(cycle->nightCount, 3);
  struct Watch {
    Ref<game::EnemyAI> ai;
    double near = -1;    // first came within a stride of its wait point
    double waited = -1;  // first stood at its wait point
    double roared = -1;
  };
  std::vector<Watch> watches;
  for (const auto& enemy : cycle->enemies) {
    ASSERT_TRUE(enemy->activeSelf()) << enemy->name();
    auto ai = enemy->GetComponent<game::EnemyAI>();
    ASSERT_EQ(ai->player, player) << enemy->name() << " is after the player from the third night";
    watches.push_back({ai});
  }
  FramesUntil(
      [&] {
        const double now = Time::time();
        for (Watch& w : watches) {
          const Vec3 at = w.ai->transform().position();
          const float fromEdge = math::Distance(at, center + math::Normalize(at - center) * 15.5f);
          if (w.near < 0 && fromEdge <= 1.5f) w.near = now;
          if (w.waited < 0 && fromEdge <= 0.5f) w.waited = now;
          if (w.roared < 0 && w.ai->animator->IsInState("Roar")) w.roared = now;
          EXPECT_GE(math::Distance(at, center), 14.5f) << w.ai->gameObject().name() << " kept out of the circle";
        }
        return !cycle->IsNight();
      },
      60 * 26);
  for (const Watch& w : watches) {
    SCOPED_TRACE(w.ai->gameObject().name());
    ASSERT_GE(w.near, 0) << "came to the edge";
    ASSERT_GE(w.waited, 0) << "reached its wait point";
    EXPECT_LT(w.waited - w.near, 1.0) << "stopped short of its wait point and crept the last stride";
    EXPECT_GE(w.roared, w.waited) << "roared on arrival";
    EXPECT_LT(w.roared - w.waited, 0.1);
  }
  EXPECT_FALSE(cycle->IsNight());
  EXPECT_EQ(game::PlayerHealth::Instance->CurrentHealth(), 100) << "no enemy reached the player";
  EXPECT_FALSE(game::UIManager::Instance->FailPanel->activeSelf());
  for (const auto& enemy : cycle->enemies) EXPECT_FALSE(enemy->activeSelf()) << enemy->name() << " off by day";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// Each mission, resumed from the saved index, switches its target on and draws the guide path on
// the ground from the player all the way to it, on the world line and the map line alike.
TEST_F(GamePlay, EveryMissionsGuidePathRunsFromThePlayerToItsTarget) {
  struct Case {
    int index;
    int id;
    const char* target;
  };
  for (const Case& c : {Case{0, 0, "World/Targets/Forest"}, Case{1, 1, "World/Campfire"},
                        Case{2, 21, "World/Targets/Meadow"}, Case{3, 101, "World/Targets/Orchard"}}) {
    SCOPED_TRACE(c.target);
    Prefs::SetInt("CurrentMissionIndex", c.index);
    Load();
    Frames(1);
    ASSERT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), c.id);
    Ref<GameObject> target = engine().Find(c.target);
    ASSERT_TRUE(target) << "switched on with its mission";
    const Vec3 player = engine().FindWithTag("Player")->transform().position();
    auto guide = game::PlayerController::ins;
    for (const auto& line : {guide->worldLine, guide->mapLine}) {
      ASSERT_TRUE(line);
      const int n = line->positionCount();
      ASSERT_GE(n, 2);
      EXPECT_LT(GroundDistance(line->GetPosition(0), player), 0.5f);
      EXPECT_LT(GroundDistance(line->GetPosition(n - 1), target->transform().position()), 0.5f);
    }
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The last mission: an apple tree shaken with the first axe drops apples within the player's reach;
// each one picked up feeds the player, and the fifth ends the list of missions.
TEST_F(GamePlay, ApplesShakenFromAnOrchardTreeFeedThePlayerAndEndTheMissions) {
  Prefs::SetInt("CurrentMissionIndex", 3);
  Load();
  ASSERT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 101);
  Ref<GameObject> treeObject = engine().Find("World/Trees/Apple Tree (1)");
  ASSERT_TRUE(treeObject);
  auto tree = treeObject->GetComponent<game::TreeChoppable>();
  ASSERT_EQ(tree->treeType, game::TreeType::AppleTree);
  Input::TapKey(112);  // a fresh install: the first press only hands over the axe
  Frames(2);
  ASSERT_TRUE(game::WeaponsManager::instance->weapons.front()->activeSelf());
  // Hungry enough that an apple shows on the bar.
  WalkTo(treeObject->transform().position() + Vec3(-4, 0, 0), 0.3f);
  Seconds(20);

  auto inventory = game::PlayerInventory::Instance;
  auto health = game::PlayerHealth::Instance;
  // The swing plays on while the player stands at the tree, so blows may go on after a press:
  // what is checked is that every apple fallen so far has been picked up by the next press.
  const int firstStock = tree->applesRemaining;
  const int firstApples = inventory->AppleCount();
  for (int approach = 0; approach < 6 && inventory->AppleCount() < 5; ++approach) {
    const int stock = tree->applesRemaining;
    ASSERT_GT(stock, 0);
    WalkTo(tree->transform().position(), 1.6f);
    Frames(10);
    ASSERT_GE(stock - tree->applesRemaining, 1) << "the blow shook apples loose";
    const int fallen = firstStock - tree->applesRemaining;
    const int hunger = health->CurrentHunger();
    Pickup();
    EXPECT_GE(inventory->AppleCount(), firstApples + fallen) << "every apple that fell lies within reach";
    EXPECT_GT(health->CurrentHunger(), hunger) << "and feeds the player";
    EXPECT_EQ(game::UIManager::Instance->appleText->text, "Apples # " + std::to_string(inventory->AppleCount()));
    WalkTo(tree->transform().position() + Vec3(-4, 0, 0), 0.3f);
    Seconds(1);
  }
  EXPECT_GE(inventory->AppleCount(), 5);
  EXPECT_TRUE(Logged(LogLevel::Info, " Mission complete: Collect apples"));
  EXPECT_TRUE(Logged(LogLevel::Info, " All missions completed!"));
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 4);
  EXPECT_EQ(game::PlayerController::ins->worldLine->positionCount(), 0) << "no guide path is left";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Every weapon the zones hand out fells a tree of the forest: the axes by their contact and their
// hitbox, the blades by their hitbox alone.
TEST_F(GamePlay, EveryCarriedWeaponFellsATree) {
  Load();
  auto weapons = game::WeaponsManager::instance;
  ASSERT_TRUE(weapons);
  std::vector<Ref<game::TreeChoppable>> trees;
  for (const char* name : {"Tree (8)", "Tree (13)", "Tree (12)", "Tree (20)", "Tree (19)", "Tree (10)",
                           "Tree (4)", "Tree (14)"}) {
    Ref<GameObject> t = engine().Find(std::string("World/Trees/") + name);
    ASSERT_TRUE(t) << name;
    trees.push_back(t->GetComponent<game::TreeChoppable>());
  }
  ASSERT_EQ(trees.size(), weapons->weapons.size());
  for (size_t i = 0; i < weapons->weapons.size(); ++i) {
    SCOPED_TRACE(weapons->weapons[i]->name());
    Prefs::SetInt("weapon", static_cast<int>(i));
    Input::TapKey(113);  // attack mode shows the held weapon
    Frames(2);
    ASSERT_TRUE(weapons->weapons[i]->activeSelf());
    const auto& tree = trees[i];
    ASSERT_FALSE(tree->isChopped);
    const Vec3 at = tree->transform().position();
    for (int approach = 0; approach < 4 && !tree->isChopped; ++approach) SwingAt(*tree, 1.2f);
    EXPECT_TRUE(tree->isChopped) << "health " << tree->currentHealth;
    int wood = 0;
    for (const auto& w : FindObjectsOfType<game::Wood>()) wood += GroundDistance(w->transform().position(), at) < 2;
    EXPECT_GE(wood, 2) << "its wood lies at its foot";
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
