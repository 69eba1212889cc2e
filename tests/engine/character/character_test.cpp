// The player's controller (stick to movement against the camera, walls, ground, animator input)
// and the follow camera's shake.
#include "engine/anim/animator.h"
#include "engine/character/follow_camera.h"
#include "engine/character/third_person_controller.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>

using namespace engine;
using testing_support::EngineTest;

namespace {

// Ground at y = 0 and a player whose capsule (radius 0.5, height 2) stands on it at the origin.
class Controller : public EngineTest {
 protected:
  // The player is built inactive, so its collider and settings are complete before anything wakes.
  // Its centre sits at y = 1, half the capsule height, which puts its feet on the ground. The two
  // frames at the end let the controller run before a test reads the position.
  Controller() {
    Make("ground").AddComponent<GroundCollider>();
    player = &Make("player", false);
    player->transform().SetPosition({0, 1, 0});
    player->AddComponent<CapsuleCollider>();
    controller = player->AddComponent<ThirdPersonController>().Get();
    controller->moveSpeed = 4;
    controller->turnSpeed = 0;
    player->SetActive(true);
    Frames(2);
  }
  // The stick is static input state that outlives the fixture. Left pushed, it would move the
  // player during the next test's setup frames.
  ~Controller() override { Input::SetStick({0, 0}); }
  // The position is the centre of the box and the size its full extent, so a wall at z = 3 that is
  // 0.2 thick starts at z = 2.9. The size is set before the object is activated.
  void Wall(const Vec3& at, const Vec3& size) {
    auto& w = Make("wall", false);
    w.transform().SetPosition(at);
    w.AddComponent<BoxCollider>()->size = size;
    w.SetActive(true);
  }
  Vec3 pos() const { return player->transform().position(); }

