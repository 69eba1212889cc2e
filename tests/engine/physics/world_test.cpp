// Colliders and bodies entering and leaving the world: bodies and colliders in either order or
// joined later, queries right after a change, trigger pairs between statics moved by hand, the
// ground and triggers, supports that go from under sleeping bodies, and scene unloads with and
// without kept objects.
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"
#include "trigger_log.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

// Runs colliders and bodies through changes while the engine is live, and checks that the physics
// world follows without leftovers or lost contacts. Most suites share one pattern: build objects,
// run frames, change something through a case's function, then compare positions, query results or
// the counts in a Heard. Each Heard is kept outside the listener that fills it, so it can still be
// read once the listener is gone. Where stays are counted exactly, time moves in single steps of
// 0.02 s instead of frames, because the number of fixed steps in a frame varies.
std::vector<std::string> Names(const std::vector<Ref<Collider>>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c->gameObject().name());
  return out;
}

// ---- bodies and their colliders ------------------------------------------------------------

struct JoinCase {
  const char* name;
  // Builds "crate" at (0, 3, 0): a 1 x 0.4 x 0.6 box and a body, in some order.
  void (*build)(EngineTest& t, GameObject& crate, std::function<void(int)> frames);
};

class BodyJoins : public EngineTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(BodyJoins, TheCrateFallsAsOneBodyAndLeavesNothingBehind) {
  Make("ground").AddComponent<GroundCollider>();
  auto& crate = Make("crate", false);
  crate.transform().SetPosition({0, 3, 0});
  GetParam().build(*this, crate, [this](int n) { Frames(n); });
  auto box = crate.GetComponent<BoxCollider>();
  ASSERT_TRUE(box);
  // Whatever the order of joining, the collider has to end up on this body and not as a static of
  // its own.
  EXPECT_TRUE(box->attachedRigidbody() == crate.GetComponent<Rigidbody>().Get());
  // The drop from y = 3 takes under a second; the rest of the three seconds lets the crate settle
  // on the ground at half its height, 0.4 / 2 = 0.2.
  Frames(60 * 3);
  EXPECT_NEAR(crate.transform().position().y, 0.2f, 0.03f);
  // A collider first added as a static could stay behind at the start when the body falls away. By
  // now the crate is far below this sphere, so anything found here is such a leftover.
  EXPECT_TRUE(Physics::OverlapSphere({0, 3, 0}, 0.5f).empty()) << "no static left where it started";
  // The crate's centre is about 0.2 above the ground, so a radius of 0.1 stays clear of it. A
  // single "crate" also shows that the collider isn't in the world twice.
  EXPECT_THAT(Names(Physics::OverlapSphere(crate.transform().position(), 0.1f, -1, QueryTriggerInteraction::Ignore)),
              testing::ElementsAre("crate"));
}

