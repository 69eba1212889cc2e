/*
 * Flies a collected item to its picker in a straight line, then applies its effect and destroys
 * its object; isBeingCollected keeps a second flight from starting.
 */
#include "game/gameplay/item_base.h"

namespace game {

WH_REGISTER_COMPONENT(ItemBase)
void ItemBase::Reflect(engine::TypeBuilder<ItemBase>& t) { WH_FIELDS(t, pickupDuration); }

void ItemBase::Collect(engine::GameObject& picker) {
  if (isBeingCollected) return;
  StartRoutine(MoveToPlayer(picker));
}

engine::Routine ItemBase::MoveToPlayer(engine::Ref<engine::GameObject> picker) {
  isBeingCollected = true;
  const engine::Vec3 start = transform().position();
  // Fixed now: an item in flight does not follow a moving player.
  const engine::Vec3 end = picker->transform().position() + engine::Vec3(0, 1, 0);
  float elapsed = 0;
  while (elapsed < pickupDuration) {
    elapsed += engine::Time::deltaTime();
    const float t = engine::math::Clamp01(elapsed / pickupDuration);
    transform().SetPosition(start + (end - start) * t);
    co_await engine::NextFrame();
  }
  // The effect runs before the destruction, while the item's fields and object can still be used.
  OnPickUp(picker);
  engine::Destroy(gameObject());
}

}  // namespace game
