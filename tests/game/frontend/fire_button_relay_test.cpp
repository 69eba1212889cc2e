// The campfire's trigger hands its fire to the HUD's fire button; leaving hides the button again.
#include "game/frontend/fire_button_relay.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_inventory.h"
#include "support/engine_fixture.h"

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Two campfires 20 m apart, each with its relay, and the HUD's fire button with no binding of its own.
constexpr const char* kScene = R"({ "objects": [
  { "name": "Hud", "components": [ { "component": "UIManager", "FireButton": "Hud/FireButton", "PausePanel": "Hud/Pause",
      "soundSources": [] } ] },
  { "name": "FireButton", "parent": "Hud", "components": [ { "component": "Button" } ] },
  { "name": "Pause", "parent": "Hud", "active": false },
  { "name": "Player", "tag": "Player", "position": [0, 0, -10],
    "components": [ { "component": "CapsuleCollider" }, { "component": "PlayerInventory", "woodCount": 5 } ] },
  { "name": "Deer", "tag": "Animal", "position": [0, 0, -10], "components": [ { "component": "CapsuleCollider" } ] },
  { "name": "CampfireA", "position": [0, 0, 0],
    "components": [ { "component": "BoxCollider", "isTrigger": true, "size": [4, 2, 4] }, { "component": "Fire" },
                    { "component": "FireButtonRelay", "fire": "CampfireA" } ] },
  { "name": "CampfireB", "position": [20, 0, 0],
    "components": [ { "component": "BoxCollider", "isTrigger": true, "size": [4, 2, 4] }, { "component": "Fire" },
                    { "component": "FireButtonRelay", "fire": "CampfireB" } ] }
] })";

// Loads the two-campfire scene for each test and keeps references to the HUD's button, the player
// and both fires. Tests move objects in and out of the triggers and watch the button and its click
// listeners.
class FireButtonRelays : public EngineTest {
 protected:
  void SetUp() override {
    LoadSceneText(kScene, "game.json");
    ASSERT_TRUE(UIManager::Instance);
    button = UIManager::Instance->FireButton;
    player = engine().Find("Player");
    fireA = engine().Find("CampfireA")->GetComponent<Fire>();
    fireB = engine().Find("CampfireB")->GetComponent<Fire>();
  }
  // Campfire A's trigger reaches 2 m from its centre along x and z, so z = -10 is 8 m clear of it,
  // and x = 20 is the centre of campfire B. The frames after the move let the trigger and its
  // relay react before the test looks.
  void PlayerTo(Vec3 at) {
    player->transform().SetPosition(at);
    Frames(2);
  }
  Ref<Button> click() const { return button->GetComponent<Button>(); }

  Ref<GameObject> button, player;
  Ref<Fire> fireA, fireB;
};

TEST_F(FireButtonRelays, WalkingInShowsTheButtonForThatFireAndWalkingOutHidesIt) {
  // The scene text does not mark the button inactive, so finding it hidden here shows that
  // start-up hid it.
  EXPECT_FALSE(button->activeSelf());
  PlayerTo({0, 0, 0});
  ASSERT_TRUE(button->activeSelf());
  EXPECT_EQ(click()->onClick.listenerCount(), 1u);
  PlayerTo({0, 0, -10});
  EXPECT_FALSE(button->activeSelf()) << "the campfire hides it on the way out";
  // Hiding must also drop the listener, or the next campfire would add a second one and a click
  // would feed both fires.
  EXPECT_EQ(click()->onClick.listenerCount(), 0u);

  // The next campfire takes the button over; a click feeds that one only.
  PlayerTo({20, 0, 0});
  ASSERT_TRUE(button->activeSelf());
  // Progress is noted before the click, so the checks compare changes and do not depend on what a
  // fire starts with.
  const int beforeA = fireA->currentProgress, beforeB = fireB->currentProgress;
  ASSERT_TRUE(click()->Click());
  EXPECT_EQ(fireB->currentProgress, beforeB + fireB->progressPerWood);
  EXPECT_EQ(fireA->currentProgress, beforeA);
  EXPECT_EQ(click()->onClick.listenerCount(), 1u);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(FireButtonRelays, OnlyThePlayerBringsTheButtonUp) {
  // The deer has the same kind of collider as the player and stands in the same trigger, but its
  // tag is Animal and it has no inventory.
  engine().Find("Deer")->transform().SetPosition({0, 0, 0});
  Frames(2);
  EXPECT_FALSE(button->activeSelf());
}

TEST_F(FireButtonRelays, WithNoHudAWalkInDoesNothing) {
  // The frame lets the destruction finish, and clearing the log afterwards leaves only what the
  // walk-in itself reports.
  Destroy(*engine().Find("Hud"));
  Frames(1);
  Log::ClearCapture();
  PlayerTo({0, 0, 0});
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
