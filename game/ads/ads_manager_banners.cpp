/*
 * Runs the small and medium-rectangle ads of two networks side by side: MAX views, which are
 * addressed by unit id, and AdMob views, which are kept as objects in three fields. MAX calls
 * create a view, and the matching loaded, failed, clicked and paid handlers then show it, retry it
 * or report revenue. The two AdMob banners and the AdMob rectangle go through RequestAdmobView,
 * which replaces the old view, loads the new one hidden and attaches its handlers. Loading and
 * showing stop once ads are removed, while hiding does not test that switch. A click on any of
 * these ads sets OppenApp_Not_Shown, so that the next return to the app shows no app-open ad.
 */
#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

#include <optional>
#include <utility>

namespace game {

namespace {

using sdk::admob::AdPosition;
using sdk::admob::AdSize;

// What one banner setting resolves to: both values go unchanged into the AdMob view's creation.
struct Placement {
  AdSize size;
  AdPosition anchor;
};

// The smart-banner values, and anything outside the enum, place nothing. The adaptive size is
// taken at the request, for the orientation of that moment.
std::optional<Placement> BannerPlacement(AdmobBannerPosition position) {
  // Fixed-size banners differ only in their anchor, so TopLeft gives AdSize::Banner() at
  // AdPosition::TopLeft, while AdaptiveTopLeft keeps that anchor and takes a full-width adaptive
  // size instead.
  const auto standard = [](AdPosition a) { return Placement{AdSize::Banner(), a}; };
  const auto adaptive = [](AdPosition a) {
    return Placement{AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth), a};
  };
  // There is no default label: a value that matches no case drops out of the switch and reaches
  // the empty result below, and the callers then request nothing.
  switch (position) {
    case AdmobBannerPosition::TopCenter: return standard(AdPosition::Top);
    case AdmobBannerPosition::TopRight: return standard(AdPosition::TopRight);
    case AdmobBannerPosition::TopLeft: return standard(AdPosition::TopLeft);
    case AdmobBannerPosition::BottomCenter: return standard(AdPosition::Bottom);
    case AdmobBannerPosition::BottomRight: return standard(AdPosition::BottomRight);
    case AdmobBannerPosition::BottomLeft: return standard(AdPosition::BottomLeft);
    case AdmobBannerPosition::AdaptiveTop: return adaptive(AdPosition::Top);
    case AdmobBannerPosition::AdaptiveTopLeft: return adaptive(AdPosition::TopLeft);
    case AdmobBannerPosition::AdaptiveTopRight: return adaptive(AdPosition::TopRight);
    case AdmobBannerPosition::AdaptiveBottom: return adaptive(AdPosition::Bottom);
    case AdmobBannerPosition::AdaptiveBottomLeft: return adaptive(AdPosition::BottomLeft);
    case AdmobBannerPosition::AdaptiveBottomRight: return adaptive(AdPosition::BottomRight);
    case AdmobBannerPosition::TopSmartBanner:
    case AdmobBannerPosition::BottomSmartBanner: break;
  }
  return std::nullopt;
}

// Yields an anchor alone, since LoadAdmobMRecAd supplies the one fixed size. A value outside the
// four corners gives nullopt, and no rectangle is requested.
std::optional<AdPosition> MRecAnchor(MRecAdsPosition position) {
  switch (position) {
    case MRecAdsPosition::TopLeft: return AdPosition::TopLeft;
    case MRecAdsPosition::TopRight: return AdPosition::TopRight;
    case MRecAdsPosition::BottomLeft: return AdPosition::BottomLeft;
    case MRecAdsPosition::BottomRight: return AdPosition::BottomRight;
  }
  return std::nullopt;
}

}  // namespace

// ---- MAX banners -------------------------------------------------------------------------------

