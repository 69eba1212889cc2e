// The ad sandbox. Every outcome is posted to the engine's queue at the moment it is decided, so
// the game sees it at the next frame's queue step, whoever decided it (autoplay at the end of a
// frame, a control call from a test, a show from game code).
#include "sdk/ad_sandbox/ad_sandbox_impl.h"

#include "engine/core/log.h"
#include "engine/scene_files/settings_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace sdk {

namespace {

// Exists for its constructor, which registers AdSandbox as an engine system; nothing else in this
// code refers to it by name.
const engine::SystemRegistrar<AdSandbox> registrar;

constexpr double kTimeSlack = 1e-6;  // real time sums float frame times

// Splits the kinds by callback group: these two report through AdViewCallbacks, the rest through
// FullScreenCallbacks.
bool IsView(AdKind k) { return k == AdKind::Banner || k == AdKind::MRec; }

const char* MaxFormat(AdKind k) {
  switch (k) {
    case AdKind::Banner: return "BANNER";
    case AdKind::MRec: return "MREC";
    case AdKind::Interstitial:
    // MAX gets no format of its own for a rewarded interstitial; Impl::FullScreen likewise sends
    // its events to the interstitial callbacks.
    case AdKind::RewardedInterstitial: return "INTER";
    case AdKind::Rewarded: return "REWARDED";
    case AdKind::AppOpen: return "APPOPEN";
  }
  return "INTER";
}

// The field order differs between the networks: MAX takes the label first, AdMob the amount.
const max::Reward kMaxReward{"reward", 1};
const admob::Reward kAdMobReward{1.0, "reward"};

}  // namespace

AdKind KindOf(admob::Format f) {
  switch (f) {
    case admob::Format::Banner: return AdKind::Banner;
    case admob::Format::MediumRectangle: return AdKind::MRec;
    case admob::Format::Interstitial: return AdKind::Interstitial;
    case admob::Format::Rewarded: return AdKind::Rewarded;
    case admob::Format::RewardedInterstitial: return AdKind::RewardedInterstitial;
    case admob::Format::AppOpen: return AdKind::AppOpen;
  }
  return AdKind::Interstitial;
}

const char* KindName(AdKind k) {
  switch (k) {
    case AdKind::Banner: return "Banner";
    case AdKind::MRec: return "MRec";
    case AdKind::Interstitial: return "Interstitial";
    case AdKind::Rewarded: return "Rewarded";
    case AdKind::RewardedInterstitial: return "RewardedInterstitial";
    case AdKind::AppOpen: return "AppOpen";
  }
  return "?";
}

SandboxSettings SandboxSettings::FromFile(engine::Engine& e) {
  // Each key falls back to the value already in `s`, so a partial file changes only what it names.
  // Out-of-range numbers are pulled in: a fillRate of 1.5 becomes 1, a negative delay or show time
  // becomes 0.
  SandboxSettings s;
  // An assets folder without the file (a test's own) keeps the defaults without an error line.
  if (!engine::SettingsFile::Exists(e, "ad_sandbox")) return s;
  const engine::SettingsFile& f = engine::SettingsFile::Get(e, "ad_sandbox");
  s.autoplay = f.GetBool("autoplay", s.autoplay);
  s.fillRate = std::clamp(f.GetDouble("fillRate", s.fillRate), 0.0, 1.0);
  s.loadDelaySeconds = std::max(0.0, f.GetDouble("loadDelaySeconds", s.loadDelaySeconds));
  s.showSeconds = std::max(0.0, f.GetDouble("showSeconds", s.showSeconds));
  s.revenue = f.GetDouble("revenue", s.revenue);
  s.currency = f.GetString("currency", s.currency);
  // The name is optional, and GetString returns a plain string. Without the Has test, a file that
  // lacks the key would turn an unset name into a set one.
  if (f.Has("networkName")) s.networkName = f.GetString("networkName", s.networkName.value_or(""));
  s.loadErrorCode = f.GetString("loadErrorCode", s.loadErrorCode);
  s.loadErrorMessage = f.GetString("loadErrorMessage", s.loadErrorMessage);
  return s;
}

// ---- the sandbox ------------------------------------------------------------------------

