#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

namespace game {

void AdsManager::LoadAdmobOpenAd() {}
void AdsManager::OnAdmobAppOpenLoaded(std::shared_ptr<sdk::admob::AppOpenAd> ad, const sdk::admob::LoadAdError* error) {}
void AdsManager::ShowAdmobAppOpenAd() {}
bool AdsManager::IsAppOpenAdAvailable() const { return false; }
void AdsManager::DestroyAppOpenAd() {}
bool AdsManager::isDealayCompleteForAppOpenAds() { return false; }
void AdsManager::setTime1ForAds() {}
void AdsManager::OnApplicationFocus(bool focus) {}
void AdsManager::ShowAppOpen() {}
void AdsManager::LoadAppOpen() {}
void AdsManager::OnAppOpenLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnAppOpenDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnAppOpenClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}
void AdsManager::OnAppOpenRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {}

}  // namespace game
