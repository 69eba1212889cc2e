#pragma once
// A tree: a normal tree falls on its last hit and drops wood; an apple tree drops apples until its
// stock is empty and never falls.
#include "engine/engine_api.h"

#include <vector>

namespace game {

enum class TreeType { NormalTree = 0, AppleTree = 1 };

class TreeChoppable : public engine::Behaviour {
  WH_COMPONENT(TreeChoppable, engine::Behaviour)
 public:
  TreeType treeType = TreeType::NormalTree;

  void TakeHit(int damage, const engine::Vec3& hitPoint, const engine::Vec3& hitNormal);

  static void Reflect(engine::TypeBuilder<TreeChoppable>& t);
};

}  // namespace game