AdSandbox::AdSandbox(engine::Engine& e)
    : engine_(e), settings_(SandboxSettings::FromFile(e)), impl_(std::make_unique<Impl>(*this, e)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
AdSandbox::~AdSandbox() = default;

AdSandbox& AdSandbox::Get() {
  auto* s = engine::Engine::Current().system<AdSandbox>();
  // Code that can run without the sandbox should use engine.system and test for null, as the
  // overlay does; here its absence is an error.
  if (!s) throw std::logic_error("the ad sandbox is not running");
  return *s;
}

// Counts requests ever made, settled ones included, and does not add an entry for an unknown unit.
int AdSandbox::requestCount(AdNetwork n, const std::string& unit) const {
  auto it = impl_->requests.find({n, unit});
  return it == impl_->requests.end() ? 0 : it->second;
}

// Settle removes a load when its outcome is decided, so one whose event is posted but not yet
// delivered no longer counts.
int AdSandbox::pendingLoads(AdNetwork n, const std::string& unit) const {
  return static_cast<int>(std::count_if(impl_->loads.begin(), impl_->loads.end(), [&](const Impl::PendingLoad& l) {
    return l.network == n && l.unit == unit;
  }));
}

// Closed shows still count. A show refused because the ad was not ready never enters `shows_` and
// does not.
int AdSandbox::showCount(AdNetwork n, const std::string& unit) const {
  return static_cast<int>(
      std::count_if(shows_.begin(), shows_.end(), [&](const ShowRecord& r) { return r.network == n && r.unit == unit; }));
}

std::optional<ShowRecord> AdSandbox::onScreen() const {
  // Searches from the newest show, so with two ads open the later one is reported. The result is a
  // copy and stays valid after the show closes.
  for (auto it = impl_->showings.rbegin(); it != impl_->showings.rend(); ++it)
    if (it->open) return it->record;
  return std::nullopt;
}

const MaxAdViewState* AdSandbox::maxView(const std::string& unit) const {
  auto it = impl_->maxViews.find(unit);
  return it == impl_->maxViews.end() ? nullptr : &it->second;
}

const std::vector<MaxViewCall>& AdSandbox::maxViewCalls() const { return impl_->maxViewCalls; }

std::vector<std::shared_ptr<admob::BannerView>> AdSandbox::admobBanners() const {
  std::vector<std::shared_ptr<admob::BannerView>> out;
  // The list holds banners weakly and skips those the game has released. A banner that was
  // destroyed but is still referenced is returned, so callers must test destroyed().
  for (const auto& w : impl_->banners)
    if (auto v = w.lock()) out.push_back(std::move(v));
  return out;
}

// ---- control: loads ----

bool AdSandbox::CompleteLoad(AdNetwork n, const std::string& unit, const PaidOptions& info) {
  auto& loads = impl_->loads;
  // New loads go to the back, so the oldest matching request is settled, and just that one: two
  // pending loads of a unit take two calls. Settle erases the entry, which is why the loop returns
  // at once.
  for (size_t i = 0; i < loads.size(); ++i)
    if (loads[i].network == n && loads[i].unit == unit) {
      impl_->Settle(i, true, info, std::nullopt);
      return true;
    }
  return false;
}

// The optional text replaces the error code for MAX but the error message for AdMob; left out, the
// settings supply it.
bool AdSandbox::FailLoad(AdNetwork n, const std::string& unit, std::optional<std::string> codeOrMessage) {
  auto& loads = impl_->loads;
  for (size_t i = 0; i < loads.size(); ++i)
    if (loads[i].network == n && loads[i].unit == unit) {
      impl_->Settle(i, false, {}, std::move(codeOrMessage));
      return true;
    }
  return false;
}

bool AdSandbox::CompleteLoadEmpty(const std::string& admobUnit) {
  auto& loads = impl_->loads;
  // Ends a load with neither an ad nor an error. Only loads with a completion callback qualify;
  // banner loads have none and report through the view's events.
  for (size_t i = 0; i < loads.size(); ++i)
    if (loads[i].network == AdNetwork::AdMob && loads[i].unit == admobUnit && loads[i].done) {
      impl_->Settle(i, false, {}, std::nullopt, true);
      return true;
    }
  return false;
}

// Takes effect at once and raises no event, so a unit can be made showable without a load, or
// unshowable after one.
void AdSandbox::SetMaxReady(const std::string& unit, bool ready) { impl_->maxReady[unit] = ready; }

void AdSandbox::SetAdMobCanShow(const std::string& unit, bool canShow) {
  // Affects the last ad that loaded for this unit, and does nothing once the game has released it.
  if (auto ad = lastAdMobAd(unit)) ad->SetCanShow(canShow);
}

std::shared_ptr<admob::FullScreenAd> AdSandbox::lastAdMobAd(const std::string& unit) const {
  auto it = impl_->lastAdMob.find(unit);
  return it == impl_->lastAdMob.end() ? nullptr : it->second.lock();
}

// ---- control: shows ----

bool AdSandbox::FailDisplay(AdNetwork n, const std::string& unit, const std::string& code) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  if (!s) return false;
  // Marked closed before FocusBackIfClear runs, since an open showing would keep the focus away.
  // Neither network gets its hidden or closed event on this path; the failure replaces it.
  s->open = false;
  if (n == AdNetwork::Max) {
    max::FullScreenCallbacks* cb = impl_->FullScreen(s->record.kind);
    const max::AdInfo info = MakeMaxInfo(s->record.kind, unit);
    engine_.Post([cb, unit, info, code] { cb->OnAdDisplayFailedEvent.Raise(unit, max::ErrorInfo{code, "The ad failed to display."}, info); });
  } else if (auto ad = s->hold) {
    engine_.Post([ad, code] { ad->OnAdFullScreenContentFailed.Raise(admob::AdError{code}); });
  }
  // The posted event has its own reference, so the ad lives until the failure has been raised.
  s->hold.reset();
  impl_->FocusBackIfClear();
  return true;
}

