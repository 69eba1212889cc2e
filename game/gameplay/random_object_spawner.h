#pragma once
// Spawns copies of templates at free spawn points, one every interval.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class RandomObjectSpawner : public engine::Behaviour {
  WH_COMPONENT(RandomObjectSpawner, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<RandomObjectSpawner>& t);
};

}  // namespace game
