// Routines: first step inline, waits in scaled and real time, nesting, and when they stop.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

class Host : public Behaviour {
  WH_COMPONENT(Host, Component)
 public:
  std::vector<std::string> steps;

  Routine Counter(int frames) {
    for (int i = 0; i < frames; ++i) {
      steps.push_back("frame " + std::to_string(i));
      co_await NextFrame();
    }
    steps.push_back("done");
  }
  Routine Scaled(float s) {
    steps.push_back("scaled start");
    co_await WaitForSeconds(s);
    steps.push_back("scaled end");
  }
  Routine Real(float s) {
    steps.push_back("real start");
    co_await WaitForSecondsRealtime(s);
    steps.push_back("real end");
  }
  Routine Endless() {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
  Routine Outer(Host* other) {
    steps.push_back("outer start");
    inner = other->StartRoutine(other->Counter(3));
    co_await inner;
    steps.push_back("outer after inner");
    co_await WaitForSeconds(0.25f);
    steps.push_back("outer done");
  }
  Routine Until(const bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    steps.push_back("until");
  }
  Routine Throws() {
    co_await NextFrame();
    Ref<GameObject> missing;
    missing->SetName("x");
  }
  int ticks = 0;
  RoutineHandle inner;
};
WH_REGISTER_COMPONENT(Host)

class Routines : public EngineTest {
 protected:
  Ref<Host> MakeHost(const std::string& name) { return Make(name).AddComponent<Host>(); }
};

TEST_F(Routines, FirstStepRunsInsideTheStartCallAndThenOneStepPerFrame) {
  auto h = MakeHost("H");
  RoutineHandle r = h->StartRoutine(h->Counter(2));
  EXPECT_THAT(h->steps, ElementsAre("frame 0"));
  EXPECT_TRUE(r.IsRunning());
  Frames(1);
  EXPECT_THAT(h->steps, ElementsAre("frame 0", "frame 1"));
  Frames(1);
  EXPECT_THAT(h->steps, ElementsAre("frame 0", "frame 1", "done"));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_TRUE(r.HoldsReference());
}

TEST_F(Routines, ARoutineThatEndsInItsFirstStepLeavesAnEndedHandle) {
  auto h = MakeHost("H");
  RoutineHandle r = h->StartRoutine(h->Counter(0));
  EXPECT_THAT(h->steps, ElementsAre("done"));
  EXPECT_FALSE(r.IsRunning());
}

TEST_F(Routines, ScaledWaitStandsStillAtTimeScaleZeroWhileARealTimeWaitFinishes) {
  auto h = MakeHost("H");
  engine().SetTimeScale(0);
  h->StartRoutine(h->Scaled(0.5f));
  h->StartRoutine(h->Real(0.5f));
  Frames(60);  // one second
  EXPECT_THAT(h->steps, ElementsAre("scaled start", "real start", "real end"));
  engine().SetTimeScale(1);
  Frames(29);
  EXPECT_EQ(h->steps.size(), 3u);
  Frames(2);
  EXPECT_THAT(h->steps, ElementsAre("scaled start", "real start", "real end", "scaled end"));
}

TEST_F(Routines, DeactivatingOrDestroyingTheHostObjectStopsItsRoutinesButDisablingTheComponentDoesNot) {
  auto a = MakeHost("A");
  auto b = MakeHost("B");
  auto c = MakeHost("C");
  RoutineHandle ra = a->StartRoutine(a->Endless());
  RoutineHandle rb = b->StartRoutine(b->Endless());
  RoutineHandle rc = c->StartRoutine(c->Endless());
  Frames(2);
  a->SetEnabled(false);
  b->gameObject().SetActive(false);
  Destroy(c->gameObject());
  EXPECT_FALSE(rb.IsRunning()) << "stopped inside the deactivation";
  EXPECT_FALSE(rc.IsRunning()) << "stopped inside the destroy";
  Frames(3);
  EXPECT_TRUE(ra.IsRunning());
  EXPECT_EQ(a->ticks, 6);
  EXPECT_EQ(b->ticks, 3);
  b->gameObject().SetActive(true);
  Frames(2);
  EXPECT_EQ(b->ticks, 3) << "a stopped routine does not come back with its object";
}

TEST_F(Routines, DeactivatingAParentStopsTheRoutinesOfItsChildren) {
  GameObject& parent = Make("P");
  auto kid = MakeHost("K");
  kid->transform().SetParent(&parent.transform());
  RoutineHandle r = kid->StartRoutine(kid->Endless());
  parent.SetActive(false);
  EXPECT_FALSE(r.IsRunning());
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
  GameObject& g = Make("Off", false);
  auto h = g.AddComponent<Host>();
  RoutineHandle r = h->StartRoutine(h->Counter(1));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_TRUE(h->steps.empty());
  EXPECT_TRUE(Logged(LogLevel::Error, "'Off' is inactive"));
}

TEST_F(Routines, WaitingForAnotherRoutineAndStoppingTheOuterLeavesTheInnerRunning) {
  auto outer = MakeHost("Outer");
  auto other = MakeHost("Other");
  RoutineHandle r = outer->StartRoutine(outer->Outer(other.Get()));
  EXPECT_THAT(other->steps, ElementsAre("frame 0")) << "a routine may start routines, first step inline too";
  Frames(3);
  EXPECT_THAT(outer->steps, ElementsAre("outer start"));
  Frames(1);
  EXPECT_THAT(outer->steps, ElementsAre("outer start", "outer after inner"));
  Frames(16);
  EXPECT_THAT(outer->steps, ElementsAre("outer start", "outer after inner", "outer done"));

  other->steps.clear();
  outer->steps.clear();
  r = outer->StartRoutine(outer->Outer(other.Get()));
  outer->StopRoutine(r);
  EXPECT_FALSE(r.HoldsReference()) << "stopping clears the caller's handle";
  Frames(5);
  EXPECT_THAT(other->steps, ElementsAre("frame 0", "frame 1", "frame 2", "done"));
  EXPECT_THAT(outer->steps, ElementsAre("outer start"));
}

TEST_F(Routines, AMemberRoutineStopsWhenItsOwnComponentIsDestroyedEvenOnAnotherHost) {
  auto host = MakeHost("Host");
  auto owner = MakeHost("Owner");
  RoutineHandle r = host->StartRoutine(owner->Endless());
  Frames(1);
  Destroy(owner->gameObject());
  EXPECT_FALSE(r.IsRunning());
  Frames(2);  // would touch freed memory if it went on
}

TEST_F(Routines, WaitUntilResumesOnTheFrameThePredicateHolds) {
  auto h = MakeHost("H");
  bool flag = false;
  h->StartRoutine(h->Until(&flag));
  Frames(3);
  EXPECT_TRUE(h->steps.empty());
  flag = true;
  Frames(1);
  EXPECT_THAT(h->steps, ElementsAre("until"));
}

TEST_F(Routines, AThrowingRoutineIsLoggedAndEndsWhileOthersGoOn) {
  auto h = MakeHost("H");
  RoutineHandle bad = h->StartRoutine(h->Throws());
  RoutineHandle good = h->StartRoutine(h->Endless());
  Frames(3);
  EXPECT_FALSE(bad.IsRunning());
  EXPECT_TRUE(good.IsRunning());
  EXPECT_TRUE(Logged(LogLevel::Error, "Host.routine on 'H'"));
}

TEST_F(Routines, StopAllStopsOnlyThatHostsRoutines) {
  auto a = MakeHost("A");
  auto b = MakeHost("B");
  RoutineHandle r1 = a->StartRoutine(a->Endless());
  RoutineHandle r2 = a->StartRoutine(a->Endless());
  RoutineHandle r3 = b->StartRoutine(b->Endless());
  a->StopAllRoutines();
  EXPECT_FALSE(r1.IsRunning());
  EXPECT_FALSE(r2.IsRunning());
  EXPECT_TRUE(r3.IsRunning());
}

TEST_F(Routines, AnEngineRoutineOutlivesSceneLoads) {
  std::vector<SceneEntry> list{{"empty", [](Engine&, StagedScene&, std::string&) { return true; }}};
  engine().SetBuildList(list);
  int ticks = 0;
  auto body = [](int* t) -> Routine {
    for (;;) {
      ++*t;
      co_await NextFrame();
    }
  };
  RoutineHandle r = engine().StartRoutine(body(&ticks));
  engine().LoadScene(0);
  Frames(3);
  EXPECT_TRUE(r.IsRunning());
  EXPECT_EQ(ticks, 4);
}

}  // namespace