bool AdSandbox::Click(AdNetwork n, const std::string& unit) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  // Falls back to the latest show of the unit even if it has closed, so a late click can be
  // produced. Views and banners are considered only when the unit was never shown full screen.
  if (!s) s = impl_->LastShown(n, unit);
  if (s) {
    if (n == AdNetwork::Max) {
      max::FullScreenCallbacks* cb = impl_->FullScreen(s->record.kind);
      const max::AdInfo info = MakeMaxInfo(s->record.kind, unit);
      engine_.Post([cb, unit, info] { cb->OnAdClickedEvent.Raise(unit, info); });
      return true;
    }
    // Once closed, an AdMob ad is held weakly; if the game has dropped it there is nobody to tell,
    // and the call reports false.
    if (auto ad = s->ad.lock()) {
      engine_.Post([ad] { ad->OnAdClicked.Raise(); });
      return true;
    }
    return false;
  }
  if (n == AdNetwork::Max) {
    if (Impl::MaxView* v = impl_->FindView(unit)) {
      max::AdViewCallbacks* cb = impl_->View(v->kind);
      const max::AdInfo info = MakeMaxInfo(v->kind, unit);
      engine_.Post([cb, unit, info] { cb->OnAdClickedEvent.Raise(unit, info); });
      return true;
    }
  } else if (auto view = impl_->LiveBanner(unit)) {
    engine_.Post([view] {
      // Tested again on delivery, because the game may destroy the view between the post and the
      // queue step.
      if (!view->destroyed()) view->OnAdClicked.Raise();
    });
    return true;
  }
  return false;
}

bool AdSandbox::Reward(AdNetwork n, const std::string& unit) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  // A reward can also follow the close, as long as PostReward still finds a receiver.
  if (!s) s = impl_->LastShown(n, unit);
  if (!s) return false;
  return impl_->PostReward(*s);
}

bool AdSandbox::Pay(AdNetwork n, const std::string& unit, const PaidOptions& paid) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  if (!s) s = impl_->LastShown(n, unit);
  if (s) return impl_->PostPaid(*s, paid);
  if (n == AdNetwork::Max) {
    if (Impl::MaxView* v = impl_->FindView(unit)) {
      max::AdViewCallbacks* cb = impl_->View(v->kind);
      const max::AdInfo info = MakeMaxInfo(v->kind, unit, paid);
      engine_.Post([cb, unit, info] { cb->OnAdRevenuePaidEvent.Raise(unit, info); });
      return true;
    }
  } else if (auto view = impl_->LiveBanner(unit)) {
    // The response info is changed on the view itself, ahead of the posted event, so the handler
    // reads the reduced form. The change lasts: a later Pay that asks for the info does not bring
    // it back, but the next successful load does.
    if (!paid.withResponseInfo) view->SetResponseInfo(std::nullopt);
    else if (!paid.withAdapterInfo && view->GetResponseInfo()) {
      admob::ResponseInfo r = *view->GetResponseInfo();
      r.loadedAdapter.reset();
      view->SetResponseInfo(r);
    }
    const admob::AdValue value = impl_->MakeValue(paid);
    engine_.Post([view, value] {
      if (!view->destroyed()) view->OnAdPaid.Raise(value);
    });
    return true;
  }
  return false;
}

bool AdSandbox::FireAdMobView(const std::string& unit, AdMobViewEvent event) {
  auto view = impl_->LiveBanner(unit);
  if (!view) return false;
  // Raises the bare event. Opening or closing content this way adds no show record and leaves the
  // engine's focus alone.
  engine_.Post([view, event] {
    if (view->destroyed()) return;
    switch (event) {
      case AdMobViewEvent::ImpressionRecorded: view->OnAdImpressionRecorded.Raise(); break;
      case AdMobViewEvent::FullScreenContentOpened: view->OnAdFullScreenContentOpened.Raise(); break;
      case AdMobViewEvent::FullScreenContentClosed: view->OnAdFullScreenContentClosed.Raise(); break;
    }
  });
  return true;
}

