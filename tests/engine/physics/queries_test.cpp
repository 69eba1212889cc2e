// World queries and collider geometry: overlap spheres with masks and triggers, raycasts,
// penetration, closest points and bounds.
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Checks physics queries against positions worked out by hand, in two groups. The first builds a
// small world, queries it and compares collider lists, ray hits and push-out vectors; most lists
// become "object:Type" strings, so that two colliders on one object can be told apart. The second
// asks single colliders for their closest point with no frame run after placing them, so the
// answer has to follow the current transform. Many expected values rest on default shapes: a unit
// box, a sphere of radius 0.5 and a capsule of radius 0.5 and height 2.
std::vector<std::string> Names(const std::vector<Ref<Collider>>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c->gameObject().name() + ":" + c->type().name);
  return out;
}

// A rock on layer 3, a trigger zone, an item with two colliders on a body, and a far-off box.
class Overlap : public EngineTest {
 protected:
  Overlap() {
    auto& rock = Make("rock");
    rock.SetLayer(3);
    // The unit box covers x 0.7..1.7 here, so a 1 m sphere at the origin reaches it although the
    // rock's centre lies outside that sphere.
    rock.transform().SetPosition({1.2f, 0, 0});
    rock.AddComponent<BoxCollider>();

    auto& zone = Make("zone");
    zone.transform().SetPosition({0, 0, -2});
    auto s = zone.AddComponent<SphereCollider>();
    s->radius = 1.5f;
    s->isTrigger = true;

    auto& item = Make("item", false);
    item.transform().SetPosition({0, 0, 0.5f});
    item.AddComponent<BoxCollider>()->size = Vec3(0.2f);
    auto handle = item.AddComponent<SphereCollider>();
    handle->radius = 0.1f;
    handle->center = {0, 0.3f, 0};
    item.AddComponent<Rigidbody>()->useGravity = false;
    item.SetActive(true);

    Make("far").AddComponent<BoxCollider>();
    // The box is moved after its collider was added. Unless the frame below carries the move into
    // the world, it would still be found at the origin and spoil the expected lists.
    engine().Find("far")->transform().SetPosition({10, 0, 0});
    Frames(1);
  }
};

TEST_F(Overlap, ReturnsCollidersInCreationOrderHonouringMaskAndTriggers) {
  EXPECT_THAT(Names(Physics::OverlapSphere({0, 0, 0}, 1)),
              ElementsAre("rock:BoxCollider", "zone:SphereCollider", "item:BoxCollider", "item:SphereCollider"));
  // Clearing bit 3 leaves out the rock's layer alone; the next query keeps that bit alone and gets
  // the rock alone.
  EXPECT_THAT(Names(Physics::OverlapSphere({0, 0, 0}, 1, ~(1 << 3))),
              ElementsAre("zone:SphereCollider", "item:BoxCollider", "item:SphereCollider"));
  EXPECT_THAT(Names(Physics::OverlapSphere({0, 0, 0}, 1, 1 << 3)), ElementsAre("rock:BoxCollider"));
  EXPECT_THAT(Names(Physics::OverlapSphere({0, 0, 0}, 1, -1, QueryTriggerInteraction::Ignore)),
              ElementsAre("rock:BoxCollider", "item:BoxCollider", "item:SphereCollider"));
  // This changes what a query does when it names no trigger mode. The zone drops out of the plain
  // call, 4 - 1 = 3, while an explicit Collide still overrides the setting and finds all 4.
  Physics::SetQueriesHitTriggers(false);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1).size(), 3u);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, -1, QueryTriggerInteraction::Collide).size(), 4u);
}

TEST_F(Overlap, ExactShapesNotBoxes) {
  // 0.1 m from a corner is no touch; a sphere reaching exactly to a face is.
  EXPECT_TRUE(Physics::OverlapSphere({2.2f, 0.6f, 0.6f}, 0.1f, 1 << 3).empty());
  // The rock's face is at 1.2 + 0.5 = 1.7 and the sphere reaches 2.2 - 0.5 = 1.7, so the overlap
  // comparison has to include equality.
  EXPECT_EQ(Physics::OverlapSphere({2.2f, 0, 0}, 0.5f, 1 << 3).size(), 1u);
}

TEST_F(Overlap, DistinctObjectsCountsAnItemOnce) {
  // The overlap returns four colliders, two of them on the item. The item must appear once, at the
  // place of its first collider, so the creation order survives.
  const auto objects = Physics::DistinctObjects(Physics::OverlapSphere({0, 0, 0}, 1));
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o->name());
  EXPECT_THAT(names, ElementsAre("rock", "zone", "item"));
}

