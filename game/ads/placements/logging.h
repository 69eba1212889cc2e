#pragma once
// A scene object's way to the engine log; nothing in code calls it.
#include "engine/engine_api.h"

#include <string>

namespace game {

class Logging : public engine::Behaviour {
  WH_COMPONENT(Logging, engine::Behaviour)
 public:
  static void Log(const std::string& message);
};

}  // namespace game
