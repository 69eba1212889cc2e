#pragma once
// One authored mission of the game scene's ordered list.
#include "engine/engine_api.h"

#include <string>

namespace game {

struct Mission {
  WH_RECORD(Mission)
  int missionId = 0;  // picks the completion condition (wood, fire, animal, apples)
  std::string missionName;
  std::string missionDescription;
  engine::Ref<engine::GameObject> arrowTarget;  // switched on when the mission starts
  bool isCompleted = false;                     // read by nothing, not saved
};

}  // namespace game
