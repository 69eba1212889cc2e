#pragma once
// The one ad manager of the run, over AdMob and AppLovin MAX. Created once in the start scene, it
// persists across scene loads; a later copy destroys itself. Other components reach it through
// `instance`. Its statics are values of the run (engine::StaticValue).
//
// Sources by concern: ads_manager.cpp (state, creation, ads-off switch, start-up),
// ads_manager_app_open.cpp (app-open ads and the resume rule), ads_manager_max_full_screen.cpp
// (MAX interstitial, rewarded-interstitial and rewarded units, reward delivery).
#include "engine/engine_api.h"
#include "game/ads/admob_mediation.h"
#include "game/ads/max_mediation.h"
#include "game/ads/reward_user_delegate.h"
#include "sdk/admob/admob.h"
#include "sdk/max/max_sdk.h"

#include <functional>
#include <memory>
#include <string>

namespace game {

class AdsManager : public engine::Behaviour {
  WH_COMPONENT(AdsManager, engine::Behaviour)
 public:
  using RewardUserDelegate = game::RewardUserDelegate;

  // ---- statics of the run ----
  static inline engine::StaticRef<AdsManager> instance;
  static inline engine::StaticValue<bool> isMaxAdsInitialized{false};
  static inline engine::StaticValue<bool> isAdmobInitialized{false};
  static inline engine::StaticValue<bool> OppenApp_Not_Shown{false};
  static inline engine::StaticValue<bool> IsDisplayInterstitial{false};
  static inline engine::StaticValue<RewardUserDelegate> NotifyReward;
  static inline engine::StaticValue<engine::DateTime> TimeForAppOpenAds{engine::DateTime::Min()};
  static inline engine::StaticValue<bool> firstOpen{true};
  static inline engine::StaticValue<bool> RewardVideoads{false};
  static inline engine::StaticValue<bool> RewardedInterstitial{false};

  // ---- scene data ----
  MaxMediation Maxmediation;
  AdMobMediation adMobMediation;
  bool IsShowLoading = false;
  engine::Ref<engine::GameObject> AdsLoading;

  // ---- run-time state ----
  bool isMRecShowing = false;
  std::shared_ptr<sdk::admob::AppOpenAd> appOpenAd;
  std::shared_ptr<sdk::admob::BannerView> AdmobbannerView1;
  std::shared_ptr<sdk::admob::BannerView> AdmobbannerView2;
  std::shared_ptr<sdk::admob::BannerView> AdmobbannerViewMediumRectangle;
  std::shared_ptr<sdk::admob::InterstitialAd> AdmobinterstitialAd;
  std::shared_ptr<sdk::admob::InterstitialAd> AdmobinterstitialAd_Two;
  std::shared_ptr<sdk::admob::RewardedInterstitialAd> AdmorewardedInterstitialAd;
  std::shared_ptr<sdk::admob::RewardedAd> AdmobRewardedAd;
  bool isInterstitialLoading = false;
  bool isRewardedInterstitialLoading = false;
  bool isRewardedVideoLoading = false;
  bool isAdmobInterstitialLoading = false;
  bool isAdmobInterstitialLoading_Two = false;
  bool isAdmobRewardedInterstitialLoading = false;
  bool isAdmobRewardedVideoLoading = false;
  static constexpr engine::TimeSpan APPOPEN_TIMEOUT{4LL * 3600 * engine::TimeSpan::kTicksPerSecond};
  engine::DateTime appOpenExpireTime;

  // ---- ads-off switch and log hook ----
  // True when ads are off: the remote master switch is off, or "RemoveAds" holds 1.
  static bool IsRemoveAds();
  // The ad layer's diagnostics go here, and nowhere further.
  static void DebugLog(const std::string& Name) { if (DebugLogTap.get()) DebugLogTap.get()(Name); }

  // ---- banners and medium rectangles of both networks ----
  // MAX: holders and the test panel show and hide these; a banner that loads shows every enabled
  // banner, a medium rectangle waits for its holder.
  void ShowSmallBanner();
  void HideSmallBanner();
  void ShowMediumBanner();
  void HideMediumBanner();
  bool IsMediumBannerReady() const;
  // Hide, move, show; no enable flag or ads-off test.
  void ResetBannerPos(sdk::max::AdViewPosition pos);
  void ResetBanner2Pos(sdk::max::AdViewPosition pos);
  void ResetMediumBannerPos(sdk::max::AdViewPosition pos);
  // AdMob: destroyed views stay in their fields until the next request replaces them.
  void DestroyBanner();
  void DestroyMediumRectangleAd();
  // Tests read what the ad layer hands to DebugLog through this; nothing sets it in play.
  static inline engine::StaticValue<std::function<void(const std::string&)>> DebugLogTap;