bool AdSandbox::Close(AdNetwork n, const std::string& unit) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  if (!s) return false;
  // Closes without a reward or payment, which lets a test play a user who leaves early; Finish is
  // the complete ending.
  impl_->CloseShow(*s);
  impl_->FocusBackIfClear();
  return true;
}

bool AdSandbox::Finish(AdNetwork n, const std::string& unit, bool rewarded) {
  Impl::Showing* s = impl_->OnScreen(n, unit);
  if (!s) return false;
  // The events are posted in the order reward, closed, paid. The reward goes first, while the
  // showing still holds an AdMob ad alive.
  if (rewarded) impl_->PostReward(*s);
  const std::weak_ptr<admob::FullScreenAd> ad = s->ad;
  const ShowRecord record = s->record;
  impl_->CloseShow(*s);
  // PostPaid needs just the record and the weak reference, so a closed copy will do. For AdMob the
  // reference still locks after CloseShow lets go, because the close event waiting in the queue
  // owns the ad.
  Impl::Showing closed{record, 0, nullptr, ad, false};
  impl_->PostPaid(closed, {});
  impl_->FocusBackIfClear();
  return true;
}

// ---- control: raw MAX events ----

void AdSandbox::FireMax(AdKind kind, MaxEvent event, const std::string& unit, const PaidOptions& info) {
  // Raises events without touching the sandbox's state: Loaded does not make a unit ready,
  // Displayed opens no show, and Hidden closes none. Use the load and show controls when that
  // state must follow.
  const max::AdInfo ad = MakeMaxInfo(kind, unit, info);
  const max::ErrorInfo loadError{settings_.loadErrorCode, settings_.loadErrorMessage};
  if (IsView(kind)) {
    max::AdViewCallbacks* cb = impl_->View(kind);
    switch (event) {
      case MaxEvent::Loaded: engine_.Post([cb, unit, ad] { cb->OnAdLoadedEvent.Raise(unit, ad); }); return;
      case MaxEvent::LoadFailed:
        engine_.Post([cb, unit, loadError] { cb->OnAdLoadFailedEvent.Raise(unit, loadError); });
        return;
      case MaxEvent::Clicked: engine_.Post([cb, unit, ad] { cb->OnAdClickedEvent.Raise(unit, ad); }); return;
      case MaxEvent::RevenuePaid: engine_.Post([cb, unit, ad] { cb->OnAdRevenuePaidEvent.Raise(unit, ad); }); return;
      // Views have no display, hidden or reward events, so such a request is logged and dropped
      // rather than sent to another group.
      default:
        engine::Log::Warning(std::string("ad sandbox: MAX ") + KindName(kind) + " views have no such event");
        return;
    }
  }
  max::FullScreenCallbacks* cb = impl_->FullScreen(kind);
  switch (event) {
    case MaxEvent::Loaded: engine_.Post([cb, unit, ad] { cb->OnAdLoadedEvent.Raise(unit, ad); }); break;
    case MaxEvent::LoadFailed:
      engine_.Post([cb, unit, loadError] { cb->OnAdLoadFailedEvent.Raise(unit, loadError); });
      break;
    case MaxEvent::DisplayFailed:
      engine_.Post([cb, unit, ad] {
        cb->OnAdDisplayFailedEvent.Raise(unit, max::ErrorInfo{"DisplayFailed", "The ad failed to display."}, ad);
      });
      break;
    case MaxEvent::Displayed: engine_.Post([cb, unit, ad] { cb->OnAdDisplayedEvent.Raise(unit, ad); }); break;
    case MaxEvent::Clicked: engine_.Post([cb, unit, ad] { cb->OnAdClickedEvent.Raise(unit, ad); }); break;
    case MaxEvent::Hidden: engine_.Post([cb, unit, ad] { cb->OnAdHiddenEvent.Raise(unit, ad); }); break;
    case MaxEvent::Reward:
      engine_.Post([cb, unit, ad] { cb->OnAdReceivedRewardEvent.Raise(unit, kMaxReward, ad); });
      break;
    case MaxEvent::RevenuePaid: engine_.Post([cb, unit, ad] { cb->OnAdRevenuePaidEvent.Raise(unit, ad); }); break;
  }
}

void AdSandbox::FireMaxSdkInitialized() {
  // Cleared immediately so that EndFrame cannot announce the same initialisation again. The
  // reported flag waits for delivery, so it turns true together with the event and not a frame
  // early.
  impl_->maxInitWaiting = false;
  engine_.Post([this] {
    impl_->maxReportedInitialized = true;
    maxCallbacks_.OnSdkInitializedEvent.Raise(max::SdkConfiguration{});
  });
}

