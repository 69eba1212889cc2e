// Touch input: the per-frame key latch, the virtual stick and on-screen touch buttons.
#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

constexpr int kQ = 'q';  // 113
constexpr int kH = 'h';  // 104

// Asks about one key in each per-frame hook, as several independent scripts would.
class KeyProbe : public Behaviour {
  // Two probes in one scene stand for two unrelated scripts. Each of the three hooks asks afresh,
  // so a latch that the first asker used up would leave gaps in the later entries.
  WH_COMPONENT(KeyProbe, Component)
 public:
  int key = kQ;
  std::vector<std::string> seen;  // "<frame>:<hook>" for each hook that saw the key go down
  void Update() override { Ask("Update"); }
  void LateUpdate() override { Ask("LateUpdate"); }
  void OnGUI() override { Ask("OnGUI"); }

 private:
  void Ask(const char* hook) {
    // The stamp is the engine's own frame count, so an entry such as "3:LateUpdate" fixes both
    // when and where the key was seen.
    if (Input::GetKeyDown(key)) seen.push_back(std::to_string(Time::frameCount()) + ":" + hook);
  }
};
WH_REGISTER_COMPONENT(KeyProbe)

// Presses a key in its Update of one chosen frame: a press made inside a frame.
class UpdatePresser : public Behaviour {
  WH_COMPONENT(UpdatePresser, Component)
 public:
  uint64_t onFrame = 0;
  void Update() override {
    if (Time::frameCount() == onFrame) Input::PressKey(kQ);
  }
};
WH_REGISTER_COMPONENT(UpdatePresser)

using InputLatch = EngineTest;

TEST_F(InputLatch, WentDownHoldsForTheWholeFrameForEveryAskerAndNotTheNext) {
  auto a = Make("A").AddComponent<KeyProbe>();
  auto b = Make("B").AddComponent<KeyProbe>();
  // Two frames pass before the press, so it falls between frames 2 and 3 and the expected stamps
  // begin with 3.
  Frames(2);
  Input::PressKey(kQ);
  // Frame 4 runs as well: a went-down that lasted longer than its frame would add entries starting
  // with "4:".
  Frames(2);
  const std::vector<std::string> frame3 = {"3:Update", "3:LateUpdate", "3:OnGUI"};
  EXPECT_EQ(a->seen, frame3);
  EXPECT_EQ(b->seen, frame3);
}

TEST_F(InputLatch, PressInsideAFrameShowsInTheNextFrameForAllAskers) {
  // The presser runs before the probe: without the latch the probe's Update would see it at once.
  Make("P").AddComponent<UpdatePresser>()->onFrame = 2;
  auto probe = Make("Probe").AddComponent<KeyProbe>();
  // The press comes during frame 2, whose LateUpdate and OnGUI also run after it. None of the
  // frame 2 hooks may report it, and frame 4 must be silent again.
  Frames(4);
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"3:Update", "3:LateUpdate", "3:OnGUI"}));
}

struct KeyState {
  bool down, held, up;
  friend bool operator==(const KeyState&, const KeyState&) = default;
};
std::ostream& operator<<(std::ostream& os, const KeyState& s) {
  return os << "{down " << s.down << ", held " << s.held << ", up " << s.up << "}";
}

struct FeedCase {
  const char* name;
  // Per frame: what is fed before it, and what the frame answers.
  std::vector<std::pair<std::function<void()>, KeyState>> frames;
};
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class InputFeeds : public EngineTest, public testing::WithParamInterface<FeedCase> {};

// The questions are asked after the frame has run, so this also relies on a frame's answers
// staying in place until the next one begins.
TEST_P(InputFeeds, AnswersFollowTheFeedFrameByFrame) {
  int frame = 0;
  for (const auto& [feed, expected] : GetParam().frames) {
    // An empty std::function throws when called, and kNothing is one, so a frame without a feed
    // has to skip the call.
    if (feed) feed();
    Frames(1);
    ++frame;
    const KeyState got{Input::GetKeyDown(kQ), Input::GetKey(kQ), Input::GetKeyUp(kQ)};
    EXPECT_EQ(got, expected) << "frame " << frame;
  }
}

const auto kPress = [] { Input::PressKey(kQ); };
const auto kRelease = [] { Input::ReleaseKey(kQ); };
const std::function<void()> kNothing;

