#pragma once
// A small-banner holder: the banner shows while the holder's object is active.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class BannerAdz : public engine::Behaviour {
  WH_COMPONENT(BannerAdz, engine::Behaviour)
 public:
  engine::Ref<AdsManager> mediation;  // found at creation; not scene data

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace game
