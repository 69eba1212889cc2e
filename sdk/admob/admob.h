#pragma once
// AdMob stand-in: the calls and events the ad manager uses, served by the ad sandbox
// (sdk/ad_sandbox). Load completions and ad events arrive on the main thread, through the
// engine's queue, once SetRaiseAdEventsOnMainThread(true) was called (the stand-in always does).
//
// Full-screen ads are shared objects: the game holds them, the sandbox keeps a weak view to
// drive them. A shown ad cannot be shown again; Destroy makes it unusable.
#include "sdk/common/event.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdk::admob {

struct AdError {
  std::string message;
  std::string ToString() const { return message; }  // the error's text form
};
using LoadAdError = AdError;

struct AdValue {
  int64_t valueMicros = 0;
  std::string currencyCode;  // empty: the network gave none
};

struct Reward {
  double amount = 0;
  std::string type;
};

struct AdapterResponseInfo {
  std::optional<std::string> adSourceName;  // absent: the adapter gave none
};

struct ResponseInfo {
  std::string responseId;
  std::optional<AdapterResponseInfo> loadedAdapter;
  std::string ToString() const;
  // nullptr when the response names no adapter.
  const AdapterResponseInfo* GetLoadedAdapterResponseInfo() const { return loadedAdapter ? &*loadedAdapter : nullptr; }
};

// A plain request: no keywords, no extras.
struct AdRequest {};

enum class AdapterState { NotReady = 0, Ready = 1 };
struct AdapterStatus {
  AdapterState initializationState = AdapterState::NotReady;
  std::string description;
  int latency = 0;
};
struct InitializationStatus {
  // In the order the service reports them.
  std::vector<std::pair<std::string, AdapterStatus>> adapterStatusMap;
};

void Initialize(std::function<void(const InitializationStatus&)> onComplete);
void SetRaiseAdEventsOnMainThread(bool onMainThread);

enum class Format { Banner, MediumRectangle, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
const char* FormatName(Format f);

// What the four full-screen formats share.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  FullScreenAd(Format format, std::string adUnitId, std::optional<ResponseInfo> info);
  virtual ~FullScreenAd() = default;
  Format format() const { return format_; }
  const std::string& adUnitId() const { return adUnitId_; }
  bool CanShowAd() const;
  void Destroy();
  bool destroyed() const { return destroyed_; }
  // nullptr when the ad carries no response information.
  const ResponseInfo* GetResponseInfo() const { return info_ ? &*info_ : nullptr; }

  Event<> OnAdFullScreenContentOpened;
  Event<> OnAdFullScreenContentClosed;
  Event<> OnAdImpressionRecorded;
  Event<> OnAdClicked;
  Event<AdError> OnAdFullScreenContentFailed;
  Event<AdValue> OnAdPaid;

  // The sandbox's side: whether a show may still open, and the reward handler of a rewarded show.
  void SetCanShow(bool can) { canShow_ = can; }
  void SetResponseInfo(std::optional<ResponseInfo> info) { info_ = std::move(info); }
  std::function<void(const Reward&)> rewardHandler;

 protected:
  void ShowAd(std::function<void(const Reward&)> onReward);

 private:
  Format format_;
  std::string adUnitId_;
  std::optional<ResponseInfo> info_;
  bool canShow_ = true;
  bool destroyed_ = false;
};

// The completion gets the ad, or an error, or (rarely) neither.
template <typename Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, const LoadAdError* error)>;

class AppOpenAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback<AppOpenAd> onLoaded);
  void Show() { ShowAd(nullptr); }
};

class InterstitialAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback<InterstitialAd> onLoaded);
  void Show() { ShowAd(nullptr); }
};

class RewardedAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback<RewardedAd> onLoaded);
  void Show(std::function<void(const Reward&)> onReward) { ShowAd(std::move(onReward)); }
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  static void Load(const std::string& adUnitId, const AdRequest& request,
                   LoadCallback<RewardedInterstitialAd> onLoaded);
  void Show(std::function<void(const Reward&)> onReward) { ShowAd(std::move(onReward)); }
};

// ---- banner views ---------------------------------------------------------------------------

struct AdSize {
  static constexpr int FullWidth = -1;  // the service's full-width marker
  int width = 320;
  int height = 50;
  bool adaptive = false;
  static AdSize Banner() { return {320, 50, false}; }
  static AdSize MediumRectangle() { return {300, 250, false}; }
  // The anchored adaptive size for the current orientation; FullWidth: the screen's width.
  static AdSize CurrentOrientationAnchoredAdaptive(int width);
};

enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5 };

class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  // Views are made through Create, so the sandbox can see them.
  static std::shared_ptr<BannerView> Create(const std::string& adUnitId, AdSize size, AdPosition position);
  BannerView(std::string adUnitId, AdSize size, AdPosition position);
  const std::string& adUnitId() const { return adUnitId_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool visible() const { return visible_; }
  bool destroyed() const { return destroyed_; }
  void LoadAd(const AdRequest& request);
  // Show and hide do nothing on a destroyed view.
  void Show();
  void Hide();
  void Destroy();
  const ResponseInfo* GetResponseInfo() const { return info_ ? &*info_ : nullptr; }

  Event<> OnBannerAdLoaded;
  Event<LoadAdError> OnBannerAdLoadFailed;
  Event<AdValue> OnAdPaid;
  Event<> OnAdImpressionRecorded;
  Event<> OnAdClicked;
  Event<> OnAdFullScreenContentOpened;
  Event<> OnAdFullScreenContentClosed;

  // The sandbox's side.
  void SetResponseInfo(std::optional<ResponseInfo> info) { info_ = std::move(info); }

 private:
  std::string adUnitId_;
  AdSize size_;
  AdPosition position_;
  bool visible_ = true;  // a view shows once loaded unless hidden
  bool destroyed_ = false;
  std::optional<ResponseInfo> info_;
};

}  // namespace sdk::admob
