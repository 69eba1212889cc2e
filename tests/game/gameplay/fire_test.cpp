// The campfire: fuel while unlit, lighting and the fire missions, burn time while lit, going out,
// the wood flight that spends wood only as it lands, the auto-feed and the fire button.
#include "game/gameplay/fire.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_controller.h"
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

// Exercises the campfire from a piece of wood to what the player sees and hears. Each test calls
// Build first, since the handles stay empty until it has staged the HUD, a player ten units away,
// the campfire and the missions. Wood then reaches the fire by one of three routes: straight
// through AddWoodToFire, by OnClickAddWood, or by moving the player into the trigger zone. Tests
// step time with Frames and Seconds at sixty frames a second, and set burnTimer or positions
// between steps so the expected values can be worked out by hand.
class Campfire : public EngineTest {
 protected:
  // The player starts at x = 10, outside the trigger, so no auto-feed runs until a test moves it
  // to the origin. With withVisual false no template is staged or assigned, which selects the path
  // where wood goes in without a flight.
  void Build(std::vector<int> missionIds = {}, bool withVisual = true) {
    auto scene = Stage();
    GameObject& hud = scene.Object("Hud");
    ui = hud.AddComponent<UIManager>();
    ui->fireProgressSlider = scene.Object("FireBar", {.parent = &hud}).AddComponent<Slider>();
    ui->fireProgressText = scene.Object("FireText", {.parent = &hud}).AddComponent<Text>();
    ui->woodText = scene.Object("WoodText", {.parent = &hud}).AddComponent<Text>();
    ui->FireButton = scene.Object("FireButton", {.parent = &hud});
    ui->FireButton->AddComponent<Button>();
    // This MeshRenderer is how tests find flying pieces. Nothing else staged here has one, so the
    // number of MeshRenderers in the scene equals the number of pieces in the air.
    if (withVisual) scene.Template("WoodVisual").AddComponent<MeshRenderer>();
    GameObject& p = scene.Object("Player", {.tag = "Player", .position = {10, 0, 0}});
    player = p;
    p.AddComponent<CapsuleCollider>();
    inventory = p.AddComponent<PlayerInventory>();
    p.AddComponent<LineRenderer>();
    p.AddComponent<PlayerController>();
    GameObject& f = scene.Object("Campfire");
    f.AddComponent<BoxCollider>()->isTrigger = true;
    fire = f.AddComponent<Fire>();
    GameObject& flames = scene.Object("Flames", {.parent = &f});
    fire->fireParticles = flames.AddComponent<ParticleSystem>();
    fire->fireSound = f.AddComponent<AudioSource>();
    // Keeps the source silent until the fire is lit, so isPlaying can be used to tell a lit fire
    // from an unlit one.
    fire->fireSound->playOnAwake = false;
    fire->fireSound->clip.name = "crackle";
    fire->fireSound->clip.length = 5;
    fire->fireSound->loop = true;
    fire->dropSound.name = "thud";
    fire->dropSound.length = 0.3f;
    scene.Object("Missions").AddComponent<MissionManager>()->missions = MissionsWithIds(missionIds);
    scene.Commit();
    if (withVisual) fire->woodVisualTemplate = engine().FindTemplate("WoodVisual");
  }
  // Filters by clip name because the burning loop and the drop sound share one AudioSource, and
  // its play log may hold both.
  int drops() const {
    int n = 0;
    for (const auto& r : fire->fireSound->playLog()) n += r.clip == "thud";
    return n;
  }
  std::string fireText() const { return ui->fireProgressText->text; }

  Ref<UIManager> ui;
  Ref<GameObject> player;
  Ref<PlayerInventory> inventory;
  Ref<Fire> fire;
};

