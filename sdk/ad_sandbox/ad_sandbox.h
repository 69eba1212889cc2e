#pragma once
// The ad sandbox: one test-ad server behind both ad stand-ins (sdk/admob, sdk/max), one per engine.
//
// It behaves like a network in test mode. A load succeeds or fails after a delay of real time
// (settings: fill rate, delay), a full-screen show opens a simulated ad, and every completion and
// event reaches the game on the main thread through the engine's queue: what the sandbox decides
// in one frame is handled at the next frame's queue step. A full-screen show makes the app lose
// focus as it opens and gives focus back after its last event (a MAX rewarded show: displayed,
// reward, hidden, revenue paid; then focus), so a resume rule sees what the ad set in time.
//
// With `autoplay` off (tests), nothing happens by itself: loads stay pending and shows stay open
// until the control calls below settle them. Every control call goes through the queue too, so a
// test calls it, then steps one frame.
#include "engine/core/engine.h"
#include "sdk/admob/admob.h"
#include "sdk/max/max_sdk.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

enum class AdNetwork { AdMob, Max };
// The sandbox's own format names; AdMob's and MAX's differ.
enum class AdKind { Banner, MRec, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
const char* KindName(AdKind k);

struct SandboxSettings {
  bool autoplay = true;            // false: loads and shows wait for the control calls
  double fillRate = 1.0;           // share of loads that succeed (0..1)
  double loadDelaySeconds = 1.0;   // real time from request to outcome
  double showSeconds = 5.0;        // real time a full-screen ad stays open
  double revenue = 0.0015;         // USD per paid impression
  std::string currency = "USD";    // AdMob paid events' currency code
  std::optional<std::string> networkName = "SandboxNetwork";  // absent: MAX ad info without one
  std::string loadErrorCode = "NoFill";                        // MAX error code name of a failed load
  std::string loadErrorMessage = "No fill.";                   // AdMob load error message
  // Read from assets/settings/ad_sandbox.json when the engine starts; missing keys keep these values.
  static SandboxSettings FromFile(engine::Engine& e);
};

// A MAX banner or medium rectangle as the game set it up.
struct MaxAdViewState {
  AdKind kind = AdKind::Banner;
  max::AdViewConfiguration config;                            // as created
  max::AdViewPosition position = max::AdViewPosition::TopCenter;  // as last moved
  bool visible = false;
  bool loaded = false;
  float width = -1;  // -1: never set
  std::map<std::string, std::string> extraParameters;
  int created = 0;  // creations of the unit's view; each destroys the one before, pending load and all
};

// One call the game made on a MAX banner or medium rectangle, by the stand-in's function name
// ("CreateBanner", "HideMRec", ...), also for a unit with no view.
struct MaxViewCall {
  std::string call;
  std::string unit;
  bool operator==(const MaxViewCall&) const = default;
};

// The AdMob banner-view events that no load or show control raises.
enum class AdMobViewEvent { ImpressionRecorded, FullScreenContentOpened, FullScreenContentClosed };

struct ShowRecord {
  AdNetwork network;
  AdKind kind;
  std::string unit;
};

// What a paid event carries; unset fields take the settings' values.
struct PaidOptions {
  std::optional<double> revenue{};                  // MAX: USD; AdMob: converted to micros
  std::optional<int64_t> micros{};                  // AdMob: exact micros
  std::optional<std::string> currency{};            // AdMob
  std::optional<std::string> networkName{};         // MAX
  bool withNetworkName = true;                      // MAX: false gives ad info without a network name
  bool withResponseInfo = true;                     // AdMob: the ad has response information
  bool withAdapterInfo = true;                      // AdMob: it names the adapter that loaded the ad
};

class AdSandbox : public engine::EngineSystem {
 public:
  explicit AdSandbox(engine::Engine& e);
  ~AdSandbox() override;
  // The current engine's sandbox.
  static AdSandbox& Get();

  const SandboxSettings& settings() const { return settings_; }
  void SetSettings(SandboxSettings s) { settings_ = std::move(s); }

