#pragma once
// Inside the sdk only: the sandbox's state and the calls the two ad stand-ins make into it.
#include "sdk/ad_sandbox/ad_sandbox.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

AdKind KindOf(admob::Format f);

struct AdSandbox::Impl {
  using MakeAd = std::function<std::shared_ptr<admob::FullScreenAd>(std::optional<admob::ResponseInfo>)>;
  using LoadDone = std::function<void(std::shared_ptr<admob::FullScreenAd>, const admob::LoadAdError*)>;

  struct PendingLoad {
    AdNetwork network;
    AdKind kind;
    std::string unit;
    double requestedAt;  // real time
    MakeAd make;         // AdMob full-screen
    LoadDone done;
    std::weak_ptr<admob::BannerView> banner;  // AdMob banner view
    int viewCreation = 0;                     // MAX banner or MRec: the creation it belongs to
  };
  struct Showing {
    ShowRecord record;
    double openedAt;  // real time
    std::shared_ptr<admob::FullScreenAd> hold;  // AdMob: kept alive while on screen
    std::weak_ptr<admob::FullScreenAd> ad;
    bool open = true;
  };
  using MaxView = MaxAdViewState;

  AdSandbox& sb;
  engine::Engine& e;
  std::vector<PendingLoad> loads;  // request order
  std::map<std::pair<AdNetwork, std::string>, int> requests;
  std::map<std::string, bool> maxReady;
  std::vector<Showing> showings;  // every full-screen show that went ahead; open ones are on screen
  std::map<std::string, std::weak_ptr<admob::FullScreenAd>> lastAdMob;
  std::map<std::string, MaxAdViewState> maxViews;
  std::vector<MaxViewCall> maxViewCalls;
  std::vector<std::weak_ptr<admob::BannerView>> banners;
  std::vector<std::pair<std::string, admob::AdapterStatus>> adapters{
      {"com.google.android.gms.ads.MobileAds", {admob::AdapterState::Ready, "", 0}}};
  std::vector<std::function<void(const admob::InitializationStatus&)>> admobInitWaiting;
  bool maxInitWaiting = false;
  bool maxReportedInitialized = false;
  uint64_t responseCounter = 0;

  Impl(AdSandbox& s, engine::Engine& en) : sb(s), e(en) {}
  double now() const { return e.time().realtimeSinceStartup; }

  // ---- the stand-ins' calls ----
  void MaxConsent(bool on) { sb.maxConsent_ = on; }
  void MaxKey(const std::string& key) { sb.maxSdkKey_ = key; }
  void MaxTestDevices(const std::vector<std::string>& ids) { sb.maxTestDevices_ = ids; }
  void MaxInitialize();
  void RequestMax(AdKind kind, const std::string& unit);
  bool MaxIsReady(const std::string& unit) const;
  void ShowMax(AdKind kind, const std::string& unit);
  MaxView* FindView(const std::string& unit);
  void CreateMaxView(AdKind kind, const std::string& unit, max::AdViewConfiguration config);
  void NoteViewCall(const char* call, const std::string& unit) { maxViewCalls.push_back({call, unit}); }
  // An outcome of an earlier creation of the unit's view, which the newer one replaced.
  bool StaleView(const std::string& unit, int creation);

  void AdMobInitialize(std::function<void(const admob::InitializationStatus&)> onComplete);
  void AdMobMainThread(bool on) { sb.admobMainThread_ = on; }
  void RequestAdMob(AdKind kind, const std::string& unit, MakeAd make, LoadDone done);
  void ShowAdMob(const std::shared_ptr<admob::FullScreenAd>& ad, std::function<void(const admob::Reward&)> onReward);
  void AddBanner(const std::shared_ptr<admob::BannerView>& view) { banners.push_back(view); }
  void LoadBanner(const std::shared_ptr<admob::BannerView>& view);

  // ---- settling ----
  void Settle(size_t loadIndex, bool success, const PaidOptions& info, std::optional<std::string> codeOrMessage,
              bool empty = false);
  Showing* OnScreen(AdNetwork n, const std::string& unit);
  Showing* LastShown(AdNetwork n, const std::string& unit);
  std::shared_ptr<admob::BannerView> LiveBanner(const std::string& unit) const;
  void CloseShow(Showing& s);  // hidden/closed, then focus back when nothing else is on screen
  // False when the show has nothing to send (a MAX interstitial's reward, an ad the game let go).
  bool PostReward(const Showing& s);
  bool PostPaid(const Showing& s, const PaidOptions& paid);
  void FocusBackIfClear();
  std::optional<admob::ResponseInfo> MakeResponse(const PaidOptions& info);
  admob::AdValue MakeValue(const PaidOptions& paid) const;
  max::FullScreenCallbacks* FullScreen(AdKind kind);
  max::AdViewCallbacks* View(AdKind kind);
};

}  // namespace sdk
