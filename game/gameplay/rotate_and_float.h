#pragma once
// Spins a prop and bobs it up and down.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class RotateAndFloat : public engine::Behaviour {
  WH_COMPONENT(RotateAndFloat, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<RotateAndFloat>& t);
};

}  // namespace game
