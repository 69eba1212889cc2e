#pragma once
// A piece of wood: one more in the inventory, and the wood missions tested.
#include "game/gameplay/item_base.h"

namespace game {

class Wood : public ItemBase {
  WH_COMPONENT(Wood, ItemBase)
  static constexpr int kMissionWood = 3;

  void OnPickUp(engine::Ref<engine::GameObject> picker) override;
};

}  // namespace game