void AdsManager::LoadSmallBanner() {
  // Failed loads come back here through Invoke, so this test also ends the retry chain once ads
  // have been removed.
  if (IsRemoveAds()) return;
  // Every call creates the enabled banners anew, also ones that have loaded.
  const auto create = [](const std::string& unit, sdk::max::AdViewPosition position) {
    // The banner must exist before the parameter and the width can apply to it, hence create
    // first. Both settings are given again on each creation.
    sdk::max::CreateBanner(unit, sdk::max::AdViewConfiguration{position, true});
    sdk::max::SetBannerExtraParameter(unit, "adaptive_banner", "true");
    sdk::max::SetBannerWidth(unit, kMaxBannerWidth);
  };
  // Each unit has its own flag and position, so either banner can run without the other.
  if (Maxmediation.isShowBanner) create(Maxmediation.ApplovinBannerId_1, Maxmediation._BannerPosition);
  if (Maxmediation.isShowBanner2) create(Maxmediation.ApplovinBannerId_2, Maxmediation._BannerPosition2);
}

void AdsManager::ShowSmallBanner() {
  if (IsRemoveAds()) return;
  // Whether the banner has loaded is MAX's affair.
  if (Maxmediation.isShowBanner) sdk::max::ShowBanner(Maxmediation.ApplovinBannerId_1);
  if (Maxmediation.isShowBanner2) sdk::max::ShowBanner(Maxmediation.ApplovinBannerId_2);
}

// Hides both units whatever their flags say, and without testing the ads-off switch, so banners
// still on screen can be taken down after ads are removed.
void AdsManager::HideSmallBanner() {
  sdk::max::HideBanner(Maxmediation.ApplovinBannerId_1);
  sdk::max::HideBanner(Maxmediation.ApplovinBannerId_2);
}

// Moves banner 1 while it is hidden and then shows it. The closing show is unconditional, so a
// banner that was hidden before the call is visible after it.
void AdsManager::ResetBannerPos(sdk::max::AdViewPosition pos) {
  sdk::max::HideBanner(Maxmediation.ApplovinBannerId_1);
  sdk::max::UpdateBannerPosition(Maxmediation.ApplovinBannerId_1, pos);
  sdk::max::ShowBanner(Maxmediation.ApplovinBannerId_1);
}

// The same sequence for banner 2; the two units move independently.
void AdsManager::ResetBanner2Pos(sdk::max::AdViewPosition pos) {
  sdk::max::HideBanner(Maxmediation.ApplovinBannerId_2);
  sdk::max::UpdateBannerPosition(Maxmediation.ApplovinBannerId_2, pos);
  sdk::max::ShowBanner(Maxmediation.ApplovinBannerId_2);
}

// MAX's banner events are common to both units: banner 2's are handled as banner 1's.
void AdsManager::OnBannerAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  DebugLog("Banner1 ad loaded");
  // Shows every enabled banner, not just the one whose unit loaded. With both flags on, a load of
  // unit 2 also calls show for unit 1.
  if (Maxmediation.isShowBanner || Maxmediation.isShowBanner2) ShowSmallBanner();
}

void AdsManager::OnBannerAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {
  DebugLog("Banner1 ad failed to load with error code: " + errorInfo.code);
  // Invoke finds the method by this text, so renaming LoadSmallBanner means changing the string
  // too. The retry creates both enabled banners again, even if only one of them failed.
  Invoke("LoadSmallBanner", kMaxViewRetrySeconds);
}

void AdsManager::OnBannerAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  // The click is likely to take the player out of the app. OnApplicationFocus reads this flag on
  // the return, clears it and skips one app-open ad.
  OppenApp_Not_Shown = true;
  DebugLog("TrackAdClick BannerAd 1 ");
}

void AdsManager::OnBannerAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  DebugLog("TrackAdImpression BannerAd 1 ");
  // Without a FirebaseManager instance the revenue event is dropped, not queued.
  if (auto f = FirebaseManager::instance) f->FireBaseTrackMaxAdImpression(adInfo);
}

