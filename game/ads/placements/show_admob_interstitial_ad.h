#pragma once
// An interstitial trigger for scene bindings: ShowInterStitial asks for the general interstitial
// (MAX's, whatever the name says) once the trigger has been enabled with an ad manager found.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class Show_Admob_InterstitialAd : public engine::Behaviour {
  WH_COMPONENT(Show_Admob_InterstitialAd, engine::Behaviour)
 public:
  engine::Ref<AdsManager> mediation;  // found at creation; not scene data
  bool Go = false;                    // never cleared

  void ShowInterStitial();

  void Awake() override;
  void OnEnable() override;

  static void Reflect(engine::TypeBuilder<Show_Admob_InterstitialAd>& t);
};

}  // namespace game