  // ---- app-open ads and the resume rule ----
  void ShowAdmobAppOpenAd();
  bool IsAppOpenAdAvailable() const;
  void DestroyAppOpenAd();
  bool isDealayCompleteForAppOpenAds();
  void setTime1ForAds();
  void ShowAppOpen();  // the MAX app-open ad of the test panel
  void OnAppOpenLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnAppOpenDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnAppOpenClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnAppOpenRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);

  // ---- MAX full-screen units and reward delivery ----
  void ShowInterstitial();
  void ShowRewardedVideo(RewardUserDelegate _delegate);
  void ShowRewardedInterstitial(RewardUserDelegate _delegate);
  void LoadInterstitial();
  void LoadRewardedInterstitial();
  void LoadRewardedVideo();
  bool IsInterstitialAdReady() const;
  bool IsRewardedInterstitialAdReady() const;
  bool IsRewardedAdReady() const;
  engine::Routine Show_Interstitial();
  engine::Routine RewardedShow_Interstitial(RewardUserDelegate _delegate);
  engine::Routine Rewarded_Show(RewardUserDelegate _delegate);

  void OnInterstitialLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnInterstitialFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo);
  void InterstitialFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                        const sdk::max::AdInfo& adInfo);
  void OnInterstitialDisplayed(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnInterstitialAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnInterstitialDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnRewardedAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnRewardedAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo);
  void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                        const sdk::max::AdInfo& adInfo);
  void OnRewardedAdDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const sdk::max::Reward& reward,
                                       const sdk::max::AdInfo& adInfo);
  void OnRewardedAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);

  // ---- AdMob interstitials and rewarded formats ----
  // Shows AdMob interstitial slot 1, else slot 2, behind the overlay; nothing while slot 1 is off.
  void ShowAdMobInterstitialAd();
  void DestroyInterstitialAd();
  // Each show keeps its own callback and pays it at most once; the pending MAX slot is not used.
  void ShowAdmobRewardedInterstitialAd(RewardUserDelegate delegateCall);
  void ShowAdmobRewardedAd(RewardUserDelegate delegateCall);
  void DestroyRewardedInterstitialAd();
  void DestroyAdmobRewardedAd();

  // ---- preload loop ----
  // Keeps the seven full-screen slots of both networks requested, pass after pass, in real time.
  engine::Routine CheckAdsLoadingRoutine();

  // ---- start-up ----
  void InitializeMaxlovin();
  void AdmobSdkInitializing();
  // After every remote fetch: starts, once per run, the loads that wait for ads to be on.
  void AdsLoadCallReCheck();

  // ---- engine hooks ----
  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focus) override;

  static void Reflect(engine::TypeBuilder<AdsManager>& t);

 private:
  void LoadAdmobOpenAd();
  void OnAdmobAppOpenLoaded(std::shared_ptr<sdk::admob::AppOpenAd> ad, const sdk::admob::LoadAdError* error);
  void LoadAppOpen();
  // ---- banners and medium rectangles ----
  void LoadSmallBanner();
  void LoadMediumBanner();
  void OnBannerAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnBannerAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo);
  void OnBannerAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnBannerAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnMRecAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnMRecAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo);
  void OnMRecAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void OnMRecAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo);
  void LoadAdmobBannerads_1();
  void LoadAdmobBannerads_2();
  void RequestAdmobBanner_1(sdk::admob::AdSize size, sdk::admob::AdPosition anchor);
  void RequestAdmobBanner_2(sdk::admob::AdSize size, sdk::admob::AdPosition anchor);
  void Banner_1_ToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view);
  void Banner_2_ToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view);
  void ShowAdmobBanner_1();
  void ShowAdmobBanner_2();
  void HideAdmobBannerAd();
  void ShowAdmobMRecAd();
  void LoadAdmobMRecAd();
  void RequestAdmobMRecAd(sdk::admob::AdSize size, sdk::admob::AdPosition anchor);
  void AdmobMRecAdToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view);
  void HideAdmobMRecAd();
  // The three AdMob views share one request and one set of handlers; these tell them apart.
  enum class AdmobView { Banner1, Banner2, MRec };
  void RequestAdmobView(AdmobView which, sdk::admob::AdSize size, sdk::admob::AdPosition anchor);
  void AttachAdmobViewEvents(AdmobView which, const std::shared_ptr<sdk::admob::BannerView>& view);
  std::shared_ptr<sdk::admob::BannerView>& AdmobViewField(AdmobView which);
  bool AdmobViewEnabled(AdmobView which) const;
  static constexpr float kMaxViewRetrySeconds = 2;  // scaled time
  static constexpr float kMaxBannerWidth = 300;
  static constexpr float kAdmobBannerShowDelaySeconds = 1;  // scaled time

  void OnMaxSdkInitialized();
  // AdMob interstitial slots 1 and 2; the preload loop sets the slot's flag before each request.
  void LoadAdmobInterstitialAds();
  void LoadAdmobInterstitialAds_Two();
  void InterstitialAdEventHandlers(std::shared_ptr<sdk::admob::InterstitialAd> ad);
  void InterstitialAdEventHandlers_Two(std::shared_ptr<sdk::admob::InterstitialAd> ad);
  engine::Routine ShowAdmob_Interstitial();
  // The AdMob rewarded interstitial and rewarded ad, loaded until one ad of each is held.
  void LoadAdmobRewardedInterstitialAd();
  void LoadAdmobRewardedAd();
  void RewardedInterstitialEventHandlers(std::shared_ptr<sdk::admob::RewardedInterstitialAd> ad);
  void RewardedAdAdmobEventHandlers(std::shared_ptr<sdk::admob::RewardedAd> ad);
  engine::Routine ShowAdmob_RewardedInterstitialAd(RewardUserDelegate delegateCall);
  engine::Routine ShowAdmob_RewardedAd(RewardUserDelegate delegateCall);
  // What the four AdMob full-screen slots share: one request with its completion, which hands a
  // loaded ad to the slot's `bind`, and the six handlers (ads_manager_admob_full_screen.cpp).
  template <typename Slot, typename Ad>
  void RequestAdMobSlot(const Slot& slot, void (AdsManager::*bind)(std::shared_ptr<Ad>));
  template <typename Slot, typename Ad>
  void BindAdMobSlotHandlers(const Slot& slot, const std::shared_ptr<Ad>& ad);
  static constexpr float kPreloadRequestGap = 1;  // real time after each request
  static constexpr float kPreloadPassGap = 2;     // real time after a pass whose last slot asked nothing
  // The four MAX app-open handlers (once per run, on the first MAX app-open request).
  void SubscribeMaxAppOpen();
  // Network events may come after the manager is gone: a handler holds a weak handle to it and
  // runs under the frame loop's exception boundary, named after the event.
  template <typename... A, typename F>
  void Subscribe(sdk::Event<A...>& event, const char* name, F handler) {
    engine::Ref<AdsManager> self(this);
    event += [self, name, handler](const A&... args) {
      if (AdsManager* m = self.Get()) engine::Engine::Current().Guard(*m, name, [&] { handler(*m, args...); });
    };
  }
  template <typename... A>
  void SubscribeMax(sdk::Event<A...>& event, void (AdsManager::*handler)(const A&...), const char* name) {
    Subscribe(event, name, [handler](AdsManager& m, const A&... args) { (m.*handler)(args...); });
  }
  // The overlay-and-wait pattern; no show: nothing was ready.
  engine::Routine OverlayShow(std::function<void()> show);
  // Switches the overlay, when there is one.
  void SetLoadingOverlay(bool on);

  // Whether the pending reward was stored by an interstitial unit shown in place of a rewarded
  // ad: only such a callback may be paid by an interstitial close.
  static inline engine::StaticValue<bool> rewardFromInterstitial_{false};
  static inline engine::StaticValue<bool> maxAppOpenSubscribed_{false};
  // The resume rule's gap (UTC) and the app-open ad's retry delay (scaled time).
  static constexpr double kAppOpenResumeGapSeconds = 10.0;
  static constexpr float kAppOpenRetrySeconds = 1;
};

}  // namespace game
