// The spin wheel: where it stops and how it gets there, the one spin at a time, the win panel and
// its log line, a paused game, and wheels with one slice or none.
#include "game/frontend/my_wheel_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

using namespace engine;
using game::MyWheelManager;
using testing_support::EngineTest;

namespace {

// A seed whose first integer draw below `count` is `index`, so a test can choose the slice.
uint32_t SeedLanding(int index, int count) {
  for (uint32_t seed = 1;; ++seed)
    if (Rng(seed).Range(0, count) == index) return seed;
}

std::vector<std::string> WheelLines() {
  std::vector<std::string> lines;
  for (const auto& line : Log::Captured())
    if (line.text.rfind("Wheel stopped", 0) == 0) lines.push_back(line.text);
  return lines;
}

class Wheel : public EngineTest {
 protected:
  // Tilted, so a turn about the world's y axis cannot pass for a turn about its own.
  static constexpr Vec3 kTilt{30, 40, 0};

  void Build(bool withPanel = true) {
    auto scene = Stage();
    auto& w = scene.Object("Wheel", {.rotation = kTilt});
    GameObject& panel = scene.Object("WinPanel", {.active = false});
    auto text = scene.Object("Prize", {.parent = &panel}).AddComponent<Text>();
    text->text = "prize";
    wheel = w.AddComponent<MyWheelManager>();
    if (withPanel) {
      wheel->winPanel = Ref<GameObject>(&panel);
      wheel->winText = text;
    }
    scene.Commit();
    this->panel = Ref<GameObject>(&panel);
    prize = text;
    start = wheel->transform().rotation();
  }

  void Press(int landing) {
    Random::InitState(SeedLanding(landing, std::max(wheel->sections, 1)));
    wheel->SpinFromRewarded();
  }

  // The wheel's turn from where it started, about its own y axis, in degrees (wrapped to -180..180);
  // `offAxis` is how far the turn strays from that axis.
  float Yaw(float* offAxis = nullptr) const {
    const Quat q = glm::inverse(start) * wheel->transform().rotation();
    if (offAxis) *offAxis = std::sqrt(q.x * q.x + q.z * q.z);
    float yaw = 2 * std::atan2(q.y, q.w) * math::kRad2Deg;
    while (yaw > 180) yaw -= 360;
    while (yaw <= -180) yaw += 360;
    return yaw;
  }

  // Steps frame by frame until the next log line comes, adding up the turn as it goes; each frame
  // turns far less than half a turn, so the sum unwraps the whole angle.
  // The press itself took the first step, so the count starts from the start rotation.
  float TurnUntilStopped(int maxFrames = 1200) {
    float last = Yaw(), total = last;
    const size_t lines = WheelLines().size();
    for (int i = 0; i < maxFrames && WheelLines().size() == lines; ++i) {
      Frames(1);
      float off = 0;
      const float now = Yaw(&off);
      EXPECT_LT(off, 1e-4f) << "the wheel turns about its own y axis only";
      float step = now - last;
      if (step > 180) step -= 360;
      if (step < -180) step += 360;
      total += step;
      last = now;
    }
    return total;
  }

