// Baking and path queries: detours around obstacles of each shape, partial and invalid paths, bad
// bake input, the scene-load bake, and what the search's area cost does to the forest's paths.
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_world.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

// A flat 40 x 40 ground whose top is at y = 0, and obstacle makers.
class NavMeshTest : public EngineTest {
 public:
  // The surface's box is 1 m thick and centred half a metre down, which puts its top at y = 0.
  // Most tests compare heights with that level. Call this and the obstacle makers before
  // NavMesh::Build, since the mesh is made from what exists then.
  NavMeshSurface& Ground(const std::string& name = "Ground", float extent = 40) {
    GameObject& g = Make(name);
    g.transform().SetPosition({0, -0.5f, 0});
    auto s = g.AddComponent<NavMeshSurface>();
    s->size = {extent, 1, extent};
    return *s;
  }
  // The size is given before turning and the yaw is in degrees, so {2, 2, 12} with a yaw of 90
  // blocks 12 m along x and 2 m along z.
  NavMeshObstacle& Box(const Vec3& pos, const Vec3& size, float yaw = 0) {
    GameObject& g = Make("Box");
    g.transform().SetPosition(pos);
    g.transform().SetRotation(math::AngleAxis(yaw, math::kUp));
    auto o = g.AddComponent<NavMeshObstacle>();
    o->size = size;
    return *o;
  }
  // Radius and height are given before scaling: radius 1 with scale {4, 1, 4} makes an obstacle 4
  // m in radius with its height unchanged.
  NavMeshObstacle& Cylinder(const Vec3& pos, float radius, float height, const Vec3& scale = Vec3(1)) {
    GameObject& g = Make("Tree");
    g.transform().SetPosition(pos);
    g.transform().SetLocalScale(scale);
    auto o = g.AddComponent<NavMeshObstacle>();
    o->shape = NavMeshObstacleShape::Cylinder;
    o->radius = radius;
    o->height = height;
    return *o;
  }
  // Every point of the path's segments, 5 cm apart.
  static void ForEachPathPoint(const NavMeshPath& path, const std::function<void(const Vec3&)>& f) {
    const auto& c = path.corners();
    // Starting at 1 means a path with no corners or a single one has no segments, and f is never
    // called.
    for (size_t i = 1; i < c.size(); ++i) {
      // At least one step is taken, so a segment shorter than 5 cm still has both ends visited and
      // the division below is never by zero. The count is cut to a whole number: 0.12 m gives 2
      // steps, so 3 points 6 cm apart.
      const int steps = std::max(1, static_cast<int>(math::Distance(c[i - 1], c[i]) / 0.05f));
      for (int s = 0; s <= steps; ++s) f(math::Lerp(c[i - 1], c[i], static_cast<float>(s) / steps));
    }
  }
};

struct DetourCase {
  const char* name;
  // Runs after the ground is made and before the bake, so the obstacle is part of the mesh.
  std::function<void(NavMeshTest&)> place;
  // Tests the obstacle's real outline without the agent's width, so a path that only touches the
  // margin around it is not counted.
  std::function<bool(const Vec3&)> insideObstacle;  // on the xz plane
  Vec3 from, to;
};

void PrintTo(const DetourCase& c, std::ostream* os) { *os << c.name; }

class Detours : public NavMeshTest, public testing::WithParamInterface<DetourCase> {};