  GameObject* player = nullptr;
  ThirdPersonController* controller = nullptr;
};

struct StickCase {
  const char* name;
  float cameraYaw;  // degrees; 0 looks along +z
  Vec2 stick;
  // A unit vector in the ground plane; the test compares it by dot product, where 1 means the same
  // direction.
  Vec3 expectedDir;
};
void PrintTo(const StickCase& c, std::ostream* os) { *os << c.name; }

class StickMoves : public Controller, public testing::WithParamInterface<StickCase> {};

TEST_P(StickMoves, RelativeToTheCameraAtMoveSpeedFacingTheWay) {
  const StickCase& c = GetParam();
  auto& cam = Make("camera");
  // The 40 degree tilt must not leak into the movement: the expected directions are flat, and a
  // stick push forward still has to cover its full distance along the ground.
  cam.transform().SetEulerAngles({40, c.cameraYaw, 0});  // tilted down, as a follow camera is
  controller->camera = Ref<GameObject>(&cam);
  const Vec3 start = pos();
  Input::SetStick(c.stick);
  Frames(60);
  const Vec3 moved = pos() - start;
  // Speed scales with how far the stick is pushed: a full push covers 4 * 1 * 1 s = 4 m, HalfBack
  // 4 * 0.5 * 1 s = 2 m.
  const float expected = 4.0f * glm::length(c.stick) * 60 * (1.0f / 60);
  EXPECT_NEAR(glm::length(moved), expected, 0.02f);
  EXPECT_NEAR(glm::dot(glm::normalize(moved), c.expectedDir), 1, 1e-3f);
  EXPECT_NEAR(glm::dot(player->transform().forward(), c.expectedDir), 1, 1e-3f);
  EXPECT_NEAR(pos().y, 1, 0.01f);
  EXPECT_TRUE(controller->grounded());
}

// With the camera turned 90 degrees it looks along +x, so stick forward becomes +x and stick left
// becomes +z.
INSTANTIATE_TEST_SUITE_P(Cases, StickMoves,
                         testing::Values(StickCase{"Forward", 0, {0, 1}, {0, 0, 1}},
                                         StickCase{"Right", 0, {1, 0}, {1, 0, 0}},
                                         StickCase{"HalfBack", 0, {0, -0.5f}, {0, 0, -1}},
                                         StickCase{"ForwardWithCameraTurnedRight", 90, {0, 1}, {1, 0, 0}},
                                         StickCase{"LeftWithCameraTurnedRight", 90, {-1, 0}, {0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, StopsAtAWallAndSlidesAlongIt) {
  Wall({0, 1, 3}, {6, 2, 0.2f});  // its near face at z = 2.9
  Input::SetStick({0, 1});
  Frames(120);
  // The capsule's centre stops one radius short of the face: 2.9 - 0.5 = 2.4. Unhindered, 120
  // frames at 4 m/s would have carried it 8 m.
  EXPECT_NEAR(pos().z, 2.4f, 0.02f);
  // Pushing into it at an angle slides along it, still never through.
  Input::SetStick({0.7071f, 0.7071f});
  Frames(30);
  EXPECT_NEAR(pos().z, 2.4f, 0.02f);
  // Half a second at 4 * 0.7071 m/s would give about 1.4 m sideways, so 0.5 m proves sliding
  // without demanding that no speed is lost.
  EXPECT_GT(pos().x, 0.5f);
}

TEST_F(Controller, FastMovesDoNotPassThroughAThinWall) {
  // The wall is only 0.05 m thick and a frame's move is 5 m, so testing for overlap at the end
  // position alone would miss it. The path between has to be checked.
  Wall({0, 1, 1.5f}, {6, 2, 0.05f});
  controller->moveSpeed = 300;  // 5 m in one frame
  Input::SetStick({0, 1});
  Frames(3);
  EXPECT_LT(pos().z, 1.5f);
}

TEST_F(Controller, TriggersDoNotBlock) {
  auto& zone = Make("zone", false);
  zone.transform().SetPosition({0, 1, 3});
  auto b = zone.AddComponent<BoxCollider>();
  b->size = {6, 2, 0.2f};
  b->isTrigger = true;
  zone.SetActive(true);
  Input::SetStick({0, 1});
  Frames(120);
  // 120 frames at 4 m/s are 8 m. Ending beyond 7.5 shows that the zone at z = 3 did not even slow
  // the player down.
  EXPECT_GT(pos().z, 7.5f);
}

TEST_F(Controller, FallsToTheGroundAndFollowsASlopeDown) {
  player->transform().SetPosition({0, 4, 0});
  Frames(90);
  EXPECT_NEAR(pos().y, 1, 0.01f);
  EXPECT_TRUE(controller->grounded());
  // A shelf 0.2 m high: walking off it, the player steps down rather than flying on.
  Wall({0, 0.1f, 0}, {2, 0.2f, 2});
  // The shelf's top is at y = 0.2, so a centre at 1.2 stands on it. Its edge is at z = 1, and one
  // second of walking goes about 4 m, well past it and back down to ground level.
  player->transform().SetPosition({0, 1.2f, 0});
  Input::SetStick({0, 1});
  Frames(60);
  EXPECT_NEAR(pos().y, 1, 0.01f);
}

TEST_F(Controller, WritesInputMagnitudeToTheAnimator) {
  // The animator arrives after the player has woken and run two frames, so the controller has to
  // find one that was added late.
  auto animator = player->AddComponent<Animator>();
  AnimatorController ac;
  ac.parameters.push_back({"InputMagnitude", "float"});
  animator->SetController(ac);
  // The length of (0.3, 0.4) is 0.5. It is the magnitude that is written, not either axis.
  Input::SetStick({0.3f, 0.4f});
  Frames(1);
  EXPECT_NEAR(animator->GetFloat("InputMagnitude"), 0.5f, 1e-5f);
  // Letting go of the stick has to write a zero; otherwise the animator would keep the last
  // magnitude.
  Input::SetStick({0, 0});
  Frames(1);
  EXPECT_EQ(animator->GetFloat("InputMagnitude"), 0);
}

TEST_F(Controller, StandsStillAtTimeScaleZero) {
  engine().SetTimeScale(0);
  Input::SetStick({0, 1});
  const Vec3 start = pos();
  Frames(30);
  EXPECT_EQ(pos(), start);
}

// ---- the camera ------------------------------------------------------------------------------

class Camera : public EngineTest {
 protected:
  // Target (1, 0, 2) plus offset (0, 5, -6) puts the camera at (1, 5, -4), the position the tests
  // below compare against.
  Camera() {
    target = &Make("player");
    target->transform().SetPosition({1, 0, 2});
    cam = Make("camera").AddComponent<FollowCamera>().Get();
    cam->target = Ref<GameObject>(target);
    cam->offset = {0, 5, -6};
  }
  void Step() { engine().Step(0.02f); }  // exactly one fixed step
  Vec3 at() const { return cam->transform().position(); }

  GameObject* target = nullptr;
  FollowCamera* cam = nullptr;
};

TEST_F(Camera, FollowsTheTargetAndLooksAtIt) {
  Step();
  EXPECT_NEAR(glm::length(at() - Vec3(1, 5, -4)), 0, 1e-5f);
  // The expected view runs from the camera to the target: (1, 0, 2) - (1, 5, -4) = (0, -5, 6).
  EXPECT_NEAR(glm::dot(cam->transform().forward(), glm::normalize(Vec3(0, -5, 6))), 1, 1e-5f);
  target->transform().SetPosition({4, 0, 2});
  Step();
  EXPECT_NEAR(glm::length(at() - Vec3(4, 5, -4)), 0, 1e-5f);
}

TEST_F(Camera, ShakeOffsetsNeverBuildUp) {
  cam->ShakeCamera(0.5f, 0.2f);
  bool moved = false;
  for (int i = 0; i < 25; ++i) {
    Step();
    // The shown position must be the unshaken follow position plus this step's offset and nothing
    // else. If a step started from the shaken position, the offsets would add up and the camera
    // would drift.
    EXPECT_NEAR(glm::length(at() - cam->followPosition() - cam->shakeOffset), 0, 1e-5f);
    EXPECT_LE(glm::length(cam->shakeOffset), 0.2f + 1e-6f);
    EXPECT_NEAR(glm::length(cam->followPosition() - Vec3(1, 5, -4)), 0, 1e-5f);
    // Guards the checks above, which a shake that never moved the camera would also pass.
    moved |= glm::length(cam->shakeOffset) > 0.01f;
  }
  EXPECT_TRUE(moved);
  // The 25 steps of 0.02 s used up the 0.5 s, so this one has to clear the offset and put the
  // camera exactly back on its follow position.
  Step();
  EXPECT_EQ(cam->shakeOffset, Vec3(0));
  EXPECT_NEAR(glm::length(at() - Vec3(1, 5, -4)), 0, 1e-5f);
}

TEST_F(Camera, ShakeEndsAfterItsDuration) {
  cam->ShakeCamera(0.11f, 0.1f);  // steps at 0.11, 0.09, 0.07, 0.05, 0.03, 0.01 left
  int shaking = 0;
  for (int i = 0; i < 20; ++i) {
    Step();
    if (cam->shakeOffset != Vec3(0)) ++shaking;
  }
  EXPECT_EQ(shaking, 6);
  // The timer steps past zero rather than landing on it (0.01 - 0.02), so the check is for at most
  // zero, not for equality.
  EXPECT_LE(cam->shakeTimer, 0);
}

TEST_F(Camera, SecondShakeReplacesTheFirst) {
  cam->ShakeCamera(1.0f, 0.3f);
  // These ten steps use 0.2 s of the first shake and leave 0.8 s. If any of that survived the
  // second call, the count below would exceed six or an offset would exceed 0.05.
  for (int i = 0; i < 10; ++i) Step();
  cam->ShakeCamera(0.11f, 0.05f);
  EXPECT_FLOAT_EQ(cam->shakeTimer, 0.11f);
  EXPECT_FLOAT_EQ(cam->shakeMagnitude, 0.05f);
  int shaking = 0;
  for (int i = 0; i < 60; ++i) {
    Step();
    if (cam->shakeOffset != Vec3(0)) ++shaking;
    EXPECT_LE(glm::length(cam->shakeOffset), 0.05f + 1e-6f);
  }
  EXPECT_EQ(shaking, 6);
}

TEST_F(Camera, FrozenAtTimeScaleZero) {
  cam->ShakeCamera(1.0f, 0.2f);
  Step();
  engine().SetTimeScale(0);
  const Vec3 frozen = at();
  const float timer = cam->shakeTimer;
  // Moved while time stands still: the camera may not react until the scale is back at 1, and must
  // then reach (9, 0, 9) + (0, 5, -6) = (9, 5, 3).
  target->transform().SetPosition({9, 0, 9});
  Frames(30);
  EXPECT_EQ(at(), frozen);
  EXPECT_EQ(cam->shakeTimer, timer);
  engine().SetTimeScale(1);
  Step();
  // The shake is still running here, so followPosition is compared instead of the shaken position.
  EXPECT_NEAR(glm::length(cam->followPosition() - Vec3(9, 5, 3)), 0, 1e-5f);
}

TEST_F(Camera, StandsStillWithoutATargetOrLookAt) {
  cam->transform().SetPosition({7, 7, 7});
  cam->target.Reset();
  Frames(10);
  EXPECT_EQ(at(), Vec3(7, 7, 7));
  cam->target = Ref<GameObject>(target);
  // The target is valid again, so only the destroyed lookAt object can hold the camera now. The
  // fixture never sets lookAt, and the camera follows all the same in the tests above; a reference
  // to something that has gone is a different case.
  auto& gone = Make("gone");
  cam->lookAt = Ref<GameObject>(&gone);
  engine::Destroy(gone);
  Frames(10);
  EXPECT_EQ(at(), Vec3(7, 7, 7));
}

TEST_F(Camera, BadShakeIsRefusedByName) {
  cam->ShakeCamera(-1, 0.1f);
  EXPECT_TRUE(Logged(LogLevel::Error, "ShakeCamera"));
  // A refused shake must leave the timer untouched, not merely log the error.
  EXPECT_EQ(cam->shakeTimer, 0);
}

}  // namespace
