/*
 * Credits one wood to the picker's inventory, shows the new count and tests the current mission;
 * without an inventory it does nothing.
 */
#include "game/gameplay/wood.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_inventory.h"

namespace game {

WH_REGISTER_COMPONENT(Wood)

void Wood::OnPickUp(engine::Ref<engine::GameObject> picker) {
  engine::Ref<PlayerInventory> inventory = PlayerInventory::Of(picker);
  if (!inventory) return;
  inventory->AddWood(1);
  if (auto ui = UIManager::Instance) ui->UpdateWood(inventory->woodCount);
  auto missions = MissionManager::Instance;
  if (!missions || !missions->currentMission) return;
  const int id = missions->currentMission->missionId;
  const bool woodMission = id == 0 || id == 2 || id == 4 || id == 6 || id == 8 || id == 10;
  // The piece just picked up already counts, so going from 2 to 3 completes the mission.
  if (woodMission && inventory->woodCount >= kMissionWood) missions->CompleteMission();
}

}  // namespace game
