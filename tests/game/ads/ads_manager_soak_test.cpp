// A randomized soak of the full-screen ads of both networks with the preload loop running: random
// loads and their outcomes, shows, network events (also duplicated, out of order and late), focus
// changes, pauses, the ads-off switch and time steps, with the invariants checked after every step:
//   - each callback is paid at most once, only while a MAX reward event or interstitial close is
//     being handled, only when it was the one the manager held, and an interstitial close never
//     pays a callback the rewarded ad stored;
//   - a loading flag is set only while its unit has a request outstanding, and an outstanding
//     request always has its flag set, except after the two ways one flag cannot follow the
//     requests (counted below): a load outcome that settles no request (a forged event), and a
//     second rewarded request while one is outstanding (the rewarded fallback asks without
//     looking), whose first outcome clears the flag that both share;
//   - a reward or an interstitial close leaves the time scale at 1;
//   - an AdMob rewarded show's callback is paid at most once, only in a step that asked the
//     network for a reward of its format, and never reaches the MAX pending slot;
//   - an AdMob slot never has two requests outstanding, its flag is set while one is, and a set
//     flag always has a request outstanding or an ad held (else the slot were lost for the run);
//   - with ads off, no interstitial request of either network goes out;
//   - banners and medium rectangles of both networks (loads, failures and their re-creation,
//     clicks, paid events, shows and hides) never hold two loads for one view, and a click always
//     leaves the skip mark set;
//   - no error line.
// AdMob shows are spaced beyond one show routine's length: two routines that pick the same ad
// would show it twice, and the refused second show's failure would clear the flag of a request
// made since, which AdMob's own behaviour, not the manager, decides.
#include "ads_world.h"

#include <array>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

constexpr Unit kUnits[] = {Unit::Interstitial, Unit::RewardedInterstitial, Unit::Rewarded};
constexpr int kStepsPerSeed = 5000;

enum class AdMobSlot { Interstitial1, Interstitial2, RewardedInterstitial, Rewarded };
constexpr AdMobSlot kAdMobSlots[] = {AdMobSlot::Interstitial1, AdMobSlot::Interstitial2,
                                     AdMobSlot::RewardedInterstitial, AdMobSlot::Rewarded};
const char* AdMobName(AdMobSlot s) {
  static const char* kNames[] = {"AdMob interstitial 1", "AdMob interstitial 2", "AdMob rewarded interstitial",
                                 "AdMob rewarded"};
  return kNames[static_cast<int>(s)];
}
std::string AdMobUnit(AdMobSlot s) { return "ca-app-pub-1234567890123456/300000000" + std::to_string(static_cast<int>(s)); }
constexpr double kAdMobShowSpacing = 3.5;  // real seconds; a show routine lasts 3
const std::string kAdMobBanner = "ca-app-pub-1234567890123456/4000000000";

enum class Delivering { Nothing, InterstitialClose, Reward };

struct Ledger {
  std::vector<int> paid;             // per callback
  std::vector<bool> byRewardedAd;    // stored with a show of the MAX rewarded ad, as far as seen
  int held = -1;                     // the callback the manager held when last looked at
  Delivering delivering = Delivering::Nothing;
  bool restoringEvent = false;       // a reward or interstitial close was handled this step
  std::vector<std::string> faults;

  int Add() {
    paid.push_back(0);
    byRewardedAd.push_back(false);
    return static_cast<int>(paid.size()) - 1;
  }
  void Paid(int id) {
    const std::string who = "callback " + std::to_string(id);
    if (++paid[id] > 1) faults.push_back(who + " paid twice");
    if (delivering == Delivering::Nothing) faults.push_back(who + " paid outside a reward event or interstitial close");
    if (id != held) faults.push_back(who + " paid, but the manager held " + std::to_string(held));
    if (delivering == Delivering::InterstitialClose && byRewardedAd[id])
      faults.push_back(who + " (the rewarded ad's) paid by an interstitial close");
  }
};