// One piece is worth 10 of the 100 needed, so the tenth lights the fire. Mission 1 is current at
// the start, and the lighting moves the list on to mission 2.
TEST_F(Campfire, TenPiecesLightTheFireAndCompleteAFireMission) {
  Build({1, 2});
  EXPECT_EQ(fireText(), "0 / 100");
  EXPECT_FALSE(fire->fireParticles->isPlaying());
  for (int i = 1; i <= 10; ++i) {
    fire->AddWoodToFire(1);
    EXPECT_EQ(fireText(), std::to_string(10 * i) + " / 100");
  }
  EXPECT_EQ(drops(), 10);
  EXPECT_TRUE(fire->IsBurning());
  EXPECT_TRUE(Logged(LogLevel::Info, "[Fire] started"));
  EXPECT_TRUE(fire->fireParticles->isPlaying());
  // Full fuel gives the top of both ranges: 5 + 45 * 1 = 50 particles a second and a scale of 0.25
  // + 0.75 * 1 = 1.
  EXPECT_FLOAT_EQ(fire->fireParticles->emissionRateOverTime(), 50);
  EXPECT_EQ(fire->fireParticles->transform().localScale(), Vec3(1));
  EXPECT_TRUE(fire->fireSound->isPlaying());
  EXPECT_EQ(MissionManager::Instance->GetCurrentMissionId(), 2);
}

// Four pieces make 40 of 100, a fraction of 0.4. Scale runs from 0.25 to 1 and emission from 5 to
// 50, so the expected values are 0.55 and 23.
TEST_F(Campfire, TheFlamesGrowWithTheFuel) {
  Build();
  fire->AddWoodToFire(4);
  EXPECT_FLOAT_EQ(fire->fireParticles->transform().localScale().x, 0.25f + 0.75f * 0.4f);
  EXPECT_FLOAT_EQ(fire->fireParticles->emissionRateOverTime(), 5 + 45 * 0.4f);
}

TEST_F(Campfire, ProgressClampsAtTheTargetAndNothingIsNoWood) {
  Build();
  fire->AddWoodToFire(8);
  // Zero and negative amounts must return before any effect: progress stays at 80 and the drop
  // count stays at 1, so not even the sound plays.
  fire->AddWoodToFire(0);
  fire->AddWoodToFire(-2);
  EXPECT_EQ(fire->currentProgress, 80);
  EXPECT_EQ(drops(), 1);
  // 80 + 3 * 10 would be 110. Progress stops at 100 and the fire still lights.
  fire->AddWoodToFire(3);
  EXPECT_EQ(fire->currentProgress, 100) << "the worth above the target is lost";
  EXPECT_TRUE(fire->IsBurning());
}

// INT_MAX pieces times the worth of one does not fit in an int, so the amount has to be limited
// before or during the sum. Both uses of wood are covered: progress while unlit, then burn time
// while lit.
TEST_F(Campfire, AHugeAmountOfWoodLightsTheFireAndFillsItsTime) {
  Build();
  fire->AddWoodToFire(INT_MAX);
  EXPECT_EQ(fire->currentProgress, 100);
  EXPECT_TRUE(fire->IsBurning());
  // Lowering the timer first makes the refill visible; otherwise a timer already near 120 would
  // pass without any wood being counted.
  fire->burnTimer = 10;
  fire->AddWoodToFire(INT_MAX);
  EXPECT_FLOAT_EQ(fire->burnTimer, 120);
}

// One row of the burn-time table: the seconds left before a piece is added and the seconds
// expected after it.
struct BurnCase {
  const char* name;
  float left;
  float after;
};
class BurnTime : public Campfire, public testing::WithParamInterface<BurnCase> {};
TEST_P(BurnTime, APieceAddsTwelveSecondsUpToTheCap) {
  Build();
  // Ten pieces light the fire first, because wood adds burn time only while it is lit; before that
  // it adds progress.
  fire->AddWoodToFire(10);
  fire->burnTimer = GetParam().left;
  fire->AddWoodToFire(1);
  EXPECT_FLOAT_EQ(fire->burnTimer, GetParam().after);
}
// 30 + 12 gives 42, 115 + 12 would be 127 and stops at 120, and a full timer stays where it is.
const BurnCase kBurns[] = {{"ThirtyLeft", 30, 42}, {"NearTheCap", 115, 120}, {"AtTheCap", 120, 120}};
INSTANTIATE_TEST_SUITE_P(Lit, BurnTime, testing::ValuesIn(kBurns),
                         [](const testing::TestParamInfo<BurnCase>& i) { return std::string(i.param.name); });

