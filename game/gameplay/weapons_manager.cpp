#include "game/gameplay/weapons_manager.h"

namespace game {

WH_REGISTER_COMPONENT(WeaponsManager)
void WeaponsManager::Reflect(engine::TypeBuilder<WeaponsManager>& t) {}

void WeaponsManager::GiveReward() {}
void WeaponsManager::GetEnoughMoneyRewardedx(int multiplier) {}
void WeaponsManager::GetWeapons() {}

}  // namespace game
