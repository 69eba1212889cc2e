// A randomized soak of the MAX full-screen units: random loads, shows, network events (also
// duplicated, out of order and late), focus changes, pauses and time steps, with the invariants
// checked after every step:
//   - each callback is paid at most once, only while a MAX reward event or interstitial close is
//     being handled, only when it was the one the manager held, and an interstitial close never
//     pays a callback the rewarded ad stored;
//   - a loading flag is set only while its unit has a request outstanding, and an outstanding
//     request always has its flag set, except after the two ways one flag cannot follow the
//     requests (counted below): a load outcome that settles no request (a forged event), and a
//     second rewarded request while one is outstanding (the rewarded fallback asks without
//     looking), whose first outcome clears the flag that both share;
//   - a reward or an interstitial close leaves the time scale at 1;
//   - no error line.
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

class AdsSoak : public AdsWorld, public testing::WithParamInterface<unsigned> {
 protected:
  void SetUpWorld() {
    rng_.seed(GetParam());
    rewardedOn_ = GetParam() % 4 != 3;  // one seed in four runs without the rewarded handlers
    Build({.rewardedOn = rewardedOn_, .maxInitialized = false, .preloadLoop = true});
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

  void Step() {
    std::array<int, 3> requestsBefore{};
    for (Unit u : kUnits) requestsBefore[Index(u)] = requests(u);
    ledger_.restoringEvent = false;
    const int roll = Pick(100);
    if (roll < 20) {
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
    Frames(1);
    Observe();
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
    for (Unit u : kUnits) {
      const bool flag = loadingFlag(u);
      const int out = pending(u);
      if (flag && out == 0) ADD_FAILURE() << UnitName(u) << " flag set with no request outstanding at " << where;
      if (out == 0) desynced_[Index(u)] = false;
      if (out > 0 && !flag && !desynced_[Index(u)])
        ADD_FAILURE() << UnitName(u) << " request outstanding with its flag clear at " << where;
    }
    if (ledger_.restoringEvent && Time::timeScale() != 1.0f)
      ADD_FAILURE() << "time scale " << Time::timeScale() << " after a reward or close at " << where;
    if (Log::Count(LogLevel::Error) != 0) {
      for (const LogLine& line : Log::Captured())
        if (line.level == LogLevel::Error) ADD_FAILURE() << "error line: " << line.text << " at " << where;
      Log::ClearCapture();
    }
  }

  static int Index(Unit u) { return static_cast<int>(u); }

  std::mt19937 rng_;
  bool rewardedOn_ = true;
  Ledger ledger_;
  int showsSeen_ = 0;
  std::array<bool, 3> desynced_{};
  std::array<int, 3> overlappingRequests_{};
  int forgedOutcomes_ = 0;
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
