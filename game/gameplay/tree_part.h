#pragma once
// A part of a felled tree that carries its own collider.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class TreePart : public engine::Behaviour {
  WH_COMPONENT(TreePart, engine::Behaviour)
 public:

  static void Reflect(engine::TypeBuilder<TreePart>& t);
};

}  // namespace game
