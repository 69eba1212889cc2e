#pragma once
// The player's coins, saved in the preferences.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class PlayerWallet : public engine::Behaviour {
  WH_COMPONENT(PlayerWallet, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<PlayerWallet>& t);
};

}  // namespace game