TEST_F(Campfire, TheHudShowsTheBurnTimeRoundedHalvesToEven) {
  Build();
  fire->AddWoodToFire(10);
  // The extra 1/60 is what the next frame burns off, so the text is computed from exactly 90
  // seconds: 90 / 120 is 75 percent.
  fire->burnTimer = 90 + 1 / 60.0f;
  Frames(1);
  EXPECT_EQ(fireText(), "75 / 100");
  // 0.3 of 120 seconds is 0.25 percent, which shows as 0 although the fire still burns. The text
  // must not be used to decide whether it is lit.
  fire->burnTimer = 0.3f + 1 / 60.0f;
  Frames(1);
  EXPECT_EQ(fireText(), "0 / 100");
  EXPECT_TRUE(fire->IsBurning());
  // 50.5 percent of 120 is 60.6 seconds. Rounding halves up would show 51; halves to even gives
  // 50.
  fire->burnTimer = 50.5f / 100 * 120 + 1 / 60.0f;
  Frames(1);
  EXPECT_EQ(fireText(), "50 / 100") << "50.5 shows 50";
}

TEST_F(Campfire, BurningOutResetsTheFire) {
  Build();
  fire->AddWoodToFire(10);
  Seconds(120);
  EXPECT_FALSE(fire->IsBurning());
  EXPECT_TRUE(Logged(LogLevel::Info, "[Fire] extinguished"));
  EXPECT_EQ(fireText(), "0 / 100");
  EXPECT_FALSE(fire->fireParticles->isPlaying());
  EXPECT_FALSE(fire->fireParticles->gameObject().activeSelf());
  EXPECT_FALSE(fire->fireSound->isPlaying());
  // Nine pieces reach only 90, so the fire would light here if any progress had survived the
  // burning out.
  fire->AddWoodToFire(9);
  EXPECT_FALSE(fire->IsBurning()) << "the next lighting needs the full progress again";
}

TEST_F(Campfire, AFlightSpendsItsWoodOnlyAsItLands) {
  Build();
  inventory->AddWood(1);
  // A click checks that wood is held but reserves none, so one piece of wood can launch three
  // flights. The stock is checked again as each lands, which keeps the count from going below
  // zero.
  for (int i = 0; i < 3; ++i) fire->OnClickAddWood();
  EXPECT_EQ(inventory->WoodCount(), 1) << "nothing spent while the pieces fly";
  EXPECT_EQ(engine().FindObjectsOfType<MeshRenderer>().size(), 3u) << "three pieces in the air";
  // Longer than the half-second flight, so all three have landed.
  Seconds(0.6);
  EXPECT_EQ(inventory->WoodCount(), 0);
  EXPECT_EQ(fire->currentProgress, 10) << "the first to land fed the fire, the others had nothing to spend";
  EXPECT_EQ(ui->woodText->text, "Wood # 0");
  Frames(1);
  EXPECT_TRUE(engine().FindObjectsOfType<MeshRenderer>().empty()) << "the visuals are gone";
}

TEST_F(Campfire, TheWoodFliesOnAnArcFromAboveThePlayer) {
  Build();
  inventory->AddWood(1);
  fire->OnClickAddWood();
  Ref<MeshRenderer> visual = engine().FindObjectOfType<MeshRenderer>();
  ASSERT_TRUE(visual);
  const float t = (1 / 60.0f) / 0.5f;  // the first step already flew one frame
  // A quadratic curve: it starts one unit above the player, ends half a unit above the fire, and
  // its control point is the midpoint raised by 1.5, here (5, 2.25, 0). With t = 1/30 the piece is
  // at about x = 9.67, y = 1.08.
  const Vec3 start{10, 1, 0}, end{0, 0.5f, 0}, mid = (start + end) * 0.5f + Vec3(0, 1.5f, 0);
  const Vec3 expected = start * ((1 - t) * (1 - t)) + mid * (2 * (1 - t) * t) + end * (t * t);
  EXPECT_NEAR(visual->transform().position().x, expected.x, 1e-4);
  EXPECT_NEAR(visual->transform().position().y, expected.y, 1e-4);
}

