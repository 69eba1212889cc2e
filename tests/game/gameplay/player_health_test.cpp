// Health and hunger: the drain by bracket, starvation, the hunger panel levels, the low-health
// warning and the fail panel.
#include "game/gameplay/player_health.h"

#include "game/frontend/ui_manager.h"
#include "support/engine_fixture.h"

#include <string>

using namespace engine;
using game::PlayerHealth;
using game::UIManager;
using testing_support::EngineTest;

namespace {

// Puts a PlayerHealth on a player, with or without a HUD, and follows its health, hunger, panels
// and warning sound over game time. Tests call Build first, then either run frames until hunger
// has drained far enough or write currentHungerFloat and step a frame so that the component reacts
// to it. Damage, healing and eating are direct calls, and their results are often checked before
// another frame can add drain.
class Health : public EngineTest {
 protected:
  void Build(bool withHud = true) {
    auto scene = Stage();
    if (withHud) {
      GameObject& hud = scene.Object("Hud");
      ui = hud.AddComponent<UIManager>();
      ui->healthSlider = scene.Object("HealthBar", {.parent = &hud}).AddComponent<Slider>();
      ui->healthText = scene.Object("HealthText", {.parent = &hud}).AddComponent<Text>();
      ui->hungerText = scene.Object("HungerText", {.parent = &hud}).AddComponent<Text>();
      ui->FailPanel = scene.Object("FailPanel", {.parent = &hud, .active = false});
    }
    GameObject& player = scene.Object("Player", {.tag = "Player"});
    health = player.AddComponent<PlayerHealth>();
    health->warning = player.AddComponent<AudioSource>();
    // Kept from starting by itself, so a playing source means that the warning started it.
    health->warning->playOnAwake = false;
    health->warning->loop = true;
    health->warning->clip.name = "heartbeat";
    health->warning->clip.length = 1;
    // Both panels start closed, so an open one was opened by the component.
    health->warningPanel = scene.Object("WarningPanel", {.active = false});
    health->hungerPanel = scene.Object("HungerPanel", {.active = false});
    scene.Commit();
  }
  bool hungerPanelUp() const { return health->hungerPanel->activeSelf(); }
  bool warningUp() const { return health->warningPanel->activeSelf(); }
  // Seconds from now until the rounded hunger first reads `level` or less.
  double SecondsUntilHunger(int level) {
    const double start = Time::time();
    // The cap is about 333 s of game time at 60 frames a second. Reaching it still returns the
    // elapsed time, and the caller's time check then fails.
    FramesUntil([&] { return health->currentHunger() <= level; }, 20000);
    return Time::time() - start;
  }

