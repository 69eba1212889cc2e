#include "game/gameplay/rotate_and_float.h"

namespace game {

WH_REGISTER_COMPONENT(RotateAndFloat)
void RotateAndFloat::Reflect(engine::TypeBuilder<RotateAndFloat>& t) {}

}  // namespace game
