// Trigger enter, stay and exit: exact overlap each fixed step, silent ends on disable, deactivate
// and destroy, fresh enters on re-enable, and handlers that tear things down mid-dispatch.
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"
#include "trigger_log.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

WH_REGISTER_COMPONENT(TriggerLog)

namespace {


class Triggers : public EngineTest {
 protected:
  // A 2 m box at the origin and an upright capsule (radius 0.5, height 2) at `x`.
  void Build(bool boxIsTrigger, bool capsuleIsTrigger, bool capsuleHasBody, float x, float z = 0) {
    // Configured before activation, as a scene sets fields before objects come alive.
    box = &Make("box", false);
    auto b = box->AddComponent<BoxCollider>();
    b->size = Vec3(2);
    b->isTrigger = boxIsTrigger;
    boxProbe = box->AddComponent<TriggerLog>().Get();
    boxProbe->heard = boxLog;
    box->SetActive(true);

    capsule = &Make("capsule", false);
    capsule->transform().SetPosition({x, 0, z});
    auto c = capsule->AddComponent<CapsuleCollider>();
    c->isTrigger = capsuleIsTrigger;
    if (capsuleHasBody) capsule->AddComponent<Rigidbody>()->isKinematic = true;
    capsuleProbe = capsule->AddComponent<TriggerLog>().Get();
    capsuleProbe->heard = capsuleLog;
    capsule->SetActive(true);
    boxProbe->mover = capsuleProbe->mover = Ref<GameObject>(capsule);
  }
  // Walks the capsule along x, a little each frame, as a character would be moved.
  void Walk(float toX, float perFrame = 0.05f) {
    while (capsule->transform().position().x < toX) {
      capsule->transform().Translate({perFrame, 0, 0}, Transform::Space::World);
      Frames(1);
    }
  }
  void Settle(int frames = 3) { Frames(frames); }