max::AdInfo AdSandbox::MakeMaxInfo(AdKind kind, const std::string& unit, const PaidOptions& info) const {
  max::AdInfo a;
  a.adUnitIdentifier = unit;
  a.adFormat = MaxFormat(kind);
  // Three cases: no name at all when withNetworkName is off, the caller's name when given,
  // otherwise the one in the settings, which may itself be unset.
  if (info.withNetworkName) a.networkName = info.networkName ? info.networkName : settings_.networkName;
  a.revenue = info.revenue.value_or(settings_.revenue);
  return a;
}

// ---- control: AdMob initialisation ----

void AdSandbox::SetAdMobAdapters(std::vector<std::pair<std::string, admob::AdapterStatus>> adapters) {
  impl_->adapters = std::move(adapters);
}

void AdSandbox::CompleteAdMobInitialization() {
  // The callbacks are taken out of the list first, so each is called once, and one that
  // initialises again joins a fresh list. The clear is needed because a moved-from vector has no
  // guaranteed content.
  auto waiting = std::move(impl_->admobInitWaiting);
  impl_->admobInitWaiting.clear();
  admob::InitializationStatus status{impl_->adapters};
  for (auto& done : waiting)
    engine_.Post([done = std::move(done), status] {
      // A null callback is allowed here.
      if (done) done(status);
    });
}

// ---- autoplay ----

void AdSandbox::EndFrame() {
  if (!settings_.autoplay) return;
  Impl& m = *impl_;
  if (m.maxInitWaiting) FireMaxSdkInitialized();
  if (!m.admobInitWaiting.empty()) CompleteAdMobInitialization();
  const double now = m.now();
  for (size_t i = 0; i < m.loads.size();) {
    // A load is due once its age plus the slack reaches the delay: with a delay of 0.5 s, an age
    // of 0.4999995 s counts as due instead of slipping a frame.
    if (now - m.loads[i].requestedAt + kTimeSlack < settings_.loadDelaySeconds) {
      ++i;
      continue;
    }
    // Draw only when the outcome is in doubt, so a full or empty fill leaves the game's sequence alone.
    const bool fill = settings_.fillRate >= 1 ? true
                      : settings_.fillRate <= 0 ? false
                                                : engine_.random().value() < settings_.fillRate;
    // No increment here: Settle erases entry i and the next load moves into its place. Advancing
    // would skip it until the following frame.
    m.Settle(i, fill, {}, std::nullopt);
  }
  for (size_t i = 0; i < m.showings.size(); ++i) {
    const Impl::Showing& s = m.showings[i];
    if (!s.open || now - s.openedAt + kTimeSlack < settings_.showSeconds) continue;
    const bool rewarded = s.record.kind == AdKind::Rewarded || s.record.kind == AdKind::RewardedInterstitial;
    // Copied because Finish changes the showing it closes; entries are marked closed and not
    // erased, so the index loop stays valid.
    const ShowRecord r = s.record;
    Finish(r.network, r.unit, rewarded);
  }
}

// ---- Impl: the stand-ins' side ------------------------------------------------------------

void AdSandbox::Impl::MaxInitialize() {
  // Set on the request, whereas maxReportedInitialized follows when the event is delivered.
  sb.maxInitialized_ = true;
  if (sb.settings_.autoplay) sb.FireMaxSdkInitialized();
  else maxInitWaiting = true;
}

void AdSandbox::Impl::RequestMax(AdKind kind, const std::string& unit) {
  ++requests[{AdNetwork::Max, unit}];
  // Requests are not merged: asking twice for a unit leaves two pending loads, each with its own
  // outcome.
  loads.push_back({AdNetwork::Max, kind, unit, now(), {}, {}, {}});
}

bool AdSandbox::Impl::MaxIsReady(const std::string& unit) const {
  // Uses find so that a query adds no entry; a unit that never loaded is simply not ready.
  auto it = maxReady.find(unit);
  return it != maxReady.end() && it->second;
}

void AdSandbox::Impl::ShowMax(AdKind kind, const std::string& unit) {
  max::FullScreenCallbacks* cb = FullScreen(kind);
  const max::AdInfo info = sb.MakeMaxInfo(kind, unit);
  // A refused show still answers, through a posted failure event, but leaves no show record and
  // keeps the focus.
  if (!MaxIsReady(unit)) {
    e.Post([cb, unit, info] {
      cb->OnAdDisplayFailedEvent.Raise(unit, max::ErrorInfo{"DisplayFailed", "The ad is not ready."}, info);
    });
    return;
  }
  // One load pays for one show: readiness is used up here and returns with the next delivered load
  // or SetMaxReady.
  maxReady[unit] = false;
  const ShowRecord r{AdNetwork::Max, kind, unit};
  sb.shows_.push_back(r);
  showings.push_back({r, now(), nullptr, {}, true});
  e.Post([cb, unit, info] { cb->OnAdDisplayedEvent.Raise(unit, info); });
  // The focus goes at once, while the displayed event waits for the queue, so the game sees the
  // focus loss first.
  e.SetFocus(false);
}

