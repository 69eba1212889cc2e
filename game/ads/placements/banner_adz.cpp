/*
 * Finds the ad manager once in Awake, then shows the small banner on enable and hides it on
 * disable; without a manager both do nothing.
 */
#include "game/ads/placements/banner_adz.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(BannerAdz)

void BannerAdz::Awake() { mediation = engine::FindObjectOfType<AdsManager>(); }

void BannerAdz::OnEnable() {
  if (auto m = mediation) m->ShowSmallBanner();
}

void BannerAdz::OnDisable() {
  if (auto m = mediation) m->HideSmallBanner();
}

}  // namespace game
