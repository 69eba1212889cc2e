#pragma once
// AppLovin MAX stand-in: the calls and events the ad manager uses, served by the ad sandbox
// (sdk/ad_sandbox). Events are common to all units of a format and carry the unit identifier;
// they reach their handlers on the main thread, through the engine's queue.
#include "sdk/common/event.h"

#include <optional>
#include <string>
#include <vector>

namespace sdk::max {

struct AdInfo {
  std::optional<std::string> adUnitIdentifier;
  std::optional<std::string> adFormat;     // "INTER", "REWARDED", "APPOPEN", "BANNER", "MREC"
  std::optional<std::string> networkName;  // absent when the network gave none
  double revenue = 0;                      // USD
};

struct ErrorInfo {
  std::string code;  // the name of the error code ("NoFill", "NetworkError", ...)
  std::string message;
};

struct Reward {
  std::string label;
  int amount = 0;
};

struct SdkConfiguration {
  bool isSuccessfullyInitialized = true;
};

// The SDK's nine ad-view positions, numbered as it numbers them.
enum class AdViewPosition {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Centered = 3,
  CenterLeft = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8,
};

struct AdViewConfiguration {
  AdViewPosition position = AdViewPosition::TopCenter;
  bool isAdaptive = true;
};

using UnitEvent = Event<std::string, AdInfo>;
using LoadFailedEvent = Event<std::string, ErrorInfo>;
using DisplayFailedEvent = Event<std::string, ErrorInfo, AdInfo>;
using RewardEvent = Event<std::string, Reward, AdInfo>;

struct FullScreenCallbacks {
  UnitEvent OnAdLoadedEvent;
  LoadFailedEvent OnAdLoadFailedEvent;
  DisplayFailedEvent OnAdDisplayFailedEvent;
  UnitEvent OnAdDisplayedEvent;
  UnitEvent OnAdClickedEvent;
  UnitEvent OnAdHiddenEvent;
  UnitEvent OnAdRevenuePaidEvent;
  RewardEvent OnAdReceivedRewardEvent;  // rewarded ads only
};

struct AdViewCallbacks {
  UnitEvent OnAdLoadedEvent;
  LoadFailedEvent OnAdLoadFailedEvent;
  UnitEvent OnAdClickedEvent;
  UnitEvent OnAdRevenuePaidEvent;
  UnitEvent OnAdExpandedEvent;
  UnitEvent OnAdCollapsedEvent;
};

struct Callbacks {
  Event<SdkConfiguration> OnSdkInitializedEvent;
  FullScreenCallbacks Interstitial;
  FullScreenCallbacks Rewarded;
  FullScreenCallbacks AppOpen;
  AdViewCallbacks Banner;
  AdViewCallbacks MRec;
};

// The current engine's callbacks (each engine has its own sandbox).
Callbacks& callbacks();

// ---- start-up ----
void SetHasUserConsent(bool consent);
void SetSdkKey(const std::string& key);
void SetTestDeviceAdvertisingIdentifiers(const std::vector<std::string>& ids);
void InitializeSdk();
bool IsInitialized();

// ---- full-screen formats ----
void LoadInterstitial(const std::string& adUnitId);
bool IsInterstitialReady(const std::string& adUnitId);
void ShowInterstitial(const std::string& adUnitId);  // no placement, no custom data

void LoadRewardedAd(const std::string& adUnitId);
bool IsRewardedAdReady(const std::string& adUnitId);
void ShowRewardedAd(const std::string& adUnitId);

void LoadAppOpenAd(const std::string& adUnitId);
bool IsAppOpenAdReady(const std::string& adUnitId);
void ShowAppOpenAd(const std::string& adUnitId);

// ---- banners and medium rectangles: creating one starts its loading; it stays hidden until shown ----
// Creating a view for a unit that has one destroys the old view first: its load outcome never comes.
void CreateBanner(const std::string& adUnitId, AdViewConfiguration config);
void SetBannerExtraParameter(const std::string& adUnitId, const std::string& key, const std::string& value);
void SetBannerWidth(const std::string& adUnitId, float width);
void ShowBanner(const std::string& adUnitId);
void HideBanner(const std::string& adUnitId);
void UpdateBannerPosition(const std::string& adUnitId, AdViewPosition position);

void CreateMRec(const std::string& adUnitId, AdViewConfiguration config);
void ShowMRec(const std::string& adUnitId);
void HideMRec(const std::string& adUnitId);
void UpdateMRecPosition(const std::string& adUnitId, AdViewPosition position);

}  // namespace sdk::max