// The callback of one rewarded request; the test finds out which one the manager holds by its id.
struct Payout {
  int id;
  Ledger* ledger;
  void operator()() const { ledger->Paid(id); }
};

// The callbacks handed to AdMob rewarded shows.
struct AdMobLedger {
  std::vector<int> paid;
  std::vector<AdMobSlot> format;
  std::array<bool, 4> rewardAsked{};  // this step asked the network for a reward of the slot's unit
  std::vector<std::string> faults;

  int Add(AdMobSlot s) {
    paid.push_back(0);
    format.push_back(s);
    return static_cast<int>(paid.size()) - 1;
  }
  void Paid(int id) {
    const std::string who = "AdMob callback " + std::to_string(id);
    if (++paid[id] > 1) faults.push_back(who + " paid twice");
    if (!rewardAsked[static_cast<int>(format[id])]) faults.push_back(who + " paid in a step that sent no reward");
  }
};
struct AdMobPayout {
  int id;
  AdMobLedger* ledger;
  void operator()() const { ledger->Paid(id); }
};

class AdsSoak : public AdsWorld, public testing::WithParamInterface<unsigned> {
 protected:
  void SetUpWorld() {
    rng_.seed(GetParam());
    rewardedOn_ = GetParam() % 4 != 3;  // one seed in four runs without the rewarded handlers
    Build({.rewardedOn = rewardedOn_, .maxInitialized = false, .preloadLoop = true}, [](AdsManager& m) {
      AdMobMediation& a = m.adMobMediation;
      a.isAdMobInterstitialShowing = a.isAdMobInterstitialShowing_Two = true;
      a.isAdMobRewardedinterstitialShowing = a.isAdMobRewardedShowing = true;
      a.AdMobInterstitialId = AdMobUnit(AdMobSlot::Interstitial1);
      a.AdMobInterstitialId_Two = AdMobUnit(AdMobSlot::Interstitial2);
      a.AdMobRewardedinterstitialId = AdMobUnit(AdMobSlot::RewardedInterstitial);
      a.AdMobRewardedid = AdMobUnit(AdMobSlot::Rewarded);
      a.isAdMobBannerShowing1 = true;
      a.AdMobBannerId_1 = kAdMobBanner;
      m.Maxmediation.isShowBanner = m.Maxmediation.isShowBanner2 = true;
    });
    // Brackets around the manager's own handlers: subscribed before and after them.
    auto& cb = sdk::max::callbacks();
    cb.Interstitial.OnAdHiddenEvent += [this](auto&&...) { Enter(Delivering::InterstitialClose); };
    // Without its handlers the manager hears no reward event.
    if (rewardedOn_) cb.Rewarded.OnAdReceivedRewardEvent += [this](auto&&...) { Enter(Delivering::Reward); };
    sandbox().FireMaxSdkInitialized();
    Frames(1);
    cb.Interstitial.OnAdHiddenEvent += [this](auto&&...) { ledger_.delivering = Delivering::Nothing; };
    if (rewardedOn_)
      cb.Rewarded.OnAdReceivedRewardEvent += [this](auto&&...) { ledger_.delivering = Delivering::Nothing; };
  }

  void Enter(Delivering d) {
    ledger_.delivering = d;
    ledger_.restoringEvent = true;
  }

