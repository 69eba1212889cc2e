#include "game/gameplay/enemy_manager.h"

namespace game {

WH_REGISTER_COMPONENT(EnemyManager)
void EnemyManager::Reflect(engine::TypeBuilder<EnemyManager>& t) {}

void EnemyManager::EnableAttackMode() {}
void EnemyManager::PerformAttackLoop() {}

}  // namespace game
