// The real game scene file as the executable loads it.
#include "game/frontend/ui_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/player_pickup_radius.h"
#include "game/gameplay/player_controller.h"
#include "support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class GameScene : public EngineTest {
 protected:
  // Steers the stick straight at `goal` until the player stands within `within` of it (ground
  // distance); the follow camera looks along +z, so the stick's axes are the world's x and z.
  void WalkTo(GameObject& player, const Vec3& goal, float within) {
    const int frames = FramesUntil(
        [&] {
          Vec3 d = goal - player.transform().position();
          d.y = 0;
          if (math::Length(d) <= within) return true;
          d = math::Normalize(d);
          Input::SetStick({d.x, d.z});
          return false;
        },
        60 * 40);
    Input::SetStick({0, 0});
    Frames(1);
    ASSERT_GE(frames, 0) << "the player never reached the goal";
  }
};

TEST_F(GameScene, OpensOnDayOneWithTheFirstMissionAndItsGuidePath) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  ASSERT_GE(engine().buildList().size(), 3u);
  engine().LoadScene(2);
  Frames(2);
  ASSERT_EQ(engine().activeSceneIndex(), 2);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);

  ASSERT_TRUE(game::UIManager::Instance);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Gather wood");
  ASSERT_TRUE(game::DayNightCycle::ins);
  EXPECT_EQ(game::DayNightCycle::ins->cycleText->text, "Day# 1  120s");
  ASSERT_TRUE(game::MissionManager::Instance);
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 0);
  ASSERT_TRUE(game::PlayerController::ins);
  EXPECT_GE(game::PlayerController::ins->worldLine->positionCount(), 2) << "a path leads to the forest";
  EXPECT_TRUE(engine().Find("World/Targets/Forest"));
  ASSERT_TRUE(game::PlayerHealth::Instance);
  EXPECT_EQ(game::UIManager::Instance->healthText->text, "100 / 100");

  Seconds(90);
  EXPECT_EQ(game::UIManager::Instance->hungerText->text, "25 / 100");
  EXPECT_TRUE(engine().Find("Hud/HungerPanel")) << "the hunger panel is up at 25";
  engine().Find("Hud/HungerPanel/Close")->GetComponent<Button>()->Click();
  EXPECT_FALSE(engine().Find("Hud/HungerPanel")) << "and its close button dismisses it";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(GameScene, FromAFreshInstallWoodIsGatheredAndTheFireLit) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  engine().LoadScene(2);
  Frames(2);
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Gather wood");
  EXPECT_EQ(game::UIManager::Instance->missionDescriptionText->text, "Chop trees and pick up 3 pieces of wood");
  EXPECT_EQ(game::UIManager::Instance->fireProgressText->text, "0 / 100");
  auto reach = player->GetComponent<game::PlayerPickupRadius>();
  for (const char* at : {"World/Items/Wood (1)", "World/Items/Wood (2)", "World/Items/Wood (3)"}) {
    Ref<GameObject> wood = engine().Find(at);
    ASSERT_TRUE(wood) << at;
    WalkTo(*player, wood->transform().position(), 1.5f);
    EXPECT_TRUE(engine().Find("Hud/PickupButton")) << "the pickup button is up next to " << at;
    reach->PickupAllInRange();
    Seconds(0.6);
    EXPECT_FALSE(wood) << at << " flew to the player and went";
  }
  EXPECT_EQ(game::PlayerInventory::Instance->WoodCount(), 3);
  EXPECT_EQ(game::UIManager::Instance->woodText->text, "Wood # 3");
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 1);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Light the fire");
  EXPECT_EQ(game::UIManager::Instance->missionDescriptionText->text, "Bring wood to the campfire until it burns");
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 1);

  // Seven more pieces, as the trees will give them, then into the campfire's circle.
  game::PlayerInventory::Instance->AddWood(7);
  const int hungerBefore = game::PlayerHealth::Instance->CurrentHunger();
  Ref<game::Fire> fire = engine().Find("World/Campfire")->GetComponent<game::Fire>();
  WalkTo(*player, fire->transform().position(), 1.0f);
  FramesUntil([&] { return fire->IsBurning(); }, 60 * 12);
  EXPECT_TRUE(fire->IsBurning()) << "ten pieces light it";
  EXPECT_EQ(game::PlayerInventory::Instance->WoodCount(), 0);
  EXPECT_EQ(game::UIManager::Instance->woodText->text, "Wood # 0");
  EXPECT_EQ(game::UIManager::Instance->fireProgressText->text, "100 / 100");
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 21);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Hunt");
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 2);
  EXPECT_LT(game::PlayerHealth::Instance->CurrentHunger(), hungerBefore) << "hunger fell meanwhile";
  EXPECT_EQ(game::UIManager::Instance->hungerText->text,
            std::to_string(game::PlayerHealth::Instance->CurrentHunger()) + " / 100");
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
