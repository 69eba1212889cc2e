// The test support itself: every game test counts on stepping exactly the frames a span in
// seconds makes, and on a failure instead of a hang.
#include "support/engine_fixture.h"

#include <gtest/gtest-spi.h>

#include <string>

using namespace engine;
using testing_support::EngineTest;

namespace {

struct SpanCase {
  const char* name;
  float frameTime;
  float timeScale;
  double seconds;
  int frames;
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class SecondsSpan : public EngineTest, public testing::WithParamInterface<SpanCase> {};

TEST_P(SecondsSpan, StepsTheFramesThatMakeTheSpan) {
  const SpanCase& c = GetParam();
  engine().SetFrameTime(c.frameTime);
  Time::SetTimeScale(c.timeScale);
  Frames(7);  // not from zero
  const double before = engine().time().time;
  EXPECT_EQ(Seconds(c.seconds), c.frames);
  EXPECT_EQ(engine().time().frameCount, 7u + c.frames);
  EXPECT_GE(engine().time().time - before, c.seconds * (1 - 1e-6));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsSpan,
    testing::Values(SpanCase{"LongSpanAt60", 1.0f / 60, 1, 89.4, 5364},  // float 1/60 sums a hair over
                    SpanCase{"LongSpanAt50", 1.0f / 50, 1, 89.4, 4470},  // float 1/50 sums a hair under
                    SpanCase{"OneNinetyHundredths", 1.0f / 60, 1, 1.9, 114},
                    SpanCase{"ThreeTenths", 1.0f / 60, 1, 0.3, 18},
                    SpanCase{"HalfSpeedTakesTwiceTheFrames", 1.0f / 60, 0.5f, 0.3, 36},
                    SpanCase{"DoubleSpeedTakesHalf", 1.0f / 60, 2, 0.3, 9},
                    SpanCase{"PartFrameRoundsUp", 1.0f / 60, 1, 0.31, 19},
                    SpanCase{"ShorterThanAFrameIsOne", 1.0f / 30, 1, 0.01, 1},
                    SpanCase{"ZeroIsNone", 1.0f / 60, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets the time scale from its Update once scaled time reaches `at`.
class ScaleChanger : public Behaviour {
  WH_COMPONENT(ScaleChanger, Component)
 public:
  double at = 0;
  float scale = 1;
  bool done = false;
  void Update() override {
    if (done || Time::time() < at - 1e-6) return;
    done = true;
    Time::SetTimeScale(scale);
  }
};
WH_REGISTER_COMPONENT(ScaleChanger)

using Stepping = EngineTest;

TEST_F(Stepping, SecondsFollowsAScaleChangeFromTheFrameAfterIt) {
  auto c = Make("Slow").AddComponent<ScaleChanger>();
  c->at = 0.5;
  c->scale = 0.5f;
  EXPECT_EQ(Seconds(1), 30 + 60) << "half a second at full speed, then the other half at half speed";
}

TEST_F(Stepping, SecondsAtTimeScaleZeroFailsWithoutSteppingAndRealSecondsGoesOn) {
  Time::SetTimeScale(0);
  int stepped = -1;
  EXPECT_NONFATAL_FAILURE(stepped = Seconds(5), "the time scale is 0");
  EXPECT_EQ(stepped, 0);
  EXPECT_EQ(engine().time().frameCount, 0u);
  EXPECT_EQ(RealSeconds(3), 180);
  EXPECT_EQ(engine().time().time, 0.0) << "a paused game's time stands still";
  EXPECT_NEAR(engine().time().realtimeSinceStartup, 3.0, 1e-5);
}

TEST_F(Stepping, SecondsStopsWhereTheGameIsPausedUnderIt) {
  auto c = Make("Pauser").AddComponent<ScaleChanger>();
  c->at = 1.0;
  c->scale = 0;
  int stepped = -1;
  EXPECT_NONFATAL_FAILURE(stepped = Seconds(2), "Seconds(2) stopped after 1 s (60 frames)");
  EXPECT_EQ(stepped, 60);
}

TEST_F(Stepping, BadSpansAndAZeroFrameTimeFailInsteadOfLooping) {
  EXPECT_NONFATAL_FAILURE(Seconds(-1), "Seconds(-1): expected a finite time of 0 s or more");
  EXPECT_NONFATAL_FAILURE(RealSeconds(std::nan("")), "expected a finite time");
  engine().SetFrameTime(0);
  EXPECT_NONFATAL_FAILURE(RealSeconds(1), "the frame time is 0");
  EXPECT_EQ(engine().time().frameCount, 0u);
}

TEST_F(Stepping, FramesUntilCountsTheFramesAndNamesTheLimitWhenItNeverHolds) {
  EXPECT_EQ(FramesUntil([] { return true; }, 10), 0) << "already true: nothing is stepped";
  EXPECT_EQ(FramesUntil([&] { return engine().time().frameCount == 45; }, 100), 45);
  int stepped = 0;
  EXPECT_NONFATAL_FAILURE(stepped = FramesUntil([] { return false; }, 30), "maxFrames = 30");
  EXPECT_EQ(stepped, -1);
  EXPECT_EQ(engine().time().frameCount, 75u);
}

}  // namespace