TEST_P(Detours, PathGoesAroundTheObstacle) {
  const DetourCase& c = GetParam();
  Ground();
  c.place(*this);
  ASSERT_TRUE(NavMesh::Build());

  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath(c.from, c.to, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
  const auto& corners = path.corners();
  ASSERT_GE(corners.size(), 3u) << "a straight line would cross the obstacle";
  // The ends may be moved a little when they are matched to the mesh, so closeness is asked for
  // and not equality.
  EXPECT_LT(math::Distance(corners.front(), c.from), 0.3f);
  EXPECT_LT(math::Distance(corners.back(), c.to), 0.3f);
  for (const Vec3& p : corners) EXPECT_NEAR(p.y, 0.0f, 0.25f) << "corners sit on the ground";
  int crossings = 0;
  // The corners alone could all lie outside while a segment between them cuts through, so points
  // along the segments are tested too. Counting them gives one failure with a total instead of one
  // per point.
  ForEachPathPoint(path, [&](const Vec3& p) { crossings += c.insideObstacle(p) ? 1 : 0; });
  EXPECT_EQ(crossings, 0);
  // Straight-line length is 16; the detour is longer but not absurdly so.
  EXPECT_GT(path.length(), 16.5f);
  EXPECT_LT(path.length(), 40.0f);
}

// The distance from start to end is 16 m in all three cases. The shortest way round the wall is
// about 20.4 m and round the cylinder about 18.0 m, so both fit between the limits of 16.5 and 40.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Detours,
    testing::Values(
        DetourCase{"Wall", [](NavMeshTest& t) { t.Box({0, 1, 0}, {2, 2, 12}); },
                   [](const Vec3& p) { return std::abs(p.x) < 1 && std::abs(p.z) < 6; }, {-8, 0, 0}, {8, 0, 0}},
        // The same wall turned a quarter about up now blocks travel along z.
        DetourCase{"TurnedWall", [](NavMeshTest& t) { t.Box({0, 1, 0}, {2, 2, 12}, 90); },
                   [](const Vec3& p) { return std::abs(p.z) < 1 && std::abs(p.x) < 6; }, {0, 0, -8}, {0, 0, 8}},
        // A trunk of radius 1 scaled 4x across: a round obstacle of radius 4.
        DetourCase{"ScaledCylinder", [](NavMeshTest& t) { t.Cylinder({0, 0, 0}, 1, 3, {4, 1, 4}); },
                   [](const Vec3& p) { return p.x * p.x + p.z * p.z < 16; }, {-8, 0, 0}, {8, 0, 0}}),
    [](const testing::TestParamInfo<DetourCase>& i) { return i.param.name; });

TEST_F(NavMeshTest, TargetInsideAClosedPenGivesAPartialPathToItsOutside) {
  Ground();
  // A 6 x 6 m pen around (10, 0, 10), walls 1 m thick.
  Box({10, 1, 6.5f}, {8, 2, 1});
  // The walls are 8 m long around a 6 m inside, so they overlap at the corners and leave no gap.
  // This one covers x from 6 to 14 and z from 13 to 14.
  Box({10, 1, 13.5f}, {8, 2, 1});
  Box({6.5f, 1, 10}, {1, 2, 8});
  Box({13.5f, 1, 10}, {1, 2, 8});
  ASSERT_TRUE(NavMesh::Build());

  NavMeshPath path;
  const Vec3 target{10, 0, 10};
  // A partial path still counts as success: the call returns true, and the status is what tells it
  // from a complete one.
  ASSERT_TRUE(NavMesh::CalculatePath({-10, 0, -10}, target, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status(), NavMeshPathStatus::PathPartial);
  ASSERT_FALSE(path.corners().empty());
  const Vec3 end = path.corners().back();
  // The inner faces are 3 m from the target, so an end further off than that cannot be beside it
  // in the pen. The next check asks that it also lies past the middle line of a wall, 3.5 m from
  // the centre on some axis.
  EXPECT_GT(math::Distance(end, target), 3.0f) << "the path must stop outside the pen";
  EXPECT_TRUE(std::abs(end.x - 10) > 3.5f || std::abs(end.z - 10) > 3.5f);

  // From inside the pen everything inside is reachable.
  ASSERT_TRUE(NavMesh::CalculatePath({9, 0, 9}, {11, 0, 11}, NavMesh::AllAreas, path));
  // The ground inside the pen was baked as well, as an island of its own: it is cut off from the
  // outside but usable within.
  EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavMeshTest, QueriesWithoutAUsableStartOrMaskAreInvalid) {
  Ground();
  ASSERT_TRUE(NavMesh::Build());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vec3 from, to;
    int mask;
  } cases[] = {
      {"start beside the ground", {60, 0, 0}, {5, 0, 5}, NavMesh::AllAreas},
      {"start high above the ground", {0, 10, 0}, {5, 0, 5}, NavMesh::AllAreas},
      {"end beside the ground", {0, 0, 0}, {0, 0, 60}, NavMesh::AllAreas},
      {"no area in the mask", {0, 0, 0}, {5, 0, 5}, 0},
      {"not a number", {nan, 0, 0}, {5, 0, 5}, NavMesh::AllAreas},
  };
  NavMeshPath path;
  for (const Case& c : cases) {
    // A good query first, so a stale result would show.
    ASSERT_TRUE(NavMesh::CalculatePath({1, 0, 1}, {2, 0, 2}, NavMesh::AllAreas, path));
    // The same path object has just held a good result, so a failed query must clear its corners
    // as well as set the status.
    EXPECT_FALSE(NavMesh::CalculatePath(c.from, c.to, c.mask, path)) << c.what;
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathInvalid) << c.what;
    EXPECT_TRUE(path.corners().empty()) << c.what;
  }
  // The mask holds one bit per area, so an area number has to be shifted into place before it is
  // passed.
  EXPECT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {5, 0, 5}, 1 << NavMesh::WalkableArea, path));
}

