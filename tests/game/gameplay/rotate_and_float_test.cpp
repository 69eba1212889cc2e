// Props: the spin about the own z axis, the bob set absolutely from the scaled game time, and a
// paused game.
#include "game/gameplay/rotate_and_float.h"

#include <cmath>
#include <string>

#include "support/engine_fixture.h"

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Build runs the prop's first frame, which fixes its rest height; the tests then step by game
// time, since the wave depends on that and not on the prop's age.
class Prop : public EngineTest {
 protected:
  void Build(Vec3 at, Vec3 rotation = Vec3(0)) {
    auto scene = Stage();
    prop = scene.Object("Lantern", {.position = at, .rotation = rotation}).AddComponent<RotateAndFloat>();
    scene.Commit();
  }
  void StepToGameTime(double t) {
    // Stops on the first frame at or past t, so it can overshoot by up to a frame. At 2 pi the
    // wave changes by 0.05 a second, which makes that at most about 0.0008, inside the 1e-3
    // allowed.
    FramesUntil([&] { return Time::time() >= t; }, 2000);
  }
  float Height() const { return prop->transform().position().y; }
  static float DegreesBetween(const Vec3& a, const Vec3& b) {
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN, hence
    // the clamp. The angle has no sign and ends at 180.
    return std::acos(math::Clamp(math::Dot(math::Normalize(a), math::Normalize(b)), -1.0f, 1.0f)) * math::kRad2Deg;
  }

  Ref<RotateAndFloat> prop;
};

struct BobCase {
  const char* name;
  double gameTime;
  float height;
};
class Bob : public Prop, public testing::WithParamInterface<BobCase> {};
TEST_P(Bob, TheHeightFollowsTheGameTimeAboutTheRestHeight) {
  Build({4, 2, -1});
  StepToGameTime(GetParam().gameTime);
  EXPECT_NEAR(Height(), GetParam().height, 1e-3);
  EXPECT_FLOAT_EQ(prop->transform().position().x, 4);
  EXPECT_FLOAT_EQ(prop->transform().position().z, -1);
}
// The heights fit 2 + 0.1 * sin(t / 2): the top at pi, the rest height again at 2 pi and the
// bottom at 3 pi.
const BobCase kBobs[] = {
    {"AtTheStart", 0, 2},
    {"AtPi", math::kPi, 2.1f},
    {"AtTwoPi", 2 * math::kPi, 2},
    {"AtThreePi", 3 * math::kPi, 1.9f},
};
INSTANTIATE_TEST_SUITE_P(Prop, Bob, testing::ValuesIn(kBobs),
                         [](const testing::TestParamInfo<BobCase>& i) { return std::string(i.param.name); });

TEST_F(Prop, TheHeightIsSetNotAddedAndTheRestOfThePositionIsKept) {
  Build({0, 2, 0});
  StepToGameTime(1);
  // Moved by something else: x and z stay where they were put, the height is the wave's again.
  prop->transform().SetPosition({7, 40, 8});
  StepToGameTime(math::kPi);
  // A bob added to the current height would leave the prop near 40.
  EXPECT_NEAR(Height(), 2.1f, 1e-3);
  EXPECT_FLOAT_EQ(prop->transform().position().x, 7);
  EXPECT_FLOAT_EQ(prop->transform().position().z, 8);
  EXPECT_EQ(prop->startPos, Vec3(0, 2, 0)) << "the rest height is the first frame's";
}

TEST_F(Prop, APropMadeLaterBobsInStepWithTheGameTime) {
  // One frame short of pi, so the first frame in Build lands on the top of the wave. A wave
  // counted from the prop's own start would still be at 2.
  StepToGameTime(math::kPi - 1 / 60.0);
  Build({0, 2, 0});
  EXPECT_EQ(prop->startPos, Vec3(0, 2, 0));
  EXPECT_NEAR(Height(), 2.1f, 1e-3) << "the wave is the game's, not the prop's own";
}

TEST_F(Prop, ItSpinsAboutItsOwnZAxis) {
  // Tipped forward so its own z axis points down: a spin about the world's z would move it.
  Build({0, 2, 0}, {90, 0, 0});
  const Vec3 forward = prop->transform().forward();
  const Vec3 up = prop->transform().up();
  Seconds(2);
  EXPECT_LT(DegreesBetween(prop->transform().forward(), forward), 0.01f);
  // 2 s at 15 degrees a second; the tolerance is a little over one frame's turn of 0.25 degrees.
  EXPECT_NEAR(DegreesBetween(prop->transform().up(), up), 30, 0.3f) << "15 degrees a second";
}

TEST_F(Prop, APausedGameNeitherSpinsNorBobs) {
  Build({0, 2, 0});
  Seconds(1);
  const Vec3 position = prop->transform().position();
  const Quat rotation = prop->transform().rotation();
  Time::SetTimeScale(0);
  RealSeconds(3);
  EXPECT_EQ(prop->transform().position(), position);
  EXPECT_EQ(prop->transform().rotation(), rotation);
  Time::SetTimeScale(1);
  Seconds(1);
  // Motion resumes, so the equal values above came from the pause and not from a prop that had
  // stopped for good.
  EXPECT_NE(prop->transform().position(), position);
}

TEST_F(Prop, ReadFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "Crystal", "position": [1, 3, 1], "components": [
        { "component": "RotateAndFloat", "angularSpeed": 90, "floatAmplitude": 1, "floatFrequency": 1 } ] }
  ] })";
  LoadSceneText(json, "game.json");
  prop = engine().Find("Crystal")->GetComponent<RotateAndFloat>();
  const Vec3 up = prop->transform().up();
  // The turn is measured from here, since the load may already have used some game time. It stays
  // near 141 degrees at most, below the 180 where DegreesBetween would fold back.
  const double since = Time::time();
  StepToGameTime(math::kPi / 2);
  // 3 + 1 * sin(pi / 2) = 4.
  EXPECT_NEAR(Height(), 4, 1e-3);
  EXPECT_NEAR(DegreesBetween(prop->transform().up(), up), 90 * (Time::time() - since), 0.5) << "90 degrees a second";
}

}  // namespace
