#include "game/gameplay/tree_part.h"

namespace game {

WH_REGISTER_COMPONENT(TreePart)
void TreePart::Reflect(engine::TypeBuilder<TreePart>& t) {}

}  // namespace game