TEST_F(NavMeshTest, SamplePositionFindsTheGroundWithinReach) {
  Ground();
  ASSERT_TRUE(NavMesh::Build());
  Vec3 hit;
  // The point is 1.5 m above the ground and the reach is 2 m, so the ground is found. From 5 m up,
  // the same reach falls short.
  ASSERT_TRUE(NavMesh::SamplePosition({3, 1.5f, 3}, 2, hit));
  EXPECT_NEAR(hit.x, 3, 1e-3);
  EXPECT_NEAR(hit.y, 0, 0.25f);
  EXPECT_FALSE(NavMesh::SamplePosition({3, 5, 3}, 2, hit));
  EXPECT_FALSE(NavMesh::SamplePosition({3, 0, 3}, -1, hit));
}

TEST_F(NavMeshTest, NoMeshAnswersEveryQueryWithInvalid) {
  NavMeshPath path;
  EXPECT_FALSE(NavMesh::IsBuilt());
  EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status(), NavMeshPathStatus::PathInvalid);

  // With no surface in the scene there is nothing to bake, and Build says so with a warning and
  // false.
  EXPECT_FALSE(NavMesh::Build());
  EXPECT_TRUE(Logged(LogLevel::Warning, "no active NavMeshSurface"));

  // A switched-off surface does not count, and a rebuild without it drops the old mesh.
  NavMeshSurface& s = Ground();
  ASSERT_TRUE(NavMesh::Build());
  s.gameObject().SetActive(false);
  // A failed bake does not leave the earlier mesh in use, so agents cannot go on walking on ground
  // that has been switched off.
  EXPECT_FALSE(NavMesh::Build());
  EXPECT_FALSE(NavMesh::IsBuilt());
}

TEST_F(NavMeshTest, BadBakeInputIsNamedAndNeverBaked) {
  // Each case spoils one field and expects an error that names both that field and the object it
  // belongs to.
  struct Case {
    const char* field;
    std::function<void(NavMeshSurface&)> spoil;
  } cases[] = {
      {"cellSize", [](NavMeshSurface& s) { s.cellSize = 0; }},
      {"cellHeight", [](NavMeshSurface& s) { s.cellHeight = std::numeric_limits<float>::quiet_NaN(); }},
      {"agentHeight", [](NavMeshSurface& s) { s.agentHeight = -2; }},
      {"agentMaxSlope", [](NavMeshSurface& s) { s.agentMaxSlope = 90; }},
      {"tileSize", [](NavMeshSurface& s) { s.tileSize = 0; }},
      {"size", [](NavMeshSurface& s) { s.size = {0, 1, 10}; }},
  };
  NavMeshSurface& s = Ground("Field");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A default component that is attached to nothing and only supplies default values. They undo
    // what the previous case spoiled, so a new case that spoils another field needs that field
    // copied back here too.
    NavMeshSurface fresh;
    s.size = fresh.size;
    s.cellSize = fresh.cellSize;
    s.cellHeight = fresh.cellHeight;
    s.agentHeight = fresh.agentHeight;
    s.agentMaxSlope = fresh.agentMaxSlope;
    s.tileSize = fresh.tileSize;
    c.spoil(s);
    // Without this, a message left by an earlier case could satisfy the checks below.
    Log::ClearCapture();
    EXPECT_FALSE(NavMesh::Build());
    EXPECT_TRUE(Logged(LogLevel::Error, "NavMeshSurface on 'Field'"));
    EXPECT_TRUE(Logged(LogLevel::Error, c.field));
  }
}

