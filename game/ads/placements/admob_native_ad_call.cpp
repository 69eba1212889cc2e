/*
 * Registers the panel component and lists its nine fields for scene data; it adds no behaviour.
 */
#include "game/ads/placements/admob_native_ad_call.h"

namespace game {

WH_REGISTER_COMPONENT(AdmobNativeAdCall)
void AdmobNativeAdCall::Reflect(engine::TypeBuilder<AdmobNativeAdCall>& t) {
  WH_FIELDS(t, adUnitId, requestTimer, adPanel, adIcon, adChoices, adImage, adHeadline, adCallToAction, adAdvertiser);
}

}  // namespace game
