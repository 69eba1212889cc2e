#pragma once
// The AdMob settings of the ad manager, with the banner and medium-rectangle position enums. The
// published test units are fixed here (not scene data); the application identifier comes from
// assets/settings/ad_networks.json ("admob" section) and is read by nothing.
#include "engine/engine_api.h"

#include <string>

namespace game {

enum class AdmobBannerPosition {
  TopSmartBanner = 0,
  BottomSmartBanner = 1,
  TopCenter = 2,
  TopRight = 3,
  TopLeft = 4,
  BottomCenter = 5,
  BottomRight = 6,
  BottomLeft = 7,
  AdaptiveTop = 8,
  AdaptiveTopLeft = 9,
  AdaptiveTopRight = 10,
  AdaptiveBottom = 11,
  AdaptiveBottomLeft = 12,
  AdaptiveBottomRight = 13,
};

enum class MRecAdsPosition { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

struct AdMobMediation {
  WH_RECORD(AdMobMediation)
  AdMobMediation();

  bool isAdAdmobTestAds = false;
  AdmobBannerPosition AdmobBanner_1_AdsPosition = AdmobBannerPosition::TopLeft;
  AdmobBannerPosition AdmobBanner_2_AdsPosition = AdmobBannerPosition::TopRight;
  MRecAdsPosition AdmobMRecPosition = MRecAdsPosition::BottomLeft;
  bool isAdMobBannerShowing1 = false;
  std::string AdMobBannerId_1;
  bool isAdMobBannerShowing2 = false;
  std::string AdMobBannerId_2;
  bool isAdMobMRecShowing = false;
  std::string AdMobMRecId;
  bool isAdMobInterstitialShowing = false;
  std::string AdMobInterstitialId;
  bool isAdMobInterstitialShowing_Two = false;
  std::string AdMobInterstitialId_Two;
  bool isAdMobRewardedinterstitialShowing = false;
  std::string AdMobRewardedinterstitialId;
  bool isAdMobRewardedShowing = false;
  std::string AdMobRewardedid;
  bool isAdMobAppOpenShowing = false;
  std::string AdMobAppOpen;

  // Fixed: not scene data.
  std::string TestAppId;
  static constexpr const char* TestBannerID = "ca-app-pub-3940256099942544/9214589741";
  static constexpr const char* TestMediumRectangleID = "ca-app-pub-3940256099942544/6300978111";
  static constexpr const char* TestInterstitalID = "ca-app-pub-3940256099942544/1033173712";
  static constexpr const char* TestRewardedInterstitialID = "ca-app-pub-3940256099942544/5354046379";
  static constexpr const char* TestRewardedID = "ca-app-pub-3940256099942544/5224354917";
  static constexpr const char* TestAppOpenID = "ca-app-pub-3940256099942544/9257395921";
};

}  // namespace game
