// Tree parts: the owner a part reports, from scene data or the nearest tree up its hierarchy.
#include "game/gameplay/tree_part.h"

#include "game/gameplay/tree_choppable.h"
#include "support/engine_fixture.h"

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

class Parts : public EngineTest {};

// Grove, Oak, Limb and Twig nest in that order with a tree on the first two, so a part on the twig
// has two candidates above it and must stop at Oak's.
TEST_F(Parts, AnEmptyOwnerIsTheNearestTreeUpTheHierarchy) {
  auto scene = Stage();
  GameObject& grove = scene.Object("Grove");
  auto outer = grove.AddComponent<TreeChoppable>();
  GameObject& oak = scene.Object("Oak", {.parent = &grove});
  auto inner = oak.AddComponent<TreeChoppable>();
  GameObject& limb = scene.Object("Limb", {.parent = &oak});
  auto onLimb = scene.Object("Twig", {.parent = &limb}).AddComponent<TreePart>();
  // Oak carries both a tree and a part. A search that began at the parent would skip Oak's own
  // tree and return Grove's.
  auto onOak = oak.AddComponent<TreePart>();
  auto set = scene.Object("Set", {.parent = &limb}).AddComponent<TreePart>();
  // Assigned before Commit, as scene data would be. The outer tree is used because a lookup from
  // here would find the inner one, so an overwritten owner would show.
  set->owner = outer;
  auto alone = scene.Object("Stump").AddComponent<TreePart>();
  scene.Commit();
  EXPECT_TRUE(onLimb->owner == inner) << "the nearest, not the outermost";
  EXPECT_TRUE(onOak->owner == inner) << "its own object first";
  EXPECT_TRUE(set->owner == outer) << "scene data is kept";
  EXPECT_FALSE(alone->owner.HoldsReference());
}

TEST_F(Parts, APartStartingInactiveLooksItsTreeUpWhenFirstSwitchedOn) {
  auto scene = Stage();
  GameObject& oak = scene.Object("Oak");
  auto tree = oak.AddComponent<TreeChoppable>();
  // The log's own flag stays on; its inactive parent is what keeps it from starting at Commit, so
  // the owner is still empty until the parent is switched on.
  GameObject& cut = scene.Object("Cut", {.parent = &oak, .active = false});
  auto part = scene.Object("Log", {.parent = &cut}).AddComponent<TreePart>();
  scene.Commit();
  EXPECT_FALSE(part->owner.HoldsReference());
  cut.SetActive(true);
  EXPECT_TRUE(part->owner == tree);
}

TEST_F(Parts, LoadsFromASceneFile) {
  // Log sits under Oak but names Pine, so kept data and a lookup give different answers. Branch
  // names no owner and must get Oak.
  const char* json = R"({ "objects": [
    { "name": "Oak", "components": [ { "component": "TreeChoppable" } ] },
    { "name": "Pine", "components": [ { "component": "TreeChoppable" } ] },
    { "name": "Log", "parent": "Oak", "components": [ { "component": "TreePart", "owner": "Pine" } ] },
    { "name": "Branch", "parent": "Oak", "components": [ { "component": "TreePart" } ] }
  ] })";
  LoadSceneText(json);
  auto pine = engine().Find("Pine")->GetComponent<TreeChoppable>();
  auto oak = engine().Find("Oak")->GetComponent<TreeChoppable>();
  EXPECT_TRUE(engine().Find("Oak/Log")->GetComponent<TreePart>()->owner == pine);
  EXPECT_TRUE(engine().Find("Oak/Branch")->GetComponent<TreePart>()->owner == oak);
}

}  // namespace
