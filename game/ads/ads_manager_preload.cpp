// The preload loop: one endless routine over the seven full-screen slots of both networks. It
// never looks at a load's outcome, only at the loading flags that the outcomes clear.
#include "game/ads/ads_manager.h"

namespace game {

engine::Routine AdsManager::CheckAdsLoadingRoutine() {
  // Real time throughout, so a paused game does not hold the requests up.
  for (;;) {
    if (!IsRemoveAds() && !isAdmobInterstitialLoading && adMobMediation.isAdMobInterstitialShowing &&
        isAdmobInitialized && (!AdmobinterstitialAd || !AdmobinterstitialAd->CanShowAd())) {
      isAdmobInterstitialLoading = true;
      LoadAdmobInterstitialAds();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    if (!IsRemoveAds() && !isAdmobInterstitialLoading_Two && adMobMediation.isAdMobInterstitialShowing_Two &&
        isAdmobInitialized && (!AdmobinterstitialAd_Two || !AdmobinterstitialAd_Two->CanShowAd())) {
      isAdmobInterstitialLoading_Two = true;
      LoadAdmobInterstitialAds_Two();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    // LoadInterstitial itself asks for nothing while the unit is on screen; the second is spent anyway.
    if (!IsRemoveAds() && !IsInterstitialAdReady() && !isInterstitialLoading) {
      LoadInterstitial();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    if (!IsRewardedInterstitialAdReady() && !RewardedInterstitial && !isRewardedInterstitialLoading) {
      LoadRewardedInterstitial();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    if (!IsRewardedAdReady() && !RewardVideoads && Maxmediation.IsRewardVideoShow && !isRewardedVideoLoading) {
      LoadRewardedVideo();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    // The AdMob rewarded formats test only for a held ad: once one has loaded they are done.
    if (!isAdmobRewardedInterstitialLoading && !AdmorewardedInterstitialAd &&
        adMobMediation.isAdMobRewardedinterstitialShowing && isAdmobInitialized) {
      isAdmobRewardedInterstitialLoading = true;
      LoadAdmobRewardedInterstitialAd();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
    }
    if (!isAdmobRewardedVideoLoading && !AdmobRewardedAd && adMobMediation.isAdMobRewardedShowing &&
        isAdmobInitialized) {
      isAdmobRewardedVideoLoading = true;
      LoadAdmobRewardedAd();
      co_await engine::WaitForSecondsRealtime(kPreloadRequestGap);
      continue;  // its second is the pass's end
    }
    co_await engine::WaitForSecondsRealtime(kPreloadPassGap);
  }
}

}  // namespace game