AdSandbox::Impl::MaxView* AdSandbox::Impl::FindView(const std::string& unit) {
  auto it = maxViews.find(unit);
  return it == maxViews.end() ? nullptr : &it->second;
}

void AdSandbox::Impl::CreateMaxView(AdKind kind, const std::string& unit, max::AdViewConfiguration config) {
  // A new view of a unit replaces the old one: its pending load goes, and outcomes already on their
  // way are dropped when they arrive (StaleView).
  int created = 0;
  // The creation number tells views of one unit apart. If view 1 is replaced while its loaded
  // event is queued, the new view gets number 2 and the event, still carrying 1, is dropped.
  if (const MaxView* old = FindView(unit)) {
    created = old->created;
    std::erase_if(loads, [&](const PendingLoad& l) { return l.network == AdNetwork::Max && l.unit == unit && IsView(l.kind); });
  }
  MaxView v;
  v.kind = kind;
  v.config = config;
  v.position = config.position;
  v.created = created + 1;
  maxViews[unit] = v;
  RequestMax(kind, unit);
  // RequestMax has just appended the load, so back() is the one to tag. Nothing may add another
  // load between the two lines.
  loads.back().viewCreation = v.created;
}

bool AdSandbox::Impl::StaleView(const std::string& unit, int creation) {
  const MaxView* v = FindView(unit);
  // Also true when the unit has no view left, so a caller that gets false may use FindView without
  // a null check.
  return !v || v->created != creation;
}

void AdSandbox::Impl::AdMobInitialize(std::function<void(const admob::InitializationStatus&)> onComplete) {
  sb.admobInitialized_ = true;
  // Queued before the autoplay test, because completion serves only the callbacks already in the
  // list.
  admobInitWaiting.push_back(std::move(onComplete));
  if (sb.settings_.autoplay) sb.CompleteAdMobInitialization();
}

void AdSandbox::Impl::RequestAdMob(AdKind kind, const std::string& unit, MakeAd make, LoadDone done) {
  ++requests[{AdNetwork::AdMob, unit}];
  // `make` is kept rather than called: Settle builds the ad object only if the load succeeds.
  loads.push_back({AdNetwork::AdMob, kind, unit, now(), std::move(make), std::move(done), {}});
}

void AdSandbox::Impl::ShowAdMob(const std::shared_ptr<admob::FullScreenAd>& ad,
                                std::function<void(const admob::Reward&)> onReward) {
  // Being destroyed is tested first to give the more exact reason. The second case includes an ad
  // that was already shown, since a show clears its CanShow flag.
  if (ad->destroyed() || !ad->CanShowAd()) {
    const std::string why = ad->destroyed() ? "The ad has been destroyed." : "The ad can not be shown.";
    e.Post([ad, why] { ad->OnAdFullScreenContentFailed.Raise(admob::AdError{why}); });
    return;
  }
  ad->SetCanShow(false);
  // Kept on the ad, where PostReward looks for it when the reward is due.
  ad->rewardHandler = std::move(onReward);
  const ShowRecord r{AdNetwork::AdMob, KindOf(ad->format()), ad->adUnitId()};
  sb.shows_.push_back(r);
  // The ad is stored twice: strongly, so it survives on screen even if the game drops its
  // reference, and weakly, so late clicks or payments can still find it after the close without
  // prolonging its life.
  showings.push_back({r, now(), ad, ad, true});
  // Both events share one post, which fixes their order: opened, then impression.
  e.Post([ad] {
    ad->OnAdFullScreenContentOpened.Raise();
    ad->OnAdImpressionRecorded.Raise();
  });
  e.SetFocus(false);
}

void AdSandbox::Impl::LoadBanner(const std::shared_ptr<admob::BannerView>& view) {
  const admob::AdSize size = view->size();
  // Only exactly 300 by 250 is a medium rectangle; 320 by 50, or any other size, counts as a
  // banner.
  const AdKind kind = size.width == 300 && size.height == 250 ? AdKind::MRec : AdKind::Banner;
  ++requests[{AdNetwork::AdMob, view->adUnitId()}];
  // The empty completion callback is what marks this as a banner load when Settle sorts the
  // outcomes.
  loads.push_back({AdNetwork::AdMob, kind, view->adUnitId(), now(), {}, {}, view});
}

// ---- Impl: settling ----

