/*
 * Fills a new settings record with the SDK key and ad unit identifiers from the "ad_networks"
 * settings, and lists the fields that scene data may then replace. The flags, positions and test
 * devices are not read here and keep their header defaults.
 */
#include "game/ads/max_mediation.h"

namespace game {

WH_REGISTER_RECORD(MaxMediation)
void MaxMediation::Reflect(engine::RecordBuilder<MaxMediation>& r) {
  WH_FIELDS(r, TestDevices, isTestMode, isShowBanner, isShowBanner2, _BannerPosition, _BannerPosition2, _MRecPosition,
            MaxSdkKey, ApplovinBannerId_1, ApplovinBannerId_2, ApplovinMRecId, ApplovinInterstitialId,
            ApplovinRewardedinterstitialId, IsRewardVideoShow, ApplovinRewarded, ApplovinAppOpen);
}

// The production key and units are settings, so they stay out of the code.
MaxMediation::MaxMediation() {
  const engine::SettingsFile& s = engine::SettingsFile::Get("ad_networks");
  // Each key is "max." plus the field's own name, so a renamed field needs its setting checked
  // too.
  MaxSdkKey = s.GetString("max.MaxSdkKey");
  ApplovinBannerId_1 = s.GetString("max.ApplovinBannerId_1");
  ApplovinBannerId_2 = s.GetString("max.ApplovinBannerId_2");
  ApplovinMRecId = s.GetString("max.ApplovinMRecId");
  ApplovinInterstitialId = s.GetString("max.ApplovinInterstitialId");
  ApplovinRewardedinterstitialId = s.GetString("max.ApplovinRewardedinterstitialId");
  ApplovinRewarded = s.GetString("max.ApplovinRewarded");
  ApplovinAppOpen = s.GetString("max.ApplovinAppOpen");
}

}  // namespace game
