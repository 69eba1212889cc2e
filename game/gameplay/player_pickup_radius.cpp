#include "game/gameplay/player_pickup_radius.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/item_base.h"

#include <algorithm>

namespace game {

WH_REGISTER_COMPONENT(PlayerPickupRadius)
void PlayerPickupRadius::Reflect(engine::TypeBuilder<PlayerPickupRadius>& t) {
  WH_FIELDS(t, pickupRadius, itemLayer);
  WH_METHODS(t, PickupAllInRange);
}

void PlayerPickupRadius::Update() {
  engine::Physics::OverlapSphereNonAlloc(transform().position(), pickupRadius, hits_, itemLayer);
  itemsInRange.clear();
  for (const auto& collider : hits_) {
    if (!collider) continue;
    engine::Ref<ItemBase> item = collider->gameObject().GetComponent<ItemBase>();
    if (!item || item->isBeingCollected) continue;
    // The campfire is an item only by type: collecting it would fly it away and end it.
    if (item.As<Fire>()) continue;
    // Linear: the queue holds a handful of items, one per collider at most.
    if (std::find(itemsInRange.begin(), itemsInRange.end(), item) != itemsInRange.end()) continue;
    itemsInRange.push_back(item);
  }
  if (auto ui = UIManager::Instance) {
    if (itemsInRange.empty()) ui->HidePickup();
    else ui->ShowPickup({});
  }
}

void PlayerPickupRadius::PickupAllInRange() {
  while (!itemsInRange.empty()) {
    engine::Ref<ItemBase> item = itemsInRange.front();
    itemsInRange.pop_front();
    if (item) item->Collect(gameObject());
  }
  if (auto ui = UIManager::Instance) ui->HidePickup();
}

}  // namespace game
