#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

#include <utility>

namespace game {

namespace {
// The overlay routines' real-time waits: a loading screen before the ad, a moment after it.
constexpr float kNothingReadyWait = 1;
constexpr float kOverlayLead = 2;
constexpr float kOverlayTail = 1;

// Empties the pending slot before the call, so a callback that throws, or that asks for the next
// rewarded show, can never be paid twice or wipe the callback that show stored.
void PayPendingReward() {
  RewardUserDelegate pay = std::move(AdsManager::NotifyReward.get());
  AdsManager::NotifyReward = RewardUserDelegate{};
  if (pay) pay();
}
}  // namespace

// ---- show entries ------------------------------------------------------------------------------

void AdsManager::ShowInterstitial() {
  if (IsShowLoading) {
    StartRoutine(Show_Interstitial());
    return;
  }
  if (IsRemoveAds()) return;
  if (IsInterstitialAdReady()) {
    sdk::max::ShowInterstitial(Maxmediation.ApplovinInterstitialId);
    IsDisplayInterstitial = true;
  } else if (IsRewardedInterstitialAdReady()) {
    RewardedInterstitial = true;
    sdk::max::ShowInterstitial(Maxmediation.ApplovinRewardedinterstitialId);
  }
}

void AdsManager::ShowRewardedVideo(RewardUserDelegate _delegate) {
  if (IsShowLoading) {
    StartRoutine(Rewarded_Show(std::move(_delegate)));
    return;
  }
  // Without its handlers subscribed the rewarded ad could never pay, so it is passed over.
  const bool rewardedOn = Maxmediation.IsRewardVideoShow;
  if (rewardedOn && IsRewardedAdReady()) {
    NotifyReward = std::move(_delegate);
    rewardFromInterstitial_ = false;
    RewardVideoads = true;
    sdk::max::ShowRewardedAd(Maxmediation.ApplovinRewarded);
    return;
  }
  ShowRewardedInterstitial(std::move(_delegate));
  if (rewardedOn) LoadRewardedVideo();
}

void AdsManager::ShowRewardedInterstitial(RewardUserDelegate _delegate) {
  if (IsShowLoading) {
    StartRoutine(RewardedShow_Interstitial(std::move(_delegate)));
    return;
  }
  if (IsRewardedInterstitialAdReady()) {
    NotifyReward = std::move(_delegate);
    rewardFromInterstitial_ = true;
    RewardedInterstitial = true;
    sdk::max::ShowInterstitial(Maxmediation.ApplovinRewardedinterstitialId);
  } else if (IsInterstitialAdReady()) {
    sdk::max::ShowInterstitial(Maxmediation.ApplovinInterstitialId);
    NotifyReward = std::move(_delegate);
    rewardFromInterstitial_ = true;
    IsDisplayInterstitial = true;
    RewardedInterstitial = true;
  }
}

// ---- overlay routines ----------------------------------------------------------------------------
// Each tests readiness once, as it is built, and hands its choice to the one overlay-and-wait
// routine; the show itself then goes ahead without a second test.

namespace {
engine::Routine Ended() { co_return; }
}  // namespace

engine::Routine AdsManager::OverlayShow(std::function<void()> show) {
  if (!show) {
    // Nothing to show: the overlay was never switched on here, but is switched off all the same.
    co_await engine::WaitForSecondsRealtime(kNothingReadyWait);
    SetLoadingOverlay(false);
    co_return;
  }
  SetLoadingOverlay(true);
  co_await engine::WaitForSecondsRealtime(kOverlayLead);
  show();
  co_await engine::WaitForSecondsRealtime(kOverlayTail);
  SetLoadingOverlay(false);
}

engine::Routine AdsManager::Show_Interstitial() {
  if (IsRemoveAds()) return Ended();
  if (IsInterstitialAdReady()) {
    return OverlayShow([this] {
      sdk::max::ShowInterstitial(Maxmediation.ApplovinInterstitialId);
      IsDisplayInterstitial = true;
    });
  }
  if (IsRewardedInterstitialAdReady()) {
    return OverlayShow([this] {
      RewardedInterstitial = true;
      sdk::max::ShowInterstitial(Maxmediation.ApplovinRewardedinterstitialId);
    });
  }
  return OverlayShow(nullptr);
}

engine::Routine AdsManager::RewardedShow_Interstitial(RewardUserDelegate _delegate) {
  const bool rewardedInterstitial = IsRewardedInterstitialAdReady();
  if (!rewardedInterstitial && !IsInterstitialAdReady()) return OverlayShow(nullptr);
  return OverlayShow([this, rewardedInterstitial, callback = std::move(_delegate)]() mutable {
    NotifyReward = std::move(callback);
    rewardFromInterstitial_ = true;
    RewardedInterstitial = true;
    if (rewardedInterstitial) {
      sdk::max::ShowInterstitial(Maxmediation.ApplovinRewardedinterstitialId);
    } else {
      IsDisplayInterstitial = true;
      sdk::max::ShowInterstitial(Maxmediation.ApplovinInterstitialId);
    }
  });
}

engine::Routine AdsManager::Rewarded_Show(RewardUserDelegate _delegate) {
  const bool rewardedOn = Maxmediation.IsRewardVideoShow;
  if (rewardedOn && IsRewardedAdReady()) {
    return OverlayShow([this, callback = std::move(_delegate)]() mutable {
      NotifyReward = std::move(callback);
      rewardFromInterstitial_ = false;
      RewardVideoads = true;
      sdk::max::ShowRewardedAd(Maxmediation.ApplovinRewarded);
    });
  }
  // Only the interstitial unit is looked at here; the stand-in routine picks between both units.
  if (IsInterstitialAdReady()) {
    ShowRewardedInterstitial(std::move(_delegate));
    if (rewardedOn) LoadRewardedVideo();
  }
  return OverlayShow(nullptr);
}

// ---- loads and readiness -------------------------------------------------------------------------

void AdsManager::LoadInterstitial() {
  if (IsRemoveAds() || IsInterstitialAdReady() || IsDisplayInterstitial) return;
  isInterstitialLoading = true;
  sdk::max::LoadInterstitial(Maxmediation.ApplovinInterstitialId);
}

void AdsManager::LoadRewardedInterstitial() {
  if (IsRewardedInterstitialAdReady()) return;
  isRewardedInterstitialLoading = true;
  sdk::max::LoadInterstitial(Maxmediation.ApplovinRewardedinterstitialId);
}

void AdsManager::LoadRewardedVideo() {
  isRewardedVideoLoading = true;
  sdk::max::LoadRewardedAd(Maxmediation.ApplovinRewarded);
}

bool AdsManager::IsInterstitialAdReady() const {
  return sdk::max::IsInterstitialReady(Maxmediation.ApplovinInterstitialId);
}

bool AdsManager::IsRewardedInterstitialAdReady() const {
  return sdk::max::IsInterstitialReady(Maxmediation.ApplovinRewardedinterstitialId);
}

bool AdsManager::IsRewardedAdReady() const { return sdk::max::IsRewardedAdReady(Maxmediation.ApplovinRewarded); }

// ---- interstitial events (both interstitial units) -------------------------------------------------

void AdsManager::OnInterstitialLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  if (IsInterstitialAdReady()) isInterstitialLoading = false;
  if (IsRewardedInterstitialAdReady()) isRewardedInterstitialLoading = false;
}

