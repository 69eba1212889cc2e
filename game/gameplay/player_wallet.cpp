#include "game/gameplay/player_wallet.h"

namespace game {

WH_REGISTER_COMPONENT(PlayerWallet)
void PlayerWallet::Reflect(engine::TypeBuilder<PlayerWallet>& t) {}

}  // namespace game
