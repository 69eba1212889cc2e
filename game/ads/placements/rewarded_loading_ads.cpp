/*
 * Turns a reward kind into one call on the rewarded-ad requester. The kind goes through the
 * preferences: setvalue writes it, updatepref reads it back into chkreward and dispatches it at
 * once. rewardshowstart dispatches that cached value again without rereading the preference.
 */
#include "game/ads/placements/rewarded_loading_ads.h"

#include "game/ads/ads_manager.h"
#include "game/ads/placements/rewarded_video_adz.h"

namespace game {

WH_REGISTER_COMPONENT(RewardedLoadingAds)
void RewardedLoadingAds::Reflect(engine::TypeBuilder<RewardedLoadingAds>& t) {
  WH_METHODS(t, setvalue, rewardshowstart);
}

void RewardedLoadingAds::OnEnable() {
  // A panel that opens during a pause must not leave the ad and its reward frozen.
  engine::Time::SetTimeScale(1);
  mediation = engine::FindObjectOfType<AdsManager>();
}

void RewardedLoadingAds::setvalue(int value) {
  engine::Prefs::SetInt(kRewardKey, value);
  updatepref();
}

void RewardedLoadingAds::updatepref() {
  chkreward = engine::Prefs::GetInt(kRewardKey, 0);
  Dispatch(chkreward);
}

void RewardedLoadingAds::Dispatch(int kind) {
  RewardedVideoAdz* r = RewardedVideoAdz::ins.Get();
  // With no live requester the request is dropped silently.
  if (!r) return;
  switch (kind) {
    case 0: r->CustomizeReward(); break;
    case 1: r->PickupReward(); break;
    case 2: r->Reward2x(); break;
    case 3: r->GiveHungerReward(); break;
    default: break;
  }
}

void RewardedLoadingAds::rewardshowstart() {
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
    gameObject().SetActive(false);
    return;
  }
  engine::Log::Info("ENTER??");
  // Without a manager this object stays active, whereas the offline path above hides it.
  if (!mediation) return;
  engine::Log::Info(engine::Format("{0}", chkreward));
  // chkreward is still 0 if setvalue has not run on this component.
  Dispatch(chkreward);
  gameObject().SetActive(false);
}

}  // namespace game
