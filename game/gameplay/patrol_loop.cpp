#include "game/gameplay/patrol_loop.h"

namespace game {

WH_REGISTER_COMPONENT(PatrolLoop)
void PatrolLoop::Reflect(engine::TypeBuilder<PatrolLoop>& t) {}

}  // namespace game
