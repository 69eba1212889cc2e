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

AdMobMediation::AdMobMediation() : TestAppId(engine::SettingsFile::Get("ad_networks").GetString("admob.TestAppId")) {}

}  // namespace game
