// Rigid bodies: force modes, explosions, falling to rest, kinematic and teleported bodies.
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

class Bodies : public EngineTest {
 protected:
  // The object is made inactive and switched on last, so the body enters the simulation with its
  // collider, mass and gravity setting in place. Gravity is off unless asked for, which leaves the
  // tested force as the one cause of motion.
  Rigidbody& Ball(const Vec3& at, float mass = 1, bool gravity = false) {
    auto& g = Make("ball", false);
    g.transform().SetPosition(at);
    g.AddComponent<SphereCollider>()->radius = 0.25f;
    auto rb = g.AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = gravity;
    g.SetActive(true);
    return *rb;
  }
  // A size of {0, 0} means ground without bounds; other sizes make a finite slab.
  void Ground(float y = 0, Vec2 size = {0, 0}) {
    auto& g = Make("ground");
    g.transform().SetPosition({0, y, 0});
    g.AddComponent<GroundCollider>()->size = size;
  }
  // Runs exactly one fixed step.
  void OneStep() { engine().Step(0.02f); }
};

struct ForceCase {
  const char* name;
  ForceMode mode;
  float expectedDv;  // for 10 N-ish along x on 2 kg over one 0.02 s step
};
void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

class ForceModes : public Bodies, public testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityByTheirRule) {
  Rigidbody& rb = Ball({0, 5, 0}, 2);
  rb.AddForce({10, 0, 0}, GetParam().mode);
  OneStep();
  EXPECT_NEAR(rb.velocity().x, GetParam().expectedDv, 1e-3f);
  EXPECT_NEAR(rb.velocity().y, 0, 1e-4f);
  // Force and Acceleration last one step only.
  OneStep();
  // The second step adds no force, so the speed must neither grow, which would mean the force was
  // kept, nor fade by more than the tolerance.
  EXPECT_NEAR(rb.velocity().x, GetParam().expectedDv, 1e-3f);
}

