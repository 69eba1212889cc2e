// The real game scene file as the executable loads it.
#include "game/ads/ads_manager.h"
#include "game/ads/placements/banner_adz.h"
#include "game/ads/placements/inap_loop.h"
#include "game/ads/placements/interstitial_matching.h"
#include "game/ads/placements/show_inter.h"
#include "game/ads/placements/show_medium_rectangle.h"
#include "game/services/remote_setting.h"
#include "game/frontend/ui_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/item_base.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/player_pickup_radius.h"
#include "game/gameplay/player_controller.h"
#include "game/gameplay/animal_health.h"
#include "game/gameplay/attack_hit.h"
#include "game/gameplay/bat_hitbox_controller.h"
#include "game/gameplay/enemy_ai.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/patrol_loop.h"
#include "game/gameplay/player_wallet.h"
#include "game/gameplay/random_object_spawner.h"
#include "game/gameplay/rotate_and_float.h"
#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/tree_part.h"
#include "game/gameplay/weapons_manager.h"
#include "game/gameplay/wood.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"
#include "game/scenes/game_scene_fixture.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

using GameScene = game_scene_testing::GameSceneTest;

// Repeats the steps of Load() by hand so that the build list and a clean log are checked right
// after loading, before anything else runs. Errors are counted again after 90 s of play, which
// tells a fault in the scene file apart from one raised while playing.
TEST_F(GameScene, OpensOnDayOneWithTheFirstMissionAndItsGuidePath) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  // Scenes are loaded by position in this list, so index 2 needs at least three entries.
  ASSERT_GE(engine().buildList().size(), 3u);
  engine().LoadScene(2);
  Frames(2);
  ASSERT_EQ(engine().activeSceneIndex(), 2);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);

  // The singletons are asserted before their members are read, so a scene that lacks one ends the
  // test here instead of going through an empty reference.
  ASSERT_TRUE(game::UIManager::Instance);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Gather wood");
  ASSERT_TRUE(game::DayNightCycle::ins);
  // The exact 120s holds because only two frames have run since loading. Any longer wait above
  // this line would let the countdown move on.
  EXPECT_EQ(game::DayNightCycle::ins->cycleText->text, "Day# 1  120s");
  ASSERT_TRUE(game::MissionManager::Instance);
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 0);
  ASSERT_TRUE(game::PlayerController::ins);
  EXPECT_GE(game::PlayerController::ins->worldLine->positionCount(), 2) << "a path leads to the forest";
  EXPECT_TRUE(engine().Find("World/Targets/Forest"));
  ASSERT_TRUE(game::PlayerHealth::Instance);
  EXPECT_EQ(game::UIManager::Instance->healthText->text, "100 / 100");

  // Ninety seconds stay inside the 120 s first day, so no night starts and hunger is the thing
  // being watched. The wait is tied to the hunger rate: a different rate changes both the figure
  // and whether the panel is up.
  Seconds(90);
  EXPECT_EQ(game::UIManager::Instance->hungerText->text, "25 / 100");
  // Find passes over objects that are switched off, so finding the path means the panel is showing
  // and not finding it means it is hidden. Tests further down use Find the same way.
  EXPECT_TRUE(engine().Find("Hud/HungerPanel")) << "the hunger panel is up at 25";
  engine().Find("Hud/HungerPanel/Close")->GetComponent<Button>()->Click();
  EXPECT_FALSE(engine().Find("Hud/HungerPanel")) << "and its close button dismisses it";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Plays the first two missions in one go from an empty save: three pieces of wood lying about
