#pragma once
// The game scene's missions: one current at a time, shown on the HUD with a guide path to its
// target, completed by the gameplay that tests its id, and the reached index saved so the next
// game scene resumes there.
#include "engine/engine_api.h"
#include "game/gameplay/mission.h"

#include <vector>

namespace game {

class MissionManager : public engine::Behaviour {
  WH_COMPONENT(MissionManager, engine::Behaviour)
  static inline engine::StaticRef<MissionManager> Instance;

  std::vector<Mission> missions;
  int currentMissionIndex = -1;
  // An entry of `missions` (the list is not resized once the scene is loaded); stays on the last
  // mission after all are done.
  Mission* currentMission = nullptr;
  static constexpr const char* MissionSaveKey = "CurrentMissionIndex";

  void CompleteMission();
  // The current mission's id, or -1 with none.
  int GetCurrentMissionId() const;
  void LoadMissionProgress();
  void StartNextMission();

  void Awake() override;
  void Start() override;

  static void Reflect(engine::TypeBuilder<MissionManager>& t);

 private:
  void SaveMissionProgress();
  void ActivateMission(Mission& mission);
};

}  // namespace game
