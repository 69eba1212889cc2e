/*
 * Awake looks up the manager first, because OnEnable sets Go only if one was found.
 * ShowInterStitial then tests both again, so a missing manager makes the call do nothing.
 */
#include "game/ads/placements/show_admob_interstitial_ad.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(Show_Admob_InterstitialAd)
void Show_Admob_InterstitialAd::Reflect(engine::TypeBuilder<Show_Admob_InterstitialAd>& t) {
  WH_FIELDS(t, Go);
  WH_METHODS(t, ShowInterStitial);
}

void Show_Admob_InterstitialAd::Awake() { mediation = engine::FindObjectOfType<AdsManager>(); }

void Show_Admob_InterstitialAd::OnEnable() {
  if (mediation) Go = true;
}

void Show_Admob_InterstitialAd::ShowInterStitial() {
  if (auto m = mediation; m && Go) m->ShowInterstitial();
}

}  // namespace game