TEST_F(NavMeshTest, ABadObstacleIsLeftOutAndTheRestBakes) {
  Ground();
  NavMeshObstacle& bad = Cylinder({0, 0, 0}, -1, 2);
  bad.gameObject().SetName("Stump");
  Box({0, 1, 0}, {2, 2, 12});
  // Build still returns true: a bad surface stops the bake, while a bad obstacle is reported and
  // skipped.
  ASSERT_TRUE(NavMesh::Build());
  EXPECT_TRUE(Logged(LogLevel::Error, "NavMeshObstacle on 'Stump'"));
  EXPECT_TRUE(Logged(LogLevel::Error, "radius"));
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path));
  // The wall was added after the bad stump. Had the bake stopped at the stump, the path would be
  // straight and have just 2 corners.
  EXPECT_GE(path.corners().size(), 3u) << "the good obstacle is still there";
}

TEST_F(NavMeshTest, ObstaclesAboveHeadHeightDoNotBlock) {
  Ground();
  Box({0, 3.5f, 0}, {2, 1, 12});  // a beam from 3 to 4 m, over a 2 m agent
  ASSERT_TRUE(NavMesh::Build());
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path));
  // Two corners are the start and the end, which means a straight line passing under the beam.
  EXPECT_EQ(path.corners().size(), 2u);
}

TEST_F(NavMeshTest, LoadingASceneBakesItsSurfacesAndASceneWithoutThemClears) {
  std::vector<SceneEntry> list;
  // The loader makes its objects as staged ones and has to list them in the scene's objects
  // itself. The surface has a height of 0 and must still bake, although a width of 0 is refused.
  list.push_back({"forest", [](Engine& e, StagedScene& s, std::string&) {
                    GameObject& g = e.CreateStagedObject("Ground");
                    g.AddComponent<NavMeshSurface>()->size = {20, 0, 20};
                    s.objects.push_back(&g);
                    return true;
                  }});
  list.push_back({"menu", [](Engine& e, StagedScene& s, std::string&) {
                    s.objects.push_back(&e.CreateStagedObject("Title"));
                    return true;
                  }});
  engine().SetBuildList(std::move(list));
  engine().LoadScene(0);
  // The load is carried out during this frame. The test never calls Build, so the mesh found
  // afterwards must come from loading the scene.
  Frames(1);
  ASSERT_TRUE(NavMesh::IsBuilt());
  NavMeshPath path;
  EXPECT_TRUE(NavMesh::CalculatePath({-5, 0, -5}, {5, 0, 5}, NavMesh::AllAreas, path));

  engine().LoadScene(1);
  Frames(1);
  // The mesh must not outlive the scene it was baked from, or queries in the menu would be
  // answered with forest ground.
  EXPECT_FALSE(NavMesh::IsBuilt());
  // An explicit Build without a surface does warn, so the bake on loading has to treat that case
  // differently.
  EXPECT_FALSE(Logged(LogLevel::Warning, "NavMeshSurface")) << "a scene without navigation is not a fault";
}

