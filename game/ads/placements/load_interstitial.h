#pragma once
// Takes the ad manager of its own object at creation and does nothing more with it.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class LoadInterstitial : public engine::Behaviour {
  WH_COMPONENT(LoadInterstitial, engine::Behaviour)
 public:
  engine::Ref<AdsManager> mediation;  // its own object's, at creation; not scene data

  void Awake() override;
};

}  // namespace game
