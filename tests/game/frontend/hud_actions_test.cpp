// The HUD's actions: the pickup button, the fire button bound to one campfire, and the two ways
// out of the game scene through the HUD's loading bar, which resets the day/night cycle first.
#include "game/frontend/ui_manager.h"

#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/player_pickup_radius.h"
#include "support/engine_fixture.h"

#include <string>

using namespace engine;
using namespace game;
using testing_support::EngineTest;
using testing_support::SceneBuilder;

namespace {

// Runs the HUD's buttons in a small game scene that the engine loads through its build list, so
// leaving for the menu or retrying swaps scenes for real. Start registers the scenes and loads the
// game, and Game builds the objects and stores references to them in the fixture. Game runs again
// on each load of that scene, which repoints those references at the new objects. Day3 and
// ExpectCycleReset bracket the two exits by saving an advanced cycle and checking that it was put
// back.
struct GameOptions {
  bool pickupRadius = true;  // the player carries a PlayerPickupRadius
};

// Build index 2 is a small game scene: the HUD with its loading screen, the cycle, the player and
// two campfires. Index 1 stands for the main menu.
class HudActions : public EngineTest {
 protected:
  // The options are stored before the load because Game reads them from inside the scene's loader,
  // both now and on a reload. The frame after LoadScene lets the staged scene take over, which is
  // why ui is checked only then.
  void Start(GameOptions o = {}) {
    options_ = o;
    auto empty = [](Engine&, StagedScene&, std::string&) { return true; };
    engine().SetBuildList({
        {"start", empty},
        {"menu",
         [](Engine& e, StagedScene& s, std::string&) {
           SceneBuilder b(e);
           b.Object("MenuMarker");
           b.MoveTo(s);
           return true;
         }},
        {"game",
         [this](Engine& e, StagedScene& s, std::string&) {
           SceneBuilder b(e);
           Game(b);
           b.MoveTo(s);
           return true;
         }},
    });
    engine().LoadScene(2);
    Frames(1);
    ASSERT_TRUE(ui);
  }

  void Game(SceneBuilder& b) {
    GameObject& hud = b.Object("Hud");
    ui = hud.AddComponent<UIManager>();
    GameObject& pickup = b.Object("Pickup", {.parent = &hud});
    pickupButton = pickup.AddComponent<Button>();
    // The pickup click is bound by method name, as a scene file would do it. The fire button gets
    // no binding, so its listener count covers only what ShowFireFor adds.
    pickupButton->onClick.bindings().push_back({hud, &UIManager::StaticType(), "OnPickupButtonClicked", {}});
    ui->PickupButton = pickup;
    GameObject& fire = b.Object("FireButton", {.parent = &hud});
    fireButton = fire.AddComponent<Button>();
    ui->FireButton = fire;
    ui->PausePanel = b.Object("Pause", {.parent = &hud, .active = false});
    ui->FailPanel = b.Object("Fail", {.parent = &hud, .active = false});
    ui->AdLoadingPanel = b.Object("AdLoading", {.parent = &hud, .active = false});
    GameObject& loading = b.Object("Loading", {.parent = &hud, .active = false});
    ui->LoadingPanel = loading;
    ui->FillBar = b.Object("Bar", {.parent = &loading}).AddComponent<Image>();
    ui->percentageText = b.Object("Percent", {.parent = &loading}).AddComponent<Text>();
    ui->musicSource = hud.AddComponent<AudioSource>();

    GameObject& player = b.Object("Player", {.tag = "Player"});
    ui->player = player;
    inventory = player.AddComponent<PlayerInventory>();
    inventory->woodCount = 5;
    if (options_.pickupRadius) player.AddComponent<PlayerPickupRadius>();

    GameObject& world = b.Object("World");
    cycle = world.AddComponent<DayNightCycle>();
    cycle->sunLight = b.Object("Sun").AddComponent<Light>();
    cycle->light = b.Object("Moon");
    fireA = b.Object("CampfireA").AddComponent<Fire>();
    fireB = b.Object("CampfireB").AddComponent<Fire>();
  }