void AdsManager::OnInterstitialFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {
  if (adUnitId == Maxmediation.ApplovinInterstitialId) isInterstitialLoading = false;
  if (adUnitId == Maxmediation.ApplovinRewardedinterstitialId) isRewardedInterstitialLoading = false;
  DebugLog("Interstitial failed to load with error code: " + errorInfo.code);
}

void AdsManager::InterstitialFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                                  const sdk::max::AdInfo& adInfo) {
  // Undo what the failed show set, or the unit would never be requested again and a stand-in's
  // callback would wait for some later close to pay it.
  if (rewardFromInterstitial_) {
    NotifyReward = RewardUserDelegate{};
    rewardFromInterstitial_ = false;
  }
  RewardedInterstitial = false;
  IsDisplayInterstitial = false;
  DebugLog("Interstitial failed to display with error code: " + errorInfo.code);
}

void AdsManager::OnInterstitialDisplayed(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}

void AdsManager::OnInterstitialAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  OppenApp_Not_Shown = true;
}

void AdsManager::OnInterstitialDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  // Only a stand-in for a rewarded ad pays here; a rewarded ad's callback waits for its own reward.
  if (RewardedInterstitial && NotifyReward.get() && rewardFromInterstitial_) {
    rewardFromInterstitial_ = false;
    PayPendingReward();
  }
  engine::Time::SetTimeScale(1);
  RewardedInterstitial = false;
  OppenApp_Not_Shown = true;
  IsDisplayInterstitial = false;
}

void AdsManager::OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  if (auto f = FirebaseManager::instance) f->FireBaseTrackMaxAdImpression(adInfo);
}

// ---- rewarded events ---------------------------------------------------------------------------------

void AdsManager::OnRewardedAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  isRewardedVideoLoading = false;
}

void AdsManager::OnRewardedAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {
  isRewardedVideoLoading = false;
  DebugLog("Rewarded ad failed to load with error code: " + errorInfo.code);
}

void AdsManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                                  const sdk::max::AdInfo& adInfo) {
  // The video never played: its callback must not be paid by anything later.
  if (NotifyReward.get() && !rewardFromInterstitial_) NotifyReward = RewardUserDelegate{};
  RewardVideoads = false;
  DebugLog("Rewarded ad failed to display with error code: " + errorInfo.code);
}

void AdsManager::OnRewardedAdDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  // Some networks send the reward after the close, so the callback stays for it; the preload loop
  // may request the next video at once.
  RewardVideoads = false;
}

void AdsManager::OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const sdk::max::Reward& reward,
                                                 const sdk::max::AdInfo& adInfo) {
  engine::Time::SetTimeScale(1);
  if (NotifyReward.get()) {
    rewardFromInterstitial_ = false;
    PayPendingReward();
  }
  RewardVideoads = false;
  OppenApp_Not_Shown = true;
}

void AdsManager::OnRewardedAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  OppenApp_Not_Shown = true;
}

void AdsManager::OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  if (auto f = FirebaseManager::instance) f->FireBaseTrackMaxAdImpression(adInfo);
}

}  // namespace game
