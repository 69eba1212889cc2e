/*
 * Steps through an ordered list of missions and keeps the reached index in Prefs. Start resumes at
 * the saved index or begins with the first entry; CompleteMission closes the current mission, and
 * StartNextMission saves and activates the one after it. The saved index runs from 0 to the list's
 * size, which marks all missions as done.
 */
#include "game/gameplay/mission_manager.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/player_controller.h"

namespace game {

using engine::Format;
using engine::Log;
using engine::Prefs;

WH_REGISTER_COMPONENT(MissionManager)
void MissionManager::Reflect(engine::TypeBuilder<MissionManager>& t) { WH_FIELDS(t, missions); }

void MissionManager::Awake() {
  if (Instance) {
    engine::Destroy(gameObject());
    return;
  }
  Instance = this;
}

void MissionManager::Start() { LoadMissionProgress(); }

void MissionManager::LoadMissionProgress() {
  if (!Prefs::HasKey(MissionSaveKey)) {
    Log::Info("Starting fresh, beginning from Mission 0");
    currentMissionIndex = -1;
    StartNextMission();
    return;
  }
  currentMissionIndex = Prefs::GetInt(MissionSaveKey, -1);
  Log::Info(Format(" Loaded mission index: {0}", currentMissionIndex));
  const int count = static_cast<int>(missions.size());
  // A finished save holds the list's size at that time: with 3 missions done and a list since
  // grown to 5, index 3 is valid again and play resumes there.
  if (currentMissionIndex >= 0 && currentMissionIndex < count) ActivateMission(missions[currentMissionIndex]);
  else if (currentMissionIndex >= count) Log::Info(" All missions were already completed!");
}

void MissionManager::StartNextMission() {
  const int count = static_cast<int>(missions.size());
  if (currentMissionIndex + 1 < count) {
    ++currentMissionIndex;
    // Saved on starting, not on completing, so a reload resumes the mission that was under way.
    SaveMissionProgress();
    ActivateMission(missions[currentMissionIndex]);
  } else {
    Log::Info(" All missions completed!");
    Prefs::SetInt(MissionSaveKey, count);  // no explicit save here
  }
}

void MissionManager::SaveMissionProgress() {
  Prefs::SetInt(MissionSaveKey, currentMissionIndex);
  Prefs::Save();
  Log::Info(Format(" Mission progress saved: {0}", currentMissionIndex));
}

void MissionManager::ActivateMission(Mission& mission) {
  currentMission = &mission;
  UIManager::Instance->UpdateMissionText(mission.missionName, mission.missionDescription);
  if (mission.arrowTarget) {
    PlayerController::ins->SetTarget(mission.arrowTarget->transform());
    mission.arrowTarget->SetActive(true);
  }
  Log::Info(" Mission started: " + mission.missionName);
}

void MissionManager::CompleteMission() {
  if (!currentMission) return;
  currentMission->isCompleted = true;
  Log::Info(" Mission complete: " + currentMission->missionName);
  // The old target goes first: StartNextMission may set a new one, which clearing afterwards would
  // erase. A next mission without an arrowTarget is left with no path.
  PlayerController::ins->ClearTarget();
  StartNextMission();
}

int MissionManager::GetCurrentMissionId() const { return currentMission ? currentMission->missionId : -1; }

}  // namespace game
