#pragma once
// A weapon's trigger: strikes trees while the player attacks.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class AttackHit : public engine::Behaviour {
  WH_COMPONENT(AttackHit, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<AttackHit>& t);
};

}  // namespace game
