#pragma once
// The player's coins, saved in the preferences and shown as "$" and the balance.
#include "engine/engine_api.h"

#include <cstdint>

namespace game {

class PlayerWallet : public engine::Behaviour {
  WH_COMPONENT(PlayerWallet, engine::Behaviour)
 public:
  int coins = 1000;
  engine::Ref<engine::Text> coinsText;

  static constexpr const char* CoinsKey = "PlayerCoins";

  // A balance held within the int range.
  static int Saturated(int64_t balance);

  bool Has(int amount) const { return coins >= amount; }
  // A negative amount adds nothing, but the balance is still saved and shown.
  void Add(int amount);
  // False, changing nothing, when the balance is short.
  bool Spend(int amount);

  void Start() override;

  static void Reflect(engine::TypeBuilder<PlayerWallet>& t);

 private:
  void Save();
  void UpdateUI();
};

}  // namespace game
