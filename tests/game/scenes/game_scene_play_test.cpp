// The real game scene played the way a player would.
#include "game/frontend/ui_manager.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/enemy_ai.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_health.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

class GamePlay : public EngineTest {
 protected:
  void Load() {
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(2);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 2);
  }

  // A game saved a second before the nightfall that makes night `night`.
  static void SaveDayBefore(int night) {
    Prefs::SetInt("ResetCycle", 0);
    Prefs::SetInt("DayCount", night);
    Prefs::SetInt("NightCount", night - 1);
    Prefs::SetInt("IsDay", 1);
    Prefs::SetFloat("CycleTimer", 1);
  }

  static float GroundDistance(const Vec3& a, const Vec3& b) {
    Vec3 d = a - b;
    d.y = 0;
    return math::Length(d);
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

}  // namespace
