#pragma once
// Switches a weapon's hitbox from the attack animation's events.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class BatHitboxController : public engine::Behaviour {
  WH_COMPONENT(BatHitboxController, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<BatHitboxController>& t);
};

}  // namespace game