// ---- MAX medium rectangle ----------------------------------------------------------------------

void AdsManager::LoadMediumBanner() {
  if (IsRemoveAds()) return;
  // Creation starts the load, and the outcome arrives in OnMRecAdLoadedEvent or
  // OnMRecAdFailedEvent, which set isMRecShowing. Until then ShowMediumBanner does nothing.
  sdk::max::CreateMRec(Maxmediation.ApplovinMRecId, sdk::max::AdViewConfiguration{Maxmediation._MRecPosition, true});
}

void AdsManager::ShowMediumBanner() {
  // Here isMRecShowing means that a rectangle has loaded, not that it is visible. A call made
  // before the load is not remembered, so the caller has to ask again.
  if (!IsRemoveAds() && isMRecShowing) sdk::max::ShowMRec(Maxmediation.ApplovinMRecId);
}

void AdsManager::HideMediumBanner() { sdk::max::HideMRec(Maxmediation.ApplovinMRecId); }

// Lets a holder find out beforehand whether ShowMediumBanner would pass its load test; the ads-off
// switch is not part of this answer.
bool AdsManager::IsMediumBannerReady() const { return isMRecShowing; }

// Like the banner resets, it ends with a show and does not consult isMRecShowing.
void AdsManager::ResetMediumBannerPos(sdk::max::AdViewPosition pos) {
  sdk::max::HideMRec(Maxmediation.ApplovinMRecId);
  sdk::max::UpdateMRecPosition(Maxmediation.ApplovinMRecId, pos);
  sdk::max::ShowMRec(Maxmediation.ApplovinMRecId);
}

void AdsManager::OnMRecAdLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  // Loaded, not shown: it waits for a holder.
  isMRecShowing = true;
  DebugLog("MRec ad loaded");
}

void AdsManager::OnMRecAdFailedEvent(const std::string& adUnitId, const sdk::max::ErrorInfo& errorInfo) {
  // One already on screen stays there.
  isMRecShowing = false;
  DebugLog("MRec ad failed to load with error code: " + errorInfo.code);
  // LoadMediumBanner tests the ads-off switch itself, so a retry that falls due after ads were
  // removed creates nothing.
  Invoke("LoadMediumBanner", kMaxViewRetrySeconds);
}

void AdsManager::OnMRecAdClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  OppenApp_Not_Shown = true;
  DebugLog("MRec ad clicked");
}

void AdsManager::OnMRecAdRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  DebugLog("MRec ad revenue paid");
  if (auto f = FirebaseManager::instance) f->FireBaseTrackMaxAdImpression(adInfo);
}

// ---- AdMob banners -----------------------------------------------------------------------------

void AdsManager::LoadAdmobBannerads_1() {
  if (IsRemoveAds() || !adMobMediation.isAdMobBannerShowing1) return;
  // A position without a placement, such as TopSmartBanner, leaves any existing view as it is; the
  // log line below is written all the same.
  if (auto p = BannerPlacement(adMobMediation.AdmobBanner_1_AdsPosition)) RequestAdmobBanner_1(p->size, p->anchor);
  engine::Log::Info("Show Banner Ads Position  " + gameObject().name());
}

void AdsManager::LoadAdmobBannerads_2() {
  if (IsRemoveAds() || !adMobMediation.isAdMobBannerShowing2) return;
  if (auto p = BannerPlacement(adMobMediation.AdmobBanner_2_AdsPosition)) RequestAdmobBanner_2(p->size, p->anchor);
  DebugLog("Show Banner Ads Position  " + gameObject().name());
}

// Both banner requests and the rectangle's meet in RequestAdmobView; the AdmobView value picks the
// field, the flag, the unit id and the log texts.
void AdsManager::RequestAdmobBanner_1(AdSize size, AdPosition anchor) { RequestAdmobView(AdmobView::Banner1, size, anchor); }
void AdsManager::RequestAdmobBanner_2(AdSize size, AdPosition anchor) { RequestAdmobView(AdmobView::Banner2, size, anchor); }

