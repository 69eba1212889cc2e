// The arrow turns towards its target on the ground plane only.
#include "game/gameplay/arrow_pointer.h"

#include "support/engine_fixture.h"

using namespace engine;
using game::ArrowPointer;
using testing_support::EngineTest;

namespace {

using Arrow = EngineTest;

TEST_F(Arrow, LooksAlongTheHorizontalDirectionToItsTarget) {
  GameObject& arrow = Make("Arrow");
  Ref<ArrowPointer> pointer = arrow.AddComponent<ArrowPointer>();
  Frames(1);
  EXPECT_EQ(arrow.transform().forward(), math::kForward) << "no target: nothing changes";
  GameObject& goal = Make("Goal");
  goal.transform().SetPosition({5, 30, 0});  // high above: the height does not tilt the arrow
  pointer->target = goal;
  Frames(1);
  const Vec3 f = arrow.transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.y, 0, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
  EXPECT_NEAR(arrow.transform().up().y, 1, 1e-5);
}

}  // namespace
