// Routines: first step inline, waits in scaled and real time, nesting, when they stop and how a
// handle tells the way they ended.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// RoutineStatus. A failed status check then prints the state's name instead of gtest's default
// form.
void PrintTo(RoutineStatus s, std::ostream* os) { *os << RoutineStatusName(s); }
}  // namespace engine

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Supplies the bodies that the tests start. Calling one of them only makes a Routine; nothing runs
// until StartRoutine takes it, which is why a refused start leaves `steps` empty. Progress shows
// from outside through `steps` and `ticks`, so a test can tell how far a body got without asking
// the engine.
class Host : public Behaviour {
  WH_COMPONENT(Host, Component)
 public:
  std::vector<std::string> steps;

  // Waits once after each frame entry, so it needs as many further frames as it has entries:
  // Counter(2) writes "frame 0" inside the start call, "frame 1" one frame later and "done" in the
  // frame after that. Counter(0) never waits and ends inside the start call.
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
  // Counts before it waits, so `ticks` is one more than the number of frames stepped since the
  // start. The loop has no exit, which leaves the end to whoever stops the routine.
  Routine Endless() {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  }
  // Several routines write into one log, so the order of the ids within a frame is the order in
  // which the engine stepped them. The log belongs to the caller and must outlive the routine.
  Routine Tagged(int id, std::vector<int>* log) {
    for (;;) {
      log->push_back(id);
      co_await NextFrame();
    }
  }
  Routine Outer(Host* other) {
    steps.push_back("outer start");
    // The inner routine runs on `other`, not on this host, and its first step happens inside this
    // call. Its "frame 0" is therefore written before the outer body reaches its own first wait.
    inner = other->StartRoutine(other->Counter(3));
    co_await inner;
    steps.push_back("outer after inner");
    co_await WaitForSeconds(0.25f);
    steps.push_back("outer done");
  }
  // The flag is read through the pointer at each check, so a test can flip its own local after the
  // start. That local must stay alive as long as the routine waits.
  Routine Until(const bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    steps.push_back("until");
  }
  // The wait moves the failure out of the start call and into a frame step. The Ref below is
  // empty, and the call through it is what makes the body fail; that must end this routine with a
  // logged error and leave the others going.
  Routine Throws() {
    co_await NextFrame();
    Ref<GameObject> missing;
    missing->SetName("x");
  }
  // Both fail in their third step, so a test sees them running first.
  Routine ThrowsLater() {
    co_await NextFrame();
    co_await NextFrame();
    throw std::runtime_error("body broke");
  }
  // Destroys its host object from inside its own third step. A coroutine can only be torn down
  // while it is suspended, so the wait after the destroy is where the body is left; the expected
  // state is Stopped, not Finished.
  Routine DestroysItsObjectLater() {
    co_await NextFrame();
    co_await NextFrame();
    engine::Destroy(gameObject());
    co_await NextFrame();
    steps.push_back("after its own destroy");
  }
  Routine PredicateThrowsLater() {
    // The count lives in the closure and carries over from check to check, hence `mutable`. The
    // case table wants the routine running after one frame and failed after two, so the first
    // check comes in the frame after the start and not inside the start call.
    co_await WaitUntil([calls = 0]() mutable -> bool {
      if (++calls == 2) throw std::runtime_error("predicate broke");
      return false;
    });
  }
  // The predicate's second call ends its own routine, as a condition may when it reads and acts.
  enum class SelfStop { Deactivate, Destroy, StopAll };
  Routine PredicateStopsItsRoutineLater(SelfStop how) {
    co_await WaitUntil([this, how, calls = 0]() mutable -> bool {
      if (++calls < 2) return false;
      if (how == SelfStop::Deactivate) gameObject().SetActive(false);
      else if (how == SelfStop::Destroy) engine::Destroy(gameObject());
      else StopAllRoutines();
      // True asks for a resume although the routine has just been stopped. The stop has to win:
      // the step after the wait must not appear and the state must be Stopped.
      return true;
    });
    steps.push_back("after a predicate that stopped it");
  }
  // A count that stands still over further frames shows that the body no longer runs.
  int ticks = 0;
  // Set by Outer on the host whose body it is, so the handle lives in the component and not in the
  // coroutine's frame.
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
  // Ending by itself leaves the handle with its reference, unlike StopRoutine, which clears the
  // handle passed to it.
  EXPECT_TRUE(r.HoldsReference());
}