void AddBox(GameObject& g) { g.AddComponent<BoxCollider>()->size = {1, 0.4f, 0.6f}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyJoins,
    testing::Values(
        // A scene lists the collider first.
        JoinCase{"ColliderThenBody", [](EngineTest&, GameObject& g, std::function<void(int)>) {
                   AddBox(g);
                   g.AddComponent<Rigidbody>();
                   g.SetActive(true);
                 }},
        JoinCase{"BodyThenCollider", [](EngineTest&, GameObject& g, std::function<void(int)>) {
                   g.AddComponent<Rigidbody>();
                   AddBox(g);
                   g.SetActive(true);
                 }},
        JoinCase{"BodyAddedToALiveStatic", [](EngineTest&, GameObject& g, std::function<void(int)> frames) {
                   AddBox(g);
                   g.SetActive(true);
                   // The box lives as a static for three frames, so adding the body has to convert
                   // a collider that the world already holds.
                   frames(3);
                   g.AddComponent<Rigidbody>();
                 }},
        JoinCase{"ColliderAddedToALiveBody", [](EngineTest&, GameObject& g, std::function<void(int)> frames) {
                   // Gravity stays off while the body has no shape; otherwise it would start
                   // falling during the three frames below, before the box joins it.
                   g.AddComponent<Rigidbody>()->useGravity = false;
                   g.SetActive(true);
                   frames(3);
                   AddBox(g);
                   g.GetComponent<Rigidbody>()->useGravity = true;
                 }},
        JoinCase{"BodySwitchedOffAndOnInOneFrame", [](EngineTest&, GameObject& g, std::function<void(int)> frames) {
                   AddBox(g);
                   g.AddComponent<Rigidbody>();
                   g.SetActive(true);
                   frames(1);
                   // Both switches happen with no frame between them, so the world sees the body
                   // leave and return at once. The collider must be on the body again afterwards,
                   // not left as a static.
                   g.GetComponent<Rigidbody>()->SetEnabled(false);
                   g.GetComponent<Rigidbody>()->SetEnabled(true);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- queries right after a change ----------------------------------------------------------

TEST_F(EngineTest, QueriesSeeEnablesDisablesAndBodiesAtOnce) {
  auto& rock = Make("rock");
  rock.transform().SetPosition({0, 0, 5});
  rock.AddComponent<BoxCollider>();
  RaycastHit hit;
  // No frame or step runs anywhere in this test. Each query therefore has to take in pending
  // changes by itself.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "no step since it was enabled";
  EXPECT_EQ(hit.collider->gameObject().name(), "rock");
  // With no Rigidbody on the object, the collider is a static and has no body to name.
  EXPECT_FALSE(hit.collider->attachedRigidbody().HoldsReference());

  rock.AddComponent<Rigidbody>()->useGravity = false;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_TRUE(hit.collider->attachedRigidbody().HoldsReference());
  // Turning the static into a body has to replace its entry. If both stayed, this overlap would
  // return the rock twice.
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 0.1f).size(), 1u) << "in the world once, as the body";

  // The collider now belongs to a body, so disabling it has to take the shape off that body; the
  // Rigidbody itself stays enabled.
  rock.GetComponent<Collider>()->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, 1).empty());
}

// ---- triggers between statics moved by hand ------------------------------------------------

// A 2 m static trigger box at the origin and a bodiless capsule (radius 0.5) far off. Each move
// of a script is made by hand, then six single fixed steps run.
struct HandMove {
  const char* name;
  std::vector<std::function<void(GameObject& box, GameObject& capsule)>> moves;
  // Totals over all moves. With six steps to a move, a new overlap gives one enter and then five
  // stays, and a move that keeps the overlap gives six stays.
  int enters, stays, exits;
};

class StaticPairs : public EngineTest, public testing::WithParamInterface<HandMove> {};

TEST_P(StaticPairs, ReportEveryChangeAndStayWhileAtRest) {
  auto& box = Make("box", false);
  auto b = box.AddComponent<BoxCollider>();
  b->size = Vec3(2);
  b->isTrigger = true;
  Heard heard;
  // The log is set while the box is inactive, because TriggerLog's callbacks write through this
  // pointer without a null check.
  box.AddComponent<TriggerLog>()->heard = &heard;
  box.SetActive(true);
  auto& capsule = Make("capsule");
  capsule.transform().SetPosition({10, 0, 0});
  capsule.AddComponent<CapsuleCollider>();
  // The capsule waits 10 m away, so these frames add nothing to the counts.
  Frames(3);
  for (const auto& move : GetParam().moves) {
    move(box, capsule);
    // One fixed step per call is what makes the stay counts exact; a frame of another length could
    // run none or several.
    for (int i = 0; i < 6; ++i) engine().Step(0.02f);
  }
  EXPECT_EQ(heard.enters, GetParam().enters);
  EXPECT_EQ(heard.stays, GetParam().stays);
  EXPECT_EQ(heard.exits, GetParam().exits);
}

// The point is captured by value because the returned function is stored in the case table and
// runs long after this call has ended.
const auto kCapsuleTo = [](Vec3 p) { return [p](GameObject&, GameObject& c) { c.transform().SetPosition(p); }; };
const auto kBoxTo = [](Vec3 p) { return [p](GameObject& b, GameObject&) { b.transform().SetPosition(p); }; };

