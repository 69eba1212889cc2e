#pragma once
// The interstitial loading bar: fills over a second of scaled time (at Loading_Time 10), then
// asks for the general interstitial and switches its own object off.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class InterstitialMatching : public engine::Behaviour {
  WH_COMPONENT(InterstitialMatching, engine::Behaviour)
 public:
  engine::Ref<engine::Slider> SliderBar;  // must be set, with the range 0..1
  engine::Ref<engine::Text> loadingTxt;   // must be set
  float Loading_Time = 10;
  engine::Ref<AdsManager> mediation;  // found on every enable; not scene data
  bool once = false;
  bool customiz = false;
  engine::Ref<engine::GameObject> obby;

  static constexpr float kDefaultLoadingTime = 10;
  static constexpr float kFillPerSecondAndUnit = 0.1f;
  static constexpr float kFullWithin = 1e-5f;

  void OnEnable() override;
  void LateUpdate() override;
  void OnDisable() override;

  static void Reflect(engine::TypeBuilder<InterstitialMatching>& t);
};

}  // namespace game
