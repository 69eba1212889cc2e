/*
 * Counts the player's wood and apples and passes each change to the HUD. Adding stops at the int
 * limits, while removing is all or nothing. Adding apples also tests the current mission, which
 * may complete it and start the next.
 */
#include "game/gameplay/player_inventory.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/mission_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

namespace {
// Counts stop at the ends of the int range rather than overflow.
int Saturated(int64_t count) { return static_cast<int>(std::clamp<int64_t>(count, INT_MIN, INT_MAX)); }
}  // namespace

WH_REGISTER_COMPONENT(PlayerInventory)
void PlayerInventory::Reflect(engine::TypeBuilder<PlayerInventory>& t) { WH_FIELDS(t, woodCount, appleCount); }

void PlayerInventory::Awake() {
  if (!Instance) Instance = this;
  else engine::Destroy(gameObject());
  if (auto ui = UIManager::Instance) {
    ui->UpdateWood(woodCount);
    ui->UpdateApples(appleCount);
  }
}

// Prefers the picker's own inventory and falls back to the shared one, which is unset until an
// inventory has woken.
engine::Ref<PlayerInventory> PlayerInventory::Of(const engine::Ref<engine::GameObject>& picker) {
  if (picker)
    if (auto own = picker->GetComponent<PlayerInventory>()) return own;
  return Instance;
}

void PlayerInventory::AddWood(int amount) {
  woodCount = Saturated(int64_t{woodCount} + amount);
  if (auto ui = UIManager::Instance) ui->UpdateWood(woodCount);
}

bool PlayerInventory::RemoveWood(int amount) {
  // Asking for 5 with 3 held returns false and leaves the 3 in place.
  if (woodCount < amount) return false;
  woodCount = Saturated(int64_t{woodCount} - amount);
  if (auto ui = UIManager::Instance) ui->UpdateWood(woodCount);
  return true;
}

void PlayerInventory::AddApple(int amount) {
  appleCount = Saturated(int64_t{appleCount} + amount);
  if (auto ui = UIManager::Instance) ui->UpdateApples(appleCount);
  CheckAppleMissions();
}

bool PlayerInventory::RemoveApple(int amount) {
  if (appleCount < amount) return false;
  appleCount = Saturated(int64_t{appleCount} - amount);
  if (auto ui = UIManager::Instance) ui->UpdateApples(appleCount);
  return true;
}

void PlayerInventory::CheckAppleMissions() {
  auto missions = MissionManager::Instance;
  if (!missions || !missions->currentMission) return;
  const int id = missions->currentMission->missionId;
  // Tests the apples held now, and only when some are added: 60 already held when mission 102
  // begins complete it at the next addition. One call completes at most one mission, so if 103
  // follows, it waits for a further addition even with 100 in hand.
  if ((id == 101 && appleCount >= 5) || (id == 102 && appleCount >= 50) || (id == 103 && appleCount >= 100))
    missions->CompleteMission();
}

}  // namespace game
