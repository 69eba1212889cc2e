#pragma once
// What the tests of the real game scene share: loading it, ground distances, walking the player
// by the stick, and a saved game a second before a night.
#include "support/engine_fixture.h"

namespace game_scene_testing {

class GameSceneTest : public testing_support::EngineTest {
 protected:
  void Load() {
    ASSERT_TRUE(engine::SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(2);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 2);
  }

  // A game saved a second before the nightfall that makes night `night`.
  static void SaveDayBefore(int night) {
    engine::Prefs::SetInt("ResetCycle", 0);
    engine::Prefs::SetInt("DayCount", night);
    engine::Prefs::SetInt("NightCount", night - 1);
    engine::Prefs::SetInt("IsDay", 1);
    engine::Prefs::SetFloat("CycleTimer", 1);
  }

  static float GroundDistance(const engine::Vec3& a, const engine::Vec3& b) {
    engine::Vec3 d = a - b;
    d.y = 0;
    return engine::math::Length(d);
  }

  // Steers the stick straight at `goal` until the player stands within `within` of it (ground
  // distance); the follow camera looks along +z, so the stick's axes are the world's x and z.
  void WalkTo(engine::GameObject& player, const engine::Vec3& goal, float within) {
    const int frames = FramesUntil(
        [&] {
          engine::Vec3 d = goal - player.transform().position();
          d.y = 0;
          if (engine::math::Length(d) <= within) return true;
          d = engine::math::Normalize(d);
          engine::Input::SetStick({d.x, d.z});
          return false;
        },
        60 * 40);
    engine::Input::SetStick({0, 0});
    Frames(1);
    ASSERT_GE(frames, 0) << "the player never reached the goal";
  }
  // The same for the object tagged "Player".
  void WalkTo(const engine::Vec3& goal, float within) {
    engine::Ref<engine::GameObject> player = engine().FindWithTag("Player");
    ASSERT_TRUE(player);
    WalkTo(*player, goal, within);
  }
};

}  // namespace game_scene_testing