// finish the first, a lit campfire finishes the second. After each one the mission id, the texts
// on screen and the saved index have to move together.
TEST_F(GameScene, FromAFreshInstallWoodIsGatheredAndTheFireLit) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  engine().LoadScene(2);
  Frames(2);
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Gather wood");
  EXPECT_EQ(game::UIManager::Instance->missionDescriptionText->text, "Chop trees and pick up 3 pieces of wood");
  EXPECT_EQ(game::UIManager::Instance->fireProgressText->text, "0 / 100");
  for (const char* at : {"World/Items/Wood (1)", "World/Items/Wood (2)", "World/Items/Wood (3)"}) {
    Ref<GameObject> wood = engine().Find(at);
    ASSERT_TRUE(wood) << at;
    // The walk must end near enough for the pickup button to appear. The button is looked up
    // afresh for each piece, because it is hidden when nothing is in reach.
    WalkTo(*player, wood->transform().position(), 1.5f);
    Ref<GameObject> pickup = engine().Find("Hud/PickupButton");
    ASSERT_TRUE(pickup) << "the pickup button is up next to " << at;
    ASSERT_TRUE(pickup->GetComponent<Button>()->Click());
    Seconds(0.6);
    // A Ref tests false once its object is destroyed, so this shows that the piece left the scene
    // and was not just hidden. The 0.6 s above gives it time to fly to the player.
    EXPECT_FALSE(wood) << at << " flew to the player and went";
  }
  EXPECT_EQ(game::PlayerInventory::Instance->WoodCount(), 3);
  EXPECT_EQ(game::UIManager::Instance->woodText->text, "Wood # 3");
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 1);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Light the fire");
  EXPECT_EQ(game::UIManager::Instance->missionDescriptionText->text, "Bring wood to the campfire until it burns");
  // The default of -1 keeps an index that was never saved apart from a real one, as 0 is a valid
  // index.
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 1);

  // Seven more pieces, as the trees will give them, then into the campfire's circle.
  game::PlayerInventory::Instance->AddWood(7);
  // Read before the walk, because hunger keeps falling with time. How long the walk and the
  // feeding take is not fixed, so the later checks compare against this value and build the
  // expected text from the current one.
  const int hungerBefore = game::PlayerHealth::Instance->CurrentHunger();
  Ref<game::Fire> fire = engine().Find("World/Campfire")->GetComponent<game::Fire>();
  WalkTo(*player, fire->transform().position(), 1.0f);
  // The result of the wait is not looked at; a fire still unlit after 12 s fails the next line,
  // which has the clearer message.
  FramesUntil([&] { return fire->IsBurning(); }, 60 * 12);
  EXPECT_TRUE(fire->IsBurning()) << "ten pieces light it";
  // Three pieces gathered and seven added make ten. Together they take the progress from 0 to 100
  // and leave none over, so the fire must use up each piece it is given.
  EXPECT_EQ(game::PlayerInventory::Instance->WoodCount(), 0);
  EXPECT_EQ(game::UIManager::Instance->woodText->text, "Wood # 0");
  EXPECT_EQ(game::UIManager::Instance->fireProgressText->text, "100 / 100");
  // Mission ids are not positions in the list: the third mission has id 21, while the saved index
  // is 2.
  EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 21);
  EXPECT_EQ(game::UIManager::Instance->missionTitleText->text, "Hunt");
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 2);
  EXPECT_LT(game::PlayerHealth::Instance->CurrentHunger(), hungerBefore) << "hunger fell meanwhile";
  EXPECT_EQ(game::UIManager::Instance->hungerText->text,
            std::to_string(game::PlayerHealth::Instance->CurrentHunger()) + " / 100");
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// One pass over the trees covers both kinds. What they share is checked first, then the branch at
// the end of the loop checks what only an apple tree or only a normal tree needs. The two counters
// make sure the pass met enough of each.
TEST_F(GameScene, TheForestAndTheOrchardStandWithTheirModels) {
  Load();
  int normal = 0, apple = 0;
  for (const auto& tree : FindObjectsOfType<game::TreeChoppable>()) {
    SCOPED_TRACE(tree->gameObject().name());
    const bool isApple = tree->treeType == game::TreeType::AppleTree;
    // The two centres lie 16 apart in x and 40 in z, about 43 units in all. That is more than
    // twice the 16 unit limit, so the circles do not overlap and a tree with the wrong type for
    // its grove fails.
    const Vec3 home = isApple ? Vec3(34, 0, -18) : Vec3(18, 0, 22);
    EXPECT_LT(GroundDistance(tree->transform().position(), home), 16.0f) << "stands in its grove";
    EXPECT_TRUE(tree->gameObject().CompareTag("Tree"));
    ASSERT_TRUE(tree->treeCollider);
    EXPECT_TRUE(tree->treeCollider->isTrigger);
    EXPECT_EQ(&tree->treeCollider->gameObject(), &tree->gameObject()) << "the exit test looks on the collider's object";
    EXPECT_EQ(tree->maxHealth, 3);
    EXPECT_EQ(tree->currentHealth, 3);
    ASSERT_TRUE(tree->standingModel);
    EXPECT_TRUE(tree->standingModel->activeInHierarchy());
    ASSERT_TRUE(tree->cuttedModel);
    EXPECT_FALSE(tree->cuttedModel->activeSelf());
    // The argument true takes in bodies on switched-off objects, which is needed here because the
    // cut model is off until the tree falls.
    const auto bodies = tree->cuttedModel->GetComponentsInChildren<Rigidbody>(true);
    EXPECT_FALSE(bodies.empty()) << "the cut model tumbles";
    for (const auto& body : bodies) {
      // The pieces must stay kinematic while the tree stands. The felling test checks the other
      // half, that they are released once it is cut.
      EXPECT_TRUE(body->isKinematic) << body->gameObject().name() << " waits for the fall";
      auto part = body->gameObject().GetComponent<game::TreePart>();
      ASSERT_TRUE(part) << body->gameObject().name();
      EXPECT_EQ(part->owner, tree);
      EXPECT_TRUE(body->gameObject().CompareTag("Tree"));
    }
    ASSERT_TRUE(tree->woodTemplate);
    EXPECT_EQ(tree->woodTemplate->name(), "Wood");
    ASSERT_TRUE(tree->appleTemplate);
    EXPECT_EQ(tree->appleTemplate->name(), "Apple");
    EXPECT_EQ(tree->totalAppleRange.x, 5);
    EXPECT_EQ(tree->totalAppleRange.y, 10);
    if (isApple) {
      ++apple;
      // The stock has to lie within totalAppleRange, with both ends allowed.
      EXPECT_GE(tree->applesRemaining, 5);
      EXPECT_LE(tree->applesRemaining, 10);
      ASSERT_TRUE(tree->appleMeshObject);
      EXPECT_TRUE(tree->appleMeshObject->activeInHierarchy()) << "a stocked tree shows its apples";
      EXPECT_TRUE(tree->treeCollider->enabled());
    } else {
      ++normal;
      // A normal tree drops its wood at these points, so it needs at least one and none may be an
      // empty reference.
      EXPECT_GE(tree->woodSpawnPoints.size(), 1u);
      for (const auto& point : tree->woodSpawnPoints) EXPECT_TRUE(point);
    }
  }
  // Lower bounds rather than exact counts: more trees can be planted without touching the test,
  // while a scene that lost its groves fails.
  EXPECT_GE(normal, 18);
  EXPECT_GE(apple, 5);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// First checks how the weapons, the attack mode and the wallet are wired together in the scene,
// then presses the on-screen buttons in order. The order matters, as each press starts from the
// state the one before left behind.
TEST_F(GameScene, ThePlayerCarriesTheWeaponModelsAttackModeAndTheWallet) {
  Load();
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  auto weapons = game::WeaponsManager::instance;
  ASSERT_TRUE(weapons);
  // Comparing addresses shows that the manager sits on the player object itself, not on a child or
  // on a second object of the same name.
  EXPECT_EQ(&weapons->gameObject(), player.Get());
  // Also guards the loop below, which reads kWeaponNames with the same index.
  ASSERT_EQ(weapons->weapons.size(), std::size(game::WeaponsManager::kWeaponNames));
  int axes = 0;
  for (size_t i = 0; i < weapons->weapons.size(); ++i) {
    const auto& model = weapons->weapons[i];
    ASSERT_TRUE(model) << i;
    SCOPED_TRACE(model->name());
    EXPECT_EQ(model->name(), game::WeaponsManager::kWeaponNames[i]) << "the list follows the zones' name table";
    // Name and index must lead to each other, because the saved "weapon" value is a position in
    // this list: a saved 4 has to show weapons[4].
    EXPECT_EQ(game::WeaponsManager::WeaponIndex(model->name()), static_cast<int>(i));
    EXPECT_FALSE(model->activeSelf());
    bool underPlayer = false;
    // Climbs the whole chain of parents, since a model may hang several levels below the player,
    // and |= keeps a match found on the way.
    for (const Transform* t = model->transform().parent(); t; t = t->parent()) underPlayer |= &t->gameObject() == player.Get();
    EXPECT_TRUE(underPlayer);
    auto hit = model->GetComponent<game::AttackHit>();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->damage, 1);
    EXPECT_EQ(hit->treeTag, "Tree");
    EXPECT_TRUE(hit->onlyWhenAttacking);
    auto box = model->GetComponent<Collider>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_FALSE(box->enabled()) << "the hitbox waits for a swing";
    // CompareTag gives a bool, so each axe adds 1 and each blade 0.
    axes += model->CompareTag("Axe");
  }
  EXPECT_GE(axes, 1);
  EXPECT_TRUE(weapons->weapons.front()->CompareTag("Axe")) << "the model the attack key shows is an axe";
  EXPECT_TRUE(weapons->GetBtn);
  // One controller per weapon: with fewer, some hitbox would have nothing to switch it on for a
  // swing.
  EXPECT_EQ(player->GetComponents<game::BatHitboxController>().size(), weapons->weapons.size())
      << "each hitbox switched by the animation events on the player";

  auto attack = game::EnemyManager::ins;
  ASSERT_TRUE(attack);
  EXPECT_EQ(attack->player, player);
  ASSERT_TRUE(attack->playerAnimator);
  EXPECT_EQ(&attack->playerAnimator->gameObject(), player.Get());
  EXPECT_GE(attack->armsLayerIndex, 0);
  EXPECT_TRUE(attack->playerAnimator->HasParameter("Attack"));
  EXPECT_TRUE(attack->playerAnimator->HasParameter("InputMagnitude"));
  auto reach = attack->gameObject().GetComponent<Collider>();
  ASSERT_TRUE(reach);
  EXPECT_TRUE(reach->isTrigger);
  EXPECT_TRUE(attack->soundSource) << "the enemies scream on it";
  EXPECT_TRUE(attack->audioSource);
  EXPECT_FALSE(attack->footstepClips.empty());
  ASSERT_TRUE(attack->BaseBat);
  EXPECT_FALSE(attack->BaseBat->activeSelf());
  EXPECT_FALSE(engine().Find("Hud/AttackButton")) << "locked on a fresh install";

  struct KeyButton {
    const char* path;
    int key;
  };
  // 113 is the key code for Q and 104 the one for H. The buttons must send the same codes that the
  // tests tap directly, or touch and keyboard would do different things.
  for (const KeyButton& b : {KeyButton{"Hud/AttackModeButton", 113}, KeyButton{"Hud/HandButton", 104}}) {
    Ref<GameObject> button = engine().Find(b.path);
    ASSERT_TRUE(button) << b.path;
    EXPECT_EQ(button->GetComponent<TouchButton>()->keyCode, b.key) << b.path;
  }

  auto wallet = FindObjectOfType<game::PlayerWallet>();
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->coins, 1000);
  ASSERT_TRUE(wallet->coinsText);
  EXPECT_EQ(wallet->coinsText->text, "$1000");

  // The on-screen keys: P holds the first axe, Q shows it again after H put the pose away.
  attack->attackButton->SetActive(true);
  // The lookup works only because the button was switched on by hand just above. No tree has been
  // touched in this test, so nothing has unlocked it yet.
  ASSERT_TRUE(engine().Find("Hud/AttackButton")->GetComponent<Button>()->Click());
  Frames(2);
  // -9 cannot be a weapon index, so a press that saved nothing is not mistaken for the first axe.
  EXPECT_EQ(Prefs::GetInt("weapon", -9), 0);
  EXPECT_TRUE(weapons->weapons.front()->activeSelf());
  EXPECT_EQ(game::PlayerHealth::Instance->CurrentHealth(), 100) << "the first press of a fresh install does not swing";
  // Hidden by hand so that the next click has something to bring back; otherwise the check after
  // it would pass without the button doing anything.
  weapons->weapons.front()->SetActive(false);
  ASSERT_TRUE(engine().Find("Hud/AttackModeButton")->GetComponent<Button>()->Click());
  Frames(2);
  EXPECT_TRUE(weapons->weapons.front()->activeSelf());
  ASSERT_TRUE(engine().Find("Hud/HandButton")->GetComponent<Button>()->Click());
  Frames(2);
  // Putting the pose away hides the attack button and the hand button that was just clicked.
  EXPECT_FALSE(engine().Find("Hud/HandButton"));
  EXPECT_FALSE(engine().Find("Hud/AttackButton"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// Fells one tree in two visits. It has 3 health and a visit strikes twice, once by the axe's
// contact and once by its AttackHit, so the first visit leaves 3 - 2 = 1 and the second finishes
// it.
TEST_F(GameScene, TwoSwingsAtATreeFellItIntoWood) {
  Load();
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  Ref<GameObject> treeObject = engine().Find("World/Trees/Tree (8)");
  ASSERT_TRUE(treeObject);
  auto tree = treeObject->GetComponent<game::TreeChoppable>();
  const Vec3 at = treeObject->transform().position();
  // Copied before the first blow, so that nothing the felling does to the tree can change the
  // places the wood is compared with.
  std::vector<Vec3> points;
  for (const auto& p : tree->woodSpawnPoints) points.push_back(p->transform().position());
  auto health = game::PlayerHealth::Instance;

  Input::TapKey(112);  // a fresh install: the first press only hands over the axe
  Frames(2);
  auto axe = game::WeaponsManager::instance->weapons.front();
  ASSERT_TRUE(axe->activeSelf());

  WalkTo(*player, at, 1.6f);
  Frames(10);
  EXPECT_TRUE(Logged(LogLevel::Info, "Attack button unlocked on first tree trigger."));
  EXPECT_TRUE(engine().Find("Hud/AttackButton"));
  EXPECT_EQ(tree->currentHealth, 1) << "the axe's contact and its AttackHit each strike once";
  EXPECT_FALSE(tree->isChopped);
  EXPECT_EQ(health->CurrentHealth(), 99) << "an axe contact with a tree costs 1";

  // Away, so the swing ends and the hitbox goes off, then back for the last blow.
  WalkTo(*player, at + math::Normalize(Vec3(-at.x, 0, -at.z)) * 5.0f, 0.3f);
  Seconds(1);
  // The walk back ends 5 units from the trunk, outside the tree's trigger, and leaving it is what
  // hides the button.
  EXPECT_FALSE(engine().Find("Hud/AttackButton")) << "leaving a normal tree puts the pose away";
  WalkTo(*player, at, 1.6f);
  Frames(10);
  EXPECT_TRUE(tree->isChopped);
  EXPECT_FALSE(tree->standingModel->activeSelf());
  EXPECT_TRUE(tree->cuttedModel->activeSelf());
  for (const auto& body : tree->cuttedModel->GetComponentsInChildren<Rigidbody>()) EXPECT_FALSE(body->isKinematic);
  // The scene already holds loose pieces of wood, so counting them would prove nothing. Each spawn
  // point is matched by place instead, with half a unit allowed for the piece to settle.
  for (const Vec3& p : points) {
    bool found = false;
    for (const auto& wood : FindObjectsOfType<game::Wood>())
      found |= math::Length(wood->transform().position() - p) < 0.5f;
    EXPECT_TRUE(found) << "wood at a spawn point";
  }
  // Half a second beyond the 20 s the felled tree stays.
  Seconds(20.5);
  EXPECT_FALSE(treeObject) << "the felled tree is gone 20 s later";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The counterpart of the two visits above: the player never steps back, so the tree can only fall
// if the swing repeats by itself and strikes anew each time.
TEST_F(GameScene, StandingAtATreeWithTheAxeSwingsAgainAndAgainUntilItFalls) {
  Load();
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  auto tree = engine().Find("World/Trees/Tree (8)")->GetComponent<game::TreeChoppable>();
  Input::TapKey(112);  // a fresh install: the first press hands over the axe
  Frames(2);
  auto hitbox = game::WeaponsManager::instance->weapons.front()->GetComponent<Collider>();
  WalkTo(*player, tree->transform().position(), 1.6f);
  bool wentOff = false;
  FramesUntil(
      [&] {
        // Sampled on every frame of the wait, because the hitbox may be off for only a few frames
        // between two blows. |= keeps a single sighting.
        wentOff |= !hitbox->enabled();
        return tree->isChopped;
      },
      60 * 3);
  EXPECT_TRUE(tree->isChopped) << "each swing under the contact strikes again";
  EXPECT_TRUE(wentOff) << "the swing's events switch the hitbox off between blows";
  // Only the axe's contact costs the player health, not the hitbox strike. Two swings of two
  // strikes cover the tree's 3 health, so two contacts take the player from 100 to 98.
  EXPECT_EQ(game::PlayerHealth::Instance->CurrentHealth(), 98) << "one health for each of the two axe contacts";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Notes where everything is, lets 12 s pass once, and then judges patrol, spawner and props
// together. The starting values have to be read before that wait.
TEST_F(GameScene, AnimalsPatrolTheMeadowAndThePropsComeAlive) {
  Load();
  struct Start {
    Ref<GameObject> animal;
    Vec3 at;
  };
  // The position is kept as a copy next to the animal, since the animal's own transform moves on.
  std::vector<Start> animals;
  for (const auto& a : FindObjectsOfType<game::AnimalHealth>()) {
    SCOPED_TRACE(a->gameObject().name());
    EXPECT_TRUE(a->gameObject().CompareTag("Animal"));
    EXPECT_LT(GroundDistance(a->transform().position(), Vec3(-30, 0, -24)), 15.0f);
    EXPECT_EQ(a->currentHealth, 100);
    ASSERT_TRUE(a->agent);
    EXPECT_TRUE(a->agent->isOnNavMesh());
    ASSERT_TRUE(a->patrolScript);
    EXPECT_FALSE(a->patrolScript->waypoints.empty());
    EXPECT_EQ(a->patrolScript->waitTime, 2);
    auto body = a->gameObject().GetComponent<Collider>();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isTrigger);
    animals.push_back({Ref<GameObject>(&a->gameObject()), a->transform().position()});
  }
  EXPECT_GE(animals.size(), 3u);
  EXPECT_LE(animals.size(), 4u);

  auto spawner = FindObjectOfType<game::RandomObjectSpawner>();
  ASSERT_TRUE(spawner);
  ASSERT_FALSE(spawner->spawnedAtPoints.empty());
  const auto props = FindObjectsOfType<game::RotateAndFloat>();
  ASSERT_GE(props.size(), 2u);
  // The height the prop bobs around, against which its height is compared after the wait.
  const float restY = props.front()->startPos.y;

  // Longer than the 10 s until the first spawn, and long enough for an animal to walk on after a 2
  // s stop at a waypoint.
  Seconds(12);
  for (const Start& s : animals) EXPECT_GT(GroundDistance(s.animal->transform().position(), s.at), 1.0f) << s.animal->name();
  ASSERT_TRUE(spawner->spawnedAtPoints.front()) << "the first point is filled after 10 s";
  const Ref<GameObject> placed = spawner->spawnedAtPoints.front();
  EXPECT_TRUE(placed->activeInHierarchy());
  // spawnedAtPoints and spawnPoints run in parallel, so the first entry of one belongs to the
  // first entry of the other.
  EXPECT_LT(math::Length(placed->transform().position() - spawner->spawnPoints.front()->transform().position()), 0.01f);
  EXPECT_TRUE(placed->GetComponent<game::ItemBase>()) << "something the player can pick up";
  EXPECT_NE(props.front()->transform().position().y, restY) << "the props bob";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// The first axe is held at chest height: every animal, the small ones too, must reach up into it.
// Swung at long enough, each dies; the first death completes the hunt.
TEST_F(GameScene, TheFirstAxeKillsEveryAnimalItIsSwungAtAndTheFirstDeathEndsTheHunt) {
  // Has to be saved before loading, because the mission manager resumes from this index while the
  // scene starts. Index 2 is the hunt, with id 21.
  Prefs::SetInt("CurrentMissionIndex", 2);
  Load();
  ASSERT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 21);
  Ref<GameObject> player = engine().Find("Player");
  ASSERT_TRUE(player);
  Input::TapKey(112);  // a fresh install: the first press only hands over the axe
  Frames(2);
  ASSERT_TRUE(game::WeaponsManager::instance->weapons.front()->activeSelf());
  const auto animals = FindObjectsOfType<game::AnimalHealth>();
  ASSERT_GE(animals.size(), 3u);
  for (const auto& a : animals) {
    // Held still, so the walk ends beside it.
    a->patrolScript->SetEnabled(false);
    // The agent goes off as well as the patrol, so a path it was already following cannot carry
    // the animal away from the position read below.
    a->agent->SetEnabled(false);
  }
  for (const auto& a : animals) {
    SCOPED_TRACE(a->gameObject().name());
    const Vec3 at = a->transform().position();
    // One swing per approach: in, until the blow lands, then back out so the pose ends.
    for (int approach = 0; approach < 4 && !a->isDead; ++approach) {
      // Taken anew for each approach, so the wait below ends at the first loss of health. If no
      // blow lands within 3 s the approach is spent and the next one begins.
      const int before = a->currentHealth;
      WalkTo(*player, at, 0.8f);
      FramesUntil([&] { return a->currentHealth < before; }, 60 * 3);
      // Four units off puts the animal out of reach and lets the swing end, so the next approach
      // starts a fresh one.
      WalkTo(*player, at + Vec3(0, 0, 4), 0.3f);
      Seconds(1);
    }
    // An animal starts at 100 health, so the four approaches must take 25 or more each on average.
    EXPECT_TRUE(a->isDead) << "four swings at it; health " << a->currentHealth;
    EXPECT_TRUE(Logged(LogLevel::Info, a->gameObject().name() + " has died!"));
    // Checked after each death: the first moves the hunt on to 101, and the later ones must not
    // push the missions any further.
    EXPECT_EQ(game::MissionManager::Instance->GetCurrentMissionId(), 101);
    Seconds(1);
    // The object is switched off but not destroyed, which is why it can still be asked for its
    // state here.
    EXPECT_FALSE(a->gameObject().activeSelf()) << "switched off after its death delay";
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Checks how the enemies are set up by day, then leaves the player idle through two nights. The
// game has to be lost to hunger while the enemies are still at home, so both the night and the
// enemies' places are checked at the moment of losing.
TEST_F(GameScene, TheEnemiesWaitSwitchedOffAndStayHomeOnTheFirstNights) {
  Load();
  auto cycle = game::DayNightCycle::ins;
  ASSERT_TRUE(cycle);
  ASSERT_EQ(cycle->enemies.size(), 4u);
  Ref<GameObject> campfire = engine().Find("World/Campfire");
  std::vector<Ref<game::EnemyAI>> enemies;
  for (const auto& enemy : cycle->enemies) {
    ASSERT_TRUE(enemy);
    SCOPED_TRACE(enemy->name());
    EXPECT_FALSE(enemy->activeSelf()) << "created at its first switching-on";
    auto ai = enemy->GetComponent<game::EnemyAI>();
    ASSERT_TRUE(ai);
    EXPECT_TRUE(enemy->GetComponent<NavMeshAgent>());
    EXPECT_EQ(ai->safeZoneCenter, campfire);
    EXPECT_EQ(ai->safeZoneRadius, 15);
    // Ten times the player's full health of 100, so a single blow ends the game.
    EXPECT_EQ(ai->attackDamage, 1000);
    ASSERT_TRUE(ai->animator);
    EXPECT_EQ(&ai->animator->gameObject(), enemy.Get());
    ASSERT_TRUE(ai->startPoint);
    // The circle has a radius of 15, so a home more than 20 away leaves at least 5 units between
    // the two.
    EXPECT_GT(GroundDistance(ai->startPoint->transform().position(), campfire->transform().position()), 20.0f)
        << "home lies well outside the campfire's circle";
    enemies.push_back(ai);
  }

  // An idle player: night 1 and night 2 keep the enemies home; hunger ends the game in night 2.
  Seconds(121);
  // The 121 s are the 120 s day and one second of the night.
  ASSERT_TRUE(cycle->IsNight());
  EXPECT_EQ(cycle->nightCount, 1);
  for (const auto& ai : enemies) {
    ASSERT_TRUE(ai->gameObject().activeSelf()) << ai->gameObject().name();
    // This is what keeps them home: an enemy makes for whatever its player field holds, and on
    // these nights that is its own start point.
    EXPECT_EQ(ai->player, ai->startPoint) << ai->gameObject().name();
  }
  Ref<GameObject> failPanel = game::UIManager::Instance->FailPanel;
  ASSERT_GE(FramesUntil([&] { return failPanel->activeSelf(); }, 60 * 200), 0);
  EXPECT_TRUE(cycle->IsNight());
  EXPECT_EQ(cycle->nightCount, 2);
  EXPECT_EQ(game::PlayerHealth::Instance->CurrentHealth(), 0);
  for (const auto& ai : enemies)
    EXPECT_LT(GroundDistance(ai->transform().position(), ai->startPoint->transform().position()), 2.5f)
        << ai->gameObject().name() << " stayed home";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

// The save puts nightfall one second after loading and has the night count go from 2 to 3, so the
// third night is reached without playing the days before it.
TEST_F(GameScene, NightThreeSendsTheEnemiesAfterThePlayer) {
  SaveDayBefore(3);
  Load();
  auto cycle = game::DayNightCycle::ins;
  Ref<GameObject> player = engine().Find("Player");
  for (const auto& enemy : cycle->enemies) EXPECT_FALSE(enemy->activeSelf()) << enemy->name();
  ASSERT_GE(FramesUntil([&] { return cycle->IsNight(); }, 60 * 2), 0);
  // One more frame lets the enemies that were just switched on run before their targets are read.
  Frames(1);
  EXPECT_EQ(cycle->nightCount, 3);
  // Larger than any distance in the scene, so the first enemy measured always replaces it.
  float nearest = 1e9f;
  for (const auto& enemy : cycle->enemies) {
    ASSERT_TRUE(enemy->activeSelf()) << enemy->name();
    auto ai = enemy->GetComponent<game::EnemyAI>();
    EXPECT_EQ(ai->player, player) << enemy->name();
    nearest = std::min(nearest, GroundDistance(enemy->transform().position(), player->transform().position()));
  }
  Seconds(5);
  float nearestNow = 1e9f;
  for (const auto& enemy : cycle->enemies)
    nearestNow = std::min(nearestNow, GroundDistance(enemy->transform().position(), player->transform().position()));
  // The player has not moved, so the gain is the enemies' own: more than 10 units in 5 s. The
  // nearest one now need not be the one that was nearest before.
  EXPECT_LT(nearestNow, nearest - 10) << "they run at the player over the navigation mesh";

  // Out to meet the nearest, away from the unlit campfire: one blow and the game is lost.
  Ref<GameObject> failPanel = game::UIManager::Instance->FailPanel;
  Ref<GameObject> first = cycle->enemies.front();
  // The goal is where the enemy stands at this moment and does not follow it. Coming within 6
  // units is enough, since the enemy is running at the player too.
  WalkTo(*player, first->transform().position(), 6.0f);
  ASSERT_GE(FramesUntil([&] { return game::PlayerHealth::Instance->CurrentHealth() == 0; }, 60 * 8), 0);
  EXPECT_TRUE(failPanel->activeSelf());
  bool screamed = false;
  // Clip and source must match in the same log entry; the same scream played on another source
  // does not count.
  for (const auto& play : AudioSystem::Get().log())
    screamed |= play.clip == "enemy_scream" && play.source == game::EnemyManager::ins->soundSource;
  EXPECT_TRUE(screamed) << "on the attack mode's sound source";
  EXPECT_TRUE(cycle->IsNight());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

}  // namespace

namespace {

// For tests that need the ad manager of the start scene while the game scene runs.
// LoadWithAVideoReady must come first in each of them: it fills unit, and the tests then use that
// id to count the shows and to finish the video.
class RewardRoad : public GameScene {
 protected:
  // The start scene's ad manager with the MAX rewarded video loaded, then the game scene.
  void LoadWithAVideoReady() {
    // Set before the start scene loads, so that from the very first request nothing completes
    // until the test says so.
    sdk::AdSandbox& ads = sdk::AdSandbox::Get();
    ads.SetSettings({.autoplay = false});
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(0);
    Frames(2);
    ads.FireMaxSdkInitialized();
    Frames(1);
    ASSERT_TRUE(game::AdsManager::instance);
    unit = game::AdsManager::instance->Maxmediation.ApplovinRewarded;
    // The preload loop asks for the rewarded-interstitial unit first, then, a second later, the video.
    ASSERT_GE(FramesUntil([&] { return ads.pendingLoads(sdk::AdNetwork::Max, unit) > 0; }, 180), 0);
    // A load can only be completed once it has been asked for, hence the wait of up to 180 frames
    // above.
    ASSERT_TRUE(ads.CompleteLoad(sdk::AdNetwork::Max, unit));
    Frames(1);
    sdk::analytics::AnalyticsSandbox::Get().WaitForChecks();

    // The build list is already loaded, so the scene is entered directly. The ad manager made in
    // scene 0 has to live on through this change.
    engine().LoadScene(2);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 2);
  }
  std::string unit;
};

// The road of one rewarded weapon through the real scenes: the start scene's ad manager, then the
// game scene's zone, the MAX rewarded ad from the sandbox, and the reward.
TEST_F(RewardRoad, TwoSecondsInTheSwordZoneEndInARewardedVideoThatEquipsTheSword) {
  sdk::AdSandbox& ads = sdk::AdSandbox::Get();
  LoadWithAVideoReady();
  // An ASSERT inside a helper ends only the helper. Without this line the test would carry on with
  // no scene or no loaded video.
  if (HasFatalFailure()) return;
  Ref<GameObject> zone = engine().Find("World/Zones/Sword-1");
  ASSERT_TRUE(zone);
  Ref<GameObject> player = engine().FindWithTag("Player");
  WalkTo(*player, zone->transform().position(), 0.5f);
  // Slightly more than the two seconds the zone needs to fill its bar.
  Seconds(2.2);
  ASSERT_EQ(ads.showCount(sdk::AdNetwork::Max, unit), 1) << "a full bar asks for kind 1";
  // The kind is saved when the video is asked for, because the reward is paid later, when the
  // video ends: 1 is the weapon, 2 the coins and 3 the refill.
  EXPECT_EQ(Prefs::GetInt("Reward"), 1);
  Frames(1);
  EXPECT_FALSE(Application::isFocused()) << "the video covers the game";

  ASSERT_TRUE(ads.Finish(sdk::AdNetwork::Max, unit, true));
  Frames(2);
  EXPECT_TRUE(Application::isFocused());
  EXPECT_EQ(Prefs::GetInt("weapon"), 4);
  // The Ref tests false because the zone was destroyed. The coin zone in the next test has to
  // survive its reward.
  EXPECT_FALSE(zone) << "the zone is used up";
  ASSERT_TRUE(game::WeaponsManager::instance);
  EXPECT_TRUE(game::WeaponsManager::instance->weapons[4]->activeSelf());

  const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
  // Exactly one, so an impression reported twice fails as well as one that is missing.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "ad_impression"; }), 1);
  EXPECT_EQ(sdk::attribution::AttributionSandbox::Get().records().size(), 1u);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(RewardRoad, TwoSecondsInACoinZoneEndInARewardedVideoThatDoublesTheCoins) {
  sdk::AdSandbox& ads = sdk::AdSandbox::Get();
  LoadWithAVideoReady();
  if (HasFatalFailure()) return;
  auto wallet = FindObjectOfType<game::PlayerWallet>();
  ASSERT_TRUE(wallet);
  ASSERT_EQ(wallet->coins, 1000);
  Ref<GameObject> zone;
  // Keeps the last zone found; which of them is used makes no difference. With none, zone stays
  // empty and the next line stops the test.
  for (const auto& z : engine().FindGameObjectsWithTag("2x")) zone = z;
  ASSERT_TRUE(zone);
  Ref<GameObject> player = engine().FindWithTag("Player");
  WalkTo(*player, zone->transform().position(), 0.5f);
  Seconds(2.2);
  ASSERT_EQ(ads.showCount(sdk::AdNetwork::Max, unit), 1) << "a full bar asks for kind 2";
  EXPECT_EQ(Prefs::GetInt("Reward"), 2);

  ASSERT_TRUE(ads.Finish(sdk::AdNetwork::Max, unit, true));
  Frames(2);
  // 1000 times 2. The same 2000 must reach the wallet, the save, the label and the log.
  EXPECT_EQ(wallet->coins, 2000);
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), 2000);
  EXPECT_EQ(wallet->coinsText->text, "$2000");
  EXPECT_TRUE(Logged(LogLevel::Info, " Coins multiplied x2, new balance: 2000"));
  EXPECT_TRUE(zone) << "a coin zone stays";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(RewardRoad, TheStarvingPanelsRefillButtonPlaysAVideoThatFillsHungerAndHealth) {
  sdk::AdSandbox& ads = sdk::AdSandbox::Get();
  LoadWithAVideoReady();
  if (HasFatalFailure()) return;
  game::PlayerHealth& health = *game::PlayerHealth::Instance;
  // Leaves health to restore. At a full 100, the check for 100 after the video would pass even if
  // the refill did nothing for health.
  health.TakeDamage(40);
  Seconds(90);
  ASSERT_TRUE(engine().Find("Hud/HungerPanel")) << "the panel is up at 25";
  ASSERT_TRUE(engine().Find("Hud/HungerPanel/Refill")->GetComponent<Button>()->Click());
  ASSERT_EQ(ads.showCount(sdk::AdNetwork::Max, unit), 1) << "the refill asks for kind 3";
  EXPECT_EQ(Prefs::GetInt("Reward"), 3);

  ASSERT_TRUE(ads.Finish(sdk::AdNetwork::Max, unit, true));
  Frames(2);
  EXPECT_EQ(health.CurrentHunger(), 100);
  EXPECT_EQ(health.CurrentHealth(), 100);
  EXPECT_EQ(game::UIManager::Instance->hungerText->text, "100 / 100");
  EXPECT_EQ(game::UIManager::Instance->healthText->text, "100 / 100");
  EXPECT_FALSE(engine().Find("Hud/HungerPanel")) << "a full player is not starving";
  // The reward is logged as a warning, so this test counts errors only.
  EXPECT_TRUE(Logged(LogLevel::Warning, "Reward Game1"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace

namespace {

class GameSceneHud : public GameScene {
 protected:
  // False when the object is missing or switched off, when it has no Button, or when the click is
  // not taken. A test that asserts Press therefore also proves that the button was showing.
  bool Press(const std::string& path) {
    Ref<GameObject> g = engine().Find(path);
    if (!g) return false;
    Ref<Button> b = g->GetComponent<Button>();
    return b && b->Click();
  }
  // The start scene's ad manager, with ads on as a fetch with ads on leaves them; the sandbox waits
  // for the test's control calls.
  sdk::AdSandbox& StartWithAdsOn() {
    sdk::AdSandbox& sandbox = sdk::AdSandbox::Get();
    sandbox.SetSettings({.autoplay = false});
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The tests
    // that use the manager assert it again themselves.
    EXPECT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(0);
    Frames(2);
    EXPECT_TRUE(game::AdsManager::instance);
    // Set on the shared instance after the start scene is up, so the value is in place when the
    // game scene loads later.
    game::RemoteSetting::instance()->Adon = true;
    return sandbox;
  }
};

// Runs the four ways out through one loop, each from a freshly loaded scene, because leaving by
// any of them tears the scene down.
TEST_F(GameSceneHud, PauseAndResumeAndTheWaysOutOfThePauseAndFailPanels) {
  struct Way {
    const char* panel;
    const char* button;
    int scene;
  };
  const std::vector<Way> ways = {
      {"Hud/PausePanel", "Hud/PausePanel/HomeButton", 1},
      {"Hud/PausePanel", "Hud/PausePanel/RetryButton", 2},
      {"Hud/FailPanel", "Hud/FailPanel/HomeButton", 1},
      {"Hud/FailPanel", "Hud/FailPanel/RetryButton", 2},
  };
  for (const Way& w : ways) {
    Load();
    game::UIManager& hud = *game::UIManager::Instance;
    // Set after loading and to something other than 1, so that the reset by the button can be
    // seen.
    Prefs::SetInt("DayCount", 3);
    if (std::string(w.panel) == "Hud/PausePanel") {
      ASSERT_TRUE(Press("Hud/PauseButton"));
      EXPECT_TRUE(hud.PausePanel->activeSelf());
      EXPECT_EQ(Time::timeScale(), 0);
      ASSERT_TRUE(Press("Hud/PausePanel/ResumeButton"));
      EXPECT_FALSE(hud.PausePanel->activeSelf());
      EXPECT_EQ(Time::timeScale(), 1);
      ASSERT_TRUE(Press("Hud/PauseButton"));
    } else {
      hud.FailPanel->SetActive(true);  // as a death shows it
    }
    Frames(1);
    ASSERT_TRUE(Press(w.button)) << w.button;
    EXPECT_TRUE(hud.LoadingPanel->activeSelf()) << w.button;
    // Pausing set the time scale to 0. Leaving has to undo that, or the next scene would start
    // frozen.
    EXPECT_EQ(Time::timeScale(), 1) << w.button;
    EXPECT_EQ(Prefs::GetInt("DayCount"), 1) << w.button << ": the cycle starts again";
    // Retry goes from scene 2 to scene 2, so the index alone cannot show that anything was loaded.
    // The old UIManager being destroyed does.
    Ref<game::UIManager> old = game::UIManager::Instance;
    EXPECT_GE(FramesUntil([&] { return !old; }, 300), 0) << w.button;
    EXPECT_EQ(engine().activeSceneIndex(), w.scene) << w.button;
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The volumes are saved before loading because the scene picks them up as it starts. They differ,
// so music and effects swapped over would fail.
TEST_F(GameSceneHud, TheMenusVolumesReachEveryEffectSourceAndTheMusic) {
  Prefs::SetFloat("Sound", 0.3f);
  Prefs::SetFloat("Music", 0.6f);
  Load();
  Ref<AudioSource> music = game::UIManager::Instance->musicSource;
  ASSERT_TRUE(music);
  EXPECT_FLOAT_EQ(music->volume(), 0.6f);
  const std::vector<Ref<AudioSource>> sources = engine().FindObjectsOfType<AudioSource>();
  // More than one, so that besides the music at least one effect source goes through the loop.
  ASSERT_GT(sources.size(), 1u);
  for (const Ref<AudioSource>& source : sources) {
    if (source == music) continue;
    EXPECT_FLOAT_EQ(source->volume(), 0.3f) << source->gameObject().name() << " plays at the effect volume";
  }
}

TEST_F(GameSceneHud, TheCampfireHandsTheFireButtonItsFireAndAClickFeedsItOnce) {
  Load();
  Ref<GameObject> player = engine().Find("Player");
  Ref<game::Fire> fire = engine().Find("World/Campfire")->GetComponent<game::Fire>();
  game::UIManager& hud = *game::UIManager::Instance;
  EXPECT_FALSE(hud.FireButton->activeSelf());
  WalkTo(*player, fire->transform().position(), 1.0f);
  ASSERT_TRUE(hud.FireButton->activeSelf()) << "shown on the way in";
  // Empty-handed on the way in, so the campfire fed nothing by itself.
  game::PlayerInventory::Instance->AddWood(3);
  ASSERT_TRUE(Press("Hud/FireButton"));
  Seconds(1);
  // One click moves one piece: the progress rises by a single step from 0 and the stock drops from
  // 3 to 2.
  EXPECT_EQ(fire->currentProgress, fire->progressPerWood) << "one piece per click";
  EXPECT_EQ(game::PlayerInventory::Instance->WoodCount(), 2);

  WalkTo(*player, fire->transform().position() + Vec3(0, 0, -12), 1.0f);
  EXPECT_FALSE(hud.FireButton->activeSelf()) << "hidden on the way out";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(GameSceneHud, TheAdBreakCountsDownFromTheFetchedIntervalAndItsSkipButtonRestartsIt) {
  Prefs::SetFloat("AdTimeGP", 30);  // as an earlier run's fetch left it
  Load();
  Ref<game::InapLoop> loop = engine().Find("AdBreak")->GetComponent<game::InapLoop>();
  ASSERT_TRUE(loop);
  ASSERT_FALSE(loop->inappanels.empty());
  for (const auto& panel : loop->inappanels) {
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->activeSelf());
  }
  // Only the seven characters before the number are compared, since the seconds are already
  // running down.
  EXPECT_EQ(loop->time->text.substr(0, 7), "Ad in: ");
  // 30 - 26 leaves a little under 4 s, given the frames spent loading. That is inside the last 5
  // s, and the label shows it rounded down as 3.
  Seconds(26);
  ASSERT_TRUE(loop->adbreak->activeSelf()) << "the overlay in the last 5 s";
  EXPECT_EQ(loop->breaktime->text, "3");
  ASSERT_TRUE(Press("Hud/AdBreakOverlay/Skip"));
  EXPECT_FALSE(loop->adbreak->activeSelf());
  // No frame runs between the click and this line, so the timer still holds the full interval.
  EXPECT_FLOAT_EQ(loop->MissionTimer, 30);
  EXPECT_EQ(Prefs::GetInt("AdBreaktime"), 0) << "a skip is no break";
}

TEST_F(GameSceneHud, ThePausePanelCarriesTheBannerAndTheFailPanelTheMediumRectangleAndAnInterstitial) {
  sdk::AdSandbox& sandbox = StartWithAdsOn();
  ASSERT_TRUE(game::AdsManager::instance);
  const game::MaxMediation& units = game::AdsManager::instance->Maxmediation;
  sandbox.FireMaxSdkInitialized();
  Frames(1);
  sandbox.FireMax(sdk::AdKind::MRec, sdk::AdSandbox::MaxEvent::Loaded, units.ApplovinMRecId);
  Frames(1);
  ASSERT_TRUE(game::AdsManager::instance->IsMediumBannerReady());
  Load();
  game::UIManager& hud = *game::UIManager::Instance;

  // The log of view calls only grows, so its length before the click marks where the calls caused
  // by the click begin.
  size_t mark = sandbox.maxViewCalls().size();
  ASSERT_TRUE(Press("Hud/PauseButton"));
  ASSERT_GT(sandbox.maxViewCalls().size(), mark);
  // Stricter than the check for the fail panel: the banner must be the very first call after the
  // click.
  EXPECT_EQ(sandbox.maxViewCalls()[mark], (sdk::MaxViewCall{"ShowBanner", units.ApplovinBannerId_1}));
  EXPECT_EQ(Time::timeScale(), 0) << "nothing on the pause panel sets the time scale back";
  EXPECT_FALSE(hud.PausePanel->GetComponent<game::InterstitialMatching>());
  ASSERT_TRUE(Press("Hud/PausePanel/ResumeButton"));

  // Marked again after resuming, so that calls made while the pause panel closed are not counted
  // for the fail panel.
  mark = sandbox.maxViewCalls().size();
  hud.FailPanel->SetActive(true);
  // Copies the calls made since the mark and asks only that the medium rectangle is among them, as
  // the panel may make others in any order.
  EXPECT_THAT(std::vector<sdk::MaxViewCall>(sandbox.maxViewCalls().begin() + static_cast<std::ptrdiff_t>(mark),
                                            sandbox.maxViewCalls().end()),
              testing::Contains(sdk::MaxViewCall{"ShowMRec", units.ApplovinMRecId}));
  EXPECT_TRUE(hud.FailPanel->GetComponent<game::ShowInter>());
  ASSERT_TRUE(hud.FailPanel->GetComponent<game::ShowMediumRectangle>());
  EXPECT_TRUE(hud.FailPanel->GetComponent<game::ShowMediumRectangle>()->IsShowMedium);
}

TEST_F(GameSceneHud, HomeFillsTheAdLoadingBarForASecondAndThenAsksForTheInterstitial) {
  sdk::AdSandbox& sandbox = StartWithAdsOn();
  ASSERT_TRUE(game::AdsManager::instance);
  const std::string unit = game::AdsManager::instance->Maxmediation.ApplovinInterstitialId;
  // Marked ready beforehand, so the request at the end of the bar has an ad to show.
  sandbox.SetMaxReady(unit, true);
  Load();
  game::UIManager& hud = *game::UIManager::Instance;
  ASSERT_TRUE(Press("Hud/PauseButton"));
  ASSERT_TRUE(Press("Hud/PausePanel/HomeButton"));
  ASSERT_TRUE(hud.AdLoadingPanel->activeSelf());
  Ref<game::InterstitialMatching> bar = hud.AdLoadingPanel->GetComponent<game::InterstitialMatching>();
  ASSERT_TRUE(bar);
  const int frames = FramesUntil([&] { return !hud.AdLoadingPanel->activeSelf(); }, 200);
  // 60 frames are one second, with one frame allowed either way. A wait that runs out gives a
  // negative count and fails here too.
  EXPECT_NEAR(frames, 60, 1);
  EXPECT_EQ(sandbox.showCount(sdk::AdNetwork::Max, unit), 1);
  EXPECT_EQ(bar->loadingTxt->text, "0");
}

}  // namespace
