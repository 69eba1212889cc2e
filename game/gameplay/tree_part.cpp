/*
 * Links a part to its tree on waking, searching up the hierarchy when no owner is set.
 */
#include "game/gameplay/tree_part.h"

#include "game/gameplay/tree_choppable.h"

namespace game {

WH_REGISTER_COMPONENT(TreePart)
void TreePart::Reflect(engine::TypeBuilder<TreePart>& t) { WH_FIELDS(t, owner); }

void TreePart::Awake() {
  if (!owner) owner = gameObject().GetComponentInParent<TreeChoppable>();
}

}  // namespace game
