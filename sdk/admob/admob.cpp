// The AdMob stand-in: a thin front end on the current engine's ad sandbox.
#include "sdk/admob/admob.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "sdk/ad_sandbox/ad_sandbox_impl.h"

namespace sdk::admob {

namespace {

// Looks the sandbox up on each call instead of keeping a reference, so a call reaches the sandbox
// of whichever engine is current at that moment.
AdSandbox::Impl& Sandbox() { return AdSandbox::Get().impl(); }

// Hands the sandbox two closures: one builds the concrete `Ad` from the response information, the
// other passes the outcome to the game. The sandbox itself only deals in `FullScreenAd` pointers.
template <typename Ad>
void LoadAd(Format format, const std::string& unit, LoadCallback<Ad> onLoaded) {
  Sandbox().RequestAdMob(
      KindOf(format), unit,
      [format, unit](std::optional<ResponseInfo> info) { return std::make_shared<Ad>(format, unit, std::move(info)); },
      [onLoaded = std::move(onLoaded)](std::shared_ptr<FullScreenAd> ad, const LoadAdError* error) {
        // The cast has no runtime check; it relies on the ad coming from the factory closure
        // above, which builds an `Ad`. A null ad stays null, so an error, or neither ad nor error,
        // passes through unchanged.
        if (onLoaded) onLoaded(std::static_pointer_cast<Ad>(std::move(ad)), error);
      });
}

}  // namespace

std::string ResponseInfo::ToString() const {
  std::string s = "{ \"Response ID\": \"" + responseId + "\", \"Loaded Adapter\": ";
  // An absent adapter and an adapter without a source name read differently: with ID r1 and no
  // adapter the text is { "Response ID": "r1", "Loaded Adapter": null }, while a nameless adapter
  // gives a nested object holding the null.
  if (!loadedAdapter) s += "null";
  else if (!loadedAdapter->adSourceName) s += "{ \"Ad Source Name\": null }";
  else s += "{ \"Ad Source Name\": \"" + *loadedAdapter->adSourceName + "\" }";
  return s + " }";
}

void Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  Sandbox().AdMobInitialize(std::move(onComplete));
}

void SetRaiseAdEventsOnMainThread(bool onMainThread) { Sandbox().AdMobMainThread(onMainThread); }

const char* FormatName(Format f) {
  switch (f) {
    case Format::Banner: return "Banner";
    case Format::MediumRectangle: return "MediumRectangle";
    case Format::Interstitial: return "Interstitial";
    case Format::Rewarded: return "Rewarded";
    case Format::RewardedInterstitial: return "RewardedInterstitial";
    case Format::AppOpen: return "AppOpen";
  }
  return "?";
}

FullScreenAd::FullScreenAd(Format format, std::string adUnitId, std::optional<ResponseInfo> info)
    : format_(format), adUnitId_(std::move(adUnitId)), info_(std::move(info)) {}

// `destroyed_` is tested separately, so a later SetCanShow(true) cannot revive a destroyed ad.
bool FullScreenAd::CanShowAd() const { return canShow_ && !destroyed_; }

void FullScreenAd::Destroy() {
  destroyed_ = true;
  canShow_ = false;
}

void FullScreenAd::ShowAd(std::function<void(const Reward&)> onReward) {
  // Yields null, without throwing, when no shared_ptr owns the ad. The sandbox needs shared
  // ownership to keep the ad alive while it is on screen.
  auto self = weak_from_this().lock();
  if (!self) {
    engine::Log::Error("AdMob: only an ad handed over by its load completion can be shown");
    return;
  }
  Sandbox().ShowAdMob(self, std::move(onReward));
}

void AppOpenAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback<AppOpenAd> onLoaded) {
  LoadAd<AppOpenAd>(Format::AppOpen, adUnitId, std::move(onLoaded));
}
void InterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback<InterstitialAd> onLoaded) {
  LoadAd<InterstitialAd>(Format::Interstitial, adUnitId, std::move(onLoaded));
}
void RewardedAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback<RewardedAd> onLoaded) {
  LoadAd<RewardedAd>(Format::Rewarded, adUnitId, std::move(onLoaded));
}
void RewardedInterstitialAd::Load(const std::string& adUnitId, const AdRequest&,
                                  LoadCallback<RewardedInterstitialAd> onLoaded) {
  LoadAd<RewardedInterstitialAd>(Format::RewardedInterstitial, adUnitId, std::move(onLoaded));
}

// ---- banner views ----

AdSize AdSize::CurrentOrientationAnchoredAdaptive(int width) {
  // Zero and negative widths, `FullWidth` (-1) among them, take the screen width, or 320 when no
  // engine is running.
  int w = width;
  if (w <= 0) w = engine::Engine::HasCurrent() ? engine::Engine::Current().screenWidth() : 320;
  // Anchored adaptive heights grow with the width, as phones and tablets get them.
  const int h = w >= 728 ? 90 : w >= 468 ? 60 : 50;
  // Width 467 gives height 50, 468 gives 60 and 728 gives 90.
  return {w, h, true};
}

std::shared_ptr<BannerView> BannerView::Create(const std::string& adUnitId, AdSize size, AdPosition position) {
  auto view = std::make_shared<BannerView>(adUnitId, size, position);
  // The sandbox stores only a weak pointer, so the view lives as long as the caller keeps the
  // returned one.
  Sandbox().AddBanner(view);
  return view;
}

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : adUnitId_(std::move(adUnitId)), size_(size), position_(position) {}

void BannerView::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  auto self = weak_from_this().lock();
  if (!self) {
    engine::Log::Error("AdMob: banner views are made with BannerView::Create");
    return;
  }
  Sandbox().LoadBanner(self);
}

void BannerView::Show() {
  if (!destroyed_) visible_ = true;
}
void BannerView::Hide() {
  if (!destroyed_) visible_ = false;
}
// Final, as nothing sets `destroyed_` back: later loads return early too.
void BannerView::Destroy() {
  destroyed_ = true;
  visible_ = false;
}

}  // namespace sdk::admob
