/*
 * Takes the manager from its static at each enable; without one, nothing is requested.
 */
#include "game/ads/placements/show_inter.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(ShowInter)

void ShowInter::OnEnable() {
  if (auto m = AdsManager::instance) m->ShowInterstitial();
}

}  // namespace game