  // A saved cycle well into the game.
  void Day3() {
    // The day count, night count and day flag differ from their reset values: 3 against 1, 2
    // against 0, and 0 against 1. A reset that skipped one of them would be caught.
    Prefs::SetInt("DayCount", 3);
    Prefs::SetInt("NightCount", 2);
    Prefs::SetInt("IsDay", 0);
    Prefs::SetFloat("CycleTimer", 7);
  }
  void ExpectCycleReset() {
    // The fallback of -1 matches none of the expected counts, so a key that was deleted or never
    // written does not pass as reset.
    EXPECT_EQ(Prefs::GetInt("DayCount", -1), 1);
    EXPECT_EQ(Prefs::GetInt("NightCount", -1), 0);
    EXPECT_EQ(Prefs::GetInt("IsDay", -1), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("CycleTimer", -1), cycle->dayDuration);
  }
  float fill() const { return ui->FillBar->fillAmount(); }

  GameOptions options_;
  Ref<UIManager> ui;
  Ref<Button> pickupButton, fireButton;
  Ref<PlayerInventory> inventory;
  Ref<DayNightCycle> cycle;
  Ref<Fire> fireA, fireB;
};

TEST_F(HudActions, RetryFromTheFailPanelResetsTheCycleAndReloadsTheGameAbout4sLater) {
  Start();
  Day3();
  ui->FailPanel->SetActive(true);
  Time::SetTimeScale(0);  // a stopped game
  Frames(1);
  // The reload runs Game again and points ui at the new HUD, so a copy is needed to see the old
  // one go. It turns empty once the old scene's HUD is destroyed.
  Ref<UIManager> old = ui;
  ui->retry();
  EXPECT_EQ(fill(), 0) << "the first step ran at the time scale still in force";
  EXPECT_EQ(ui->percentageText->text, "0 %");
  EXPECT_TRUE(ui->LoadingPanel->activeSelf());
  EXPECT_EQ(Time::timeScale(), 1);
  ExpectCycleReset();

  Frames(1);
  // One frame is 1/60 s and the bar takes 4 s to fill, so each running frame adds (1/60) / 4 =
  // 1/240.
  EXPECT_FLOAT_EQ(fill(), 1 / 240.0f);
  const int frames = FramesUntil([&] { return !old; }, 400);
  EXPECT_NEAR(frames, 242, 2) << "4 s of filling, the step that asks, the load";
  EXPECT_EQ(SceneManager::activeSceneIndex(), 2);
  ASSERT_TRUE(UIManager::Instance) << "a fresh HUD";
  EXPECT_FALSE(UIManager::Instance->FailPanel->activeSelf());
  ASSERT_TRUE(DayNightCycle::ins);
  EXPECT_EQ(DayNightCycle::ins->dayCount, 1) << "the next game starts at day 1";
}

TEST_F(HudActions, HomeFromThePauseAddsNothingInItsFirstStepThenFillsAndLoadsTheMenu) {
  Start();
  Day3();
  ui->Pause();
  Frames(1);
  ui->home();
  EXPECT_EQ(fill(), 0);
  EXPECT_TRUE(ui->LoadingPanel->activeSelf());
  EXPECT_TRUE(ui->AdLoadingPanel->activeSelf());
  EXPECT_EQ(Time::timeScale(), 1);
  // The saved values are checked before the scene changes, since the expected timer is read from
  // the live cycle's dayDuration.
  ExpectCycleReset();
  Frames(1);
  EXPECT_FLOAT_EQ(fill(), 1 / 240.0f) << "the restored time scale fills the bar";
  EXPECT_NEAR(FramesUntil([] { return SceneManager::activeSceneIndex() == 1; }, 400), 241, 2);
  EXPECT_TRUE(engine().Find("MenuMarker"));
  // The menu scene does not run Game, so nothing repoints ui, and it turns empty when its HUD is
  // destroyed.
  EXPECT_FALSE(ui);
}

TEST_F(HudActions, ASecondPressStartsASecondBarThatEmptiesItAgain) {
  Start();
  ui->home();
  Seconds(1);
  // The first press already reset the saved cycle, so it is advanced again to prove that the
  // second press resets it too.
  Day3();
  ui->home();
  // After a second the first bar has filled about 60/240. The second press empties it, and as time
  // is running its first step adds 1/240 at once, unlike a press made while the game is stopped.
  EXPECT_FLOAT_EQ(fill(), 1 / 240.0f);
  ExpectCycleReset();
  Frames(1);
  // Two fills now share one bar, so a frame adds 2/240 to the 1/240 already there.
  EXPECT_FLOAT_EQ(fill(), 3 / 240.0f) << "both bars advance it";
}

TEST_F(HudActions, WithoutALiveCycleTheBarDoesNotStartAndTheTimeScaleIsStillRestored) {
  Start();
  Destroy(cycle->gameObject());
  // The destruction has to be complete before the press, so that retry finds no cycle at all.
  Frames(1);
  Time::SetTimeScale(0);
  Log::ClearCapture();
  ui->retry();
  EXPECT_EQ(Time::timeScale(), 1);
  // The panel opens and the time scale is restored even though the reset fails, so the player sees
  // a loading screen whose bar never starts.
  EXPECT_TRUE(ui->LoadingPanel->activeSelf());
  EXPECT_EQ(Log::Count(LogLevel::Error), 1u) << "the frame loop reports the missing cycle";
}

TEST_F(HudActions, TwoShowFireForCallsFeedOnlyTheSecondFire) {
  Start();
  ui->ShowFireFor(fireA);
  ui->ShowFireFor(fireB);
  EXPECT_TRUE(ui->FireButton->activeSelf());
  // The second call replaces the first call's listener. With both left in place, one click would
  // feed both fires and use two pieces of wood.
  EXPECT_EQ(fireButton->onClick.listenerCount(), 1u);
  fireButton->Click();
  // One click turns one piece of wood into 10 progress, taking the inventory from 5 to 4.
  EXPECT_EQ(fireB->currentProgress, 10);
  EXPECT_EQ(fireA->currentProgress, 0);
  EXPECT_EQ(inventory->woodCount, 4);

  ui->HideFire();
  ui->ShowFireFor(Ref<Fire>());
  EXPECT_FALSE(ui->FireButton->activeSelf()) << "an unset fire leaves the button as it was";
  EXPECT_EQ(fireButton->onClick.listenerCount(), 0u);
}

TEST_F(HudActions, AFireButtonWithNoClickComponentIsLeftAlone) {
  Start();
  GameObject& bare = Make("BareFire");
  bare.SetActive(false);
  ui->FireButton = bare;
  // The HUD keeps its own reference to the button component, so it is cleared as well; otherwise
  // the button found earlier could still be used for the bare object.
  ui->_fireBtn = Ref<Button>();
  ui->ShowFireFor(fireA);
  EXPECT_FALSE(bare.activeSelf());
}

TEST_F(HudActions, ThePickupButtonCollectsEverythingInReachAndHidesItself) {
  Start();
  ASSERT_TRUE(ui->pickupRadius) << "found on the player on the first frame";
  ui->ShowPickup({});
  // The click goes through the binding made in Game, so this covers the lookup by name as well as
  // the action.
  pickupButton->Click();
  EXPECT_FALSE(ui->PickupButton->activeSelf());
}

TEST_F(HudActions, APickupClickWithNoRadiusDoesNothingAndLogsNothing) {
  Start({.pickupRadius = false});
  EXPECT_FALSE(ui->pickupRadius.HoldsReference());
  ui->ShowPickup({});
  // The log is cleared after the button is shown, so the check below sees only what the click
  // itself writes.
  Log::ClearCapture();
  pickupButton->Click();
  // With no radius the handler stops before hiding the button, which therefore stays up.
  EXPECT_TRUE(ui->PickupButton->activeSelf());
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(HudActions, ButtonsReachTheActionsByNameFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "Hud", "components": [ { "component": "UIManager", "player": "Player", "PickupButton": "Hud/Pickup",
        "PausePanel": "Hud/Pause", "soundSources": [] } ] },
    { "name": "Pickup", "parent": "Hud", "components": [ { "component": "Button",
        "onClick": [ { "object": "Hud", "component": "UIManager", "method": "OnPickupButtonClicked" } ] } ] },
    { "name": "Pause", "parent": "Hud", "active": false },
    { "name": "Player", "components": [ { "component": "PlayerPickupRadius" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  UIManager& hud = *UIManager::Instance;
  ASSERT_TRUE(hud.pickupRadius);
  hud.ShowPickup({});
  ASSERT_TRUE(hud.PickupButton->GetComponent<Button>()->Click());
  EXPECT_FALSE(hud.PickupButton->activeSelf());
  // This scene binds only the pickup handler, so for home and retry the check is just that a scene
  // file could find them by name.
  for (const char* handler : {"home", "retry", "OnPickupButtonClicked"})
    EXPECT_NE(UIManager::StaticType().FindMethod(handler), nullptr) << handler;
}

}  // namespace
