#pragma once
// The rewarded-ad requester: asks the ad manager for a rewarded video of one reward kind and, when
// the network reports the reward, hands it to the gameplay's receiver of that kind.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class RewardedVideoAdz : public engine::Behaviour {
  WH_COMPONENT(RewardedVideoAdz, engine::Behaviour)
 public:
  static inline engine::StaticRef<RewardedVideoAdz> ins;

  // Found once, at creation: a manager created later is not seen.
  engine::Ref<AdsManager> mediation;

  // The request operations, one per reward kind 0..3; scene bindings may call them directly.
  void CustomizeReward();
  void PickupReward();
  void Reward2x();
  void GiveHungerReward();

  void Awake() override;

  static void Reflect(engine::TypeBuilder<RewardedVideoAdz>& t);

 private:
  // The reward callbacks, called by the ad manager through the delegate of their request.
  void GiveRewardCustom();
  void GiveRewardPickup();
  void GiveReward2x();
  void HungerReward();

  void Request(void (RewardedVideoAdz::*callback)(), const char* what);
};

}  // namespace game
