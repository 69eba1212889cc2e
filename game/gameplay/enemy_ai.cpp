#include "game/gameplay/enemy_ai.h"

namespace game {

WH_REGISTER_COMPONENT(EnemyAI)
void EnemyAI::Reflect(engine::TypeBuilder<EnemyAI>& t) {}

}  // namespace game