// On 2 kg for 0.02 s, Force gives 10 / 2 * 0.02 = 0.1 m/s and Acceleration, which ignores mass,
// gives 0.2. Impulse ignores time and gives 10 / 2 = 5, and VelocityChange ignores both and gives
// 10.
INSTANTIATE_TEST_SUITE_P(Cases, ForceModes,
                         testing::Values(ForceCase{"Force", ForceMode::Force, 10.0f / 2 * 0.02f},
                                         ForceCase{"Acceleration", ForceMode::Acceleration, 10.0f * 0.02f},
                                         ForceCase{"Impulse", ForceMode::Impulse, 10.0f / 2},
                                         ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bodies, KinematicBodyIgnoresForces) {
  Rigidbody& rb = Ball({0, 5, 0});
  // The flag is changed on a body that is already active, so the step below has to pick it up from
  // the field.
  rb.isKinematic = true;
  OneStep();
  rb.AddForce({0, 100, 0}, ForceMode::Impulse);
  Frames(10);
  EXPECT_NEAR(rb.transform().position().y, 5, 1e-5f);
}

TEST_F(Bodies, KinematicBodySetFreeTakesAnImpulseInTheSameFrame) {
  Rigidbody& rb = Ball({0, 5, 0});
  rb.isKinematic = true;
  OneStep();
  rb.isKinematic = false;
  // No step runs between clearing the flag and the impulse. The body must already be treated as
  // dynamic at this call, or the impulse would be lost.
  rb.AddForce({0, 0, 3}, ForceMode::Impulse);
  OneStep();
  // An impulse of 3 on 1 kg gives 3 m/s.
  EXPECT_NEAR(rb.velocity().z, 3, 1e-4f);
}

struct ExplosionCase {
  const char* name;
  Vec3 body;
  float upwards;
  float expectedSpeed;  // 100 * (1 - d / 5) / 1 kg * 0.02 s
};
void PrintTo(const ExplosionCase& c, std::ostream* os) { *os << c.name; }

class Explosion : public Bodies, public testing::WithParamInterface<ExplosionCase> {};

TEST_P(Explosion, PushesAwayWithLinearFalloff) {
  const ExplosionCase& c = GetParam();
  Rigidbody& rb = Ball(c.body);
  rb.AddExplosionForce(100, {0, 0, 0}, 5, c.upwards);
  OneStep();
  const Vec3 v = rb.velocity();
  // For a body 2 m away the falloff is 1 - 2 / 5 = 0.6, so 60 N act on 1 kg for 0.02 s and give
  // 1.2 m/s.
  EXPECT_NEAR(glm::length(v), c.expectedSpeed, 1e-3f);
  // A body at or beyond the radius has no velocity, and so no direction to check. Comparing with 0
  // exactly works because the table holds a literal 0.
  if (c.expectedSpeed == 0) return;
  // The upwards value lowers the point the push comes from, but not the strength. With 1 and a
  // body at {2, 0, 0} the push goes along {2, 1, 0}, while the falloff still uses the true
  // distance of 2 and stays at 0.6.
  const Vec3 from = Vec3(0, -c.upwards, 0);
  // The dot product is compared with 0.99 times the product of both lengths, which allows an angle
  // of about 8 degrees without dividing.
  EXPECT_GT(glm::dot(v, c.body - from), 0.99f * glm::length(v) * glm::length(c.body - from));
  Frames(30);
  EXPECT_GT(glm::length(rb.transform().position()), glm::length(c.body));
}

INSTANTIATE_TEST_SUITE_P(Cases, Explosion,
                         testing::Values(ExplosionCase{"Near", {2, 0, 0}, 0, 100 * 0.6f * 0.02f},
                                         ExplosionCase{"Far", {0, 0, 4}, 0, 100 * 0.2f * 0.02f},
                                         ExplosionCase{"UpwardsModifierLifts", {2, 0, 0}, 1, 100 * 0.6f * 0.02f},
                                         ExplosionCase{"AtTheRadius", {5, 0, 0}, 0, 0},
                                         ExplosionCase{"BeyondTheRadius", {0, 6, 0}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RestCase {
  const char* name;
  // Adds the collider and may also scale the object. It runs while the object is inactive, before
  // the body is added.
  void (*add)(GameObject&);
  Vec3 euler;         // initial tilt, so it tumbles
  bool boundedGround;  // a finite slab instead of the unbounded ground
  float restY;         // the origin's height at rest on ground at y = 1
};
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class ComesToRest : public Bodies, public testing::WithParamInterface<RestCase> {};

TEST_P(ComesToRest, OnTheGround) {
  const RestCase& c = GetParam();
  Ground(1, c.boundedGround ? Vec2(20, 20) : Vec2(0, 0));
  auto& g = Make("item", false);
  g.transform().SetPosition({0.3f, 4, -0.2f});
  g.transform().SetEulerAngles(c.euler);
  c.add(g);
  auto rb = g.AddComponent<Rigidbody>();
  g.SetActive(true);
  // Six seconds at 60 frames each give the tilted shapes time to fall, tip over and lie still.
  Frames(60 * 6);
  EXPECT_NEAR(g.transform().position().y, c.restY, 0.03f);
  EXPECT_LT(glm::length(rb->velocity()), 0.05f);
  // Tumbling may carry the item sideways, but being thrown off by the contact would take it past
  // this limit.
  EXPECT_LT(glm::length(g.transform().position() - Vec3(0.3f, c.restY, -0.2f)), 1.5f);
}

// The resting height is the ground's 1 plus half the shape's height: 1 + 0.4 / 2 = 1.2 for the
// box, and 1 + 0.5 / 2 = 1.25 for the scaled one. The capsule ends on its side, so its radius of
// 0.25 counts and not its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComesToRest,
    testing::Values(
        RestCase{"Box", [](GameObject& g) { g.AddComponent<BoxCollider>()->size = Vec3(1, 0.4f, 0.6f); }, {0, 0, 0}, false, 1.2f},
        RestCase{"TumblingBoxOnSlab", [](GameObject& g) { g.AddComponent<BoxCollider>(); }, {25, 40, 15}, true, 1.5f},
        RestCase{"Sphere", [](GameObject& g) { g.AddComponent<SphereCollider>()->radius = 0.3f; }, {0, 0, 0}, false, 1.3f},
        // A log lies down on its side.
        RestCase{"TumblingCapsule", [](GameObject& g) { g.AddComponent<CapsuleCollider>()->radius = 0.25f; }, {10, 0, 5}, false, 1.25f},
        RestCase{"ScaledBox", [](GameObject& g) {
                   g.transform().SetLocalScale({2, 0.5f, 2});
                   g.AddComponent<BoxCollider>();
                 }, {0, 0, 0}, false, 1.25f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bodies, RestsOnAStaticBoxAndFallsWhenItGoes) {
  Ground(0);
  auto& table = Make("table");
  table.transform().SetPosition({0, 1, 0});
  table.AddComponent<BoxCollider>()->size = Vec3(2, 0.2f, 2);
  Rigidbody& rb = Ball({0, 2, 0}, 1, true);
  Frames(60 * 4);
  // The table top is at 1 + 0.2 / 2 = 1.1, and the ball's radius adds 0.25.
  EXPECT_NEAR(rb.transform().position().y, 1.35f, 0.03f);
  // The ball has had four seconds to come to rest on the table. Removing its support must set it
  // moving again, or it would hang at 1.35.
  engine::Destroy(table);
  Frames(60 * 3);
  EXPECT_NEAR(rb.transform().position().y, 0.25f, 0.03f);
}

// Few solver passes and a short sleep delay must still leave a stack standing at its true
// heights, asleep, rather than sunk into each other or frozen mid-settle.
TEST_F(Bodies, StackOfCratesSettlesAndSleeps) {
  Ground(0);
  std::vector<Ref<Rigidbody>> crates;
  for (int i = 0; i < 3; ++i) {
    auto& g = Make("crate", false);
    // The centres start at 0.55, 1.65 and 2.75, which leaves 0.1 m between crates, so each one
    // lands on the one below. The sideways shift of 2 cm per crate makes the stack slightly
    // uneven, and the check on x asks that it neither slides nor is straightened.
    g.transform().SetPosition({0.02f * i, 0.55f + 1.1f * i, 0});
    g.AddComponent<BoxCollider>();
    crates.push_back(g.AddComponent<Rigidbody>());
    g.SetActive(true);
  }
  Frames(60 * 4);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(crates[i]->transform().position().y, 0.5f + i, 0.03f);
    EXPECT_NEAR(crates[i]->transform().position().x, 0.02f * i, 0.05f);
    EXPECT_TRUE(crates[i]->IsSleeping());
  }
}

TEST_F(Bodies, SolverPassesOutsideOneToAHundredAreRefused) {
  EXPECT_EQ(Physics::solverIterations(), Physics::kDefaultSolverIterations);
  for (int bad : {0, -3, 101}) {
    SCOPED_TRACE(bad);
    try {
      Physics::SetSolverIterations(bad);
      // Reached when nothing was thrown. It records a failure without leaving the loop, so the
      // remaining values are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr("SetSolverIterations"));
      EXPECT_THAT(e.what(), testing::HasSubstr(std::to_string(bad)));
    }
    // A refused value must leave the setting as it was.
    EXPECT_EQ(Physics::solverIterations(), Physics::kDefaultSolverIterations);
  }
  // 100 is the highest value accepted, next to the refused 101.
  Physics::SetSolverIterations(100);
  EXPECT_EQ(Physics::solverIterations(), 100);
}

TEST_F(Bodies, SettingThePositionTeleportsADynamicBody) {
  Ground(0);
  Rigidbody& rb = Ball({0, 0.25f, 0}, 1, true);
  Frames(30);
  // The position is written to the transform and not to the body, so the physics has to notice the
  // change and move the body there, rather than put the object back where the simulation had it.
  rb.transform().SetPosition({5, 3, 0});
  Frames(1);
  // Only x is compared, as the ball is already falling by then.
  EXPECT_NEAR(rb.transform().position().x, 5, 1e-3f);
  Frames(120);
  EXPECT_NEAR(rb.transform().position().y, 0.25f, 0.03f);
}

TEST_F(Bodies, KinematicBodyFollowsItsObjectAndShovesDynamicOnes) {
  Ground(0);
  auto& pusher = Make("pusher", false);
  pusher.transform().SetPosition({-2, 0.5f, 0});
  pusher.AddComponent<BoxCollider>();
  pusher.AddComponent<Rigidbody>()->isKinematic = true;
  pusher.SetActive(true);
  Rigidbody& ball = Ball({0, 0.25f, 0}, 1, true);
  Frames(10);
  // 60 moves of 0.05 m take the pusher from x = -2 to x = 1, with a frame after each so that it
  // sweeps through the ball's place instead of jumping past it.
  for (int i = 0; i < 60; ++i) {
    pusher.transform().Translate({0.05f, 0, 0}, Transform::Space::World);
    Frames(1);
  }
  EXPECT_NEAR(pusher.transform().position().x, 1, 1e-4f);
  // The pusher's front face ends at 1 + 0.5 = 1.5 and the ball started at 0, so a ball beyond 1.4
  // was really shoved along.
  EXPECT_GT(ball.transform().position().x, 1.4f);
}

TEST_F(Bodies, VelocitySetBeforeEnableIsKept) {
  auto& g = Make("thrown", false);
  g.AddComponent<SphereCollider>();
  auto rb = g.AddComponent<Rigidbody>();
  rb->useGravity = false;
  // The object is still inactive, so the velocity has to be stored and handed over when the body
  // starts. 3 m/s for 60 frames then gives the 3 m checked below.
  rb->SetVelocity({0, 0, 3});
  g.SetActive(true);
  Frames(60);
  EXPECT_NEAR(g.transform().position().z, 3, 0.05f);
}

TEST_F(Bodies, MassOfZeroIsNamedAndReplaced) {
  auto& g = Make("crate", false);
  g.AddComponent<BoxCollider>();
  g.AddComponent<Rigidbody>()->mass = 0;
  g.SetActive(true);
  EXPECT_TRUE(Logged(LogLevel::Warning, "'crate'"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "mass"));
  Frames(30);
  // There is no ground here, so a crate that has fallen shows that the body is simulated with a
  // usable mass and not just reported.
  EXPECT_LT(g.transform().position().y, -0.5f);
}

TEST_F(Bodies, DisablingTheBodyLeavesAStaticCollider) {
  Rigidbody& rb = Ball({0, 5, 0}, 1, true);
  Frames(10);
  const Ref<Collider> collider = rb.GetComponent<Collider>();
  EXPECT_TRUE(collider->attachedRigidbody() == &rb);
  rb.SetEnabled(false);
  // The collider must let go of the disabled body and hold no reference at all.
  EXPECT_FALSE(collider->attachedRigidbody().HoldsReference());
  const float y = rb.transform().position().y;
  Frames(30);
  EXPECT_EQ(rb.transform().position().y, y);
  // Standing still is not enough, since a collider taken out of the world would also stay put. The
  // overlap query shows that it can still be hit.
  EXPECT_EQ(Physics::OverlapSphere(rb.transform().position(), 0.1f).size(), 1u);
}

}  // namespace