TEST_F(Campfire, WithoutAVisualTheWoodGoesInAtOnceWithAWarning) {
  Build({}, false);
  inventory->AddWood(2);
  fire->OnClickAddWood();
  // No frame has run since the click, so the wood was spent and added to the fire inside the call
  // itself.
  EXPECT_EQ(inventory->WoodCount(), 1);
  EXPECT_EQ(fire->currentProgress, 10);
  EXPECT_TRUE(Logged(LogLevel::Warning, "[Fire] No wood visual template assigned"));
}

TEST_F(Campfire, TheFireButtonSaysWhyItDoesNothing) {
  Build();
  fire->OnClickAddWood();
  EXPECT_TRUE(Logged(LogLevel::Info, "[Fire] Player has no wood to add."));
  Destroy(*inventory);
  // Lets the destruction finish before the next click looks for the inventory.
  Frames(1);
  fire->OnClickAddWood();
  EXPECT_TRUE(Logged(LogLevel::Warning, "[Fire] No PlayerInventory found."));
}

TEST_F(Campfire, StandingInTheZoneFeedsEveryPieceAndLeavingStopsTheNext) {
  Build();
  inventory->AddWood(4);
  player->transform().SetPosition({0, 0, 0});
  const int landedFirst = FramesUntil([&] { return inventory->WoodCount() == 3; }, 200);
  // Thirty frames of flight and about one more for the zone to notice the player.
  EXPECT_NEAR(landedFirst, 31, 2) << "half a second of flight";
  const int landedSecond = FramesUntil([&] { return inventory->WoodCount() == 2; }, 200);
  // Fifteen frames of pause plus thirty of flight.
  EXPECT_NEAR(landedSecond, 45, 3) << "a quarter-second pause, then the next flight";
  Frames(20);  // past the quarter-second pause: the third piece is in the air
  // Switched on by hand so that the later check proves leaving turned it off.
  ui->FireButton->SetActive(true);
  player->transform().SetPosition({10, 0, 0});
  Seconds(2);
  EXPECT_EQ(inventory->WoodCount(), 1) << "the piece in the air still landed, no further one started";
  // Three of the four pieces landed at 10 each. The routine handle must also be released, or it
  // would look as if feeding were still running.
  EXPECT_EQ(fire->currentProgress, 30);
  EXPECT_FALSE(ui->FireButton->activeSelf()) << "leaving hides the fire button";
  EXPECT_FALSE(fire->autoFeedRoutine.HoldsReference());
}

TEST_F(Campfire, EnteringWithNoWoodFeedsNothingAndAReturnFeedsAgain) {
  Build();
  player->transform().SetPosition({0, 0, 0});
  Seconds(1);
  EXPECT_EQ(fire->currentProgress, 0);
  player->transform().SetPosition({10, 0, 0});
  // Gives the exit time to register, so that coming back counts as a new entry and starts the
  // feeding again.
  Frames(2);
  inventory->AddWood(1);
  player->transform().SetPosition({0, 0, 0});
  Seconds(1);
  EXPECT_EQ(fire->currentProgress, 10);
}

TEST_F(Campfire, ThePickupScanNeverTakesTheFire) {
  Build();
  GameObject& campfire = fire->gameObject();
  // The campfire is put on the very layer the scan looks for and within reach, so the empty list
  // cannot be explained by the layer mask or by distance.
  campfire.SetLayer(8);
  auto reach = player->AddComponent<PlayerPickupRadius>();
  reach->itemLayer = 1 << 8;
  player->transform().SetPosition({1, 0, 0});
  Frames(1);
  EXPECT_TRUE(reach->itemsInRange.empty());
  reach->PickupAllInRange();
  Seconds(1);
  EXPECT_TRUE(fire) << "the campfire stays where it is";
}

}  // namespace