INSTANTIATE_TEST_SUITE_P(
    Cases, StaticPairs,
    testing::Values(HandMove{"CapsuleInOutAndInAgain",
                             {kCapsuleTo({0.5f, 0, 0}), kCapsuleTo({10, 0, 0}), kCapsuleTo({0, 0, 0})}, 2, 10, 1},
                    HandMove{"TriggerOntoTheCapsuleAndAway",
                             {kCapsuleTo({4, 0, 0}), kBoxTo({4, 0.2f, 0}), kBoxTo({0, 0, 0})}, 1, 5, 1},
                    HandMove{"CapsuleNudgedInside",
                             {kCapsuleTo({0.5f, 0, 0}), kCapsuleTo({0.4f, 0, 0}), kCapsuleTo({0.3f, 0, 0})}, 1, 17, 0},
                    // A new size is a new shape: the contact ends silently and starts afresh.
                    HandMove{"CapsuleResizedInside",
                             {kCapsuleTo({0.5f, 0, 0}),
                              [](GameObject&, GameObject& c) { c.GetComponent<CapsuleCollider>()->radius = 0.3f; }},
                             2, 10, 0},
                    // Statics at rest are not worked out again each step: every value they
                    // are made from must still be seen to change.
                    HandMove{"CapsuleShiftedByItsCentre",
                             {[](GameObject&, GameObject& c) { c.GetComponent<Collider>()->center = {-9.5f, 0, 0}; }},
                             1, 5, 0},
                    HandMove{"TriggerTurnedOntoTheCapsule",
                             {kCapsuleTo({1.8f, 0, 0}),
                              [](GameObject& b, GameObject&) { b.transform().SetEulerAngles({0, 45, 0}); }},
                             1, 5, 0},
                    HandMove{"TriggerScaledOverTheCapsule",
                             {kCapsuleTo({3, 0, 0}),
                              [](GameObject& b, GameObject&) { b.transform().SetLocalScale(Vec3(3)); }},
                             1, 5, 0},
                    HandMove{"TriggerMadeSolidAndATriggerAgain",
                             {kCapsuleTo({0.5f, 0, 0}),
                              [](GameObject& b, GameObject&) { b.GetComponent<Collider>()->isTrigger = false; },
                              [](GameObject& b, GameObject&) { b.GetComponent<Collider>()->isTrigger = true; }},
                             2, 10, 0},
                    HandMove{"CapsuleSwitchedOffAndOnInOneFrame",
                             {kCapsuleTo({0.5f, 0, 0}), [](GameObject&, GameObject& c) {
                                // No step runs between the two calls, yet the contact must not
                                // carry on. It ends without an exit and starts again with a second
                                // enter.
                                c.SetActive(false);
                                c.SetActive(true);
                              }},
                             2, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, TriggersHearABoundedGroundButNotTheUnboundedOne) {
  Make("ground").AddComponent<GroundCollider>();
  auto& slab = Make("slab");
  slab.transform().SetPosition({50, 0, 0});
  // Giving the ground a size is what makes it bounded: this one covers x 45..55 and lies at the
  // same height as the unbounded ground.
  slab.AddComponent<GroundCollider>()->size = {10, 10};
  Heard onGround, onSlab;
  // Both zones cut through y = 0, so both overlap the unbounded ground, and the second overlaps
  // the slab as well.
  for (auto [name, x, heard] : {std::tuple{"zone", 0.0f, &onGround}, std::tuple{"slabZone", 50.0f, &onSlab}}) {
    auto& zone = Make(name, false);
    zone.transform().SetPosition({x, 0, 0});
    auto s = zone.AddComponent<SphereCollider>();
    s->isTrigger = true;
    zone.AddComponent<TriggerLog>()->heard = heard;
    zone.SetActive(true);
  }
  Frames(5);
  EXPECT_EQ(onGround.enters, 0);
  // The list has to hold the slab alone. A second entry "ground" would mean that the unbounded
  // ground is reported too.
  EXPECT_THAT(onSlab.others, testing::ElementsAre("slab"));
}

// ---- supports that go ----------------------------------------------------------------------

struct SupportCase {
  const char* name;
  void (*remove)(Engine& e, GameObject& table);
  bool atOnce;  // gone before the next frame (a scene load waits for it)
};

class SupportGoes : public EngineTest, public testing::WithParamInterface<SupportCase> {};

TEST_P(SupportGoes, TheSleeperOnItWakesAtOnceAndFalls) {
  auto& ground = Make("ground");
  ground.AddComponent<GroundCollider>();
  // The ground and the ball are kept for the case that loads another scene: the table must be the
  // one thing that goes.
  engine().DontDestroyOnLoad(ground);
  auto& table = Make("table");
  table.transform().SetPosition({0, 1, 0});
  table.AddComponent<BoxCollider>()->size = Vec3(2, 0.2f, 2);
  auto& ball = Make("ball", false);
  // The table's top is at 1 + 0.1 = 1.1, so the ball rests with its centre at 1.35; starting at
  // 1.4 it drops 5 cm and soon lies still.
  ball.transform().SetPosition({0, 1.4f, 0});
  ball.AddComponent<SphereCollider>()->radius = 0.25f;
  auto rb = ball.AddComponent<Rigidbody>();
  engine().DontDestroyOnLoad(ball);
  ball.SetActive(true);
  // Scene 0 succeeds without staging any objects, so loading it does nothing but unload the table.
  engine().SetBuildList({{"empty", [](Engine&, StagedScene&, std::string&) { return true; }}});
  Frames(60 * 4);
  // The case means something only if the ball sleeps here. A sleeping body isn't moved by the
  // simulation, so without a wake-up it would hang in the air once the table is gone.
  ASSERT_TRUE(rb->IsSleeping());
  GetParam().remove(engine(), table);
  if (GetParam().atOnce) {
    EXPECT_FALSE(rb->IsSleeping()) << "before any step";
  }
  Frames(60 * 3);
  // The ball must have come down to the ground, where its centre is one radius above y = 0.
  EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SupportGoes,
    testing::Values(
        SupportCase{"Disabled", [](Engine&, GameObject& t) { t.GetComponent<Collider>()->SetEnabled(false); }, true},
        SupportCase{"Deactivated", [](Engine&, GameObject& t) { t.SetActive(false); }, true},
        SupportCase{"UnloadedWithItsScene", [](Engine& e, GameObject&) { e.LoadScene(0); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- scene unloads -------------------------------------------------------------------------

// Scene 0: ground, a wall of boxes, a 10 m trigger zone and crates falling into it. Scene 1: a
// lower ground, its own zone and a crate falling into it.
class Unload : public EngineTest {
 protected:
  // Only the build functions are registered here; they run when a test loads a scene. They capture
  // this to reach the helpers and the two logs.
  Unload() {
    std::vector<SceneEntry> list;
    list.push_back({"yard", [this](Engine& e, StagedScene& s, std::string&) {
                      Stage(e, s, "ground").AddComponent<GroundCollider>();
                      for (int i = 0; i < 20; ++i) {
                        GameObject& box = Stage(e, s, "wall");
                        box.transform().SetPosition({static_cast<float>(i), 0.5f, 10});
                        box.AddComponent<BoxCollider>();
                      }
                      Zone(e, s, "yardZone", &yardZone);
                      // The crates start at x -2..2 and y 2..6, above the zone, whose top is at y
                      // = 1. Each therefore falls in and gives an enter of its own, five in all.
                      for (int i = 0; i < 5; ++i) Crate(e, s, {static_cast<float>(i) - 2, 2.0f + i, 0});
                      return true;
                    }});
    list.push_back({"camp", [this](Engine& e, StagedScene& s, std::string&) {
                      GameObject& g = Stage(e, s, "lowGround");
                      g.transform().SetPosition({0, -1, 0});
                      g.AddComponent<GroundCollider>();
                      // This zone spans y -1..1, so it touches the lower ground. That ground is
                      // unbounded and isn't reported, which leaves the crate as the one thing to
                      // hear.
                      Zone(e, s, "campZone", &campZone);
                      Crate(e, s, {0, 2, 0});
                      return true;
                    }});
    engine().SetBuildList(std::move(list));
  }

  // Creates the object through the engine and lists it in the staged scene, so every object of a
  // scene has to go through here.
  GameObject& Stage(Engine& e, StagedScene& s, const std::string& name) {
    GameObject& g = e.CreateStagedObject(name);
    s.objects.push_back(&g);
    return g;
  }
  void Zone(Engine& e, StagedScene& s, const std::string& name, Heard* heard) {
    GameObject& zone = Stage(e, s, name);
    auto c = zone.AddComponent<BoxCollider>();
    c->size = {10, 2, 10};
    c->isTrigger = true;
    zone.AddComponent<TriggerLog>()->heard = heard;
  }
  void Crate(Engine& e, StagedScene& s, const Vec3& at) {
    GameObject& crate = Stage(e, s, "crate");
    crate.transform().SetPosition(at);
    crate.AddComponent<BoxCollider>()->size = Vec3(0.4f);
    crate.AddComponent<Rigidbody>();
  }

  // Exactly n fixed steps.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine().Step(0.02f);
  }

  Heard yardZone, campZone;
};

TEST_F(Unload, TheNextSceneGetsAWorkingWorldAndNothingOfTheLast) {
  engine().LoadScene(0);
  Frames(120);
  // Confirms that the first scene was really working before it is unloaded; without contacts to
  // lose, the check for silent exits would prove nothing.
  ASSERT_EQ(yardZone.enters, 5);
  engine().LoadScene(1);
  Frames(120);
  EXPECT_EQ(yardZone.exits, 0) << "ended with its scene, silently";
  EXPECT_EQ(campZone.enters, 1);
  EXPECT_THAT(campZone.others, testing::ElementsAre("crate"));
  auto crate = engine().Find("crate");
  ASSERT_TRUE(crate);
  // The ground is at -1 and the crate's half height is 0.2, so it rests at -0.8. Had the old
  // ground stayed in the world, the crate would have stopped at 0.2.
  EXPECT_NEAR(crate->transform().position().y, -0.8f, 0.03f) << "resting on the new ground";
  // One of the old wall's boxes stood with its centre exactly here. The sphere reaches down to y =
  // -0.5 and so misses the new ground at -1.
  EXPECT_TRUE(Physics::OverlapSphere({10, 0.5f, 10}, 1).empty());
  RaycastHit hit;
  // The ray passes through the places of the old wall box and the old ground at y = 0, so hitting
  // the lower ground at -1 shows that both are gone.
  ASSERT_TRUE(Physics::Raycast({10, 5, 10}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "lowGround");
  EXPECT_NEAR(hit.point.y, -1, 1e-3f);
}

TEST_F(Unload, KeptObjectsGoOnTogether) {
  // A kept trigger zone with a kept kinematic post inside it, and a kept ball on kept ground.
  auto& zone = Make("keptZone", false);
  zone.transform().SetPosition({30, 0, 0});
  auto z = zone.AddComponent<SphereCollider>();
  z->radius = 2;
  z->isTrigger = true;
  Heard kept;
  zone.AddComponent<TriggerLog>()->heard = &kept;
  auto& post = Make("keptPost", false);
  post.transform().SetPosition({30.5f, 0, 0});
  post.AddComponent<CapsuleCollider>();
  // Kinematic, so that gravity doesn't pull the post out of the zone during the steps and end the
  // contact being watched.
  post.AddComponent<Rigidbody>()->isKinematic = true;
  auto& floor = Make("keptFloor");
  floor.transform().SetPosition({40, 0, 0});
  floor.AddComponent<GroundCollider>()->size = {4, 4};
  auto& ball = Make("keptBall", false);
  ball.transform().SetPosition({40, 2, 0});
  ball.AddComponent<SphereCollider>()->radius = 0.25f;
  ball.AddComponent<Rigidbody>();
  for (GameObject* g : {&zone, &post, &floor, &ball}) {
    engine().DontDestroyOnLoad(*g);
    g->SetActive(true);
  }
  engine().LoadScene(0);
  Steps(50);
  ASSERT_EQ(kept.enters, 1);
  // The loads go back and forth, so the kept objects live through both scenes' unloads and the
  // return of a scene already seen.
  for (int scene : {1, 0, 1}) {
    engine().LoadScene(scene);
    Steps(25);
  }
  EXPECT_EQ(kept.enters, 1);
  // Of the first 50 steps one is the enter and 49 are stays; the three loads add 25 each, 124 in
  // all. A single step lost or a contact restarted during a load would change this number.
  EXPECT_EQ(kept.stays, 49 + 3 * 25);
  EXPECT_EQ(kept.exits, 0);
  // The last scene's own ground is at -1, so the kept floor at y = 0 must be what holds the ball
  // at 0.25.
  EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.03f);
  // The zone ends at x = 32 and the post's side is now at 34.5. A real separation, unlike an
  // unload, has to be reported as an exit in the very next step.
  post.transform().SetPosition({35, 0, 0});
  Steps(1);
  EXPECT_EQ(kept.exits, 1);
}

}  // namespace
