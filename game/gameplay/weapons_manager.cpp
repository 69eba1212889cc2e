/*
 * Turns time spent in a reward zone into a request for a rewarded video, and pays the rewards out.
 * Entering a tagged zone starts the fill, Update advances it and passes a full bar's reward kind
 * to rewardLoading, and leaving clears it. GiveReward saves the weapon's index and shows its
 * model, while GetEnoughMoneyRewardedx multiplies the wallet's coins. rewardZone_ carries the
 * weapon zone from the full bar to GiveReward, because getobject is emptied when the player
 * leaves.
 */
#include "game/gameplay/weapons_manager.h"

#include "game/ads/placements/rewarded_loading_ads.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/player_wallet.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

using engine::Log;
using engine::Prefs;
using engine::Ref;

WH_REGISTER_COMPONENT(WeaponsManager)
void WeaponsManager::Reflect(engine::TypeBuilder<WeaponsManager>& t) {
  WH_FIELDS(t, fillBarObject, fillBar, rewardLoading, getobject, weapons, GetBtn);
  WH_METHODS(t, GiveReward, GetWeapons);
}

void WeaponsManager::OnEnable() {
  instance = this;
  currentFill = 0;
  // A player without the zones' bar (as the update already allows) still holds weapons.
  if (fillBar) fillBar->SetFillAmount(0);
  isFilling = false;
}

// ---- the reward zones ----------------------------------------------------------------------------

void WeaponsManager::OnTriggerEnter(engine::Collider& other) {
  // The fill goes on from where it stands: 0, unless the player was already filling.
  if (other.CompareTag(kWeaponZoneTag)) {
    isFilling = true;
    fillBarObject->SetActive(true);
    getobject = other.gameObject();
  } else if (other.CompareTag(kCoinZoneTag)) {
    isFilling = true;
    fillBarObject->SetActive(true);
  }
}

void WeaponsManager::Update() {
  if (!isFilling || !fillBar) return;
  // Adds the frame's share of fillTime: a frame of 0.02 s adds 0.01, so about 100 such frames fill
  // the bar.
  currentFill += engine::Time::deltaTime() / fillTime;
  fillBar->SetFillAmount(engine::math::Clamp(currentFill, 0.0f, 1.0f));
  if (fillBar->fillAmount() < 1) return;
  // Once per entry: the bar stays empty until the player leaves and comes back.
  currentFill = 0;
  fillBar->SetFillAmount(0);
  isFilling = false;
  if (fillBarObject) fillBarObject->SetActive(false);
  // A held weapon zone decides the kind; entering a coin zone sets no getobject.
  if (getobject) {
    RememberRewardZone(*getobject);
    rewardLoading->setvalue(kWeaponRewardKind);
  } else {
    rewardLoading->setvalue(kCoinRewardKind);
  }
}

void WeaponsManager::OnTriggerExit(engine::Collider& other) {
  if (!other.CompareTag(kWeaponZoneTag) && !other.CompareTag(kCoinZoneTag)) return;
  currentFill = 0;
  fillBar->SetFillAmount(0);
  isFilling = false;
  GetBtn->SetActive(false);
  fillBarObject->SetActive(false);
  getobject.Reset();
}

int WeaponsManager::WeaponIndex(std::string_view zoneName) {
  // "Axe" gives 3 and "Machete-1" gives 7; an unlisted name gives -1, on which GiveReward leaves
  // the saved weapon alone.
  const auto* found = std::find(std::begin(kWeaponNames), std::end(kWeaponNames), zoneName);
  return found == std::end(kWeaponNames) ? -1 : static_cast<int>(found - std::begin(kWeaponNames));
}

void WeaponsManager::RememberRewardZone(engine::GameObject& zone) { rewardZone_ = Ref<engine::GameObject>(zone); }

void WeaponsManager::ShowOnly(int index) {
  for (const auto& w : weapons)
    if (w) w->SetActive(false);
  if (index >= 0 && index < static_cast<int>(weapons.size()) && weapons[static_cast<size_t>(index)])
    weapons[static_cast<size_t>(index)]->SetActive(true);
}

void WeaponsManager::GiveReward() {
  // A copy, so the reference outlasts the reset below, which keeps this zone from being used again
  // for a later reward.
  const Ref<engine::GameObject> zone = rewardZone_ ? rewardZone_ : getobject;
  rewardZone_.Reset();
  if (zone) {
    if (const int index = WeaponIndex(zone->name()); index >= 0) Prefs::SetInt(EnemyManager::WeaponKey, index);
  } else {
    Log::Warning("[WeaponsManager] The weapon reward came with no weapon zone held; the held weapon stays.");
  }
  EnemyManager::ins->EnableAttackMode();
  // Read back from the preferences, so without a recognised zone the earlier weapon is shown, or
  // index 0 when none was saved.
  ShowOnly(Prefs::GetInt(EnemyManager::WeaponKey, 0));
  GetWeapons();
  if (zone) engine::Destroy(*zone);
}

void WeaponsManager::GetWeapons() { GetBtn->SetActive(false); }

void WeaponsManager::GetEnoughMoneyRewardedx(int multiplier) {
  // Set before the wallet is looked up, so time runs at normal speed even when there is none.
  engine::Time::SetTimeScale(1);
  auto wallet = engine::FindObjectOfType<PlayerWallet>();
  if (!wallet) return;
  // A multiplier of 5 counts as 3, turning 1000 coins into 3000; 0 counts as 1 and leaves them
  // unchanged.
  const int64_t factor = std::clamp(multiplier, kMinMultiplier, kMaxMultiplier);
  // In 64 bits and held at the top, so many doublings never save a negative balance.
  wallet->coins = PlayerWallet::Saturated(int64_t{wallet->coins} * factor);
  Prefs::SetInt(PlayerWallet::CoinsKey, wallet->coins);
  Prefs::Save();
  // UpdateUI is private to the wallet, so the label is refreshed through the method name the
  // wallet registers.
  wallet->gameObject().SendMessage("UpdateUI", {}, false);
  Log::Info(engine::Format(" Coins multiplied x{0}, new balance: {1}", multiplier, wallet->coins));
}

}  // namespace game
