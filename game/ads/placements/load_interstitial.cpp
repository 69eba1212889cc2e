/*
 * Looks for the ad manager on its own object only, without searching the scene.
 */
#include "game/ads/placements/load_interstitial.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(LoadInterstitial)

void LoadInterstitial::Awake() { mediation = gameObject().GetComponent<AdsManager>(); }

}  // namespace game
