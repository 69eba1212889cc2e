/*
 * Registers the mission record and names its five fields for reflection.
 */
#include "game/gameplay/mission.h"

namespace game {

WH_REGISTER_RECORD(Mission)
void Mission::Reflect(engine::RecordBuilder<Mission>& r) {
  WH_FIELDS(r, missionId, missionName, missionDescription, arrowTarget, isCompleted);
}

}  // namespace game
