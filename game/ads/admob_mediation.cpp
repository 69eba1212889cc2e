#include "game/ads/admob_mediation.h"

namespace game {

// The application identifier and the test units are not scene data.
WH_REGISTER_RECORD(AdMobMediation)
void AdMobMediation::Reflect(engine::RecordBuilder<AdMobMediation>& r) {
  WH_FIELDS(r, isAdAdmobTestAds, AdmobBanner_1_AdsPosition, AdmobBanner_2_AdsPosition, AdmobMRecPosition,
            isAdMobBannerShowing1, AdMobBannerId_1, isAdMobBannerShowing2, AdMobBannerId_2, isAdMobMRecShowing,
            AdMobMRecId, isAdMobInterstitialShowing, AdMobInterstitialId, isAdMobInterstitialShowing_Two,
            AdMobInterstitialId_Two, isAdMobRewardedinterstitialShowing, AdMobRewardedinterstitialId,
            isAdMobRewardedShowing, AdMobRewardedid, isAdMobAppOpenShowing, AdMobAppOpen);
}

// The production units are settings, so they stay out of the code; a file without them leaves
// them empty.
AdMobMediation::AdMobMediation() {
  const engine::SettingsFile& s = engine::SettingsFile::Get("ad_networks");
  AdMobBannerId_1 = s.GetString("admob.AdMobBannerId_1");
  AdMobBannerId_2 = s.GetString("admob.AdMobBannerId_2");
  AdMobMRecId = s.GetString("admob.AdMobMRecId");
  AdMobInterstitialId = s.GetString("admob.AdMobInterstitialId");
  AdMobInterstitialId_Two = s.GetString("admob.AdMobInterstitialId_Two");
  AdMobRewardedinterstitialId = s.GetString("admob.AdMobRewardedinterstitialId");
  AdMobRewardedid = s.GetString("admob.AdMobRewardedid");
  AdMobAppOpen = s.GetString("admob.AdMobAppOpen");
  TestAppId = s.GetString("admob.TestAppId");
}

}  // namespace game
