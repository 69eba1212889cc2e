// The MAX stand-in: a thin front end on the current engine's ad sandbox.
#include "sdk/max/max_sdk.h"

#include "engine/core/log.h"
#include "sdk/ad_sandbox/ad_sandbox_impl.h"

namespace sdk::max {

namespace {

// Looked up afresh on each call, so a call reaches the current engine's sandbox and not one kept
// from an earlier engine.
AdSandbox::Impl& Sandbox() { return AdSandbox::Get().impl(); }

// The view of a unit, or nullptr with a warning: MAX ignores calls for a unit it has no view of.
// Hiding one is quiet: a view never created is hidden already.
MaxAdViewState* ViewOf(const std::string& unit, const char* call, bool warn = true) {
  // Noted before the lookup, so calls for units without a view are recorded as well.
  Sandbox().NoteViewCall(call, unit);
  MaxAdViewState* v = Sandbox().FindView(unit);
  if (!v && warn) engine::Log::Warning(std::string("MAX: ") + call + " for an ad unit with no banner or MRec created");
  return v;
}

}  // namespace

// Handlers added here stay with this engine's sandbox, so each new engine needs its own
// subscriptions.
Callbacks& callbacks() { return AdSandbox::Get().maxCallbacks(); }

void SetHasUserConsent(bool consent) { Sandbox().MaxConsent(consent); }
void SetSdkKey(const std::string& key) { Sandbox().MaxKey(key); }
void SetTestDeviceAdvertisingIdentifiers(const std::vector<std::string>& ids) { Sandbox().MaxTestDevices(ids); }
void InitializeSdk() { Sandbox().MaxInitialize(); }
bool IsInitialized() { return Sandbox().maxReportedInitialized; }

void LoadInterstitial(const std::string& adUnitId) { Sandbox().RequestMax(AdKind::Interstitial, adUnitId); }
// The ready checks pass no format, unlike load and show: the unit identifier alone must tell the
// sandbox which ad is meant.
bool IsInterstitialReady(const std::string& adUnitId) { return Sandbox().MaxIsReady(adUnitId); }
void ShowInterstitial(const std::string& adUnitId) { Sandbox().ShowMax(AdKind::Interstitial, adUnitId); }

void LoadRewardedAd(const std::string& adUnitId) { Sandbox().RequestMax(AdKind::Rewarded, adUnitId); }
bool IsRewardedAdReady(const std::string& adUnitId) { return Sandbox().MaxIsReady(adUnitId); }
void ShowRewardedAd(const std::string& adUnitId) { Sandbox().ShowMax(AdKind::Rewarded, adUnitId); }

void LoadAppOpenAd(const std::string& adUnitId) { Sandbox().RequestMax(AdKind::AppOpen, adUnitId); }
bool IsAppOpenAdReady(const std::string& adUnitId) { return Sandbox().MaxIsReady(adUnitId); }
void ShowAppOpenAd(const std::string& adUnitId) { Sandbox().ShowMax(AdKind::AppOpen, adUnitId); }

void CreateBanner(const std::string& adUnitId, AdViewConfiguration config) {
  // Creation does not go through ViewOf, since a unit without a view is the normal case here and
  // must not warn; it therefore notes the call itself.
  Sandbox().NoteViewCall("CreateBanner", adUnitId);
  Sandbox().CreateMaxView(AdKind::Banner, adUnitId, config);
}
void SetBannerExtraParameter(const std::string& adUnitId, const std::string& key, const std::string& value) {
  // Setting a key again replaces its earlier value.
  if (auto* v = ViewOf(adUnitId, "SetBannerExtraParameter")) v->extraParameters[key] = value;
}
void SetBannerWidth(const std::string& adUnitId, float width) {
  if (auto* v = ViewOf(adUnitId, "SetBannerWidth")) v->width = width;
}
void ShowBanner(const std::string& adUnitId) {
  // Sets a flag on an existing view and creates nothing. A show that comes before CreateBanner is
  // dropped with a warning and not remembered, so it must be repeated after creation.
  if (auto* v = ViewOf(adUnitId, "ShowBanner")) v->visible = true;
}
void HideBanner(const std::string& adUnitId) {
  // Passing false silences the warning for a missing view; the call is still noted.
  if (auto* v = ViewOf(adUnitId, "HideBanner", false)) v->visible = false;
}
void UpdateBannerPosition(const std::string& adUnitId, AdViewPosition position) {
  // Moves the view in place; calling CreateBanner again instead would destroy it along with its
  // pending load outcome.
  if (auto* v = ViewOf(adUnitId, "UpdateBannerPosition")) v->position = position;
}

void CreateMRec(const std::string& adUnitId, AdViewConfiguration config) {
  Sandbox().NoteViewCall("CreateMRec", adUnitId);
  Sandbox().CreateMaxView(AdKind::MRec, adUnitId, config);
}
void ShowMRec(const std::string& adUnitId) {
  // ViewOf finds views by unit identifier and does not check their kind, so banners and MRecs need
  // distinct units for these calls to reach the intended view.
  if (auto* v = ViewOf(adUnitId, "ShowMRec")) v->visible = true;
}
void HideMRec(const std::string& adUnitId) {
  if (auto* v = ViewOf(adUnitId, "HideMRec", false)) v->visible = false;
}
void UpdateMRecPosition(const std::string& adUnitId, AdViewPosition position) {
  if (auto* v = ViewOf(adUnitId, "UpdateMRecPosition")) v->position = position;
}

}  // namespace sdk::max
