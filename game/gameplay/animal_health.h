#pragma once
// An animal's health: axe contacts wound it; at 0 it tips over and is switched off.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class AnimalHealth : public engine::Behaviour {
  WH_COMPONENT(AnimalHealth, engine::Behaviour)
 public:
  void TakeDamage(int damage);

  static void Reflect(engine::TypeBuilder<AnimalHealth>& t);
};

}  // namespace game
