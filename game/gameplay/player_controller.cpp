/*
 * Draws the navigation path to a target as a line in the world and, when a map line is linked, as
 * a flat copy of it. LateUpdate recalculates the path and either draws it or empties both lines,
 * so SetTarget only has to store the object.
 */
#include "game/gameplay/player_controller.h"

#include <vector>

namespace game {

using engine::LineRenderer;
using engine::NavMesh;
using engine::NavMeshPathStatus;

WH_REGISTER_COMPONENT(PlayerController)
void PlayerController::Reflect(engine::TypeBuilder<PlayerController>& t) {
  WH_FIELDS(t, mapLine, worldLineWidth, mapLineWidth);
}

void PlayerController::OnEnable() {
  ins = this;
  worldLine = GetComponent<LineRenderer>();
  worldLine->startWidth = worldLine->endWidth = worldLineWidth;
  worldLine->SetPositionCount(0);
  if (mapLine) {
    mapLine->startWidth = mapLine->endWidth = mapLineWidth;
    mapLine->SetPositionCount(0);
  }
  path.Clear();
}

void PlayerController::LateUpdate() {
  // A partial path counts as none, so the line does not lead to a point short of the target.
  if (target && NavMesh::CalculatePath(transform().position(), target->transform().position(), NavMesh::AllAreas, path) &&
      path.status() == NavMeshPathStatus::PathComplete)
    DrawPath();
  else
    ClearPath();
}

void PlayerController::SetTarget(engine::Transform& newTarget) { target = newTarget.gameObject(); }

void PlayerController::ClearTarget() {
  target.Reset();
  ClearPath();
}

void PlayerController::DrawPath() {
  const std::vector<engine::Vec3>& corners = path.corners();
  if (corners.size() < 2) {
    ClearPath();
    return;
  }
  worldLine->SetPositions(corners);
  if (mapLine) {
    mapLine->SetPositionCount(static_cast<int>(corners.size()));
    // Corners keep their x and z but share one height, so the map line stays flat where the ground
    // climbs.
    for (size_t i = 0; i < corners.size(); ++i)
      mapLine->SetPosition(static_cast<int>(i), {corners[i].x, kMapLineHeight, corners[i].z});
  }
}

void PlayerController::ClearPath() {
  worldLine->SetPositionCount(0);
  if (mapLine) mapLine->SetPositionCount(0);
}

}  // namespace game