TEST_F(Overlap, SkipsDisabledAndDestroyedAndFillsTheCallersVector) {
  engine().Find("rock")->GetComponent<Collider>()->SetEnabled(false);
  engine::Destroy(*engine().Find("zone"));
  // Five null refs go in and two results come out. The vector has to be cut down to the results,
  // not just overwritten at the front, because Names dereferences every element.
  std::vector<Ref<Collider>> out(5);
  EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 1, out), 2u);
  EXPECT_THAT(Names(out), ElementsAre("item:BoxCollider", "item:SphereCollider"));
}

TEST_F(Overlap, FollowsMovesAfterTheNextStepOrASync) {
  auto far = engine().Find("far");
  // No frame runs between this move and the query, so SyncTransforms alone has to bring the static
  // box to its new place.
  far->transform().SetPosition({0, 0, 30});
  Physics::SyncTransforms();
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 30}, 1).size(), 1u);
  // Bodies are found where the simulation moved them.
  auto item = engine().Find("item");
  item->GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
  Frames(60);
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0.5f}, 0.2f, -1, QueryTriggerInteraction::Ignore).empty());
  // The box surrounds the query centre, and the sphere's nearest point is 0.3 - 0.1 = 0.2 above
  // it, so a radius of 0.25 reaches both colliders.
  EXPECT_EQ(Physics::OverlapSphere(item->transform().position(), 0.25f).size(), 2u);
}

TEST_F(Overlap, RaycastFindsTheNearestAndHonoursTheMask) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({5, 0, 0}, {-1, 0, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "rock");
  EXPECT_NEAR(hit.point.x, 1.7f, 1e-3f);
  EXPECT_NEAR(hit.distance, 3.3f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, 1, 1e-3f);
  // At z = 0.5 the ray grazes the rock's side face, so the mask takes the rock out and leaves the
  // item's box, whose face is at x = 0.1.
  ASSERT_TRUE(Physics::Raycast({5, 0, 0.5f}, {-1, 0, 0}, hit, 100, ~(1 << 3)));
  EXPECT_EQ(hit.collider->gameObject().name(), "item");
  EXPECT_NEAR(hit.point.x, 0.1f, 1e-3f);
  // The body's second collider is told apart from its first.
  ASSERT_TRUE(Physics::Raycast({0, 5, 0.5f}, {0, -1, 0}, hit, 100, ~(1 << 3)));
  EXPECT_EQ(hit.collider->type().name, "SphereCollider");
  // The rock is 3.3 m away, so a ray limited to 3 m stops short of it.
  EXPECT_FALSE(Physics::Raycast({5, 0, 0}, {-1, 0, 0}, 3.0f));
  // A zero direction can't be normalised; it has to count as a miss.
  EXPECT_FALSE(Physics::Raycast({5, 0, 0}, {0, 0, 0}, hit));
}

TEST_F(EngineTest, PenetrationPointsOutOfTheWall) {
  auto& wall = Make("wall");
  wall.AddComponent<BoxCollider>()->size = {0.2f, 3, 4};
  auto& player = Make("player");
  auto capsule = player.AddComponent<CapsuleCollider>();
  Frames(1);
  std::vector<Penetration> hits;
  // The capsule is tested at the pose passed in, not at the player's own place. At x = -0.5 its
  // side reaches x = 0, which is 0.1 past the wall's face at -0.1. The single hit also shows that
  // the capsule doesn't report itself.
  ASSERT_EQ(Physics::ComputePenetrations(*capsule, {-0.5f, 0, 0}, math::Identity(), hits), 1u);
  EXPECT_EQ(hits[0].collider->gameObject().name(), "wall");
  EXPECT_NEAR(hits[0].direction.x, -1, 1e-3f);
  EXPECT_NEAR(hits[0].distance, 0.1f, 1e-3f);
  // Here the side reaches -0.11, leaving a gap of 0.01, and near contact must not count as
  // penetration.
  EXPECT_EQ(Physics::ComputePenetrations(*capsule, {-0.61f, 0, 0}, math::Identity(), hits), 0u);
  // The mask ~1 clears layer 0, where the wall is, so the overlap found above must vanish.
  EXPECT_EQ(Physics::ComputePenetrations(*capsule, {-0.5f, 0, 0}, math::Identity(), hits, ~1), 0u);
}

// ---- geometry --------------------------------------------------------------------------------

struct ClosestCase {
  const char* name;
  Vec3 query;
  Vec3 expected;
};
// GoogleTest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const ClosestCase& c, std::ostream* os) { *os << c.name; }

// A box 2 x 1 x 4 scaled by 2 on x, turned 90 degrees about y, its centre offset by (0, 1, 0),
// at (10, 0, 0): it covers x 8..12, y 0.5..1.5, z -2..2.
class BoxClosest : public EngineTest, public testing::WithParamInterface<ClosestCase> {};

