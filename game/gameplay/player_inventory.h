#pragma once
// The player's wood and apples, for the current scene only; completes the apple missions.
#include "engine/engine_api.h"

namespace game {

class PlayerInventory : public engine::Behaviour {
  WH_COMPONENT(PlayerInventory, engine::Behaviour)
  static inline engine::StaticRef<PlayerInventory> Instance;

  int woodCount = 0;
  int appleCount = 0;

  int WoodCount() const { return woodCount; }
  int AppleCount() const { return appleCount; }
  void AddWood(int amount);
  // False, changing nothing, with fewer than `amount` in stock.
  bool RemoveWood(int amount);
  void AddApple(int amount);
  bool RemoveApple(int amount);

  // The inventory on the picker's own object, else the scene's.
  static engine::Ref<PlayerInventory> Of(const engine::Ref<engine::GameObject>& picker);

  void Awake() override;

  static void Reflect(engine::TypeBuilder<PlayerInventory>& t);

 private:
  void CheckAppleMissions();
};

}  // namespace game
