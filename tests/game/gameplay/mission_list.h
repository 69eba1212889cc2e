#pragma once
// A mission list with the given ids, named "id N", for tests of the Parts that complete missions.
#include "game/gameplay/mission.h"

#include <string>
#include <vector>

inline std::vector<game::Mission> MissionsWithIds(const std::vector<int>& ids) {
  std::vector<game::Mission> out;
  for (int id : ids) {
    game::Mission m;
    m.missionId = id;
    m.missionName = "id " + std::to_string(id);
    out.push_back(m);
  }
  return out;
}
