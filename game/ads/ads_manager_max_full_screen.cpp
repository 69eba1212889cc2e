#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

namespace game {

void AdsManager::ShowInterstitial() {}
void AdsManager::ShowRewardedVideo(RewardUserDelegate _delegate) {}
void AdsManager::ShowRewardedInterstitial(RewardUserDelegate _delegate) {}
void AdsManager::LoadInterstitial() {}
void AdsManager::LoadRewardedInterstitial() {}
void AdsManager::LoadRewardedVideo() {}
bool AdsManager::IsInterstitialAdReady() const { return false; }
bool AdsManager::IsRewardedInterstitialAdReady() const { return false; }
bool AdsManager::IsRewardedAdReady() const { return false; }
engine::Routine AdsManager::Show_Interstitial() { co_return; }
engine::Routine AdsManager::RewardedShow_Interstitial(RewardUserDelegate _delegate) { co_return; }
engine::Routine AdsManager::Rewarded_Show(RewardUserDelegate _delegate) { co_return; }

void AdsManager::OnInterstitialLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnInterstitialFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {}
void AdsManager::InterstitialFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                                  const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnInterstitialDisplayed(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnInterstitialAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnInterstitialDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {}
void AdsManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo,
                                                  const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const sdk::max::Reward& reward,
                                                 const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}

}  // namespace game
