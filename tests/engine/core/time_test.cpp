// Frame time, time scale, fixed steps, the frame-time cap and the wall clocks.
#include "support/engine_fixture.h"

#include <cmath>

using namespace engine;
using testing_support::EngineTest;

namespace {

// Keeps the frame time seen in FixedUpdate apart from the one seen in Update, because
// Time::deltaTime() has to give the fixed step in the first and the frame's own time in the
// second. lastDelta starts negative, so a 0 read back shows that Update really ran with no time
// passing.
class FixedCounter : public Behaviour {
  WH_COMPONENT(FixedCounter, Component)
 public:
  int fixed = 0;
  float lastFixedDelta = 0;
  float lastDelta = -1;
  void FixedUpdate() override {
    ++fixed;
    lastFixedDelta = Time::deltaTime();
  }
  void Update() override { lastDelta = Time::deltaTime(); }
};
WH_REGISTER_COMPONENT(FixedCounter)

using TimeTest = EngineTest;

TEST_F(TimeTest, AfterADayOfPlayTheClocksStillResolveOneFrame) {
  // Without a higher cap each of the hour-long frames below would add only a third of a second to
  // scaled time.
  engine().SetMaximumDeltaTime(3600);
  // 25 hours are 90000 s. Floats of that size lie 1/128 s apart, so only clocks kept more finely
  // than that can show a frame of 1/60 s to within 1e-6.
  for (int hour = 0; hour < 25; ++hour) engine().Step(3600);
  const double before = Time::time(), realBefore = Time::realtimeSinceStartup(), unscaledBefore = Time::unscaledTime();
  engine().Step(1 / 60.0f);
  EXPECT_NEAR(Time::time() - before, 1 / 60.0, 1e-6);
  EXPECT_NEAR(Time::realtimeSinceStartup() - realBefore, 1 / 60.0, 1e-6);
  EXPECT_NEAR(Time::unscaledTime() - unscaledBefore, 1 / 60.0, 1e-6);
}

TEST_F(TimeTest, ScaledTimeStopsAtScaleZeroWhileRealTimeRuns) {
  Frames(60);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-4);
  Time::SetTimeScale(0);
  EXPECT_EQ(Time::timeScale(), 0);
  Frames(60);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-4);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0f, 1e-4);
  EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-4);
  EXPECT_EQ(Time::deltaTime(), 0);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 1 / 60.0f, 1e-6);
  Time::SetTimeScale(-3);
  EXPECT_EQ(Time::timeScale(), 0) << "a negative scale is held at 0";
}

TEST_F(TimeTest, FixedStepsFollowScaledTimeAndSeeTheStepAsTheirFrameTime) {
  auto c = Make("C").AddComponent<FixedCounter>();
  Frames(60);  // 1 s of 0.02 s steps
  EXPECT_EQ(c->fixed, 50);
  EXPECT_FLOAT_EQ(c->lastFixedDelta, 0.02f);
  EXPECT_NEAR(c->lastDelta, 1 / 60.0f, 1e-6);
  engine().SetTimeScale(0);
  Frames(30);
  EXPECT_EQ(c->fixed, 50) << "no fixed steps while paused";
  engine().SetTimeScale(2);
  // 30 frames at double speed are again 1 s of scaled time, hence 50 more fixed steps.
  Frames(30);
  EXPECT_EQ(c->fixed, 100);
}

TEST_F(TimeTest, TheTimeScaleInForceWhenAFrameBeginsHoldsForThatFrame) {
  class Pauser : public Behaviour {
   public:
    // A local class with no registration of its own, so it reports the type of Component.
    const TypeInfo& type() const override { return Component::StaticType(); }
    void Update() override { Time::SetTimeScale(0); }
  };
  auto c = Make("C").AddComponent<FixedCounter>();
  Make("P").AddComponent<Pauser>();
  Frames(1);
  EXPECT_NEAR(c->lastDelta, 1 / 60.0f, 1e-6) << "the pause set in this frame's updates";
  Frames(1);
  EXPECT_EQ(c->lastDelta, 0.0f);
}

TEST_F(TimeTest, ALongFrameIsCappedByTheLargestFrameTimeTheEngineLetsThrough) {
  auto c = Make("C").AddComponent<FixedCounter>();
  engine().Step(5.0f);
  EXPECT_NEAR(c->lastDelta, 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 5.0f, 1e-5) << "real time is not capped";
  engine().SetMaximumDeltaTime(10.0f);
  engine().Step(5.0f);
  EXPECT_NEAR(c->lastDelta, 5.0f, 1e-6);
}

TEST_F(TimeTest, TargetFrameRateIsKept) {
  EXPECT_EQ(Time::targetFrameRate(), -1);
  Time::SetTargetFrameRate(60);
  EXPECT_EQ(Time::targetFrameRate(), 60);
}

TEST_F(TimeTest, TheInjectedWallClockMovesWithRealFrameTime) {
  auto clock = std::make_unique<ManualClock>(DateTime::FromUnixSeconds(1000), TimeSpan::FromHours(2));
  // The engine takes over the clock; this pointer stays good for as long as the engine keeps it.
  ManualClock* raw = clock.get();
  engine().SetClock(std::move(clock));
  const DateTime utc0 = engine().clock().UtcNow();
  // With scaled time standing still, the second that the clock gains can only come from real time.
  engine().SetTimeScale(0);
  Frames(60);
  EXPECT_NEAR((engine().clock().UtcNow() - utc0).TotalSeconds(), 1.0, 1e-5);
  EXPECT_NEAR((engine().clock().LocalNow() - engine().clock().UtcNow()).TotalSeconds(), 7200.0, 1e-6);
  // 10 s lies before the starting point of 1000 s, so the difference to utc0 turns negative while
  // the time stays above the smallest DateTime.
  raw->SetUtc(DateTime::FromUnixSeconds(10));  // set back
  EXPECT_LT((engine().clock().UtcNow() - utc0).TotalSeconds(), 0);
  EXPECT_LT(DateTime::Min(), engine().clock().UtcNow());
  EXPECT_DOUBLE_EQ((DateTime::Min() + TimeSpan::FromHours(4) - DateTime::Min()).TotalSeconds(), 14400.0);
}

}  // namespace
