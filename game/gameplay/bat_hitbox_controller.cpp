#include "game/gameplay/bat_hitbox_controller.h"

namespace game {

WH_REGISTER_COMPONENT(BatHitboxController)
void BatHitboxController::Reflect(engine::TypeBuilder<BatHitboxController>& t) {}

}  // namespace game
