/*
 * Credits a picked-up apple to the picker's inventory, then shows the new count on the HUD and
 * feeds the player.
 */
#include "game/gameplay/apple.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"

namespace game {

WH_REGISTER_COMPONENT(Apple)
void Apple::Reflect(engine::TypeBuilder<Apple>& t) { WH_FIELDS(t, healAmount, eatAmount); }

void Apple::OnPickUp(engine::Ref<engine::GameObject> picker) {
  engine::Ref<PlayerInventory> inventory = PlayerInventory::Of(picker);
  // A picker without an inventory gets nothing at all, not even the healing.
  if (!inventory) return;
  inventory->AddApple(1);
  if (auto ui = UIManager::Instance) ui->UpdateApples(inventory->appleCount);
  if (auto health = PlayerHealth::Instance) {
    health->Heal(healAmount);
    health->EatFood(eatAmount);
  }
}

}  // namespace game