  GameObject* box = nullptr;
  GameObject* capsule = nullptr;
  Heard boxHeard, capsuleHeard, secondHeard;
  Heard* boxLog = &boxHeard;
  Heard* capsuleLog = &capsuleHeard;
  TriggerLog* boxProbe = nullptr;  // valid until their objects are destroyed
  TriggerLog* capsuleProbe = nullptr;
};

struct WalkCase {
  const char* name;
  bool boxIsTrigger, capsuleIsTrigger, capsuleHasBody;
  float z;  // sideways offset of the walk
  int enters;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class TriggerWalk : public Triggers, public testing::WithParamInterface<WalkCase> {};

TEST_P(TriggerWalk, EntersStaysAndExitsOnceOnBothSides) {
  const WalkCase& w = GetParam();
  Build(w.boxIsTrigger, w.capsuleIsTrigger, w.capsuleHasBody, -4, w.z);
  Settle();
  Walk(4);
  Settle();
  for (Heard* log : {boxLog, capsuleLog}) {
    EXPECT_EQ(log->enters, w.enters);
    EXPECT_EQ(log->exits, w.enters);
    if (w.enters == 0) {
      EXPECT_EQ(log->stays, 0);
      continue;
    }
    // Overlap spans x in [-1.5, 1.5], 3 m at 3 m/s: about 50 steps.
    EXPECT_GT(log->stays, 40);
    EXPECT_LT(log->stays, 55);
    // Reported within one frame's walk of the true contact, never before it.
    EXPECT_GE(log->enterX, -1.5f);
    EXPECT_LE(log->enterX, -1.5f + 0.11f);
    EXPECT_GT(log->exitX, 1.5f);
    EXPECT_LE(log->exitX, 1.5f + 0.11f);
  }
  if (w.enters) {
    EXPECT_THAT(boxLog->others, testing::ElementsAre("capsule"));
    EXPECT_THAT(capsuleLog->others, testing::ElementsAre("box"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerWalk,
    testing::Values(WalkCase{"KinematicCapsuleThroughBoxTrigger", true, false, true, 0, 1},
                    WalkCase{"BodilessCapsuleThroughBoxTrigger", true, false, false, 0, 1},
                    WalkCase{"TriggerCapsuleThroughSolidBox", false, true, true, 0, 1},
                    WalkCase{"TriggerThroughTrigger", true, true, true, 0, 1},
                    // The capsule passes 2 cm beside the box: inside Bullet's contact margin, but no overlap.
                    WalkCase{"NearMissIsNoContact", true, false, true, 1.52f, 0},
                    WalkCase{"TwoSolidsNeverTrigger", false, false, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  void (*end)(GameObject& box, GameObject& capsule);
  void (*restart)(GameObject& box, GameObject& capsule);  // null: ended for good
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TriggerEnd : public Triggers, public testing::WithParamInterface<EndCase> {};

TEST_P(TriggerEnd, EndsSilentlyAndReentersFresh) {
  const EndCase& c = GetParam();
  Build(true, false, true, 0);
  Settle();
  ASSERT_EQ(boxLog->enters, 1);
  ASSERT_EQ(capsuleLog->enters, 1);
  c.end(*box, *capsule);
  Frames(10);
  const int boxStays = boxLog->stays, capsuleStays = capsuleLog->stays;
  Frames(5);
  EXPECT_EQ(boxLog->exits + capsuleLog->exits, 0);
  EXPECT_EQ(boxStays, boxLog->stays);
  EXPECT_EQ(capsuleStays, capsuleLog->stays);
  if (!c.restart) return;
  c.restart(*box, *capsule);
  Settle();
  EXPECT_EQ(boxLog->enters, 2);
  EXPECT_EQ(capsuleLog->enters, 2);
  EXPECT_EQ(boxLog->exits + capsuleLog->exits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerEnd,
    testing::Values(
        EndCase{"TriggerObjectDeactivated", [](GameObject& b, GameObject&) { b.SetActive(false); },
                [](GameObject& b, GameObject&) { b.SetActive(true); }},
        EndCase{"TriggerColliderDisabled", [](GameObject& b, GameObject&) { b.GetComponent<Collider>()->SetEnabled(false); },
                [](GameObject& b, GameObject&) { b.GetComponent<Collider>()->SetEnabled(true); }},
        EndCase{"MoverDeactivated", [](GameObject&, GameObject& c) { c.SetActive(false); },
                [](GameObject&, GameObject& c) { c.SetActive(true); }},
        EndCase{"TriggerObjectDestroyed", [](GameObject& b, GameObject&) { engine::Destroy(b); }, nullptr},
        EndCase{"MoverColliderDestroyed", [](GameObject&, GameObject& c) { engine::Destroy(*c.GetComponent<Collider>()); },
                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, DestroyedMidFrameGetsNoMoreCallbacksThatFrame) {
  Build(true, false, true, 0);
  Settle();
  // Two frames' worth of time in one frame: several fixed steps follow the destroy.
  engine::Destroy(*box);
  const int stays = capsuleLog->stays;
  engine().Step(0.1f);
  EXPECT_EQ(capsuleLog->stays, stays);
  EXPECT_EQ(capsuleLog->exits, 0);
}

TEST_F(Triggers, NothingAtTimeScaleZero) {
  Build(true, false, true, -4);
  Settle();
  engine().SetTimeScale(0);
  capsule->transform().SetPosition({0, 0, 0});
  Frames(10);
  EXPECT_EQ(boxLog->enters + capsuleLog->enters, 0);
  capsule->transform().SetPosition({-4, 0, 0});
  Frames(10);
  engine().SetTimeScale(1);
  Frames(3);
  EXPECT_EQ(boxLog->enters + boxLog->stays + boxLog->exits, 0);
  capsule->transform().SetPosition({0, 0, 0});
  Settle();
  EXPECT_EQ(boxLog->enters, 1);
}

struct TeardownCase {
  const char* name;
  void (*arm)(TriggerLog& boxLog, TriggerLog& capsuleLog);
  int capsuleEnters;  // the capsule's side is dispatched after the box's
  int secondEnters;
};
void PrintTo(const TeardownCase& c, std::ostream* os) { *os << c.name; }

class TriggerTeardown : public Triggers, public testing::WithParamInterface<TeardownCase> {};

TEST_P(TriggerTeardown, HandlersMayEndTheContactMidDispatch) {
  Build(true, false, true, 0);
  const TeardownCase& c = GetParam();
  c.arm(*boxProbe, *capsuleProbe);
  // A second log on the box, after the first, sees what is left.
  box->AddComponent<TriggerLog>()->heard = &secondHeard;
  Settle(10);
  EXPECT_EQ(capsuleLog->enters, c.capsuleEnters);
  EXPECT_EQ(boxLog->exits + capsuleLog->exits, 0);
  EXPECT_EQ(secondHeard.enters, c.secondEnters);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerTeardown,
                         testing::Values(TeardownCase{"DestroyOther", [](TriggerLog& b, TriggerLog&) { b.destroyOtherOnEnter = true; }, 0, 0},
                                         TeardownCase{"DeactivateSelf", [](TriggerLog& b, TriggerLog&) { b.deactivateSelfOnEnter = true; }, 0, 0},
                                         TeardownCase{"MoverDestroysTrigger", [](TriggerLog&, TriggerLog& c) { c.destroyOtherOnEnter = true; }, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, ThrowingHandlerIsLoggedAndOthersStillHear) {
  Build(true, false, true, 0);
  boxProbe->throwOnEnter = true;
  Settle();
  EXPECT_TRUE(Logged(LogLevel::Error, "OnTriggerEnter"));
  EXPECT_TRUE(Logged(LogLevel::Error, "boom"));
  EXPECT_EQ(capsuleLog->enters, 1);
  EXPECT_GT(boxLog->stays, 0);
}

}  // namespace
