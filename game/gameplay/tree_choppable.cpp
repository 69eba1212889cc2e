#include "game/gameplay/tree_choppable.h"

namespace game {

WH_REGISTER_COMPONENT(TreeChoppable)
void TreeChoppable::Reflect(engine::TypeBuilder<TreeChoppable>& t) {}

void TreeChoppable::TakeHit(int damage, const engine::Vec3& hitPoint, const engine::Vec3& hitNormal) {}

}  // namespace game
