#pragma once
// Spins a prop slowly about its own z axis and bobs it about its rest height on a sine of the game
// time, so every prop bobs in step.
#include "engine/engine_api.h"

namespace game {

class RotateAndFloat : public engine::Behaviour {
  WH_COMPONENT(RotateAndFloat, engine::Behaviour)
 public:
  float angularSpeed = 15;      // degrees per second
  float floatAmplitude = 0.1f;  // world units above and below the rest height
  float floatFrequency = 0.5f;  // radians per second
  engine::Vec3 startPos{0};     // the world position on the first frame

  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<RotateAndFloat>& t);
};

}  // namespace game
