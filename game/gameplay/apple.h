#pragma once
// An apple: one more apple in the inventory, and some health and hunger back.
#include "game/gameplay/item_base.h"

namespace game {

class Apple : public ItemBase {
  WH_COMPONENT(Apple, ItemBase)
  int healAmount = 5;
  int eatAmount = 5;

  void OnPickUp(engine::Ref<engine::GameObject> picker) override;

  static void Reflect(engine::TypeBuilder<Apple>& t);
};

}  // namespace game
