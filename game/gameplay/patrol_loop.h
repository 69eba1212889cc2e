#pragma once
// Walks an animal round its waypoints, pausing at each.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class PatrolLoop : public engine::Behaviour {
  WH_COMPONENT(PatrolLoop, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<PatrolLoop>& t);
};

}  // namespace game