// The benchmark's forest: 200 x 200 m of ground and 300 trunks.
void PlantForest(NavMeshTest& t) {
  t.Ground("Ground", 200);
  // The fixed seed plants the same forest on each run, so a failing pair can be looked at again.
  std::mt19937 rng(20240611);
  // The ground reaches to 100 on each side. A centre at 98 with the largest radius of 0.8 ends at
  // 98.8, so no trunk hangs over the edge.
  std::uniform_real_distribution<float> pos(-98, 98), radius(0.3f, 0.8f);
  for (int i = 0; i < 300; ++i) {
    // Values in a braced list are evaluated from left to right, so x is drawn before z. Draws made
    // as function arguments would have no fixed order.
    const Vec3 at{pos(rng), 2, pos(rng)};
    t.Cylinder(at, radius(rng), 4);
  }
}

// The leaning search against the plain one (cost 1) on the same pairs: single paths come out a
// little longer or shorter, as the corridor it finds changes, but the same pairs are reached and
// the total walk stays the same within 2 %.
TEST_F(NavMeshTest, WalkableCostLeaningTowardsTheGoalKeepsForestPathsNearlyShortest) {
  PlantForest(*this);
  ASSERT_TRUE(NavMesh::Build());
  NavWorld& nav = NavWorld::Current();
  // The engine's own cost is kept so that the loop can switch back to it after each plain search.
  const float leaning = nav.GetAreaCost(NavMesh::WalkableArea);
  ASSERT_LT(leaning, 1.0f) << "the search is meant to lean towards the goal";

  std::mt19937 rng(7);
  // Points are not kept away from the trunks, so some pairs may have no path. The test therefore
  // asks that both searches agree, not that both succeed.
  std::uniform_real_distribution<float> pos(-99, 99);
  NavMeshPath path;
  double leaningTotal = 0, plainTotal = 0;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    const Vec3 from{pos(rng), 0, pos(rng)}, to{pos(rng), 0, pos(rng)};
    // Only the cost changes between the two searches. The mesh is not baked again, so any
    // difference comes from the search itself.
    ASSERT_TRUE(nav.SetAreaCost(NavMesh::WalkableArea, 1.0f));
    const bool plainFound = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path);
    // Status and length are copied out here because the second search writes into the same path
    // object.
    const NavMeshPathStatus plainStatus = path.status();
    const float plain = path.length();
    ASSERT_TRUE(nav.SetAreaCost(NavMesh::WalkableArea, leaning));
    const bool found = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path);
    EXPECT_EQ(found, plainFound);
    EXPECT_EQ(path.status(), plainStatus);
    // A pair without a path has no length worth adding, and leaving it out of both totals keeps
    // them comparable.
    if (!found || !plainFound) continue;
    leaningTotal += path.length();
    plainTotal += plain;
  }
  // If no pair had a path, the division below would be by zero.
  ASSERT_GT(plainTotal, 0);
  EXPECT_NEAR(leaningTotal / plainTotal, 1.0, 0.02);
}

// Refused are area numbers -1 and 64, and costs that are zero, negative, infinite or not a number.
// The texts also fix how the values are printed: a cost of 1 appears as "1", without decimals.
TEST_F(NavMeshTest, AreaCostOutOfRangeIsRefusedAndChangesNothing) {
  NavWorld& nav = NavWorld::Current();
  const float before = nav.GetAreaCost(NavMesh::WalkableArea);
  struct Case {
    int area;
    float cost;
    const char* text;
  } cases[] = {
      {-1, 1, "area cost 1 for area -1"},
      {64, 1, "for area 64"},
      {NavMesh::WalkableArea, 0, "area cost 0 for area 0"},
      {NavMesh::WalkableArea, -2, "area cost -2"},
      {NavMesh::WalkableArea, std::numeric_limits<float>::quiet_NaN(), "area cost nan"},
      {NavMesh::WalkableArea, std::numeric_limits<float>::infinity(), "area cost inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Log::ClearCapture();
    EXPECT_FALSE(nav.SetAreaCost(c.area, c.cost));
    EXPECT_TRUE(Logged(LogLevel::Warning, c.text));
    // The walkable cost is read back even for the two bad area numbers, so a write that landed on
    // the wrong area would show.
    EXPECT_EQ(nav.GetAreaCost(NavMesh::WalkableArea), before);
  }
}

}  // namespace
