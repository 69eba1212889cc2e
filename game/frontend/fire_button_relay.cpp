/*
 * Lets only colliders tagged Player through and passes fire to the HUD through UIManager's static;
 * with no HUD the entry is ignored.
 */
#include "game/frontend/fire_button_relay.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/fire.h"

namespace game {

WH_REGISTER_COMPONENT(FireButtonRelay)
void FireButtonRelay::Reflect(engine::TypeBuilder<FireButtonRelay>& t) { WH_FIELDS(t, fire); }

void FireButtonRelay::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  if (auto ui = UIManager::Instance) ui->ShowFireFor(fire);
}

}  // namespace game
