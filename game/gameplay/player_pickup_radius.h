#pragma once
// The player's reach: every frame, the queue of items within pickupRadius on the item layers, and
// the HUD's pickup button shown while it holds any. PickupAllInRange collects them all.
#include "engine/engine_api.h"

#include <deque>
#include <vector>

namespace game {

class ItemBase;

class PlayerPickupRadius : public engine::Behaviour {
  WH_COMPONENT(PlayerPickupRadius, engine::Behaviour)
  float pickupRadius = 3;
  int itemLayer = 0;  // layer mask; empty finds nothing
  std::deque<engine::Ref<ItemBase>> itemsInRange;

  void PickupAllInRange();

  void Update() override;

  static void Reflect(engine::TypeBuilder<PlayerPickupRadius>& t);

 private:
  std::vector<engine::Ref<engine::Collider>> hits_;  // reused by every scan
};

}  // namespace game