void AdsManager::Banner_1_ToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view) {
  AttachAdmobViewEvents(AdmobView::Banner1, view);
}
void AdsManager::Banner_2_ToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view) {
  AttachAdmobViewEvents(AdmobView::Banner2, view);
}

void AdsManager::ShowAdmobBanner_1() {
  if (IsRemoveAds() || !adMobMediation.isAdMobBannerShowing1) return;
  if (!AdmobbannerView1) {
    LoadAdmobBannerads_1();  // its loaded handler shows the new view
    return;
  }
  // DestroyBanner leaves the pointer set, so a non-null field may hold a destroyed view. Such a
  // view is neither shown nor reloaded here; LoadAdmobBannerads_1 puts a fresh one in the field.
  if (!AdmobbannerView1->destroyed()) AdmobbannerView1->Show();
}

void AdsManager::ShowAdmobBanner_2() {
  if (IsRemoveAds() || !adMobMediation.isAdMobBannerShowing2) return;
  if (!AdmobbannerView2) {
    // As for banner 1, the view is loaded hidden, and its loaded handler calls this method again
    // after a delay, this time finding the field filled.
    LoadAdmobBannerads_2();
    return;
  }
  if (!AdmobbannerView2->destroyed()) AdmobbannerView2->Show();
}

void AdsManager::HideAdmobBannerAd() {
  // Loops over the addresses of the two fields, so the shared pointers themselves are tested and
  // not copied. Null and destroyed views are passed over.
  for (auto* view : {&AdmobbannerView1, &AdmobbannerView2})
    if (*view && !(*view)->destroyed()) (*view)->Hide();
}

// Ends the views but keeps the pointers, which is why showing and hiding test destroyed() as well
// as null.
void AdsManager::DestroyBanner() {
  for (auto* view : {&AdmobbannerView1, &AdmobbannerView2})
    if (*view) (*view)->Destroy();
}

// ---- AdMob medium rectangle --------------------------------------------------------------------

void AdsManager::ShowAdmobMRecAd() {
  if (IsRemoveAds() || !adMobMediation.isAdMobMRecShowing) return;
  // The first call finds no view and only loads one, hidden. No delayed show follows for the
  // rectangle, so a later call has to bring it on screen.
  if (AdmobbannerViewMediumRectangle) {
    if (!AdmobbannerViewMediumRectangle->destroyed()) AdmobbannerViewMediumRectangle->Show();
    engine::Log::Info("Show AdMob Medium Rectangle Ads");
  } else {
    LoadAdmobMRecAd();
    engine::Log::Info("Load Medium Rectangle");
  }
}

void AdsManager::LoadAdmobMRecAd() {
  if (IsRemoveAds() || !adMobMediation.isAdMobMRecShowing) return;
  if (auto anchor = MRecAnchor(adMobMediation.AdmobMRecPosition)) RequestAdmobMRecAd(AdSize::MediumRectangle(), *anchor);
}

void AdsManager::RequestAdmobMRecAd(AdSize size, AdPosition anchor) { RequestAdmobView(AdmobView::MRec, size, anchor); }

void AdsManager::AdmobMRecAdToAdEvents(const std::shared_ptr<sdk::admob::BannerView>& view) {
  AttachAdmobViewEvents(AdmobView::MRec, view);
}

void AdsManager::HideAdmobMRecAd() {
  if (AdmobbannerViewMediumRectangle && !AdmobbannerViewMediumRectangle->destroyed())
    AdmobbannerViewMediumRectangle->Hide();
}

void AdsManager::DestroyMediumRectangleAd() {
  // Depends on the enable flag, unlike DestroyBanner: with the flag off, an existing rectangle is
  // left alone. The pointer stays set after the destroy.
  if (adMobMediation.isAdMobMRecShowing && AdmobbannerViewMediumRectangle) AdmobbannerViewMediumRectangle->Destroy();
}