TEST_F(Routines, ARoutineThatEndsInItsFirstStepLeavesAnEndedHandle) {
  auto h = MakeHost("H");
  RoutineHandle r = h->StartRoutine(h->Counter(0));
  EXPECT_THAT(h->steps, ElementsAre("done"));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(r.status(), RoutineStatus::Finished);
}

TEST_F(Routines, ScaledWaitStandsStillAtTimeScaleZeroWhileARealTimeWaitFinishes) {
  auto h = MakeHost("H");
  engine().SetTimeScale(0);
  h->StartRoutine(h->Scaled(0.5f));
  h->StartRoutine(h->Real(0.5f));
  Frames(60);  // one second
  EXPECT_THAT(h->steps, ElementsAre("scaled start", "real start", "real end"));
  engine().SetTimeScale(1);
  // A wait of 0.5 s takes 30 frames of 1/60 s. Looking after 29 and again after 31 leaves one
  // frame of slack on each side for rounding.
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
  // Read before another frame runs, because the stop has to happen within the call itself and not
  // at the next step.
  EXPECT_FALSE(rb.IsRunning()) << "stopped inside the deactivation";
  EXPECT_FALSE(rc.IsRunning()) << "stopped inside the destroy";
  Frames(3);
  EXPECT_TRUE(ra.IsRunning());
  // One tick in the start call, two in the first frames and three in the later ones make 6, so the
  // disabled component missed no frame. The deactivated one stays at 1 + 2 = 3.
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
  // The child's own flag is not touched. Becoming inactive through its parent has to be enough to
  // stop its routine.
  parent.SetActive(false);
  EXPECT_FALSE(r.IsRunning());
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
  GameObject& g = Make("Off", false);
  auto h = g.AddComponent<Host>();
  // The refusal comes before the first step, so not even "frame 0" is written, and the returned
  // handle already reads Stopped.
  RoutineHandle r = h->StartRoutine(h->Counter(1));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(r.status(), RoutineStatus::Stopped);
  EXPECT_TRUE(h->steps.empty());
  EXPECT_TRUE(Logged(LogLevel::Error, "'Off' is inactive"));
}

TEST_F(Routines, AMemberRoutineOfAnAlreadyDestroyedComponentNeverRuns) {
  auto host = MakeHost("Host");
  auto owner = MakeHost("Owner");
  // Taken before the destroy, so that the component can still be looked at until its memory goes
  // at the end of the frame. It must not be read once frames have run.
  Host* doomed = owner.Get();
  Destroy(*doomed);
  // The host that would run the routine is alive; the body belongs to a destroyed component, and
  // that alone has to keep it from starting.
  RoutineHandle r = host->StartRoutine(doomed->Endless());
  EXPECT_EQ(doomed->ticks, 0) << "its object is freed at the end of the frame";
  EXPECT_EQ(r.status(), RoutineStatus::Stopped);
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
  Frames(2);
}

TEST_F(Routines, WaitingForAnotherRoutineAndStoppingTheOuterLeavesTheInnerRunning) {
  auto outer = MakeHost("Outer");
  auto other = MakeHost("Other");
  RoutineHandle r = outer->StartRoutine(outer->Outer(other.Get()));
  EXPECT_THAT(other->steps, ElementsAre("frame 0")) << "a routine may start routines, first step inline too";
  // Counter(3) writes "done" in the third frame after its start. The outer body goes on one frame
  // later, in the fourth, so three frames still show it waiting.
  Frames(3);
  EXPECT_THAT(outer->steps, ElementsAre("outer start"));
  Frames(1);
  EXPECT_THAT(outer->steps, ElementsAre("outer start", "outer after inner"));
  // 0.25 s is 15 frames of 1/60 s; the sixteenth is slack for rounding.
  Frames(16);
  EXPECT_THAT(outer->steps, ElementsAre("outer start", "outer after inner", "outer done"));

  other->steps.clear();
  outer->steps.clear();
  r = outer->StartRoutine(outer->Outer(other.Get()));
  outer->StopRoutine(r);
  EXPECT_FALSE(r.HoldsReference()) << "stopping clears the caller's handle";
  // The inner routine needs three of these five frames for "frame 1", "frame 2" and "done". The
  // outer one was stopped while it waited, so it adds nothing to the "outer start" from its start
  // call.
  Frames(5);
  EXPECT_THAT(other->steps, ElementsAre("frame 0", "frame 1", "frame 2", "done"));
  EXPECT_THAT(outer->steps, ElementsAre("outer start"));
}