void AdSandbox::Impl::Settle(size_t index, bool success, const PaidOptions& info,
                             std::optional<std::string> codeOrMessage, bool empty) {
  // Moved out before the erase, which would otherwise destroy the data still needed. The outcome
  // is fixed here, but the state the game can see changes inside the posted functions.
  PendingLoad l = std::move(loads[index]);
  loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(index));
  const SandboxSettings& st = sb.settings_;
  const std::string unit = l.unit;
  if (l.network == AdNetwork::Max) {
    const max::AdInfo ad = sb.MakeMaxInfo(l.kind, unit, info);
    const max::ErrorInfo error{codeOrMessage.value_or(st.loadErrorCode), st.loadErrorMessage};
    if (IsView(l.kind)) {
      max::AdViewCallbacks* cb = View(l.kind);
      const int creation = l.viewCreation;
      if (success)
        e.Post([this, cb, unit, ad, creation] {
          if (StaleView(unit, creation)) return;
          // Set before the event so that a handler which looks at the view finds it loaded.
          FindView(unit)->loaded = true;
          cb->OnAdLoadedEvent.Raise(unit, ad);
        });
      else
        e.Post([this, cb, unit, error, creation] {
          if (!StaleView(unit, creation)) cb->OnAdLoadFailedEvent.Raise(unit, error);
        });
      return;
    }
    max::FullScreenCallbacks* cb = FullScreen(l.kind);
    if (success)
      e.Post([this, cb, unit, ad] {
        // Readiness changes on delivery, not when the outcome is decided; a show attempted in
        // between is refused as not ready.
        maxReady[unit] = true;
        cb->OnAdLoadedEvent.Raise(unit, ad);
      });
    else e.Post([cb, unit, error] { cb->OnAdLoadFailedEvent.Raise(unit, error); });
    return;
  }
  const admob::LoadAdError error{codeOrMessage.value_or(st.loadErrorMessage)};
  if (!l.done) {  // a banner view
    // A pending load does not keep its banner alive. If the game has dropped or destroyed the view
    // by delivery time, the outcome disappears silently.
    std::weak_ptr<admob::BannerView> weak = l.banner;
    if (success) {
      auto response = MakeResponse(info);
      e.Post([weak, response] {
        auto view = weak.lock();
        if (!view || view->destroyed()) return;
        view->SetResponseInfo(response);
        view->OnBannerAdLoaded.Raise();
      });
    } else {
      e.Post([weak, error] {
        auto view = weak.lock();
        if (view && !view->destroyed()) view->OnBannerAdLoadFailed.Raise(error);
      });
    }
    return;
  }
  LoadDone done = std::move(l.done);
  if (empty) {
    e.Post([done] { done(nullptr, nullptr); });
  } else if (success) {
    std::shared_ptr<admob::FullScreenAd> ad = l.make(MakeResponse(info));
    // Stored weakly for later control calls. The posted function owns the ad until the callback
    // runs; after that it lives as long as the game keeps it.
    lastAdMob[unit] = ad;
    e.Post([done, ad] { done(ad, nullptr); });
  } else {
    // The pointer refers to the posted function's own copy of the error, so it is valid only
    // during the call.
    e.Post([done, error] { done(nullptr, &error); });
  }
}

AdSandbox::Impl::Showing* AdSandbox::Impl::OnScreen(AdNetwork n, const std::string& unit) {
  // Picks the newest open show when a unit has several. The pointer leads into the list, so don't
  // keep it across a new show.
  for (auto it = showings.rbegin(); it != showings.rend(); ++it)
    if (it->open && it->record.network == n && it->record.unit == unit) return &*it;
  return nullptr;
}

AdSandbox::Impl::Showing* AdSandbox::Impl::LastShown(AdNetwork n, const std::string& unit) {
  // Unlike OnScreen, this accepts closed shows, which is how clicks, rewards and payments can
  // arrive after the end.
  for (auto it = showings.rbegin(); it != showings.rend(); ++it)
    if (it->record.network == n && it->record.unit == unit) return &*it;
  return nullptr;
}

std::shared_ptr<admob::BannerView> AdSandbox::Impl::LiveBanner(const std::string& unit) const {
  // With several live banners on one unit, the most recently added one receives the event.
  for (auto it = banners.rbegin(); it != banners.rend(); ++it)
    if (auto v = it->lock(); v && !v->destroyed() && v->adUnitId() == unit) return v;
  return nullptr;
}

void AdSandbox::Impl::CloseShow(Showing& s) {
  s.open = false;
  if (s.record.network == AdNetwork::Max) {
    max::FullScreenCallbacks* cb = FullScreen(s.record.kind);
    const max::AdInfo info = sb.MakeMaxInfo(s.record.kind, s.record.unit);
    // The event carries copies, because it runs after this function has returned and the showing
    // may have changed.
    const std::string unit = s.record.unit;
    e.Post([cb, unit, info] { cb->OnAdHiddenEvent.Raise(unit, info); });
  } else if (auto ad = s.hold) {
    e.Post([ad] { ad->OnAdFullScreenContentClosed.Raise(); });
  }
  s.hold.reset();  // the game decides how long a closed ad lives
}