// ---- what the three AdMob views share ----------------------------------------------------------

std::shared_ptr<sdk::admob::BannerView>& AdsManager::AdmobViewField(AdmobView which) {
  // Returns the field by reference so that RequestAdmobView can put a new view into it. MRec
  // leaves the switch and takes the last return.
  switch (which) {
    case AdmobView::Banner1: return AdmobbannerView1;
    case AdmobView::Banner2: return AdmobbannerView2;
    case AdmobView::MRec: break;
  }
  return AdmobbannerViewMediumRectangle;
}

bool AdsManager::AdmobViewEnabled(AdmobView which) const {
  switch (which) {
    case AdmobView::Banner1: return adMobMediation.isAdMobBannerShowing1;
    case AdmobView::Banner2: return adMobMediation.isAdMobBannerShowing2;
    case AdmobView::MRec: break;
  }
  return adMobMediation.isAdMobMRecShowing;
}

void AdsManager::RequestAdmobView(AdmobView which, AdSize size, AdPosition anchor) {
  // The Load methods have tested this already; the test here covers calls that come straight to
  // the Request methods.
  if (IsRemoveAds() || !AdmobViewEnabled(which)) return;
  const AdMobMediation& s = adMobMediation;
  // Test mode wins over the settings, and both banners share one test unit. Banner2 thus gets
  // TestBannerID in test mode and AdMobBannerId_2 otherwise.
  const std::string unit = which == AdmobView::MRec
                               ? (s.isAdAdmobTestAds ? std::string(AdMobMediation::TestMediumRectangleID) : s.AdMobMRecId)
                           : s.isAdAdmobTestAds ? std::string(AdMobMediation::TestBannerID)
                           : which == AdmobView::Banner1 ? s.AdMobBannerId_1
                                                         : s.AdMobBannerId_2;
  std::shared_ptr<sdk::admob::BannerView>& field = AdmobViewField(which);
  // The old view is destroyed before its pointer is overwritten, because after that the class has
  // no handle left to remove it with.
  if (field) field->Destroy();
  field = sdk::admob::BannerView::Create(unit, size, anchor);
  const std::shared_ptr<sdk::admob::BannerView> view = field;
  view->LoadAd(sdk::admob::AdRequest{});
  // Keeps the new view off screen when its load completes. Banners appear through the delayed show
  // set up in AttachAdmobViewEvents, the rectangle through ShowAdmobMRecAd.
  view->Hide();
  switch (which) {
    case AdmobView::Banner1: Banner_1_ToAdEvents(view); break;
    case AdmobView::Banner2: Banner_2_ToAdEvents(view); break;
    case AdmobView::MRec: AdmobMRecAdToAdEvents(view); break;
  }
}

