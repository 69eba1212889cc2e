#pragma once
// A night enemy: home on nights 1 and 2, hunting the player from night 3 outside a burning campfire's circle.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class EnemyAI : public engine::Behaviour {
  WH_COMPONENT(EnemyAI, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<EnemyAI>& t);
};

}  // namespace game