bool AdSandbox::Impl::PostReward(const Showing& s) {
  if (s.record.network == AdNetwork::Max) {
    // For MAX this also excludes rewarded interstitials, so Finish closes and pays for one without
    // giving a reward.
    if (s.record.kind != AdKind::Rewarded) return false;  // MAX interstitials carry no reward event
    max::FullScreenCallbacks* cb = FullScreen(s.record.kind);
    const max::AdInfo info = sb.MakeMaxInfo(s.record.kind, s.record.unit);
    const std::string unit = s.record.unit;
    e.Post([cb, unit, info] { cb->OnAdReceivedRewardEvent.Raise(unit, kMaxReward, info); });
    return true;
  }
  auto ad = s.ad.lock();
  if (!ad || !ad->rewardHandler) return false;
  // The handler is copied into the post, so the reward arrives even if the ad is released first.
  // An ad shown without a handler returns false above.
  e.Post([handler = ad->rewardHandler] { handler(kAdMobReward); });
  return true;
}

bool AdSandbox::Impl::PostPaid(const Showing& s, const PaidOptions& paid) {
  if (s.record.network == AdNetwork::Max) {
    max::FullScreenCallbacks* cb = FullScreen(s.record.kind);
    const max::AdInfo info = sb.MakeMaxInfo(s.record.kind, s.record.unit, paid);
    const std::string unit = s.record.unit;
    e.Post([cb, unit, info] { cb->OnAdRevenuePaidEvent.Raise(unit, info); });
    return true;
  }
  auto ad = s.ad.lock();
  if (!ad) return false;
  // Changed before the event is posted, so the paid handler reads the reduced info from the ad;
  // the ad keeps it that way afterwards.
  if (!paid.withResponseInfo) ad->SetResponseInfo(std::nullopt);
  else if (!paid.withAdapterInfo && ad->GetResponseInfo()) {
    admob::ResponseInfo r = *ad->GetResponseInfo();
    r.loadedAdapter.reset();
    ad->SetResponseInfo(r);
  }
  const admob::AdValue value = MakeValue(paid);
  e.Post([ad, value] { ad->OnAdPaid.Raise(value); });
  return true;
}

void AdSandbox::Impl::FocusBackIfClear() {
  // Closing one of two open ads does not return the focus; it comes back when the last one is
  // gone.
  if (std::none_of(showings.begin(), showings.end(), [](const Showing& s) { return s.open; })) e.SetFocus(true);
}

std::optional<admob::ResponseInfo> AdSandbox::Impl::MakeResponse(const PaidOptions& info) {
  if (!info.withResponseInfo) return std::nullopt;
  admob::ResponseInfo r;
  // The counter makes each id distinct within this sandbox, starting at "sandbox-response-1"; a
  // load without response info uses no number.
  r.responseId = "sandbox-response-" + std::to_string(++responseCounter);
  if (info.withAdapterInfo) r.loadedAdapter = admob::AdapterResponseInfo{info.networkName ? info.networkName : sb.settings_.networkName};
  return r;
}

admob::AdValue AdSandbox::Impl::MakeValue(const PaidOptions& paid) const {
  admob::AdValue v;
  // Exact micros win over revenue. Otherwise a revenue of 0.0125 becomes 12500; rounding matters
  // because the floating-point product can fall just under the whole number, and truncation would
  // lose one micro.
  v.valueMicros = paid.micros ? *paid.micros : std::llround(paid.revenue.value_or(sb.settings_.revenue) * 1e6);
  v.currencyCode = paid.currency.value_or(sb.settings_.currency);
  return v;
}

max::FullScreenCallbacks* AdSandbox::Impl::FullScreen(AdKind kind) {
  // The result points into the sandbox's own callback table, and posted events keep that raw
  // pointer, so the sandbox must still exist when they run.
  max::Callbacks& c = sb.maxCallbacks_;
  switch (kind) {
    case AdKind::Rewarded: return &c.Rewarded;
    case AdKind::AppOpen: return &c.AppOpen;
    default: return &c.Interstitial;
  }
}

max::AdViewCallbacks* AdSandbox::Impl::View(AdKind kind) {
  // Callers must have a view kind: anything but MRec is treated as a banner.
  return kind == AdKind::MRec ? &sb.maxCallbacks_.MRec : &sb.maxCallbacks_.Banner;
}

}  // namespace sdk