  Ref<UIManager> ui;
  Ref<PlayerHealth> health;
};

TEST_F(Health, StartsFullAndShowsIt) {
  Build();
  EXPECT_EQ(health->CurrentHealth(), 100);
  EXPECT_EQ(ui->healthText->text, "100 / 100");
  EXPECT_EQ(ui->hungerText->text, "100 / 100");
}

TEST_F(Health, HungerPanelLevelsAndStarvationComeAtTheirTimes) {
  Build();
  // The commit has already drained one frame before SecondsUntilHunger starts its clock, so that
  // frame is added back. The later checks use Time::time(), which includes it.
  const double commitFrame = 1 / 60.0;
  // Hunger reads 25 once it drops below 25.5: 74.5 points at 100/120 a second take 89.4 s.
  EXPECT_NEAR(SecondsUntilHunger(25) + commitFrame, 89.4, 0.05);
  EXPECT_TRUE(hungerPanelUp());
  EXPECT_EQ(ui->hungerText->text, "25 / 100");
  EXPECT_NEAR(Time::time(), 89.4, 0.05);
  // From 25.5 to 15.5 at half rate, 100/240 a second, takes 24 s more: 89.4 + 24 = 113.4.
  SecondsUntilHunger(15);
  EXPECT_NEAR(Time::time(), 113.4, 0.05);
  // Ten more points at 100/360 a second take 36 s.
  SecondsUntilHunger(5);
  EXPECT_NEAR(Time::time(), 149.4, 0.05);
  EXPECT_TRUE(hungerPanelUp()) << "never dismissed: it stays up";
  // The last 5.5 points at 100/480 a second take 26.4 s, which gives 175.8 in all.
  FramesUntil([&] { return health->currentHungerFloat <= 0; }, 3000);
  EXPECT_NEAR(Time::time(), 175.8, 0.1);
  Seconds(3.1);  // each second restarts from 1, so float frame times may take a frame more
  EXPECT_EQ(health->CurrentHealth(), 97) << "1 health a second on an empty bar";
}

struct Rounding {
  const char* name;
  float hunger;
  int rounded;
  float drainPerSecond;
};
class HungerRounding : public Health, public testing::WithParamInterface<Rounding> {};
TEST_P(HungerRounding, HalvesGoToTheEvenNeighbourForTheBracket) {
  const Rounding& c = GetParam();
  Build();
  health->currentHungerFloat = c.hunger;
  EXPECT_EQ(health->currentHunger(), c.rounded);
  Frames(1);
  // One frame is 1/60 s, so the loss times 60 is the rate per second.
  EXPECT_NEAR((c.hunger - health->currentHungerFloat) * 60, c.drainPerSecond, 1e-3);
}
// The rounded value picks the bracket: 25.5 becomes 26 and still drains at the base rate, while
// 4.5 becomes 4 and falls into the slowest one.
const Rounding kRounding[] = {
    {"TwentyFiveAndAHalfIsBaseRate", 25.5f, 26, 100 / 120.0f},
    {"TwentyFourAndAHalfIsHalfRate", 24.5f, 24, 100 / 240.0f},
    {"FifteenAndAHalfIsHalfRate", 15.5f, 16, 100 / 240.0f},
    {"FiveAndAHalfIsAThird", 5.5f, 6, 100 / 360.0f},
    {"FourAndAHalfIsAQuarter", 4.5f, 4, 100 / 480.0f},
};
INSTANTIATE_TEST_SUITE_P(Brackets, HungerRounding, testing::ValuesIn(kRounding),
                         [](const testing::TestParamInfo<Rounding>& i) { return std::string(i.param.name); });

TEST_F(Health, ClosingThePanelSilencesTheNextLevelOnly) {
  Build();
  // 25.2 rounds to 25, which is enough to reach the first level.
  health->currentHungerFloat = 25.2f;
  Frames(1);
  ASSERT_TRUE(hungerPanelUp());
  health->CrossPanel();
  EXPECT_FALSE(hungerPanelUp());
  health->currentHungerFloat = 15;
  Frames(1);
  EXPECT_FALSE(hungerPanelUp()) << "15 is taken silently";
  // The silenced level is still recorded as passed; otherwise it could open the panel on a later
  // frame.
  EXPECT_EQ(health->lastThreshold, 15);
  health->currentHungerFloat = 5;
  Frames(1);
  EXPECT_TRUE(hungerPanelUp()) << "and 5 shows again";
}

TEST_F(Health, EatingReArmsTheLevelsOnlyAboveTwentyFive) {
  Build();
  health->currentHungerFloat = 10;
  Frames(1);
  health->CrossPanel();
  health->EatFood(10);
  Frames(1);
  EXPECT_FALSE(hungerPanelUp()) << "15 was passed: eating to 20 does not bring it back";
  // Just under 20 plus 10 is nearly 30, which rounds to 26 or more.
  health->EatFood(10);
  Frames(1);
  EXPECT_FALSE(hungerPanelUp());
  EXPECT_EQ(health->lastThreshold, INT_MAX) << "26 or more re-arms every level";
  health->currentHungerFloat = 25;
  Frames(1);
  // The earlier CrossPanel call does not silence this level once the levels are re-armed.
  EXPECT_TRUE(hungerPanelUp());
}

TEST_F(Health, DeadlyDamageOpensTheFailAndWarningPanelsAndStarvingGoesOn) {
  Build();
  health->TakeDamage(1000);
  EXPECT_EQ(health->CurrentHealth(), 0);
  EXPECT_EQ(ui->healthText->text, "0 / 100");
  EXPECT_TRUE(ui->FailPanel->activeSelf());
  EXPECT_TRUE(warningUp());
  EXPECT_TRUE(health->warning->isPlaying());
  health->currentHungerFloat = 0;
  // Closed by hand, so only a new starvation hit can explain the panel being open again.
  ui->FailPanel->SetActive(false);
  Seconds(1.01);
  EXPECT_TRUE(ui->FailPanel->activeSelf()) << "starvation after death opens it again";
  EXPECT_EQ(health->CurrentHealth(), 0);
}

TEST_F(Health, TheWarningComesAtTwentyAndGoesOnlyWithDamageAboveIt) {
  Build();
  health->TakeDamage(75);
  // 100 - 75 - 4 leaves 21, one above the limit; the next point of damage reaches 20.
  health->TakeDamage(4);
  EXPECT_EQ(health->CurrentHealth(), 21);
  EXPECT_FALSE(warningUp());
  EXPECT_FALSE(health->warning->isPlaying());
  health->TakeDamage(1);
  EXPECT_TRUE(warningUp());
  EXPECT_TRUE(health->warning->isPlaying());
  health->Heal(30);
  EXPECT_TRUE(warningUp()) << "healing does not take it away";
  // Health is 50 after healing, so this hit leaves 49, and it is the damage call that closes the
  // warning.
  health->TakeDamage(1);
  EXPECT_FALSE(warningUp());
  EXPECT_FALSE(health->warning->isPlaying());
}

TEST_F(Health, FoodAndHealingClampAtTheTop) {
  Build();
  health->TakeDamage(2);
  health->Heal(5);
  EXPECT_EQ(health->CurrentHealth(), 100);
  // 97.7 + 5 would be 102.7. No frame runs before the check, so the result is exactly the cap.
  health->currentHungerFloat = 97.7f;
  health->EatFood(5);
  EXPECT_FLOAT_EQ(health->currentHungerFloat, 100);
  health->TakeDamage(-50);
  EXPECT_EQ(health->CurrentHealth(), 100) << "a negative damage heals, up to the top";
}

TEST_F(Health, HungerFullRefillsBothAndShowsThemAtOnce) {
  Build();
  // Leaves 12 health, which also opens the warning panel checked at the end.
  health->TakeDamage(88);
  health->currentHungerFloat = 3;
  health->HungerFull();
  EXPECT_EQ(health->CurrentHealth(), 100);
  EXPECT_EQ(health->CurrentHunger(), 100);
  EXPECT_EQ(ui->healthText->text, "100 / 100") << "the bar does not keep the old 12";
  EXPECT_EQ(ui->hungerText->text, "100 / 100");
  EXPECT_TRUE(warningUp()) << "the warning panel is left as it was";
}

TEST_F(Health, TheStarvationTimerKeepsWhatIsLeftOfItsSecond) {
  Build();
  health->currentHungerFloat = 0;
  Seconds(0.7);
  // The timer counts down from 1, so 0.7 s on an empty bar leaves 0.3.
  EXPECT_NEAR(health->hungerDamageTimer, 0.3, 0.02);
  health->EatFood(1);
  const int before = health->CurrentHealth();
  // The eaten point lasts about 4.8 s at the slowest rate, and the timer must stand still
  // meanwhile.
  FramesUntil([&] { return health->currentHungerFloat <= 0; }, 20000);
  const double emptied = Time::time();
  FramesUntil([&] { return health->CurrentHealth() < before; }, 200);
  // The next hit comes after the remaining 0.3 s, not after a full second.
  EXPECT_NEAR(Time::time() - emptied, 0.3, 0.04);
}

TEST_F(Health, WithoutAHudEverythingButTheBarsGoesOn) {
  Build(false);
  EXPECT_NO_THROW(health->TakeDamage(30));
  EXPECT_EQ(health->CurrentHealth(), 70);
  // Lets the per-frame hunger drain run without a HUD too, not just the damage call.
  Frames(10);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Health, ASecondOneRemovesItself) {
  Build();
  Ref<PlayerHealth> second = Make("Twin").AddComponent<PlayerHealth>();
  Frames(1);
  EXPECT_FALSE(second);
  EXPECT_TRUE(PlayerHealth::Instance == health);
}

}  // namespace
