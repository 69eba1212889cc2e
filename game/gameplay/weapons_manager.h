#pragma once
// Weapon rewards: the weapon models the player can hold, and the coin reward.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class WeaponsManager : public engine::Behaviour {
  WH_COMPONENT(WeaponsManager, engine::Behaviour)
 public:
  static inline engine::StaticRef<WeaponsManager> instance;

  std::vector<engine::Ref<engine::GameObject>> weapons;

  void GiveReward();
  void GetEnoughMoneyRewardedx(int multiplier);
  void GetWeapons();

  static void Reflect(engine::TypeBuilder<WeaponsManager>& t);
};

}  // namespace game
