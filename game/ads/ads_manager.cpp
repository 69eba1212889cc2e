/*
 * Brings the ad manager up and decides when its first ads are requested. Awake keeps a single
 * manager for the run, then Start resets state and starts MAX first and AdMob second. Both
 * networks initialise even with ads off; the loads that respect the switch wait behind IsRemoveAds
 * and two run-wide flags, isAdmobInitialized and isMaxAdsInitialized. AdsLoadCallReCheck makes the
 * same loads later if ads come on, and the flags keep either path from repeating the other's work.
 * MAX events reach the manager only after OnMaxSdkInitialized has subscribed its handlers.
 */
#include "game/ads/ads_manager.h"

#include "game/services/remote_setting.h"

namespace game {

using engine::Prefs;

WH_REGISTER_COMPONENT(AdsManager)
void AdsManager::Reflect(engine::TypeBuilder<AdsManager>& t) {
  WH_FIELDS(t, Maxmediation, adMobMediation, IsShowLoading, AdsLoading);
  // Delayed calls and scene buttons reach these by name.
  WH_METHODS(t, LoadAdmobOpenAd, ShowAdmobAppOpenAd, DestroyAppOpenAd, setTime1ForAds, ShowAppOpen, LoadAppOpen,
             ShowInterstitial, LoadInterstitial, LoadRewardedInterstitial, LoadRewardedVideo, InitializeMaxlovin,
             AdsLoadCallReCheck, LoadSmallBanner, LoadMediumBanner, ShowSmallBanner, HideSmallBanner,
             ShowMediumBanner, HideMediumBanner, ShowAdmobBanner_1, ShowAdmobBanner_2, HideAdmobBannerAd,
             DestroyBanner, ShowAdmobMRecAd, HideAdmobMRecAd, DestroyMediumRectangleAd);
  WH_METHODS(t, ShowAdMobInterstitialAd, DestroyInterstitialAd, DestroyRewardedInterstitialAd, DestroyAdmobRewardedAd);
}

// ---- creation, disable, ads-off switch ------------------------------------------------------

void AdsManager::Awake() {
  // The whole game object goes, not just this component, so anything else placed on a duplicate is
  // lost with it.
  if (AdsManager* first = instance.Get(); first && first != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
  engine::DontDestroyOnLoad(gameObject());
}

// Afterwards `instance` is empty until some manager's Awake claims it; enabling this one again
// does not put it back here.
void AdsManager::OnDisable() {
  // A duplicate's disable must not clear the surviving manager.
  if (instance.Get() == this) instance.Reset();
}

bool AdsManager::IsRemoveAds() {
  // The remote switch wins: with Adon false the stored value is not even read. With Adon true, a
  // missing "RemoveAds" reads as 0, so ads are on.
  if (!RemoteSetting::instance()->Adon) return true;
  return Prefs::GetInt("RemoveAds", 0) == 1;
}

void AdsManager::SetLoadingOverlay(bool on) {
  if (AdsLoading) AdsLoading->SetActive(on);
}

// ---- start-up --------------------------------------------------------------------------------

void AdsManager::Start() {
  engine::Time::SetTimeScale(1);
  engine::Time::SetTargetFrameRate(60);
  // These resets must precede InitializeMaxlovin, whose preload loop makes its first pass at once;
  // clearing the loading flags later would wipe what that pass had set.
  firstOpen = true;
  RewardVideoads = false;
  OppenApp_Not_Shown = false;
  isInterstitialLoading = false;
  isRewardedInterstitialLoading = false;
  isRewardedVideoLoading = false;
  InitializeMaxlovin();
  AdmobSdkInitializing();
}

void AdsManager::InitializeMaxlovin() {
  sdk::max::SetHasUserConsent(true);
  engine::Ref<AdsManager> self(this);
  // Subscribed before InitializeSdk so that the report cannot be missed, and through a weak handle
  // because it may arrive after the manager is gone.
  sdk::max::callbacks().OnSdkInitializedEvent += [self](const sdk::max::SdkConfiguration&) {
    if (AdsManager* m = self.Get()) m->OnMaxSdkInitialized();
  };
  sdk::max::SetSdkKey(Maxmediation.MaxSdkKey);
  if (Maxmediation.isTestMode && !Maxmediation.TestDevices.empty())
    sdk::max::SetTestDeviceAdvertisingIdentifiers(Maxmediation.TestDevices);
  sdk::max::InitializeSdk();
  // Its first pass runs now, before AdMob start-up and before MAX reports initialised.
  StartRoutine(CheckAdsLoadingRoutine());
}

void AdsManager::AdmobSdkInitializing() {
  // The completion only logs adapter states; the loads below do not wait for it.
  sdk::admob::Initialize([](const sdk::admob::InitializationStatus& status) {
    for (const auto& [name, adapter] : status.adapterStatusMap) {
      if (adapter.initializationState == sdk::admob::AdapterState::NotReady)
        engine::Log::Info("Adapter: " + name + " not ready.");
      else if (adapter.initializationState == sdk::admob::AdapterState::Ready)
        engine::Log::Info("Adapter: " + name + " is initialized.");
    }
  });
  sdk::admob::SetRaiseAdEventsOnMainThread(true);
  // Leaving before the flag is set is what lets a later fetch make these loads. For example, ads
  // off here keeps isAdmobInitialized false; a fetch that turns them on loads in
  // AdsLoadCallReCheck, and the next fetch finds the flag true and skips.
  if (IsRemoveAds()) return;
  isAdmobInitialized = true;
  if (adMobMediation.isAdMobAppOpenShowing) LoadAdmobOpenAd();
  if (adMobMediation.isAdMobBannerShowing1) LoadAdmobBannerads_1();
  if (adMobMediation.isAdMobBannerShowing2) LoadAdmobBannerads_2();
}

void AdsManager::AdsLoadCallReCheck() {
  // With ads off neither flag is touched, so every later fetch gets another chance.
  if (IsRemoveAds()) return;
  // Each half runs once per run, here or at start-up, whichever finds ads on first.
  if (!isAdmobInitialized) {
    isAdmobInitialized = true;
    if (adMobMediation.isAdMobAppOpenShowing) LoadAdmobOpenAd();
    if (adMobMediation.isAdMobBannerShowing1) LoadAdmobBannerads_1();
    if (adMobMediation.isAdMobBannerShowing2) LoadAdmobBannerads_2();
  }
  // Whether or not MAX has reported initialised.
  if (!isMaxAdsInitialized) {
    LoadSmallBanner();
    LoadMediumBanner();
    isMaxAdsInitialized = true;
  }
}

// Passes each handler as a pointer and as its own name in text, so the name given to the exception
// boundary always matches the method.
#define WH_SUBSCRIBE_MAX(event, handler) SubscribeMax(event, &AdsManager::handler, #handler)

void AdsManager::OnMaxSdkInitialized() {
  auto& cb = sdk::max::callbacks();
  WH_SUBSCRIBE_MAX(cb.Banner.OnAdLoadedEvent, OnBannerAdLoadedEvent);
  WH_SUBSCRIBE_MAX(cb.Banner.OnAdLoadFailedEvent, OnBannerAdFailedEvent);
  WH_SUBSCRIBE_MAX(cb.Banner.OnAdClickedEvent, OnBannerAdClickedEvent);
  WH_SUBSCRIBE_MAX(cb.Banner.OnAdRevenuePaidEvent, OnBannerAdRevenuePaidEvent);
  WH_SUBSCRIBE_MAX(cb.MRec.OnAdLoadedEvent, OnMRecAdLoadedEvent);
  WH_SUBSCRIBE_MAX(cb.MRec.OnAdLoadFailedEvent, OnMRecAdFailedEvent);
  WH_SUBSCRIBE_MAX(cb.MRec.OnAdClickedEvent, OnMRecAdClickedEvent);
  WH_SUBSCRIBE_MAX(cb.MRec.OnAdRevenuePaidEvent, OnMRecAdRevenuePaidEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdClickedEvent, OnInterstitialAdClickedEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdRevenuePaidEvent, OnInterstitialRevenuePaidEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdLoadedEvent, OnInterstitialLoadedEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdLoadFailedEvent, OnInterstitialFailedEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdDisplayFailedEvent, InterstitialFailedToDisplayEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdHiddenEvent, OnInterstitialDismissedEvent);
  WH_SUBSCRIBE_MAX(cb.Interstitial.OnAdDisplayedEvent, OnInterstitialDisplayed);
  // Read once, when MAX reports initialised: switching it on later does not subscribe the rewarded
  // handlers. The banner, medium-rectangle and interstitial handlers above are subscribed even
  // with ads off, ready for a later load.
  if (Maxmediation.IsRewardVideoShow) {
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdLoadedEvent, OnRewardedAdLoadedEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdLoadFailedEvent, OnRewardedAdFailedEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdDisplayFailedEvent, OnRewardedAdFailedToDisplayEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdHiddenEvent, OnRewardedAdDismissedEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdReceivedRewardEvent, OnRewardedAdReceivedRewardEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdClickedEvent, OnRewardedAdClickedEvent);
    WH_SUBSCRIBE_MAX(cb.Rewarded.OnAdRevenuePaidEvent, OnRewardedAdRevenuePaidEvent);
  }
  // A fetch with ads on may have created the views already; they are not created twice.
  if (!IsRemoveAds() && !isMaxAdsInitialized) {
    LoadSmallBanner();
    LoadMediumBanner();
    isMaxAdsInitialized = true;
  }
}

// Does not test maxAppOpenSubscribed_ itself, so the caller must keep this to one call per run.
void AdsManager::SubscribeMaxAppOpen() {
  auto& cb = sdk::max::callbacks();
  WH_SUBSCRIBE_MAX(cb.AppOpen.OnAdHiddenEvent, OnAppOpenDismissedEvent);
  WH_SUBSCRIBE_MAX(cb.AppOpen.OnAdLoadedEvent, OnAppOpenLoadedEvent);
  WH_SUBSCRIBE_MAX(cb.AppOpen.OnAdClickedEvent, OnAppOpenClickedEvent);
  WH_SUBSCRIBE_MAX(cb.AppOpen.OnAdRevenuePaidEvent, OnAppOpenRevenuePaidEvent);
}

#undef WH_SUBSCRIBE_MAX

}  // namespace game