  Ref<MyWheelManager> wheel;
  Ref<GameObject> panel;
  Ref<Text> prize;
  Quat start;
};

TEST_F(Wheel, SliceThreeTurnsFiveTurnsAndThreeAndAHalfSlicesBackwardsAndShowsThePanel) {
  Build();
  const double pressed = Time::time();
  Press(3);
  EXPECT_TRUE(wheel->isSpinning);
  EXPECT_NEAR(TurnUntilStopped(), -1957.5f, 0.05f) << "5 × 360 + 3 × 45 + 22.5";
  EXPECT_NEAR(Yaw(), -157.5f, 1e-3f) << "exactly the middle of the slice";
  EXPECT_NEAR(Time::time() - pressed, 5.0, 2.5 / 60) << "4 s of turning and 1 s of rest";
  EXPECT_EQ(WheelLines(), std::vector<std::string>{"Wheel stopped at slice: 3 => "}) << "ends with the blank";
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(prize->text, "");
  EXPECT_TRUE(wheel->isSpinning) << "until the spin-again button";
}

TEST_F(Wheel, TheTurningEasesOutAndRestsBeforeThePanel) {
  Build();
  Press(3);
  Seconds(2);
  // The press takes the first step, so the wheel is one frame ahead of the 2 s: 1 − (1 − t)³ of
  // the whole angle at t = (2 + 1/60) / 4, a hair past seven eighths.
  const double t = (2 + 1 / 60.0) / 4;
  const double angle = -1957.5 * (1 - std::pow(1 - t, 3));
  EXPECT_NEAR(Yaw(), std::remainder(angle, 360.0), 0.05);
  Seconds(2);
  EXPECT_NEAR(Yaw(), -157.5f, 1e-3f) << "at rest after the duration";
  Seconds(0.9);
  EXPECT_FALSE(panel->activeSelf()) << "the panel waits for the second of rest";
  EXPECT_TRUE(WheelLines().empty());
}

TEST_F(Wheel, OneSpinAtATimeUntilTheSpinAgainButton) {
  Build();
  Press(3);
  Seconds(1);
  Press(6);  // during the spin
  Seconds(6);
  EXPECT_EQ(WheelLines().size(), 1u);
  Press(6);  // stopped, panel up, not yet spun again
  Seconds(6);
  EXPECT_EQ(WheelLines().size(), 1u) << "nothing starts before the spin-again button";
  EXPECT_NEAR(Yaw(), -157.5f, 1e-3f);

  wheel->SpinAgainButton();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(wheel->isSpinning);
  start = wheel->transform().rotation();
  Press(6);
  EXPECT_NEAR(TurnUntilStopped(), -(1800 + 6 * 45 + 22.5f), 0.05f) << "from where the last spin left it";
  EXPECT_EQ(WheelLines().back(), "Wheel stopped at slice: 6 => ");
}

TEST_F(Wheel, APausedGameHoldsTheWheelStill) {
  Build();
  Press(3);
  Seconds(1);
  const Quat held = wheel->transform().rotation();
  Time::SetTimeScale(0);
  RealSeconds(10);
  EXPECT_EQ(wheel->transform().rotation(), held);
  EXPECT_TRUE(WheelLines().empty());
  Time::SetTimeScale(1);
  Seconds(4.1);
  EXPECT_EQ(WheelLines().size(), 1u);
}

TEST_F(Wheel, WithoutThePanelTheLineIsStillWritten) {
  Build(false);
  Press(2);
  Seconds(5.1);
  EXPECT_EQ(WheelLines(), std::vector<std::string>{"Wheel stopped at slice: 2 => "});
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(prize->text, "prize");
  wheel->SpinAgainButton();
  EXPECT_FALSE(wheel->isSpinning);
}

TEST_F(Wheel, DeactivatingTheWheelStopsTheSpinAndKeepsItSpinning) {
  Build();
  Press(3);
  Seconds(1);
  wheel->gameObject().SetActive(false);
  const Quat held = wheel->transform().rotation();
  wheel->gameObject().SetActive(true);
  Seconds(6);
  EXPECT_EQ(wheel->transform().rotation(), held);
  EXPECT_TRUE(WheelLines().empty());
  EXPECT_TRUE(wheel->isSpinning);
  wheel->SpinFromRewarded();
  Seconds(6);
  EXPECT_TRUE(WheelLines().empty()) << "still refused";
}

// One slice, or none or fewer counted as one: every spin lands half a turn past the whole turns.
class FewSlices : public Wheel, public testing::WithParamInterface<int> {};
TEST_P(FewSlices, LandHalfATurnPastTheWholeTurns) {
  Build();
  wheel->sections = GetParam();
  wheel->extraSpins = 2;
  wheel->SpinFromRewarded();
  EXPECT_NEAR(TurnUntilStopped(), -900.0f, 0.05f);
  EXPECT_NEAR(std::abs(Yaw()), 180.0f, 1e-3f);
  EXPECT_EQ(WheelLines(), std::vector<std::string>{"Wheel stopped at slice: 0 => "});
}
INSTANTIATE_TEST_SUITE_P(Wheel, FewSlices, testing::Values(1, 0, -4),
                         [](const testing::TestParamInfo<int>& i) {
                           return i.param < 0 ? "Minus" + std::to_string(-i.param) : std::to_string(i.param);
                         });

TEST_F(Wheel, ReadFromASceneFileAndSpunByItsButton) {
  const char* json = R"({ "objects": [
    { "name": "Wheel", "components": [
        { "component": "MyWheelManager", "sections": 4, "spinDuration": 2, "extraSpins": 1,
          "winPanel": "WinPanel", "winText": "WinPanel/Label" } ] },
    { "name": "SpinButton", "components": [ { "component": "Button",
        "onClick": [ { "object": "Wheel", "component": "MyWheelManager", "method": "SpinFromRewarded" } ] } ] },
    { "name": "WinPanel", "active": false },
    { "name": "Label", "parent": "WinPanel", "components": [ { "component": "Text", "text": "You win" } ] },
    { "name": "AgainButton", "parent": "WinPanel", "components": [ { "component": "Button",
        "onClick": [ { "object": "Wheel", "component": "MyWheelManager", "method": "SpinAgainButton" } ] } ] }
  ] })";
  LoadSceneText(json, "wheel.json");
  wheel = engine().Find("Wheel")->GetComponent<MyWheelManager>();
  ASSERT_TRUE(MyWheelManager::ins == wheel);
  start = wheel->transform().rotation();
  Random::InitState(SeedLanding(1, 4));
  ASSERT_TRUE(engine().Find("SpinButton")->GetComponent<Button>()->Click());
  EXPECT_NEAR(TurnUntilStopped(), -(360 + 90 + 45.0f), 0.05f);
  Ref<GameObject> winPanel = engine().Find("WinPanel");
  EXPECT_TRUE(winPanel->activeSelf());
  EXPECT_EQ(engine().Find("WinPanel/Label")->GetComponent<Text>()->text, "");
  EXPECT_EQ(WheelLines(), std::vector<std::string>{"Wheel stopped at slice: 1 => "});
  ASSERT_TRUE(engine().Find("WinPanel/AgainButton")->GetComponent<Button>()->Click());
  EXPECT_FALSE(winPanel->activeSelf());
  EXPECT_FALSE(wheel->isSpinning);
}

}  // namespace
