#pragma once
// A collectible world item. Collect flies it to the picker for pickupDuration seconds of scaled
// time, then it takes effect (OnPickUp) and its object is destroyed.
#include "engine/engine_api.h"

namespace game {

class ItemBase : public engine::Behaviour {
  WH_COMPONENT(ItemBase, engine::Behaviour)
  float pickupDuration = 0.5f;
  bool isBeingCollected = false;  // set when the flight starts, never cleared

  // Ignored while the item is in flight; the flight's first step runs inside this call.
  void Collect(engine::GameObject& picker);
  virtual void OnPickUp(engine::Ref<engine::GameObject> picker) = 0;

  static void Reflect(engine::TypeBuilder<ItemBase>& t);

 private:
  engine::Routine MoveToPlayer(engine::Ref<engine::GameObject> picker);
};

}  // namespace game
