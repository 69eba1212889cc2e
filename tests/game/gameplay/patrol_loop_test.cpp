// The waypoint patrol on a navigation mesh: the order of the points, the pause at each (none at
// the first arrival), looping, unset points passed over, and an empty list.
#include "game/gameplay/patrol_loop.h"

#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Sits after the patrol on its object and reads the agent as the patrol reads it, in the same frame
// and right after it: when the patrol leaves each point, and how long it stood there.
class PatrolWatch : public Behaviour {
  WH_COMPONENT(PatrolWatch, Behaviour)
 public:
  struct Departure {
    int from;
    double pause;  // from arriving at the point to leaving it; 0 when it left in the frame of arrival
    Vec3 arrivedAt;
  };
  std::vector<Departure> departures;

  void Start() override {
    patrol_ = GetComponent<PatrolLoop>();
    index_ = patrol_->currentIndex;
  }
  void Update() override {
    const NavMeshAgent& agent = *patrol_->agent;
    const double now = Time::time();
    if (patrol_->currentIndex != index_) {
      departures.push_back({index_, arrived_ ? now - *arrived_ : 0.0, arrived_ ? arrivedPos_ : Pos()});
      index_ = patrol_->currentIndex;
      arrived_.reset();
    } else if (!arrived_ && !agent.pathPending() && agent.remainingDistance() <= agent.stoppingDistance) {
      arrived_ = now;
      arrivedPos_ = Pos();
    }
  }

 private:
  Vec3 Pos() const { return patrol_->agent->transform().position(); }
  Ref<PatrolLoop> patrol_;
  int index_ = 0;
  std::optional<double> arrived_;
  Vec3 arrivedPos_{0};
};
WH_REGISTER_COMPONENT(PatrolWatch)

// The corners of a 6 m square on a baked 40 x 40 ground whose top is at y = 0.
const Vec3 kCorners[] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}, {0, 0, 6}};

class Patrol : public EngineTest {
 protected:
  Patrol() {
    GameObject& g = Make("Ground");
    g.transform().SetPosition({0, -0.5f, 0});
    g.AddComponent<NavMeshSurface>()->size = {40, 1, 40};
    EXPECT_TRUE(NavMesh::Build());
  }

  // `points` says which corners are set, in order; unset ones are left empty.
  void Build(const std::vector<bool>& points, float waitTime = 2, Vec3 start = kCorners[0]) {
    auto scene = Stage();
    std::vector<Ref<GameObject>> waypoints;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!points[i]) {
        waypoints.emplace_back();
        continue;
      }
      waypoints.emplace_back(scene.Object("Point" + std::to_string(i), {.position = kCorners[i]}));
    }
    GameObject& deer = scene.Object("Deer", {.position = start});
    agent = deer.AddComponent<NavMeshAgent>();
    patrol = deer.AddComponent<PatrolLoop>();
    patrol->waypoints = waypoints;
    patrol->waitTime = waitTime;
    watch = deer.AddComponent<PatrolWatch>();
    scene.Commit();
  }

  using Departure = PatrolWatch::Departure;
  // Steps until `count` departures have been seen in all.
  const std::vector<Departure>& Watch(size_t count, int maxFrames = 4000) {
    const auto& seen = watch->departures;
    FramesUntil([&] { return seen.size() >= count; }, maxFrames);
    return seen;
  }
  Vec3 Pos() const { return agent->transform().position(); }

  Ref<NavMeshAgent> agent;
  Ref<PatrolLoop> patrol;
  Ref<PatrolWatch> watch;
};