// In the first case both edges fall between two frames, so one frame answers down and up together
// while held is already false. A tap is spread out instead: down and held in the first frame, up
// in the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputFeeds,
    testing::Values(
        FeedCase{"PressAndReleaseBetweenFramesIsOneWentDown",
                 {{[] { kPress(), kRelease(); }, {true, false, true}}, {kNothing, {false, false, false}}}},
        FeedCase{"HeldKeyGoesDownOnceAndUpOnRelease",
                 {{kPress, {true, true, false}},
                  {kNothing, {false, true, false}},
                  {kPress, {false, true, false}},  // pressing a held key is no new went-down
                  {kRelease, {false, false, true}},
                  {kNothing, {false, false, false}}}},
        FeedCase{"TapReleasesAfterTheFrameThatShowedIt",
                 {{[] { Input::TapKey(kQ); }, {true, true, false}},
                  {kNothing, {false, false, true}},
                  {kNothing, {false, false, false}}}},
        FeedCase{"ReleasingAKeyNeverPressedIsNoWentUp", {{kRelease, {false, false, false}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputLatch, CodesOutsideAsciiAreKeysOfTheirOwn) {
  Input::PressKey(100000);
  Input::PressKey(-7);
  Frames(1);
  // Both codes lie outside the range a small table indexed by character could hold, one above and
  // one below zero. The check on kQ shows that neither is folded onto an ordinary key.
  EXPECT_TRUE(Input::GetKeyDown(100000));
  EXPECT_TRUE(Input::GetKey(-7));
  EXPECT_FALSE(Input::GetKey(kQ));
}

struct StickCase {
  const char* name;
  Vec2 in, out;
};
void PrintTo(const StickCase& c, std::ostream* os) { *os << c.name; }
class StickClamp : public EngineTest, public testing::WithParamInterface<StickCase> {};

TEST_P(StickClamp, LengthIsHeldAtMostOne) {
  // No frame is run here: unlike a key press, a stick value can be read back at once.
  Input::SetStick(GetParam().in);
  const Vec2 s = Input::stick();
  EXPECT_NEAR(s.x, GetParam().out.x, 1e-6f);
  EXPECT_NEAR(s.y, GetParam().out.y, 1e-6f);
}

// {3, 4} has length 5, so it is divided by 5 to give {0.6, 0.8}. Direction is kept, which is why
// {1, 1} becomes 0.7071 on both axes rather than staying in the corner.
INSTANTIATE_TEST_SUITE_P(Cases, StickClamp,
                         testing::Values(StickCase{"InsideStays", {0.3f, 0.4f}, {0.3f, 0.4f}},
                                         StickCase{"LongIsCutToOne", {3, 4}, {0.6f, 0.8f}},
                                         StickCase{"LongAlongAnAxis", {-2, 0}, {-1, 0}},
                                         StickCase{"CornerIsCutToOne", {1, 1}, {0.70710678f, 0.70710678f}},
                                         StickCase{"CentreStays", {0, 0}, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputLatch, NonFiniteStickIsCentredWithAnError) {
  // An off-centre value goes in first, so that a refused call which merely kept the old stick
  // would fail the check for {0, 0}.
  Input::SetStick({0.5f, 0.5f});
  Input::SetStick({std::numeric_limits<float>::quiet_NaN(), 0});
  EXPECT_EQ(Input::stick(), Vec2(0, 0));
  EXPECT_TRUE(Logged(LogLevel::Error, "Input::SetStick"));
}

class TouchButtons : public EngineTest {
 protected:
  // The initialiser runs once the EngineTest base is constructed, so Make already has an engine to
  // work with.
  Ref<TouchButton> button = [this] {
    auto b = Make("Jump").AddComponent<TouchButton>();
    b->keyCode = kH;
    return b;
  }();
};

TEST_F(TouchButtons, PressAndReleaseByNameFeedTheKeyLatch) {
  // The method is looked up by its name, so renaming Press, Release or Tap on the button breaks
  // these calls at run time and not at compile time.
  ASSERT_TRUE(engine().CallMethod(*button, "Press"));
  EXPECT_FALSE(Input::GetKey(kH)) << "a press shows at the next frame's input step";
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(kH));
  Frames(1);
  EXPECT_FALSE(Input::GetKeyDown(kH));
  EXPECT_TRUE(Input::GetKey(kH));
  ASSERT_TRUE(engine().CallMethod(*button, "Release"));
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(kH));
  EXPECT_FALSE(Input::GetKey(kH));
}

TEST_F(TouchButtons, TapIsAOneFramePress) {
  ASSERT_TRUE(engine().CallMethod(*button, "Tap"));
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(kH));
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(kH));
}

TEST_F(TouchButtons, HiddenButtonCannotBePressedAndHidingAHeldOneLetsGo) {
  button->SetEnabled(false);
  // The press is made while the button is disabled and must be dropped, not stored until it is
  // enabled again.
  button->Press();
  Frames(1);
  EXPECT_FALSE(Input::GetKey(kH));

  button->SetEnabled(true);
  button->Press();
  Frames(1);
  ASSERT_TRUE(Input::GetKey(kH));
  // This switches off the whole object rather than the component. The button has to release its
  // key by itself, since no Release call follows and the key would otherwise stay held.
  button->gameObject().SetActive(false);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(kH));
  EXPECT_FALSE(Input::GetKey(kH));
}

// A plain TEST has no engine fixture, so the calls meet no engine. Feeding logs an error, while
// asking gives false or a centred stick.
TEST(InputWithoutEngine, FeedingIsRefusedWithAnErrorAndAsksAnswerNothing) {
  Log::SetConsole(false);
  // Messages captured earlier are dropped, so the error found below must come from this press.
  Log::ClearCapture();
  Input::PressKey(kQ);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Input::PressKey: no engine"));
  EXPECT_FALSE(Input::GetKeyDown(kQ));
  EXPECT_EQ(Input::stick(), Vec2(0, 0));
}

}  // namespace
