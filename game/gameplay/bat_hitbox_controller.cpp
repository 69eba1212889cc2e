/*
 * Holds a collider off except between calls to EnableHitbox and DisableHitbox, which are
 * registered by name; Awake settles which collider that is.
 */
#include "game/gameplay/bat_hitbox_controller.h"

namespace game {

WH_REGISTER_COMPONENT(BatHitboxController)
void BatHitboxController::Reflect(engine::TypeBuilder<BatHitboxController>& t) {
  WH_FIELDS(t, hitbox);
  WH_METHODS(t, EnableHitbox, DisableHitbox);
}

void BatHitboxController::Awake() {
  if (!hitbox) hitbox = GetComponent<engine::Collider>();
  // Without any collider all three methods do nothing.
  if (hitbox) hitbox->SetEnabled(false);
}

void BatHitboxController::EnableHitbox() {
  if (hitbox) hitbox->SetEnabled(true);
}

void BatHitboxController::DisableHitbox() {
  if (hitbox) hitbox->SetEnabled(false);
}

}  // namespace game
