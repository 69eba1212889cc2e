// Agents: walking to a destination around a wall, warps (also while switched off), stopping,
// paused time, disabled agents and objects moved by code.
#include "engine/nav/nav_agent.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace engine;
using testing_support::EngineTest;

namespace {

// A 40 x 40 ground with its top at y = 0 and a wall across x = 0 (|z| < 6), baked.
class NavAgentTest : public EngineTest {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  NavAgentTest() {
    GameObject& g = Make("Ground");
    g.transform().SetPosition({0, -0.5f, 0});
    g.AddComponent<NavMeshSurface>()->size = {40, 1, 40};
    GameObject& w = Make("Wall");
    w.transform().SetPosition({0, 1, 0});
    w.AddComponent<NavMeshObstacle>()->size = {2, 2, 12};
    EXPECT_TRUE(NavMesh::Build());
  }
  // These are the wall's true half sizes, 2 / 2 and 12 / 2, without any margin for the agent's
  // width, so a hit means the agent's centre is inside the wall.
  static bool InWall(const Vec3& p) { return std::abs(p.x) < 1 && std::abs(p.z) < 6; }

  NavMeshAgent& Agent(const Vec3& at, bool active = true) {
    GameObject& g = Make("Walker", active);
    // The object is placed before the component is added, so the agent finds its starting point
    // already set.
    g.transform().SetPosition(at);
    return *g.AddComponent<NavMeshAgent>();
  }
  static Vec3 Pos(const NavMeshAgent& a) { return a.transform().position(); }
  // Steps until the agent is within its stopping distance; false when it never gets there.
  bool WalkUntilArrived(NavMeshAgent& a, int maxFrames = 900) {
    // A frame is run before the first check, which gives a destination set just before the call
    // its chance to be planned. 900 frames are 15 s at 60 frames a second.
    for (int i = 0; i < maxFrames; ++i) {
      Frames(1);
      if (!a.pathPending() && a.remainingDistance() <= a.stoppingDistance) return true;
    }
    return false;
  }
};

TEST_F(NavAgentTest, WalksAroundTheWallAndStopsWithinStoppingDistance) {
  NavMeshAgent& a = Agent({-8, 0, 0});
  a.stoppingDistance = 0.5f;
  const Vec3 goal{8, 0, 0};
  ASSERT_TRUE(a.SetDestination(goal));
  EXPECT_TRUE(a.pathPending()) << "the crowd plans at its next step";
  EXPECT_EQ(a.remainingDistance(), std::numeric_limits<float>::infinity());

  Frames(1);
  EXPECT_FALSE(a.pathPending());
  EXPECT_TRUE(a.hasPath());
  EXPECT_EQ(a.pathStatus(), NavMeshPathStatus::PathComplete);
  // The straight line is 16 m. Around a wall end at z = 6 the shortest way is about 9.2 + 2 + 9.2
  // = 20.4 m, so a value near 16 would mean the wall was ignored.
  EXPECT_GT(a.remainingDistance(), 16.5f) << "measured along the detour, not straight through the wall";

  bool faced = false;
  int inWall = 0;
  // Written as a negated <= so that a distance which is not a number keeps the loop going, up to
  // its frame limit, instead of passing for an arrival.
  for (int i = 0; i < 900 && !(a.remainingDistance() <= a.stoppingDistance); ++i) {
    Frames(1);
    inWall += InWall(Pos(a)) ? 1 : 0;
    const Vec3 v = a.velocity();
    // Slow frames are left out because the direction of a tiny velocity means little and a zero
    // one cannot be normalised. A dot product of 0.9 allows about 26 degrees between facing and
    // walking.
    if (math::Length(v) > 1) faced |= math::Dot(a.transform().forward(), math::Normalize(v)) > 0.9f;
  }
  EXPECT_LE(a.remainingDistance(), a.stoppingDistance);
  EXPECT_EQ(inWall, 0);
  EXPECT_TRUE(faced) << "the agent turns towards where it walks";
  // The remaining distance comes from the agent itself; this measures the real position against
  // the goal as a cross-check, with 0.1 m of slack.
  EXPECT_LE(math::Distance(Pos(a), goal), a.stoppingDistance + 0.1f);
  EXPECT_LE(a.speed, 3.5f + 1e-3f);

  // Arrived: it stays there.
  const Vec3 there = Pos(a);
  Frames(30);
  EXPECT_LT(math::Distance(Pos(a), there), 0.01f);
  EXPECT_LT(math::Length(a.velocity()), 0.01f);
  EXPECT_LE(a.remainingDistance(), a.stoppingDistance);
}

TEST_F(NavAgentTest, WarpMovesAtOnceAndRefusesPointsOffTheMesh) {
  NavMeshAgent& a = Agent({-8, 0, 0});
  Frames(1);
  ASSERT_TRUE(a.Warp({5, 0.5f, -10}));
  EXPECT_NEAR(Pos(a).x, 5, 1e-3);
  EXPECT_NEAR(Pos(a).y, 0, 0.25f) << "snapped onto the ground";
  EXPECT_NEAR(Pos(a).z, -10, 1e-3);
  Frames(5);
  EXPECT_LT(math::Distance(Pos(a), {5, 0, -10}), 0.3f) << "the crowd kept the agent where it was warped";

  const Vec3 before = Pos(a);
  // The ground ends at x = 20, so this point is 40 m past its edge. A refused warp must leave the
  // position exactly as it was.
  EXPECT_FALSE(a.Warp({60, 0, 0}));
  EXPECT_EQ(Pos(a), before);
  EXPECT_TRUE(Logged(LogLevel::Warning, "no navigation mesh near"));

  // A destination survives a warp: the agent walks on from its new place.
  ASSERT_TRUE(a.SetDestination({5, 0, 5}));
  ASSERT_TRUE(a.Warp({5, 0, -5}));
  // The way from z = -5 to z = 5 at x = 5 is clear of the wall, so arriving depends only on the
  // destination outliving the warp.
  EXPECT_TRUE(WalkUntilArrived(a));
  EXPECT_LT(math::Distance(Pos(a), {5, 0, 5}), 0.3f);
}

TEST_F(NavAgentTest, WritesWhileSwitchedOffTakeEffectWhenSwitchedOn) {
  NavMeshAgent& a = Agent({-8, 0, 0}, /*active=*/false);  // never activated
  ASSERT_TRUE(a.Warp({-8, 0, 10}));
  EXPECT_LT(math::Distance(Pos(a), {-8, 0, 10}), 1e-3f) << "the object moves although it is switched off";
  ASSERT_TRUE(a.SetDestination({8, 0, 10}));
  a.speed = 7;
  // The object is still switched off, so the destination and speed written above must wait without
  // moving it.
  Frames(10);
  EXPECT_LT(math::Distance(Pos(a), {-8, 0, 10}), 1e-3f);

  a.gameObject().SetActive(true);
  int frames = 0;
  // While the path is still being planned the remaining distance is infinite, so the negated test
  // keeps stepping and does not stop before the walk begins.
  while (frames < 600 && !(a.remainingDistance() <= 0.05f)) {
    Frames(1);
    ++frames;
  }
  EXPECT_LT(math::Distance(Pos(a), {8, 0, 10}), 0.3f);
  // 16 m at 7 m/s is under 3 s (180 frames); at the default 3.5 m/s it would take over 4.5 s.
  EXPECT_LT(frames, 230);

  // Switched off again after it was in the crowd: a warp still moves it, and it starts from there.
  a.gameObject().SetActive(false);
  ASSERT_TRUE(a.Warp({8, 0, -10}));
  EXPECT_LT(math::Distance(Pos(a), {8, 0, -10}), 1e-3f);
  a.gameObject().SetActive(true);
  // The destination from before still stands. At 7 m/s two frames cover at most about 0.23 m, so
  // 0.5 m is enough room for the walk back but not for a start from the old place.
  Frames(2);
  EXPECT_LT(math::Distance(Pos(a), {8, 0, -10}), 0.5f) << "it is heading back from the warp point";
}

TEST_F(NavAgentTest, AStoppedAgentGivenADestinationStaysPut) {
  NavMeshAgent& a = Agent({-8, 0, -10});
  // Stopped before its first frame and before it has a destination: SetDestination must not clear
  // the stop as a side effect.
  a.SetIsStopped(true);
  Frames(1);
  const Vec3 start = Pos(a);
  ASSERT_TRUE(a.SetDestination({8, 0, -10}));
  EXPECT_TRUE(a.isStopped());
  Frames(60);
  EXPECT_EQ(Pos(a), start);
  EXPECT_TRUE(a.hasPath()) << "the path is planned while it waits";

  a.SetIsStopped(false);
  Frames(30);
  // Half a second at the default 3.5 m/s is at most 1.75 m, so asking for 1 m leaves room to speed
  // up.
  EXPECT_GT(Pos(a).x, start.x + 1);

  // Stopping mid-walk halts at once.
  a.SetIsStopped(true);
  Frames(1);
  const Vec3 halted = Pos(a);
  Frames(30);
  EXPECT_EQ(Pos(a), halted);
  EXPECT_EQ(a.velocity(), Vec3(0));
}

TEST_F(NavAgentTest, PausedTimeAndADisabledAgentFreezeMotion) {
  // Both hooks take the engine and the agent, so that one loop can drive a freeze of the whole
  // world and a freeze of one component. The lambdas capture nothing and therefore convert to
  // plain function pointers.
  struct Case {
    const char* what;
    void (*freeze)(Engine&, NavMeshAgent&);
    void (*thaw)(Engine&, NavMeshAgent&);
  } cases[] = {
      {"time scale 0", [](Engine& e, NavMeshAgent&) { e.SetTimeScale(0); }, [](Engine& e, NavMeshAgent&) { e.SetTimeScale(1); }},
      {"agent disabled", [](Engine&, NavMeshAgent& a) { a.SetEnabled(false); }, [](Engine&, NavMeshAgent& a) { a.SetEnabled(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshAgent& a = Agent({-8, 0, -10});
    ASSERT_TRUE(a.SetDestination({8, 0, -10}));
    Frames(20);
    // The agent must really be moving before the freeze, or standing still afterwards would prove
    // nothing.
    ASSERT_GT(math::Length(a.velocity()), 0.5f);
    c.freeze(engine(), a);
    Frames(1);  // a time scale set now holds from the next frame
    const Vec3 frozen = Pos(a);
    Frames(60);
    EXPECT_EQ(Pos(a), frozen);
    // This also puts the time scale back to 1, which the next case depends on.
    c.thaw(engine(), a);
    EXPECT_TRUE(WalkUntilArrived(a)) << "the destination was kept";
    EXPECT_LT(math::Distance(Pos(a), {8, 0, -10}), 0.3f);
    // The next case starts its agent at the same spot, so this one is removed first and a frame is
    // run to complete that.
    engine::Destroy(a.gameObject());
    Frames(1);
  }
}

TEST_F(NavAgentTest, MovingTheObjectFromCodePlacesTheAgent) {
  NavMeshAgent& a = Agent({-8, 0, -10});
  // One frame runs at the first place, so the write below moves an agent that is already running
  // and does not merely choose where it starts.
  Frames(1);
  a.transform().SetPosition({-8, 0, 10});
  Frames(3);
  EXPECT_LT(math::Distance(Pos(a), {-8, 0, 10}), 0.05f);
}

TEST_F(NavAgentTest, AgentPathQueryStartsAtTheAgent) {
  NavMeshAgent& a = Agent({-8, 0, 0});
  NavMeshPath path;
  // No frame has run since the agent was made: the query answers within the call, unlike
  // SetDestination, which waits for the crowd's step.
  ASSERT_TRUE(a.CalculatePath({8, 0, 0}, path));
  EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
  EXPECT_LT(math::Distance(path.corners().front(), {-8, 0, 0}), 0.05f);
  EXPECT_GE(path.corners().size(), 3u);
  EXPECT_FALSE(a.hasPath()) << "a query leaves the agent's own path alone";
}

TEST_F(NavAgentTest, DestinationsOffTheMeshAreRefused) {
  NavMeshAgent& a = Agent({-8, 0, 0});
  ASSERT_TRUE(a.SetDestination({8, 0, 0}));
  EXPECT_FALSE(a.SetDestination({80, 0, 0}));
  EXPECT_FALSE(a.SetDestination({std::nanf(""), 0, 0}));
  // Neither refused call, one off the ground and one not a number, may overwrite the destination
  // accepted first.
  EXPECT_LT(math::Distance(a.destination(), {8, 0, 0}), 1e-3f);

  NavMeshAgent& lost = Agent({80, 0, 0});  // nowhere near the ground
  Frames(1);
  EXPECT_FALSE(lost.isOnNavMesh());
  // This destination is on the mesh, so the refusal can only come from where the agent stands.
  EXPECT_FALSE(lost.SetDestination({0, 0, 10}));
  EXPECT_TRUE(Logged(LogLevel::Warning, "is not on the navigation mesh"));
}

}  // namespace

namespace {

TEST_F(NavAgentTest, TheCrowdGrowsForManyAgents) {
  std::vector<NavMeshAgent*> agents;
  // The remainder gives the column and the whole-number quotient the row, 1.5 m apart: agent 37
  // stands at x = -4.5, z = -10.5. The pointers are used after all the objects are made, so
  // components must keep their address as more are added.
  for (int i = 0; i < 100; ++i) agents.push_back(&Agent({-15.0f + (i % 10) * 1.5f, 0, -15.0f + (i / 10) * 1.5f}));
  Frames(1);
  int onMesh = 0;
  for (auto* a : agents) onMesh += a->isOnNavMesh() ? 1 : 0;
  EXPECT_EQ(onMesh, 100);
  NavMeshAgent& last = *agents.back();
  // The last agent starts at (-1.5, 0, -1.5), about 23.3 m from the goal in a straight line and
  // close beside the wall. It has one second to come more than 1 m nearer, detour included.
  const float before = math::Distance(Pos(last), {15, 0, 15});
  ASSERT_TRUE(last.SetDestination({15, 0, 15}));
  Frames(60);
  EXPECT_LT(math::Distance(Pos(last), {15, 0, 15}), before - 1) << "the last one added still walks";
}

}  // namespace
