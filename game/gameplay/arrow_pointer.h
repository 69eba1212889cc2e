#pragma once
// Keeps its object turned towards a target on the ground plane.
#include "engine/engine_api.h"

namespace game {

class ArrowPointer : public engine::Behaviour {
  WH_COMPONENT(ArrowPointer, engine::Behaviour)
  engine::Ref<engine::GameObject> target;  // scene data; nothing in code sets it

  void Update() override;

  static void Reflect(engine::TypeBuilder<ArrowPointer>& t);
};

}  // namespace game