TEST_F(Routines, AMemberRoutineStopsWhenItsOwnComponentIsDestroyedEvenOnAnotherHost) {
  auto host = MakeHost("Host");
  auto owner = MakeHost("Owner");
  // The routine hangs on two components here: `host` runs it and `owner` provides the body and the
  // `this` it works on. Losing the owner has to stop it although the host lives on.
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
  // Started after the failing routine, so it steps later in the same frame. An exception that got
  // out of the other's step would keep this one from running.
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

TEST_F(Routines, RoutinesStepInStartOrderAlsoAfterOthersEndedAndTheirPlacesAreReused) {
  auto a = MakeHost("A");
  auto b = MakeHost("B");
  std::vector<int> log;
  std::vector<RoutineHandle> ofA, ofB;
  for (int i = 0; i < 3; ++i) {
    // Starts alternate between the hosts, giving 10, 20, 11, 21, 12, 22. Stopping all of A and one
    // of B then leaves gaps between the routines that go on.
    ofA.push_back(a->StartRoutine(a->Tagged(10 + i, &log)));
    ofB.push_back(b->StartRoutine(b->Tagged(20 + i, &log)));
  }
  // StopRoutine clears the handle it is given, so a copy goes in and ofB[1] can still be asked for
  // its state.
  RoutineHandle middle = ofB[1];
  b->StopRoutine(middle);
  a->gameObject().SetActive(false);
  for (const auto& r : ofA) EXPECT_EQ(r.status(), RoutineStatus::Stopped);
  EXPECT_EQ(ofB[1].status(), RoutineStatus::Stopped);
  // 20 and 22 are left: the three of A went with their object and 21 was stopped alone.
  EXPECT_EQ(engine().runningRoutineCount(), 2u);
  Frames(1);
  RoutineHandle late1 = b->StartRoutine(b->Tagged(30, &log));
  RoutineHandle late2 = b->StartRoutine(b->Tagged(31, &log));
  // Drops the entries of 30 and 31 from their start calls, so that the log holds exactly one
  // frame. Whatever places the two new routines took, they must step after the older 20 and 22.
  log.clear();
  Frames(1);
  EXPECT_THAT(log, ElementsAre(20, 22, 30, 31));
  Destroy(*b);
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
  for (const auto& r : {ofB[0], ofB[2], late1, late2}) EXPECT_EQ(r.status(), RoutineStatus::Stopped);
}

TEST_F(Routines, AnEngineRoutineOutlivesSceneLoads) {
  std::vector<SceneEntry> list{{"empty", [](Engine&, StagedScene&, std::string&) { return true; }}};
  engine().SetBuildList(list);
  int ticks = 0;
  // The lambda captures nothing and gets the counter as an argument. Arguments are copied into the
  // coroutine's frame, whereas captures would stay in the lambda object and be gone if that ended
  // first.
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
  // One step in the start call and one in each of the three frames, so the scene load cost the
  // routine none.
  EXPECT_EQ(ticks, 4);
}

// ---- how a routine ends: one case per way, each read at once and after the record is gone ----

class RoutineEnds;
// One way for a routine to end. Lambdas without captures convert to these function pointers, so
// the table can be a plain constant array; they get the hosts and the world only when the test
// runs. `end` is called once the routine has been seen running.
struct EndCase {
  const char* name;
  Routine (*body)(Host& host, Host& owner);  // started on `host`
  void (*end)(RoutineEnds& world, const RoutineHandle& r);
  RoutineStatus expected;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// The table's lambdas are not members of the fixture, so whatever they use is public here: the two
// hosts, and Run and world() as public ways to Frames and engine().
class RoutineEnds : public Routines, public testing::WithParamInterface<EndCase> {
 public:
  Ref<Host> host = MakeHost("Host");
  Ref<Host> owner = MakeHost("Owner");
  void Run(int frames) { Frames(frames); }
  Engine& world() { return engine(); }
};

// Bodies that end in a frame step are timed to outlast the first frame after the start and end in
// the second: Counter(2) writes "done" there, ThrowsLater throws there, and the predicates act on
// their second check. A new row has to keep that timing, because the test wants Running after one
// frame.
const EndCase kEnds[] = {
    {"BodyReturned", [](Host& h, Host&) { return h.Counter(2); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Finished},
    {"StopRoutine", [](Host& h, Host&) { return h.Endless(); },
     [](RoutineEnds& w, const RoutineHandle& r) {
       // StopRoutine clears the handle passed to it. Stopping through a copy leaves `r` with its
       // reference, which the test checks afterwards in each row.
       RoutineHandle copy = r;
       w.host->StopRoutine(copy);
     },
     RoutineStatus::Stopped},
    {"StopAllRoutines", [](Host& h, Host&) { return h.Endless(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.host->StopAllRoutines(); }, RoutineStatus::Stopped},
    {"HostObjectDeactivated", [](Host& h, Host&) { return h.Endless(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.host->gameObject().SetActive(false); }, RoutineStatus::Stopped},
    {"HostObjectDestroyed", [](Host& h, Host&) { return h.Endless(); },
     [](RoutineEnds& w, const RoutineHandle&) { Destroy(w.host->gameObject()); }, RoutineStatus::Stopped},
    {"HostObjectDestroyedByTheBody", [](Host& h, Host&) { return h.DestroysItsObjectLater(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Stopped},
    {"BodyComponentDestroyed", [](Host&, Host& o) { return o.Endless(); },
     [](RoutineEnds& w, const RoutineHandle&) { Destroy(*w.owner); }, RoutineStatus::Stopped},
    {"EngineShutDown", [](Host& h, Host&) { return h.Endless(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.world().Shutdown(); }, RoutineStatus::Stopped},
    {"BodyThrew", [](Host& h, Host&) { return h.ThrowsLater(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Failed},
    {"PredicateDeactivatedTheHost", [](Host& h, Host&) { return h.PredicateStopsItsRoutineLater(Host::SelfStop::Deactivate); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Stopped},
    {"PredicateDestroyedTheHost", [](Host& h, Host&) { return h.PredicateStopsItsRoutineLater(Host::SelfStop::Destroy); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Stopped},
    {"PredicateStoppedAllRoutines", [](Host& h, Host&) { return h.PredicateStopsItsRoutineLater(Host::SelfStop::StopAll); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Stopped},
    {"WaitUntilPredicateThrew", [](Host& h, Host&) { return h.PredicateThrowsLater(); },
     [](RoutineEnds& w, const RoutineHandle&) { w.Run(1); }, RoutineStatus::Failed},
};

TEST_P(RoutineEnds, TheHandleKeepsTheEndStateAfterTheEngineDropsTheRoutine) {
  const EndCase& c = GetParam();
  RoutineHandle r = host->StartRoutine(c.body(*host, *owner));
  Run(1);
  // A body that had already ended would make the rest of the case meaningless, so the test stops
  // here if the routine is not running.
  ASSERT_EQ(r.status(), RoutineStatus::Running);
  c.end(*this, r);
  EXPECT_EQ(r.status(), c.expected) << "right after";
  EXPECT_FALSE(r.IsRunning());
  EXPECT_TRUE(r.HoldsReference());
  EXPECT_EQ(world().runningRoutineCount(), 0u);
  Run(3);
  EXPECT_EQ(r.status(), c.expected) << "frames later";

  // New routines take the ended one's place in the engine; the old handle's answer stays.
  int ticks = 0;
  auto body = [](int* t) -> Routine {
    for (;;) {
      ++*t;
      co_await NextFrame();
    }
  };
  // This has to work in the EngineShutDown row as well, where the engine has been shut down before
  // it takes the new routine.
  RoutineHandle next = world().StartRoutine(body(&ticks));
  RoutineHandle copy = r;
  Run(2);
  EXPECT_EQ(next.status(), RoutineStatus::Running);
  // Handles must compare by routine and not by place, or an old handle would start to speak for
  // its successor.
  EXPECT_FALSE(next == r);
  EXPECT_EQ(r.status(), c.expected);
  EXPECT_EQ(copy.status(), c.expected);
  EXPECT_EQ(ticks, 3);
  // The rows that destroy the host object leave `host` empty, so an empty list is checked for them
  // in place of its steps.
  EXPECT_THAT(host ? host->steps : std::vector<std::string>{}, testing::Not(testing::Contains("after a predicate that stopped it")));
  if (c.expected == RoutineStatus::Failed) {
    EXPECT_TRUE(Logged(LogLevel::Error, "Host.routine on 'Host' failed"));
  }
}
// The case name becomes part of the test's name, so each has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ways, RoutineEnds, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
