/*
 * Keeps the coin balance in step between memory, the preferences and the label: Start loads it,
 * and each change is clamped, saved and then redrawn.
 */
#include "game/gameplay/player_wallet.h"

#include <algorithm>
#include <climits>

namespace game {

using engine::Prefs;

WH_REGISTER_COMPONENT(PlayerWallet)
void PlayerWallet::Reflect(engine::TypeBuilder<PlayerWallet>& t) {
  WH_FIELDS(t, coins, coinsText);
  WH_METHODS(t, UpdateUI);
}

int PlayerWallet::Saturated(int64_t balance) { return static_cast<int>(std::clamp<int64_t>(balance, INT_MIN, INT_MAX)); }

void PlayerWallet::Start() {
  // The component's own value is the fallback for a player with nothing saved.
  coins = Prefs::GetInt(CoinsKey, coins);
  UpdateUI();
}

void PlayerWallet::UpdateUI() {
  if (coinsText) coinsText->text = engine::Format("${0}", coins);
}

void PlayerWallet::Save() {
  Prefs::SetInt(CoinsKey, coins);
  Prefs::Save();
}

void PlayerWallet::Add(int amount) {
  // Widened first: 2147483647 + 1 would overflow an int, but here it stays at 2147483647.
  coins = Saturated(int64_t{coins} + std::max(amount, 0));
  Save();
  UpdateUI();
}

bool PlayerWallet::Spend(int amount) {
  if (coins < amount) return false;
  coins = Saturated(int64_t{coins} - amount);
  Save();
  UpdateUI();
  return true;
}

}  // namespace game
