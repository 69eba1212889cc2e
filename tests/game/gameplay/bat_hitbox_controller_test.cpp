// A weapon's hitbox: off from creation, switched on and off by the swing's animation events, so
// the weapon strikes a tree only inside that window.
#include "game/gameplay/bat_hitbox_controller.h"

#include "game/gameplay/attack_hit.h"
#include "game/gameplay/tree_choppable.h"
#include "support/engine_fixture.h"

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Each test builds a scene, lets the controllers start and then watches the enabled flag of the
// box colliders they drive. The first two tests call the handlers directly. The last lets the
// animator's timed events call them, so control runs from Play through the event to the
// controller, the collider and finally the tree's health. The weapon there overlaps the tree all
// along, so only the collider's switching can cause a hit.
class Hitbox : public EngineTest {};

TEST_F(Hitbox, IsOffFromCreationAndSwitchedByItsTwoHandlers) {
  auto scene = Stage();
  GameObject& bat = scene.Object("Bat");
  auto own = bat.AddComponent<BoxCollider>();
  auto controller = bat.AddComponent<BatHitboxController>();
  GameObject& axe = scene.Object("Axe");
  auto blade = scene.Object("Blade", {.parent = &axe}).AddComponent<BoxCollider>();
  auto other = axe.AddComponent<BatHitboxController>();
  // The axe has no collider of its own and the blade is a child object, so the hitbox is assigned
  // by hand, before the commit.
  other->hitbox = blade;
  scene.Commit();
  EXPECT_TRUE(controller->hitbox == own) << "no hitbox given: its own collider";
  EXPECT_FALSE(own->enabled());
  EXPECT_FALSE(blade->enabled());
  other->EnableHitbox();
  EXPECT_TRUE(blade->enabled());
  other->DisableHitbox();
  EXPECT_FALSE(blade->enabled());
}

TEST_F(Hitbox, WithNoColliderTheHandlersDoNothing) {
  auto controller = Make("Model").AddComponent<BatHitboxController>();
  EXPECT_FALSE(controller->hitbox.HoldsReference());
  controller->EnableHitbox();
  controller->DisableHitbox();
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The weapon's own animator swings for 0.5 s; its events open the hitbox from 0.1 s to 0.3 s.
TEST_F(Hitbox, TheSwingsEventsLetTheWeaponStrikeOnlyInsideTheirWindow) {
  const char* json = R"({ "objects": [
    { "name": "Oak", "tag": "Tree", "position": [0, 0, 0], "components": [
        { "component": "BoxCollider", "isTrigger": true }, { "component": "TreeChoppable" } ] },
    { "name": "Bat", "position": [0.5, 0, 0], "components": [
        { "component": "BoxCollider", "isTrigger": true, "size": [0.2, 0.2, 0.2] },
        { "component": "AttackHit", "onlyWhenAttacking": false },
        { "component": "BatHitboxController" },
        { "component": "Animator", "controller": {
            "layers": [ { "name": "Base", "states": [ { "name": "Rest", "loop": true }, { "name": "Swing", "length": 0.5 } ] } ],
            "events": [ { "state": "Swing", "time": 0.1, "handler": "EnableHitbox" },
                        { "state": "Swing", "time": 0.3, "handler": "DisableHitbox" } ] } } ] }
  ] })";
  LoadSceneText(json);
  auto oak = engine().Find("Oak")->GetComponent<TreeChoppable>();
  auto bat = engine().Find("Bat");
  auto box = bat->GetComponent<BoxCollider>();
  Seconds(0.5);
  EXPECT_EQ(oak->currentHealth, 3) << "resting inside the tree, the hitbox is off";
  bat->GetComponent<Animator>()->Play("Swing");
  // The swing is now at 0.2 s, past the opening at 0.1 s and short of the closing at 0.3 s.
  Seconds(0.2);
  EXPECT_TRUE(box->enabled());
  EXPECT_EQ(oak->currentHealth, 2) << "opened inside the tree: one hit";
  Seconds(0.2);
  EXPECT_FALSE(box->enabled());
  bat->GetComponent<Animator>()->Play("Swing", -1, 0);  // the swing is still current: restarted
  // 0.4 s from the restart passes both events again: the collider goes on and off once more and
  // health falls from 2 to 1.
  Seconds(0.4);
  EXPECT_EQ(oak->currentHealth, 1) << "each swing strikes once";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