struct LoopCase {
  const char* name;
  std::vector<bool> points;
  float waitTime;
  Vec3 start;
  std::vector<int> departures;  // the points left, in order
};
class Loop : public Patrol, public testing::WithParamInterface<LoopCase> {};
TEST_P(Loop, TheFirstArrivalMovesOnAtOnceAndEveryLaterOnePauses) {
  const LoopCase& c = GetParam();
  Build(c.points, c.waitTime, c.start);
  const std::vector<Departure>& seen = Watch(c.departures.size());
  std::vector<int> froms;
  for (const Departure& d : seen) froms.push_back(d.from);
  EXPECT_EQ(froms, c.departures);
  for (size_t i = 0; i < seen.size(); ++i) {
    const double expected = i == 0 ? 0.0 : c.waitTime;
    // The pause ends in the frame after the timer runs out.
    EXPECT_NEAR(seen[i].pause, expected, 1.5 / 60) << "departure " << i << " from point " << seen[i].from;
    EXPECT_LT(math::Distance(seen[i].arrivedAt, kCorners[seen[i].from]), 0.2f)
        << "departure " << i << " left before reaching point " << seen[i].from;
  }
}
const LoopCase kLoops[] = {
    {"ThreePointsFromTheFirst", {true, true, true}, 2, kCorners[0], {0, 1, 2, 0, 1, 2}},
    {"HalfSecondPauses", {true, true, true, true}, 0.5f, kCorners[0], {0, 1, 2, 3, 0}},
    {"WalkingToTheFirstPointFromAway", {true, true, true}, 2, {-6, 0, 0}, {0, 1, 2, 0}},
    {"AnUnsetPointIsPassedOver", {true, false, true}, 1, kCorners[0], {0, 2, 0, 2}},
    {"AnUnsetFirstPointSendsToTheNextSetOne", {false, true, true}, 1, kCorners[0], {1, 2, 1}},
    {"UnsetPointsAtTheEndWrapToTheFirst", {true, true, false, false}, 1, kCorners[0], {0, 1, 0, 1}},
};
INSTANTIATE_TEST_SUITE_P(Patrol, Loop, testing::ValuesIn(kLoops),
                         [](const testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

TEST_F(Patrol, APointDestroyedDuringThePatrolIsPassedOverFromThenOn) {
  Build({true, true, true}, 0.5f);
  Watch(2);  // left 0 and then 1: on the way to 2
  Destroy(*engine().Find("Point0"));
  std::vector<int> froms;
  for (const Departure& d : Watch(5)) froms.push_back(d.from);
  EXPECT_THAT(froms, testing::ElementsAre(0, 1, 2, 1, 2));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

struct StillCase {
  const char* name;
  std::vector<bool> points;
};
class StandsStill : public Patrol, public testing::WithParamInterface<StillCase> {};
TEST_P(StandsStill, TheAgentStaysWhereItIs) {
  Build(GetParam().points, 2, {3, 0, 3});
  Seconds(5);
  EXPECT_FALSE(agent->hasDestination());
  EXPECT_LT(math::Distance(Pos(), {3, 0, 3}), 0.05f);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
const StillCase kStill[] = {{"EmptyList", {}}, {"EveryPointUnset", {false, false}}};
INSTANTIATE_TEST_SUITE_P(Patrol, StandsStill, testing::ValuesIn(kStill),
                         [](const testing::TestParamInfo<StillCase>& i) { return std::string(i.param.name); });

TEST_F(Patrol, ReadFromASceneFileItTakesItsOwnAgentAndWalksTheLoop) {
  const char* json = R"({ "objects": [
    { "name": "Ground", "position": [0, -0.5, 0], "components": [ { "component": "NavMeshSurface", "size": [40, 1, 40] } ] },
    { "name": "Points" },
    { "name": "A", "parent": "Points", "position": [0, 0, 0] },
    { "name": "B", "parent": "Points", "position": [6, 0, 0] },
    { "name": "Deer", "tag": "Animal", "position": [0, 0, 0], "components": [
        { "component": "NavMeshAgent", "speed": 6 },
        { "component": "PatrolLoop", "waypoints": ["Points/A", "Points/B"], "waitTime": 1 },
        { "component": "PatrolWatch" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  Ref<GameObject> deer = engine().Find("Deer");
  ASSERT_TRUE(deer);
  patrol = deer->GetComponent<PatrolLoop>();
  agent = deer->GetComponent<NavMeshAgent>();
  watch = deer->GetComponent<PatrolWatch>();
  EXPECT_TRUE(patrol->agent == agent);
  const std::vector<Departure>& seen = Watch(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].from, 1);
  EXPECT_NEAR(seen[1].pause, 1, 1.5 / 60);
  EXPECT_EQ(seen[2].from, 0);
}

TEST_F(Patrol, ASetAgentOnAnotherObjectIsTheOneThatWalks) {
  auto scene = Stage();
  GameObject& a = scene.Object("A", {.position = kCorners[0]});
  GameObject& b = scene.Object("B", {.position = kCorners[1]});
  GameObject& walker = scene.Object("Walker", {.position = kCorners[0]});
  agent = walker.AddComponent<NavMeshAgent>();
  GameObject& herd = scene.Object("Herd", {.position = {-5, 0, -5}});
  herd.AddComponent<NavMeshAgent>();
  patrol = herd.AddComponent<PatrolLoop>();
  patrol->agent = agent;
  patrol->waypoints = {Ref<GameObject>(a), Ref<GameObject>(b)};
  watch = herd.AddComponent<PatrolWatch>();
  scene.Commit();
  Watch(2);
  EXPECT_TRUE(patrol->agent == agent);
  EXPECT_LT(math::Distance(herd.transform().position(), {-5, 0, -5}), 0.05f) << "the own agent is left alone";
}

}  // namespace
