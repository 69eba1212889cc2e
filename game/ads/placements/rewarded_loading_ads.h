#pragma once
// The reward-kind dispatcher, the gameplay's one entry to rewarded ads: setvalue(kind) stores the
// kind in "Reward" and at once asks the requester for a rewarded video of that kind.
//
// Kinds: 0 no reward, 1 the weapon of the current weapon zone, 2 coins doubled, 3 health and
// hunger refilled; any other value requests nothing.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class RewardedLoadingAds : public engine::Behaviour {
  WH_COMPONENT(RewardedLoadingAds, engine::Behaviour)
 public:
  static constexpr const char* kRewardKey = "Reward";

  // Searched for again each time this component is enabled; may be absent.
  engine::Ref<AdsManager> mediation;
  int chkreward = 0;  // the kind last read back from "Reward"

  void setvalue(int value);
  // A scene-bound handler: asks again for the stored kind and hides this object.
  void rewardshowstart();

  void OnEnable() override;

  static void Reflect(engine::TypeBuilder<RewardedLoadingAds>& t);

 private:
  void updatepref();
  static void Dispatch(int kind);
};

}  // namespace game