  // ---- what the game did ----
  int requestCount(AdNetwork n, const std::string& unit) const;  // loads asked so far
  int pendingLoads(AdNetwork n, const std::string& unit) const;  // loads not yet settled
  const std::vector<ShowRecord>& shows() const { return shows_; }
  int showCount(AdNetwork n, const std::string& unit) const;
  // The full-screen ad on screen, if any (the last shown that has not closed).
  std::optional<ShowRecord> onScreen() const;
  bool maxInitialized() const { return maxInitialized_; }
  const std::string& maxSdkKey() const { return maxSdkKey_; }
  bool maxUserConsent() const { return maxConsent_; }
  const std::vector<std::string>& maxTestDevices() const { return maxTestDevices_; }
  bool admobInitialized() const { return admobInitialized_; }
  bool admobEventsOnMainThread() const { return admobMainThread_; }
  // The MAX banner or MRec of a unit, or nullptr when none was created.
  const MaxAdViewState* maxView(const std::string& unit) const;
  const std::vector<MaxViewCall>& maxViewCalls() const;
  // The AdMob banner views made so far that the game still holds, in creation order.
  std::vector<std::shared_ptr<admob::BannerView>> admobBanners() const;

  // ---- control: loads (the oldest pending load of the unit; false when none is pending) ----
  bool CompleteLoad(AdNetwork n, const std::string& unit, const PaidOptions& info = {});
  bool FailLoad(AdNetwork n, const std::string& unit, std::optional<std::string> codeOrMessage = std::nullopt);
  bool CompleteLoadEmpty(const std::string& admobUnit);  // AdMob: neither an ad nor an error
  // MAX readiness without any event (a unit MAX already holds an ad for, or one that went stale).
  void SetMaxReady(const std::string& unit, bool ready);
  // AdMob: whether the last ad loaded for the unit may still be shown.
  void SetAdMobCanShow(const std::string& unit, bool canShow);
  std::shared_ptr<admob::FullScreenAd> lastAdMobAd(const std::string& unit) const;

  // ---- control: the ad on screen, or a named unit (events as the network sends them) ----
  // Display failure of a show: MAX display-failed event, AdMob content-failed; focus comes back.
  bool FailDisplay(AdNetwork n, const std::string& unit, const std::string& code = "DisplayFailed");
  bool Click(AdNetwork n, const std::string& unit);
  // Reward: MAX reward event; AdMob: the show's reward handler.
  bool Reward(AdNetwork n, const std::string& unit);
  bool Pay(AdNetwork n, const std::string& unit, const PaidOptions& paid = {});
  // An event of the newest live AdMob banner view of the unit; false when there is none.
  bool FireAdMobView(const std::string& unit, AdMobViewEvent event);
  // Close: MAX hidden event, AdMob content-closed; then focus comes back.
  bool Close(AdNetwork n, const std::string& unit);
  // A whole show as a network plays it: (reward,) close, paid, focus back.
  bool Finish(AdNetwork n, const std::string& unit, bool rewarded);

  // ---- control: raw MAX events, out of order or twice; no state change, no focus change ----
  enum class MaxEvent { Loaded, LoadFailed, DisplayFailed, Displayed, Clicked, Hidden, Reward, RevenuePaid };
  void FireMax(AdKind kind, MaxEvent event, const std::string& unit, const PaidOptions& info = {});
  void FireMaxSdkInitialized();
  max::AdInfo MakeMaxInfo(AdKind kind, const std::string& unit, const PaidOptions& info = {}) const;

  // ---- control: AdMob initialisation ----
  void SetAdMobAdapters(std::vector<std::pair<std::string, admob::AdapterStatus>> adapters);
  // With autoplay off, the MAX SDK-initialised event and AdMob's completion wait for these.
  void CompleteAdMobInitialization();

  // ---- the stand-ins' side (sdk/admob, sdk/max call these) ----
  max::Callbacks& maxCallbacks() { return maxCallbacks_; }
  struct Impl;
  Impl& impl() { return *impl_; }

  void EndFrame() override;  // settles what is due in autoplay

 private:
  engine::Engine& engine_;
  SandboxSettings settings_;
  max::Callbacks maxCallbacks_;
  std::vector<ShowRecord> shows_;
  bool maxInitialized_ = false;
  bool maxConsent_ = false;
  std::string maxSdkKey_;
  std::vector<std::string> maxTestDevices_;
  bool admobInitialized_ = false;
  bool admobMainThread_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdk
