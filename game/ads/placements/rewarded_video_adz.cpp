#include "game/ads/placements/rewarded_video_adz.h"

#include "game/ads/ads_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/weapons_manager.h"

namespace game {

namespace {
// A reward reaches its receiver's static only when it arrives, which may be after that receiver's
// scene is gone (a reward closed after `home`); then it is dropped with a warning.
template <typename T, typename F>
void PayTo(const engine::StaticRef<T>& receiver, const char* what, F pay) {
  if (T* r = receiver.Get()) {
    pay(*r);
  } else {
    engine::Log::Warning(engine::Format("reward for {0} dropped: its receiver is gone", what));
  }
}
}  // namespace

WH_REGISTER_COMPONENT(RewardedVideoAdz)
void RewardedVideoAdz::Reflect(engine::TypeBuilder<RewardedVideoAdz>& t) {
  WH_METHODS(t, CustomizeReward, PickupReward, Reward2x, GiveHungerReward);
}

void RewardedVideoAdz::Awake() {
  ins = this;
  mediation = engine::FindObjectOfType<AdsManager>();
}

void RewardedVideoAdz::CustomizeReward() { Request(&RewardedVideoAdz::GiveRewardCustom, "kind 0"); }
void RewardedVideoAdz::PickupReward() { Request(&RewardedVideoAdz::GiveRewardPickup, "the weapon"); }
void RewardedVideoAdz::Reward2x() { Request(&RewardedVideoAdz::GiveReward2x, "doubled coins"); }
void RewardedVideoAdz::GiveHungerReward() { Request(&RewardedVideoAdz::HungerReward, "health and hunger"); }

void RewardedVideoAdz::Request(void (RewardedVideoAdz::*callback)(), const char* what) {
  AdsManager* m = mediation.Get();
  if (!m || engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) return;
  // The delegate holds this requester by a weak handle: a reward that outlives the scene only warns.
  m->ShowRewardedVideo(MakeRewardDelegate(engine::Ref<RewardedVideoAdz>(this), callback, what));
}

void RewardedVideoAdz::GiveRewardCustom() { engine::Log::Warning("Reward Game"); }

void RewardedVideoAdz::GiveRewardPickup() {
  engine::Log::Warning("Reward Game1");
  PayTo(WeaponsManager::instance, "the weapon", [](WeaponsManager& w) { w.GiveReward(); });
}

void RewardedVideoAdz::GiveReward2x() {
  engine::Log::Warning("Reward Game1");
  PayTo(WeaponsManager::instance, "doubled coins", [](WeaponsManager& w) { w.GetEnoughMoneyRewardedx(2); });
}

void RewardedVideoAdz::HungerReward() {
  engine::Log::Warning("Reward Game1");
  PayTo(PlayerHealth::Instance, "health and hunger", [](PlayerHealth& p) { p.HungerFull(); });
}

}  // namespace game