  int Held() const {
    const Payout* p = AdsManager::NotifyReward.get().target<Payout>();
    return p ? p->id : -1;
  }
  // Notes which callback the manager holds now, and whether the rewarded ad's show stored it.
  void Observe() {
    const int now = Held();
    const int showsNow = allShows();
    if (now >= 0 && now != ledger_.held && showsNow == showsSeen_ + 1 &&
        sandbox().shows().back().kind == AdKind::Rewarded)
      ledger_.byRewardedAd[now] = true;
    ledger_.held = now;
    showsSeen_ = showsNow;
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  Unit AnyUnit() { return kUnits[Pick(3)]; }
  void Note(std::string what) {
    trail_.push_back(std::move(what));
    if (trail_.size() > 25) trail_.pop_front();
  }
  std::string Trail() const {
    std::ostringstream os;
    for (const auto& t : trail_) os << "\n  " << t;
    return os.str();
  }

  // The preload loop's conditions for each MAX slot.
  void LoadAsThePreloadLoopDoes(Unit u) {
    switch (u) {
      case Unit::Interstitial:
        if (!AdsManager::IsRemoveAds() && !ads->IsInterstitialAdReady() && !ads->isInterstitialLoading)
          ads->LoadInterstitial();
        break;
      case Unit::RewardedInterstitial:
        if (!ads->IsRewardedInterstitialAdReady() && !AdsManager::RewardedInterstitial &&
            !ads->isRewardedInterstitialLoading)
          ads->LoadRewardedInterstitial();
        break;
      case Unit::Rewarded:
        if (!ads->IsRewardedAdReady() && !AdsManager::RewardVideoads && ads->Maxmediation.IsRewardVideoShow &&
            !ads->isRewardedVideoLoading)
          ads->LoadRewardedVideo();
        break;
    }
  }

  void Show() {
    ads->IsShowLoading = Chance(0.5);
    const std::string how = ads->IsShowLoading ? " behind the overlay" : "";
    const int kind = Pick(20);
    if (kind < 7) {
      Note("ShowInterstitial" + how);
      ads->ShowInterstitial();
      return;
    }
    const int id = ledger_.Add();
    const int showsBefore = allShows();
    if (kind < 15) {
      Note("ShowRewardedVideo #" + std::to_string(id) + how);
      ads->ShowRewardedVideo(Payout{id, &ledger_});
    } else {
      Note("ShowRewardedInterstitial #" + std::to_string(id) + how);
      ads->ShowRewardedInterstitial(Payout{id, &ledger_});
    }
    if (allShows() > showsBefore && sandbox().shows().back().kind == AdKind::Rewarded) ledger_.byRewardedAd[id] = true;
    Observe();
  }

  void NetworkEvent() {
    // Mostly the ad on screen; sometimes a unit that is not (late events, or none at all).
    Unit u = AnyUnit();
    if (auto on = sandbox().onScreen(); on && Chance(0.8))
      for (Unit v : kUnits)
        if (id(v) == on->unit) u = v;
    const std::string& unit = id(u);
    const int e = Pick(6);
    static constexpr const char* kNames[] = {"Close", "Reward", "Click", "Pay", "FailDisplay", "Finish"};
    const bool rewarded = Chance(0.7);
    Note(std::string(kNames[e]) + " " + UnitName(u) + (e == 5 && rewarded ? " rewarded" : ""));
    switch (e) {
      case 0: sandbox().Close(AdNetwork::Max, unit); break;
      case 1: sandbox().Reward(AdNetwork::Max, unit); break;
      case 2: sandbox().Click(AdNetwork::Max, unit); break;
      case 3: sandbox().Pay(AdNetwork::Max, unit); break;
      case 4: sandbox().FailDisplay(AdNetwork::Max, unit); break;
      case 5: sandbox().Finish(AdNetwork::Max, unit, rewarded); break;
    }
  }

  // A raw event, as a network sends it twice, late or out of order.
  void ForgedEvent() {
    static constexpr MaxEvent kEvents[] = {MaxEvent::Loaded, MaxEvent::LoadFailed,  MaxEvent::DisplayFailed,
                                           MaxEvent::Displayed, MaxEvent::Clicked, MaxEvent::Hidden,
                                           MaxEvent::Reward, MaxEvent::RevenuePaid};
    const Unit u = AnyUnit();
    const MaxEvent e = kEvents[Pick(8)];
    Note(std::string("FireMax ") + UnitName(u) + " event " + std::to_string(static_cast<int>(e)));
    // A load outcome that settles no request parts the flag from the outstanding requests.
    if (e == MaxEvent::LoadFailed || (e == MaxEvent::Loaded && u == Unit::Rewarded)) {
      if (pending(u) > 0 && loadingFlag(u)) {
        desynced_[Index(u)] = true;
        ++forgedOutcomes_;
      }
    }
    sandbox().FireMax(kind(u), e, id(u));
  }

  bool& AdMobFlag(AdMobSlot s) {
    switch (s) {
      case AdMobSlot::Interstitial1: return ads->isAdmobInterstitialLoading;
      case AdMobSlot::Interstitial2: return ads->isAdmobInterstitialLoading_Two;
      case AdMobSlot::RewardedInterstitial: return ads->isAdmobRewardedInterstitialLoading;
      case AdMobSlot::Rewarded: return ads->isAdmobRewardedVideoLoading;
    }
    return ads->isAdmobRewardedVideoLoading;
  }
  bool AdMobHeld(AdMobSlot s) const {
    switch (s) {
      case AdMobSlot::Interstitial1: return static_cast<bool>(ads->AdmobinterstitialAd);
      case AdMobSlot::Interstitial2: return static_cast<bool>(ads->AdmobinterstitialAd_Two);
      case AdMobSlot::RewardedInterstitial: return static_cast<bool>(ads->AdmorewardedInterstitialAd);
      case AdMobSlot::Rewarded: return static_cast<bool>(ads->AdmobRewardedAd);
    }
    return false;
  }
  static int AdMobPending(AdMobSlot s) { return sandbox().pendingLoads(AdNetwork::AdMob, AdMobUnit(s)); }
  static int AdMobRequests(AdMobSlot s) { return sandbox().requestCount(AdNetwork::AdMob, AdMobUnit(s)); }
  AdMobSlot AnyAdMobSlot() { return kAdMobSlots[Pick(4)]; }

  void AdMobStep() {
    const int roll = Pick(100);
    // Mostly a slot the step can act on: one with a request outstanding, or the ad on screen.
    AdMobSlot s = AnyAdMobSlot();
    if (roll < 30 && Chance(0.8)) {
      std::vector<AdMobSlot> asked;
      for (AdMobSlot o : kAdMobSlots)
        if (AdMobPending(o) > 0) asked.push_back(o);
      if (!asked.empty()) s = asked[Pick(static_cast<int>(asked.size()))];
    } else if (auto on = sandbox().onScreen(); on && on->network == AdNetwork::AdMob && Chance(0.8)) {
      for (AdMobSlot o : kAdMobSlots)
        if (AdMobUnit(o) == on->unit) s = o;
    }
    const std::string unit = AdMobUnit(s);
    if (roll < 30) {
      const int outcome = Pick(10);
      Note(std::string(outcome < 6 ? "fill " : outcome < 9 ? "fail " : "empty ") + AdMobName(s));
      if (outcome < 6) sandbox().CompleteLoad(AdNetwork::AdMob, unit);
      else if (outcome < 9) sandbox().FailLoad(AdNetwork::AdMob, unit);
      else sandbox().CompleteLoadEmpty(unit);
    } else if (roll < 50) {
      if (Time::realtimeSinceStartup() - lastAdMobShow_ < kAdMobShowSpacing) return;
      lastAdMobShow_ = Time::realtimeSinceStartup();
      const int kind = Pick(3);
      if (kind == 0) {
        Note("ShowAdMobInterstitialAd");
        ads->ShowAdMobInterstitialAd();
        return;
      }
      const AdMobSlot format = kind == 1 ? AdMobSlot::RewardedInterstitial : AdMobSlot::Rewarded;
      const int id = admob_.Add(format);
      Note(std::string("show ") + AdMobName(format) + " #" + std::to_string(id));
      if (kind == 1) ads->ShowAdmobRewardedInterstitialAd(AdMobPayout{id, &admob_});
      else ads->ShowAdmobRewardedAd(AdMobPayout{id, &admob_});
    } else if (roll < 92) {
      static constexpr const char* kNames[] = {"Close", "Reward", "Click", "Pay", "FailDisplay", "Finish"};
      const int e = Pick(6);
      const bool rewarded = Chance(0.7);
      Note(std::string(kNames[e]) + " " + AdMobName(s) + (e == 5 && rewarded ? " rewarded" : ""));
      if (e == 1 || (e == 5 && rewarded)) admob_.rewardAsked[static_cast<int>(s)] = true;
      switch (e) {
        case 0: sandbox().Close(AdNetwork::AdMob, unit); break;
        case 1: sandbox().Reward(AdNetwork::AdMob, unit); break;
        case 2: sandbox().Click(AdNetwork::AdMob, unit); break;
        case 3: sandbox().Pay(AdNetwork::AdMob, unit); break;
        case 4: sandbox().FailDisplay(AdNetwork::AdMob, unit); break;
        case 5: sandbox().Finish(AdNetwork::AdMob, unit, rewarded); break;
      }
    } else {
      // A spent rewarded ad let go, so the loop asks for the next. (Destroying a ready ad would
      // leave its slot's flag set for good, as the slot's rules have it.)
      const AdMobSlot format = Chance(0.5) ? AdMobSlot::RewardedInterstitial : AdMobSlot::Rewarded;
      if (AdMobFlag(format)) return;
      Note(std::string("destroy ") + AdMobName(format));
      if (format == AdMobSlot::RewardedInterstitial) ads->DestroyRewardedInterstitialAd();
      else ads->DestroyAdmobRewardedAd();
    }
  }

  // The views' units: MAX banner 1, banner 2 and the medium rectangle, then the AdMob banner.
  std::vector<std::pair<AdNetwork, std::string>> Views() const {
    return {{AdNetwork::Max, ads->Maxmediation.ApplovinBannerId_1},
            {AdNetwork::Max, ads->Maxmediation.ApplovinBannerId_2},
            {AdNetwork::Max, ads->Maxmediation.ApplovinMRecId},
            {AdNetwork::AdMob, kAdMobBanner}};
  }

  void BannerStep() {
    const auto views = Views();
    const auto& [network, unit] = views[Pick(static_cast<int>(views.size()))];
    const char* net = network == AdNetwork::Max ? "MAX" : "AdMob";
    switch (Pick(7)) {
      case 0:
        Note(std::string("fill view ") + net + " " + unit);
        sandbox().CompleteLoad(network, unit);
        break;
      case 1:
        Note(std::string("fail view ") + net + " " + unit);
        sandbox().FailLoad(network, unit);
        break;
      case 2:
        Note(std::string("click view ") + net + " " + unit);
        if (sandbox().Click(network, unit)) {
          viewClicked_ = true;
          ++viewClicks_;
        }
        break;
      case 3:
        Note(std::string("pay view ") + net + " " + unit);
        sandbox().Pay(network, unit);
        break;
      case 4:
        Note("show banners");
        ads->ShowSmallBanner();
        break;
      case 5:
        Note("hide banners");
        ads->HideSmallBanner();
        break;
      default:
        Note(Chance(0.5) ? "show medium" : "hide medium");
        if (trail_.back() == "show medium") ads->ShowMediumBanner();
        else ads->HideMediumBanner();
        break;
    }
  }

  void Step() {
    viewClicked_ = false;
    std::array<int, 3> requestsBefore{};
    for (Unit u : kUnits) requestsBefore[Index(u)] = requests(u);
    ledger_.restoringEvent = false;
    admob_.rewardAsked = {};
    std::array<int, 4> admobRequestsBefore{};
    for (AdMobSlot s : kAdMobSlots) admobRequestsBefore[static_cast<int>(s)] = AdMobRequests(s);
    const int maxInterstitialRequestsBefore = requests(Unit::Interstitial);
    const int roll = Chance(0.35) ? -1 : Pick(100);
    if (roll < 0) {
      if (Chance(0.3)) BannerStep();
      else AdMobStep();
    } else if (roll < 20) {
      const Unit u = AnyUnit();
      Note(std::string("load ") + UnitName(u));
      LoadAsThePreloadLoopDoes(u);
    } else if (roll < 35) {
      const Unit u = AnyUnit();
      const bool fill = Chance(0.75);
      Note(std::string(fill ? "fill " : "fail ") + UnitName(u));
      if (fill) sandbox().CompleteLoad(AdNetwork::Max, id(u));
      else sandbox().FailLoad(AdNetwork::Max, id(u));
    } else if (roll < 55) {
      Show();
    } else if (roll < 75) {
      NetworkEvent();
    } else if (roll < 83) {
      ForgedEvent();
    } else if (roll < 87) {
      const bool focus = Chance(0.5);
      Note(focus ? "focus" : "focus lost");
      engine().SetFocus(focus);
    } else if (roll < 95) {
      if (Chance(0.5)) {
        const int n = 1 + Pick(20);
        Note("frames " + std::to_string(n));
        Frames(n);
      } else {
        const double s = 0.5 + Pick(7) * 0.5;
        Note("real seconds " + std::to_string(s));
        RealSeconds(s);
      }
    } else if (roll < 98) {
      const bool pause = Chance(0.5);
      Note(pause ? "pause" : "resume");
      Time::SetTimeScale(pause ? 0.0f : 1.0f);
    } else {
      RemoteSwitches* r = RemoteSetting::instance();
      r->Adon = !r->Adon;
      Note(r->Adon ? "ads on" : "ads off");
    }
    // A switch made in this step is already in force for every frame of it.
    const bool adsOff = AdsManager::IsRemoveAds();
    Frames(1);
    Observe();
    if (adsOff) {
      if (requests(Unit::Interstitial) != maxInterstitialRequestsBefore)
        ledger_.faults.push_back("MAX interstitial requested with ads off");
      for (AdMobSlot s : {AdMobSlot::Interstitial1, AdMobSlot::Interstitial2})
        if (AdMobRequests(s) != admobRequestsBefore[static_cast<int>(s)])
          ledger_.faults.push_back(std::string(AdMobName(s)) + " requested with ads off");
    }
    for (Unit u : kUnits) {
      // Two requests outstanding at once: the first outcome clears the one flag. (A request the
      // loop makes in the frame that delivers the last one's outcome does not overlap it.)
      const int made = requests(u) - requestsBefore[Index(u)];
      if (made > 0 && pending(u) > 1) {
        // One that a forged outcome let through, this step or before, is counted there.
        if (!desynced_[Index(u)]) ++overlappingRequests_[Index(u)];
        desynced_[Index(u)] = true;
      }
    }
  }

  void Check(int step) {
    const std::string where = "seed " + std::to_string(GetParam()) + ", step " + std::to_string(step) + Trail();
    for (const std::string& f : ledger_.faults) ADD_FAILURE() << f << " at " << where;
    ledger_.faults.clear();
    for (const std::string& f : admob_.faults) ADD_FAILURE() << f << " at " << where;
    admob_.faults.clear();
    if (AdsManager::NotifyReward.get().target<AdMobPayout>())
      ADD_FAILURE() << "an AdMob show's callback in the MAX pending slot at " << where;
    for (AdMobSlot s : kAdMobSlots) {
      const int out = AdMobPending(s);
      if (out > 1) ADD_FAILURE() << AdMobName(s) << ": " << out << " requests outstanding at " << where;
      if (out > 0 && !AdMobFlag(s)) ADD_FAILURE() << AdMobName(s) << " request outstanding with its flag clear at " << where;
      if (out == 0 && AdMobFlag(s) && !AdMobHeld(s))
        ADD_FAILURE() << AdMobName(s) << " flag set with no request and no ad: never asked for again, at " << where;
    }
    for (Unit u : kUnits) {
      const bool flag = loadingFlag(u);
      const int out = pending(u);
      if (flag && out == 0) ADD_FAILURE() << UnitName(u) << " flag set with no request outstanding at " << where;
      if (out == 0) desynced_[Index(u)] = false;
      if (out > 0 && !flag && !desynced_[Index(u)])
        ADD_FAILURE() << UnitName(u) << " request outstanding with its flag clear at " << where;
    }
    for (const auto& [network, unit] : Views())
      if (sandbox().pendingLoads(network, unit) > 1) ADD_FAILURE() << unit << ": two view loads outstanding at " << where;
    if (viewClicked_ && !AdsManager::OppenApp_Not_Shown)
      ADD_FAILURE() << "a banner click left the skip mark clear at " << where;
    if (ledger_.restoringEvent && Time::timeScale() != 1.0f)
      ADD_FAILURE() << "time scale " << Time::timeScale() << " after a reward or close at " << where;
    if (Log::Count(LogLevel::Error) != 0) {
      for (const LogLine& line : Log::Captured())
        if (line.level == LogLevel::Error) ADD_FAILURE() << "error line: " << line.text << " at " << where;
      Log::ClearCapture();
    }
  }

  static int Index(Unit u) { return static_cast<int>(u); }

  AdMobLedger admob_;
  double lastAdMobShow_ = -100;
  std::mt19937 rng_;
  bool rewardedOn_ = true;
  Ledger ledger_;
  int showsSeen_ = 0;
  std::array<bool, 3> desynced_{};
  std::array<int, 3> overlappingRequests_{};
  int forgedOutcomes_ = 0;
  bool viewClicked_ = false;  // a banner or medium rectangle was clicked this step
  int viewClicks_ = 0;
  std::deque<std::string> trail_;
};

TEST_P(AdsSoak, InvariantsHoldAfterEveryStep) {
  SetUpWorld();
  for (int step = 0; step < kStepsPerSeed && !HasFailure(); ++step) {
    Step();
    Check(step);
  }
  int paidOnce = 0;
  for (int p : ledger_.paid) paidOnce += p == 1;
  // The run must have reached the paths it is about.
  EXPECT_GT(paidOnce, 0) << "no callback was ever paid";
  EXPECT_GT(allShows(), 20);
  int admobPaid = 0, admobShows = 0, admobRequests = 0;
  for (int p : admob_.paid) admobPaid += p;
  for (AdMobSlot s : kAdMobSlots) {
    admobShows += sandbox().showCount(AdNetwork::AdMob, AdMobUnit(s));
    admobRequests += AdMobRequests(s);
  }
  EXPECT_GT(admobPaid, 0) << "no AdMob rewarded callback was ever paid";
  EXPECT_GT(admobShows, 5);
  EXPECT_GT(admobRequests, 20) << "the preload loop hardly ran";
  EXPECT_GT(viewClicks_, 0) << "no banner was ever there to click";
  int viewsMade = 0;
  for (const auto& [network, unit] : Views())
    if (network == AdNetwork::Max && sandbox().maxView(unit)) viewsMade += sandbox().maxView(unit)->created;
  EXPECT_GE(viewsMade, 3) << "the MAX views were not made at start-up";
  RecordProperty("admobPaid", admobPaid);
  RecordProperty("admobShows", admobShows);
  if (!rewardedOn_) {
    EXPECT_EQ(requests(Unit::Rewarded), 0);
    EXPECT_EQ(sdk::max::callbacks().Rewarded.OnAdHiddenEvent.subscriberCount(), 0u);
  }
  RecordProperty("paid", paidOnce);
  RecordProperty("callbacks", static_cast<int>(ledger_.paid.size()));
  RecordProperty("forgedOutcomes", forgedOutcomes_);
  RecordProperty("overlappingRewardedRequests", overlappingRequests_[Index(Unit::Rewarded)]);
  // Only forged outcomes open the preload loop's gate while a request is outstanding.
  EXPECT_EQ(overlappingRequests_[Index(Unit::Interstitial)], 0);
  EXPECT_EQ(overlappingRequests_[Index(Unit::RewardedInterstitial)], 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AdsSoak, testing::Range(1u, 21u),
                         [](const testing::TestParamInfo<unsigned>& i) { return "Seed" + std::to_string(i.param); });

}  // namespace
