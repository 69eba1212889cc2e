#pragma once
// A part of a tree that carries its own collider: weapon hits on it go to its tree.
#include "engine/engine_api.h"

namespace game {

class TreeChoppable;

class TreePart : public engine::Behaviour {
  WH_COMPONENT(TreePart, engine::Behaviour)
 public:
  engine::Ref<TreeChoppable> owner;  // left empty in scene data: the nearest tree up the hierarchy

  void Awake() override;

  static void Reflect(engine::TypeBuilder<TreePart>& t);
};

}  // namespace game
