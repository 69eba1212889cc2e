#include "game/gameplay/rotate_and_float.h"

#include <cmath>

namespace game {

using engine::Time;
using engine::Vec3;

WH_REGISTER_COMPONENT(RotateAndFloat)
void RotateAndFloat::Reflect(engine::TypeBuilder<RotateAndFloat>& t) {
  WH_FIELDS(t, angularSpeed, floatAmplitude, floatFrequency, startPos);
}

void RotateAndFloat::Start() { startPos = transform().position(); }

void RotateAndFloat::Update() {
  transform().Rotate(Vec3(0, 0, angularSpeed * Time::deltaTime()), engine::Transform::Space::Self);
  // The height is set, not added to, so nothing drifts; x and z stay wherever the prop is now.
  Vec3 p = transform().position();
  p.y = startPos.y + floatAmplitude * static_cast<float>(std::sin(Time::time() * floatFrequency));
  transform().SetPosition(p);
}

}  // namespace game
