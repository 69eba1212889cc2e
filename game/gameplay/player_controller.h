#pragma once
// The guide path: a line on the ground from the player to the current mission's target, drawn
// from a navigation path recomputed after every frame. It does nothing else; the player moves
// with the platform's third-person controller.
#include "engine/engine_api.h"

namespace game {

class PlayerController : public engine::Behaviour {
  WH_COMPONENT(PlayerController, engine::Behaviour)
  static inline engine::StaticRef<PlayerController> ins;

  engine::Ref<engine::LineRenderer> worldLine;  // the own object's line renderer (required)
  engine::Ref<engine::LineRenderer> mapLine;    // optional, scene link
  engine::NavMeshPath path;                     // reused for every query
  engine::Ref<engine::GameObject> target;       // whose transform the path leads to
  float worldLineWidth = 0.2f;
  float mapLineWidth = 0.5f;
  static constexpr float kMapLineHeight = 0.05f;

  // The path follows from the next frame.
  void SetTarget(engine::Transform& newTarget);
  // Both lines empty at once.
  void ClearTarget();
  void ClearPath();
  void DrawPath();

  void OnEnable() override;
  void LateUpdate() override;

  static void Reflect(engine::TypeBuilder<PlayerController>& t);
};

}  // namespace game
