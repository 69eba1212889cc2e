#pragma once
// The AppLovin MAX settings of the ad manager. The SDK key and the unit identifiers default to the
// production values of assets/settings/ad_networks.json ("max" section); scene data overrides them.
#include "engine/engine_api.h"
#include "sdk/max/max_sdk.h"

#include <string>
#include <vector>

namespace game {

struct MaxMediation {
  WH_RECORD(MaxMediation)
  MaxMediation();

  std::vector<std::string> TestDevices;
  bool isTestMode = false;
  bool isShowBanner = false;
  bool isShowBanner2 = false;
  sdk::max::AdViewPosition _BannerPosition = sdk::max::AdViewPosition::TopCenter;
  sdk::max::AdViewPosition _BannerPosition2 = sdk::max::AdViewPosition::TopCenter;
  sdk::max::AdViewPosition _MRecPosition = sdk::max::AdViewPosition::BottomLeft;
  std::string MaxSdkKey;
  std::string ApplovinBannerId_1;
  std::string ApplovinBannerId_2;
  std::string ApplovinMRecId;
  std::string ApplovinInterstitialId;
  std::string ApplovinRewardedinterstitialId;
  bool IsRewardVideoShow = false;
  std::string ApplovinRewarded;
  std::string ApplovinAppOpen;
};

}  // namespace game