TEST_P(BoxClosest, IsOnTheTurnedScaledOffsetBox) {
  auto& g = Make("box");
  g.transform().SetPosition({10, 0, 0});
  g.transform().SetEulerAngles({0, 90, 0});
  g.transform().SetLocalScale({2, 1, 1});
  auto b = g.AddComponent<BoxCollider>();
  b->size = {2, 1, 4};
  b->center = {0, 1, 0};
  // The point is clamped in the box's own axes and brought back to the world. The turn swaps the
  // sides: local x, 2 * 2 = 4 long, lies along world z, and local z, 4 long, along world x.
  const Vec3 p = b->ClosestPoint(GetParam().query);
  EXPECT_NEAR(p.x, GetParam().expected.x, 1e-4f);
  EXPECT_NEAR(p.y, GetParam().expected.y, 1e-4f);
  EXPECT_NEAR(p.z, GetParam().expected.z, 1e-4f);
  const Bounds bb = b->bounds();
  EXPECT_NEAR(bb.min().x, 8, 1e-4f);
  EXPECT_NEAR(bb.max().z, 2, 1e-4f);
}

// The outside cases clamp one, two and three axes in turn. For the corner, (15, -3, -9) has every
// coordinate out of range and ends at (12, 0.5, -2).
INSTANTIATE_TEST_SUITE_P(Cases, BoxClosest,
                         testing::Values(ClosestCase{"InsideIsItself", {9, 1, 1}, {9, 1, 1}},
                                         ClosestCase{"BeyondAFace", {20, 1, 0}, {12, 1, 0}},
                                         ClosestCase{"PastAnEdge", {0, 5, 0}, {8, 1.5f, 0}},
                                         ClosestCase{"PastACorner", {15, -3, -9}, {12, 0.5f, -2}}),
                         [](const auto& info) { return std::string(info.param.name); });

class SphereClosest : public EngineTest, public testing::WithParamInterface<ClosestCase> {};

// Radius 0.5 scaled by 2 at (0, 1, 0), offset by (1, 0, 0) of local space: centre (2, 1, 0), radius 1.
TEST_P(SphereClosest, IsOnTheScaledOffsetSphere) {
  auto& g = Make("ball");
  g.transform().SetPosition({0, 1, 0});
  g.transform().SetLocalScale(Vec3(2));
  auto s = g.AddComponent<SphereCollider>();
  s->center = {1, 0, 0};
  const Vec3 p = s->ClosestPoint(GetParam().query);
  EXPECT_NEAR(glm::length(p - GetParam().expected), 0, 1e-4f);
}

// For the diagonal, the query lies (3, 3, 0) from the centre (2, 1, 0). Scaled to the radius of 1
// that is 0.7071 on x and y, added to the centre.
INSTANTIATE_TEST_SUITE_P(Cases, SphereClosest,
                         testing::Values(ClosestCase{"InsideIsItself", {2.3f, 1.2f, -0.1f}, {2.3f, 1.2f, -0.1f}},
                                         ClosestCase{"Above", {2, 9, 0}, {2, 2, 0}},
                                         ClosestCase{"Diagonal", {5, 4, 0}, {2 + 0.70710678f, 1 + 0.70710678f, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, CapsuleAndGroundClosestPoints) {
  auto& p = Make("player");
  p.transform().SetPosition({0, 1, 0});
  auto c = p.AddComponent<CapsuleCollider>();
  // At y = 1 the capsule spans y 0..2, and its straight part 0.5..1.5. A query at height 1.2
  // therefore meets the side at the full radius, and one from above meets the cap's top at 2.
  EXPECT_NEAR(glm::length(c->ClosestPoint({3, 1.2f, 0}) - Vec3(0.5f, 1.2f, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::length(c->ClosestPoint({0, 9, 0}) - Vec3(0, 2, 0)), 0, 1e-4f);

  auto& g = Make("ground");
  g.transform().SetPosition({0, -1, 0});
  auto ground = g.AddComponent<GroundCollider>();
  EXPECT_NEAR(glm::length(ground->ClosestPoint({4, 3, 5}) - Vec3(4, -1, 5)), 0, 1e-4f);
  // The ground is solid below its surface, so a point under it is inside and comes back unchanged.
  EXPECT_EQ(ground->ClosestPoint({4, -3, 5}), Vec3(4, -3, 5));
  ground->size = {2, 2};
  // A 2 x 2 size reaches 1 m each way from the centre, so x = 4 is now clamped to 1, while the
  // ground without a size let it through above.
  EXPECT_NEAR(glm::length(ground->ClosestPoint({4, 3, 0}) - Vec3(1, -1, 0)), 0, 1e-4f);
}

}  // namespace