// Gives all three views one set of handlers, with their differences held in a small table. The
// handlers outlive this call, so they capture copies and receive the manager as an argument.
void AdsManager::AttachAdmobViewEvents(AdmobView which, const std::shared_ptr<sdk::admob::BannerView>& view) {
  struct Texts {
    const char* view;       // how its texts begin
    const char* label;      // the format its paid events report
    const char* show;       // the delayed show after a load; none for the medium rectangle
    bool toEngineLog;       // the medium rectangle writes its texts, but for the click, to the engine log
  };
  // These must be static: the handlers keep the pointer t and read through it long after this
  // function has returned.
  static constexpr Texts kBanner1{"Banner view", "Banner", "ShowAdmobBanner_1", false};
  static constexpr Texts kBanner2{"Banner_2 view", "Banner2", "ShowAdmobBanner_2", false};
  static constexpr Texts kMRec{"Banner view", "MediumRectangle", nullptr, true};
  const Texts* t = which == AdmobView::Banner1 ? &kBanner1 : which == AdmobView::Banner2 ? &kBanner2 : &kMRec;
  const std::string name = t->view;
  const auto say = [t](const std::string& text) {
    if (t->toEngineLog) engine::Log::Info(text);
    else DebugLog(text);
  };
  // The view holds its handlers, so they hold it weakly.
  const std::weak_ptr<sdk::admob::BannerView> weak = view;

  Subscribe(view->OnBannerAdLoaded, "BannerView.OnBannerAdLoaded", [weak, which, name, say, t](AdsManager& m) {
    const std::shared_ptr<sdk::admob::BannerView> v = weak.lock();
    // If the view is gone by now, the lock gives null and the text simply ends without a response.
    const sdk::admob::ResponseInfo* info = v ? v->GetResponseInfo() : nullptr;
    say(name + " loaded an ad with response : " + (info ? info->ToString() : std::string()));
    // The enable flag is read at load time, since it may have changed after the request. For
    // Banner1 this schedules ShowAdmobBanner_1, which tests the switch and the flag once more; the
    // rectangle has a null show and stays hidden.
    if (t->show && m.AdmobViewEnabled(which)) m.Invoke(t->show, kAdmobBannerShowDelaySeconds);
  });
  Subscribe(view->OnBannerAdLoadFailed, "BannerView.OnBannerAdLoadFailed",
            [name, say](AdsManager&, const sdk::admob::LoadAdError& error) {
              // Not requested again.
              say(name + " failed to load an ad with error : " + error.ToString());
            });
  Subscribe(view->OnAdPaid, "BannerView.OnAdPaid", [weak, which, name, say, t](AdsManager& m, const sdk::admob::AdValue& value) {
    // The name becomes part of the format string, so it must not contain braces. The amount is in
    // micros: 2500 with USD logs "Banner view paid 2500 USD.", which stands for 0.0025 dollars.
    say(engine::Format(name + " paid {0} {1}.", value.valueMicros, value.currencyCode));
    const std::shared_ptr<sdk::admob::BannerView> v = weak.lock();
    const sdk::admob::ResponseInfo* info = v ? v->GetResponseInfo() : nullptr;
    // Each step passes null on, so a lost view or an absent response still reports the payment,
    // with a null adapter.
    const sdk::admob::AdapterResponseInfo* adapter = info ? info->GetLoadedAdapterResponseInfo() : nullptr;
    // The settings' unit is reported, also when test mode requested the test unit.
    const AdMobMediation& s = m.adMobMediation;
    // All three choices are members of the settings, so the reference binds to the chosen string
    // without a copy.
    const std::string& unit = which == AdmobView::Banner1   ? s.AdMobBannerId_1
                              : which == AdmobView::Banner2 ? s.AdMobBannerId_2
                                                            : s.AdMobMRecId;
    if (FirebaseManager* fm = FirebaseManager::instance.Get())
      fm->FireBaseTrackAdmobAdImpression(value, adapter, unit, std::string(t->label));
  });
  Subscribe(view->OnAdImpressionRecorded, "BannerView.OnAdImpressionRecorded",
            [name, say](AdsManager&) { say(name + " recorded an impression."); });
  Subscribe(view->OnAdClicked, "BannerView.OnAdClicked", [name](AdsManager&) {
    // Serves the three AdMob views just as the MAX click handlers do theirs. The flag can be set
    // without the manager argument because it is static.
    OppenApp_Not_Shown = true;
    DebugLog(name + " was clicked.");
  });
  Subscribe(view->OnAdFullScreenContentOpened, "BannerView.OnAdFullScreenContentOpened",
            [name, say](AdsManager&) { say(name + " full screen content opened."); });
  Subscribe(view->OnAdFullScreenContentClosed, "BannerView.OnAdFullScreenContentClosed",
            [name, say](AdsManager&) { say(name + " full screen content closed."); });
}

}  // namespace game
