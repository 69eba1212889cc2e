// The AdMob full-screen slots: interstitial slots 1 and 2 and the rewarded interstitial and
// rewarded ad. Their loads as the preload loop asks for them, the load completions, the six
// handlers, the paid reports, the show routines behind the overlay and the per-show reward record.
#include "ads_world.h"
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

// Runs the ads manager against a sandbox ad network and follows its slots from request through
// load, show and events to the reward. BuildAdMob sets up the manager with the chosen slots
// switched on, Settle answers their first requests, and ShowAndOpen starts a show and steps past
// its lead; sandbox calls then send network events, which arrive at the next frame. A slot's flag
// is set by the request and stays set while the ad waits, which keeps it from being asked for
// twice. Tests must therefore settle before showing and step a frame after each event.
enum class Slot { Interstitial1, Interstitial2, RewardedInterstitial, Rewarded };
constexpr Slot kI1 = Slot::Interstitial1;
constexpr Slot kI2 = Slot::Interstitial2;
constexpr Slot kRI = Slot::RewardedInterstitial;
constexpr Slot kRV = Slot::Rewarded;

struct SlotInfo {
  const char* name;
  std::string unit;  // production
  // The two interstitials share one test unit, so in test mode a count or a pending load looked up
  // by unit id cannot tell them apart; Settle relies on request order for that.
  const char* testUnit;
  const char* label;
};
// The enum value is the index into the table, so the rows must keep the order of the enumerators.
// A row moved alone would give a slot another slot's unit and label.
const SlotInfo& Info(Slot s) {
  static const SlotInfo kInfo[] = {
      {"Interstitial1", "ca-app-pub-1234567890123456/1000000001", AdMobMediation::TestInterstitalID, "Interstitial"},
      {"Interstitial2", "ca-app-pub-1234567890123456/1000000002", AdMobMediation::TestInterstitalID, "Interstitial"},
      {"RewardedInterstitial", "ca-app-pub-1234567890123456/1000000003", AdMobMediation::TestRewardedInterstitialID,
       "RewardedInterstitial"},
      {"Rewarded", "ca-app-pub-1234567890123456/1000000004", AdMobMediation::TestRewardedID, "Rewarded"},
  };
  return kInfo[static_cast<int>(s)];
}

// Returns a readable marker both when the name is absent and when its value is not a string, so
// the comparison at the call fails with a clear message.
std::string Param(const sdk::analytics::SentEvent& e, const std::string& name) {
  for (const auto& p : e.parameters)
    if (p.name == name)
      if (const auto* s = std::get_if<std::string>(&p.value)) return *s;
  return "<missing>";
}

class AdMobFullScreen : public AdsWorld {
 protected:
  struct World {
    std::vector<Slot> enabled;
    bool adsOn = true;
    bool testMode = false;
    bool firebase = false;
    bool overlay = true;
  };

  // The MAX units already hold ads and the MAX rewarded ad is off, so the preload loop asks only
  // for the AdMob slots: its first pass finds nothing to do, the next starts 2 s later.
  void BuildAdMob(const World& w) {
    testMode_ = w.testMode;
    Build({.adsOn = w.adsOn, .rewardedOn = false, .overlay = w.overlay, .firebase = w.firebase, .preloadLoop = true},
          [&w](AdsManager& m) {
            sandbox().SetMaxReady(m.Maxmediation.ApplovinInterstitialId, true);
            sandbox().SetMaxReady(m.Maxmediation.ApplovinRewardedinterstitialId, true);
            AdMobMediation& a = m.adMobMediation;
            a.isAdAdmobTestAds = w.testMode;
            // The production ids are filled in even in test mode, because the paid reports are
            // expected to name them there too.
            a.AdMobInterstitialId = Info(kI1).unit;
            a.AdMobInterstitialId_Two = Info(kI2).unit;
            a.AdMobRewardedinterstitialId = Info(kRI).unit;
            a.AdMobRewardedid = Info(kRV).unit;
            for (Slot s : w.enabled) Enabled(a, s) = true;
          });
  }

  // These fields act as the slots' on/off switches, although their names speak of showing. The
  // reference lets a test switch a slot off again once its ad is ready.
  static bool& Enabled(AdMobMediation& a, Slot s) {
    switch (s) {
      case kI1: return a.isAdMobInterstitialShowing;
      case kI2: return a.isAdMobInterstitialShowing_Two;
      case kRI: return a.isAdMobRewardedinterstitialShowing;
      case kRV: return a.isAdMobRewardedShowing;
    }
    return a.isAdMobRewardedShowing;
  }
  // The flag covers more than loading. It is set with the request and stays set while the ad waits
  // and is shown; a failed or empty load, a close or a failure to open clears it.
  bool& Flag(Slot s) {
    switch (s) {
      case kI1: return ads->isAdmobInterstitialLoading;
      case kI2: return ads->isAdmobInterstitialLoading_Two;
      case kRI: return ads->isAdmobRewardedInterstitialLoading;
      case kRV: return ads->isAdmobRewardedVideoLoading;
    }
    return ads->isAdmobRewardedVideoLoading;
  }
  // The returned shared pointer keeps the ad object alive after the manager lets go of it, so a
  // test can still ask whether it was destroyed.
  std::shared_ptr<sdk::admob::FullScreenAd> Held(Slot s) const {
    switch (s) {
      case kI1: return ads->AdmobinterstitialAd;
      case kI2: return ads->AdmobinterstitialAd_Two;
      case kRI: return ads->AdmorewardedInterstitialAd;
      case kRV: return ads->AdmobRewardedAd;
    }
    return nullptr;
  }
  std::string Unit(Slot s) const { return testMode_ ? Info(s).testUnit : Info(s).unit; }
  int Requests(Slot s) const { return sandbox().requestCount(AdNetwork::AdMob, Unit(s)); }
  int Shows(Slot s) const { return sandbox().showCount(AdNetwork::AdMob, Unit(s)); }

  // Steps until the loop has asked for the slot `n` times in all.
  void AwaitRequest(Slot s, int n = 1) {
    // Waits at most 720 frames and then insists on exactly n, so one request too many fails as
    // well as one too few. A failed assertion leaves just this helper, not the calling test.
    ASSERT_GE(FramesUntil([&] { return Requests(s) >= n; }, 12 * 60), 0) << Info(s).name;
    ASSERT_EQ(Requests(s), n) << Info(s).name;
  }
  // Outcomes of the slot's oldest pending request, delivered at the next frame.
  void Fill(Slot s, const sdk::PaidOptions& info = {}) {
    // Fails when nothing is pending, so the request has to be awaited first. The frame afterwards
    // delivers the completion to the manager.
    ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, Unit(s), info)) << Info(s).name;
    Frames(1);
  }
  void Fail(Slot s) {
    ASSERT_TRUE(sandbox().FailLoad(AdNetwork::AdMob, Unit(s))) << Info(s).name;
    Frames(1);
  }
  // Each enabled slot's first request filled (`ready`) or failed, in request order, which also
  // keeps two slots on one test unit apart.
  void Settle(const std::vector<Slot>& enabled, const std::vector<Slot>& ready, const sdk::PaidOptions& info = {}) {
    for (Slot s : enabled) {
      // Number of enabled slots on this unit. For both interstitials in test mode it is 2, so the
      // wait lasts until both requests are pending; stopping at one could leave the second slot
      // with nothing to answer.
      const auto sharing = std::count_if(enabled.begin(), enabled.end(), [&](Slot o) { return Unit(o) == Unit(s); });
      ASSERT_GE(FramesUntil([&] { return sandbox().pendingLoads(AdNetwork::AdMob, Unit(s)) >= sharing; }, 12 * 60), 0)
          << Info(s).name;
    }
    for (Slot s : enabled) {
      // Each answer goes to the oldest pending request of the unit, so the enabled list must
      // follow the order of the requests. With slots 1 and 2 enabled and just slot 2 ready, the
      // first answer fails slot 1 and the second fills slot 2.
      if (std::find(ready.begin(), ready.end(), s) != ready.end()) Fill(s, info);
      else Fail(s);
    }
  }

  // The slot's show entry, and the 2 s lead up to the show.
  void ShowAndOpen(Slot s, RewardUserDelegate callback = {}) {
    // Both interstitials share one entry, which picks the slot itself and takes no callback. A
    // test that wants slot 2 has to make slot 1 unready first.
    switch (s) {
      case kI1:
      case kI2: ads->ShowAdMobInterstitialAd(); break;
      case kRI: ads->ShowAdmobRewardedInterstitialAd(std::move(callback)); break;
      case kRV: ads->ShowAdmobRewardedAd(std::move(callback)); break;
    }
    RealSeconds(2.05);
    Frames(1);  // the opened event
    // Shows are counted from the start of the test, so this helper suits the first show of a unit;
    // the test that shows twice calls the entry directly and expects 2.
    ASSERT_EQ(Shows(s), 1) << Info(s).name;
  }

  // A later fetch switched ads off.
  static void AdsOff() { RemoteSetting::instance()->Adon = false; }

  bool testMode_ = false;
};

// ---- loads and completions -----------------------------------------------------------------------

enum class Outcome { Filled, Failed, Empty };
struct LoadCase {
  const char* name;
  Slot slot;
  Outcome outcome;
};
class AdMobLoads : public AdMobFullScreen, public testing::WithParamInterface<LoadCase> {};

TEST_P(AdMobLoads, CompletionSetsOnlyItsOwnSlot) {
  const LoadCase& c = GetParam();
  // Slots are paired by kind below, interstitial with interstitial and rewarded with rewarded. A
  // completion that wrote to the wrong one of the pair would show in the neighbour's flag.
  const bool interstitial = c.slot == kI1 || c.slot == kI2;
  // Its neighbour's request is in flight throughout.
  const Slot other = interstitial ? (c.slot == kI1 ? kI2 : kI1) : (c.slot == kRI ? kRV : kRI);
  BuildAdMob({.enabled = {kI1, kI2, kRI, kRV}});
  AwaitRequest(c.slot);
  AwaitRequest(other);
  EXPECT_TRUE(Flag(c.slot));
  switch (c.outcome) {
    case Outcome::Filled: Fill(c.slot); break;
    case Outcome::Failed: Fail(c.slot); break;
    // A completion that brings no ad must end like a failure: flag cleared, nothing held and the
    // loop free to ask again.
    case Outcome::Empty:
      ASSERT_TRUE(sandbox().CompleteLoadEmpty(Unit(c.slot)));
      Frames(1);
      break;
  }
  EXPECT_TRUE(Flag(other)) << "a completion never touches another slot's flag";
  EXPECT_EQ(sandbox().pendingLoads(AdNetwork::AdMob, Unit(other)), 1);
  if (c.outcome == Outcome::Filled) {
    const auto ad = Held(c.slot);
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad, sandbox().lastAdMobAd(Unit(c.slot)));
    EXPECT_TRUE(Flag(c.slot)) << "the flag stays set while the ad waits";
    // One subscriber each: a second would handle the same payment or failure twice.
    EXPECT_EQ(ad->OnAdPaid.subscriberCount(), 1u);
    EXPECT_EQ(ad->OnAdFullScreenContentFailed.subscriberCount(), 1u);
    RealSeconds(8);
    EXPECT_EQ(Requests(c.slot), 1) << "a held ad is not asked for again";
    return;
  }
  EXPECT_FALSE(Flag(c.slot));
  EXPECT_FALSE(Held(c.slot));
  // No retry of its own and no limit: each later pass asks again.
  for (int n = 2; n <= 4; ++n) {
    // Each Fail clears the flag, which lets the next pass ask. Requests 2, 3 and 4 have to come
    // one at a time, since AwaitRequest also rejects a count above n.
    AwaitRequest(c.slot, n);
    Fail(c.slot);
  }
}
const LoadCase kLoadCases[] = {
    {"Interstitial1Filled", kI1, Outcome::Filled},
    {"Interstitial1Failed", kI1, Outcome::Failed},
    {"Interstitial1Empty", kI1, Outcome::Empty},
    {"Interstitial2Filled", kI2, Outcome::Filled},
    {"Interstitial2Failed", kI2, Outcome::Failed},
    {"Interstitial2Empty", kI2, Outcome::Empty},
    {"RewardedInterstitialFilled", kRI, Outcome::Filled},
    {"RewardedInterstitialFailed", kRI, Outcome::Failed},
    {"RewardedInterstitialEmpty", kRI, Outcome::Empty},
    {"RewardedFilled", kRV, Outcome::Filled},
    {"RewardedFailed", kRV, Outcome::Failed},
    {"RewardedEmpty", kRV, Outcome::Empty},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, AdMobLoads, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST_F(AdMobFullScreen, LoadedAdWithoutResponseInformationIsTakenIn) {
  BuildAdMob({.enabled = {kI1}});
  AwaitRequest(kI1);
  sdk::PaidOptions bare;
  bare.withResponseInfo = false;
  Fill(kI1, bare);
  ASSERT_TRUE(Held(kI1));
  EXPECT_EQ(Held(kI1)->GetResponseInfo(), nullptr);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Closing clears the flag but leaves the old ad in its field. The next request destroys that ad,
// and the field still points at it until the fill replaces it, so a field that is not empty does
// not prove that an ad can be shown.
TEST_F(AdMobFullScreen, ClosedInterstitialIsReplacedAndDestroyedByTheNextRequest) {
  BuildAdMob({.enabled = {kI1}});
  Settle({kI1}, {kI1});
  const auto used = Held(kI1);
  ShowAndOpen(kI1);
  RealSeconds(1);
  ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, Unit(kI1)));
  Frames(1);
  EXPECT_FALSE(Flag(kI1));
  AwaitRequest(kI1, 2);
  EXPECT_TRUE(Flag(kI1));
  EXPECT_TRUE(used->destroyed()) << "the request destroys the shown ad";
  EXPECT_EQ(Held(kI1), used) << "and the field names it until the new one arrives";
  Fill(kI1);
  EXPECT_NE(Held(kI1), used);
  EXPECT_TRUE(Held(kI1)->CanShowAd());
}

// Interstitial requests hang on the flag, not on whether the held ad can still be shown. An ad
// that turns unshowable while waiting keeps its flag, so no second request follows and the show
// entry passes it over. The 3.5 s outlast the 2 s lead and the 1 s after it.
TEST_F(AdMobFullScreen, ReadyInterstitialThatGoesStaleStaysOutOfUse) {
  BuildAdMob({.enabled = {kI1}});
  Settle({kI1}, {kI1});
  sandbox().SetAdMobCanShow(Unit(kI1), false);
  RealSeconds(8);
  EXPECT_EQ(Requests(kI1), 1) << "its flag is still set";
  ads->ShowAdMobInterstitialAd();
  RealSeconds(3.5);
  EXPECT_EQ(Shows(kI1), 0);
}

// A held AdMob rewarded ad is never asked for again, even once it has been shown and closed.
class RewardedFormatOnce : public AdMobFullScreen, public testing::WithParamInterface<Slot> {};
// A cleared flag is not enough to reopen these slots. After the show the flag is clear, yet 10 s
// pass without a request because the used ad is still held; the destroy call empties the field and
// request 2 follows. For an interstitial the cleared flag suffices.
TEST_P(RewardedFormatOnce, IsNotRequestedAgainAfterItsShow) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  int paid = 0;
  ShowAndOpen(s, Counting(paid));
  ASSERT_TRUE(sandbox().Finish(AdNetwork::AdMob, Unit(s), true));
  Frames(2);
  EXPECT_EQ(paid, 1);
  EXPECT_FALSE(Flag(s));
  RealSeconds(10);
  EXPECT_EQ(Requests(s), 1);
  // Destroyed, the field is empty and the loop asks again.
  if (s == kRI) ads->DestroyRewardedInterstitialAd();
  else ads->DestroyAdmobRewardedAd();
  EXPECT_FALSE(Held(s));
  AwaitRequest(s, 2);
}
INSTANTIATE_TEST_SUITE_P(Formats, RewardedFormatOnce, testing::Values(kRI, kRV),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(Info(i.param).name); });

// The rewarded formats' requests and shows ignore the ads-off switch; the interstitials' do not.
TEST_F(AdMobFullScreen, AdsSwitchedOffLaterStopOnlyTheInterstitials) {
  BuildAdMob({.enabled = {kI1, kI2, kRI, kRV}});
  for (Slot s : {kI1, kI2, kRI, kRV}) AwaitRequest(s);
  AdsOff();
  // Failing the loads clears the flags, so from here on the ads switch is what holds the
  // interstitials back.
  for (Slot s : {kI1, kI2, kRI, kRV}) Fail(s);
  RealSeconds(10);
  EXPECT_EQ(Requests(kI1), 1);
  EXPECT_EQ(Requests(kI2), 1);
  EXPECT_GT(Requests(kRI), 1);
  EXPECT_GT(Requests(kRV), 1);
  // The loop's later request for this slot is still unanswered, which gives the fill something to
  // complete.
  Fill(kRV);
  int paid = 0;
  ShowAndOpen(kRV, Counting(paid));
  ASSERT_TRUE(sandbox().Reward(AdNetwork::AdMob, Unit(kRV)));
  Frames(1);
  EXPECT_EQ(paid, 1);
}

// ---- the interstitial show ---------------------------------------------------------------------

struct ShowCase {
  const char* name;
  std::vector<Slot> ready;
  std::optional<Slot> shown;
  bool overlay = true;
};
class InterstitialShow : public AdMobFullScreen, public testing::WithParamInterface<ShowCase> {};

// In real time, paused: the overlay, 2 s, the show, 1 s, the overlay off.
TEST_P(InterstitialShow, PicksASlotAtOnceAndShowsItBehindTheOverlay) {
  const ShowCase& c = GetParam();
  BuildAdMob({.enabled = {kI1, kI2}, .overlay = c.overlay});
  Settle({kI1, kI2}, c.ready);
  Time::SetTimeScale(0);
  Frames(1);
  ads->ShowAdMobInterstitialAd();
  if (!c.shown) {
    EXPECT_FALSE(overlayOn()) << "nothing ready: the overlay is not switched on";
    overlay->SetActive(true);  // as another show routine has it
    RealSeconds(0.9);
    EXPECT_TRUE(overlayOn());
    RealSeconds(0.2);
    EXPECT_FALSE(overlayOn()) << "but it is switched off after 1 s all the same";
    EXPECT_EQ(Shows(kI1) + Shows(kI2), 0);
    return;
  }
  if (c.overlay) {
    EXPECT_TRUE(overlayOn());
  }
  // The checks bracket each step: 1.9 s is before the show and 2.05 s after it, 2.9 s is before
  // the overlay goes off and 3.05 s after. A shift of 0.15 s in either step breaks one of them.
  RealSeconds(1.9);
  EXPECT_EQ(Shows(kI1) + Shows(kI2), 0);
  RealSeconds(0.15);
  EXPECT_EQ(Shows(*c.shown), 1);
  EXPECT_EQ(Shows(kI1) + Shows(kI2), 1);
  if (c.overlay) {
    RealSeconds(0.85);
    EXPECT_TRUE(overlayOn());
    RealSeconds(0.15);
    EXPECT_FALSE(overlayOn());
  }
  for (Slot s : c.ready) {
    if (s == *c.shown) continue;
    EXPECT_TRUE(Held(s)->CanShowAd()) << Info(s).name << " stays ready for the next call";
  }
  EXPECT_EQ(Time::timeScale(), 0.0f) << "an AdMob interstitial leaves the time scale alone";
  EXPECT_FALSE(AdsManager::IsDisplayInterstitial);
  EXPECT_FALSE(AdsManager::RewardedInterstitial);
}
// A slot left out of the second column gets a failed load. With both ready slot 1 wins, and in the
// last row there is no overlay object, yet the show must still come after 2 s.
const ShowCase kShowCases[] = {
    {"BothReadyShowsSlot1", {kI1, kI2}, kI1},
    {"OnlySlot2Ready", {kI2}, kI2},
    {"NeitherReady", {}, std::nullopt},
    {"NoOverlayObjectKeepsTheTiming", {kI1}, kI1, false},
};
INSTANTIATE_TEST_SUITE_P(Ready, InterstitialShow, testing::ValuesIn(kShowCases),
                         [](const testing::TestParamInfo<ShowCase>& i) { return std::string(i.param.name); });

struct NoShowCase {
  const char* name;
  std::vector<Slot> enabled;
  Slot ready;
  bool adsOffLater;
};
class InterstitialShowRefused : public AdMobFullScreen, public testing::WithParamInterface<NoShowCase> {};
TEST_P(InterstitialShowRefused, DoesNothingAndTheReadyAdStays) {
  const NoShowCase& c = GetParam();
  BuildAdMob({.enabled = c.enabled});
  Settle(c.enabled, {c.ready});
  if (c.adsOffLater) AdsOff();
  // Switched on by hand as a probe. The show routine turns the overlay off even when nothing is
  // ready, at the latest about 3 s after the call, so an overlay still on after 4 s shows that the
  // entry returned before starting it.
  overlay->SetActive(true);
  ads->ShowAdMobInterstitialAd();
  RealSeconds(4);
  EXPECT_EQ(Shows(c.ready), 0);
  EXPECT_TRUE(overlayOn()) << "no routine ran to switch it";
  EXPECT_TRUE(Held(c.ready)->CanShowAd());
}
const NoShowCase kNoShowCases[] = {
    {"AdsSwitchedOff", {kI1}, kI1, true},
    // Slot 1's switch governs the entry; the loop still keeps slot 2 loaded.
    {"Slot1DisabledSlot2Ready", {kI2}, kI2, false},
};
INSTANTIATE_TEST_SUITE_P(Refused, InterstitialShowRefused, testing::ValuesIn(kNoShowCases),
                         [](const testing::TestParamInfo<NoShowCase>& i) { return std::string(i.param.name); });

// ---- the six handlers' effects -------------------------------------------------------------------

enum class Event { Opened, Clicked, Closed, FailedToOpen };
// skipsResume is the value expected in OppenApp_Not_Shown after the event; clearsFlag tells
// whether the slot's own loading flag ends cleared.
struct HandlerCase {
  const char* name;
  Slot slot;
  Event event;
  bool skipsResume;
  bool clearsFlag;
};
class AdMobHandlers : public AdMobFullScreen, public testing::WithParamInterface<HandlerCase> {};
TEST_P(AdMobHandlers, SetTheSkipMarkAndClearTheirOwnSlotsFlag) {
  const HandlerCase& c = GetParam();
  const bool interstitial = c.slot == kI1 || c.slot == kI2;
  const std::vector<Slot> slots = interstitial ? std::vector<Slot>{kI1, kI2} : std::vector<Slot>{kRI, kRV};
  BuildAdMob({.enabled = slots});
  Settle(slots, slots);
  // Slot 1 out of the way, so the entry picks slot 2.
  if (c.slot == kI2) ads->AdmobinterstitialAd->SetCanShow(false);
  ShowAndOpen(c.slot, [] {});
  if (c.event != Event::Opened) {
    EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
    // Opening has already set the mark, so it is put back to false and the value read later comes
    // from the tested event alone. The Opened rows skip this and check the mark that ShowAndOpen
    // left.
    AdsManager::OppenApp_Not_Shown = false;
    switch (c.event) {
      case Event::Clicked: ASSERT_TRUE(sandbox().Click(AdNetwork::AdMob, Unit(c.slot))); break;
      case Event::Closed: ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, Unit(c.slot))); break;
      case Event::FailedToOpen: ASSERT_TRUE(sandbox().FailDisplay(AdNetwork::AdMob, Unit(c.slot))); break;
      case Event::Opened: break;
    }
    Frames(1);
  }
  EXPECT_EQ(AdsManager::OppenApp_Not_Shown, c.skipsResume);
  EXPECT_EQ(Flag(c.slot), !c.clearsFlag);
  for (Slot s : slots) {
    if (s == c.slot) continue;
    EXPECT_TRUE(Flag(s)) << Info(s).name << " is untouched";
  }
}
// Across the rows, opening, clicking and closing set the mark while a failure to open does not.
// Closing and failing to open clear the flag; opening and clicking leave it set.
const HandlerCase kHandlerCases[] = {
    {"Interstitial1Opened", kI1, Event::Opened, true, false},
    {"Interstitial1Clicked", kI1, Event::Clicked, true, false},
    {"Interstitial1Closed", kI1, Event::Closed, true, true},
    {"Interstitial1FailedToOpen", kI1, Event::FailedToOpen, false, true},
    {"Interstitial2Closed", kI2, Event::Closed, true, true},
    {"Interstitial2FailedToOpen", kI2, Event::FailedToOpen, false, true},
    {"RewardedInterstitialClicked", kRI, Event::Clicked, true, false},
    {"RewardedInterstitialClosed", kRI, Event::Closed, true, true},
    {"RewardedOpened", kRV, Event::Opened, true, false},
    {"RewardedClosed", kRV, Event::Closed, true, true},
    {"RewardedFailedToOpen", kRV, Event::FailedToOpen, false, true},
};
INSTANTIATE_TEST_SUITE_P(Events, AdMobHandlers, testing::ValuesIn(kHandlerCases),
                         [](const testing::TestParamInfo<HandlerCase>& i) { return std::string(i.param.name); });

// ---- paid reports --------------------------------------------------------------------------------

struct PaidCase {
  const char* name;
  Slot slot;
  bool testMode;
  sdk::PaidOptions info{};
  bool analytics = true;
  bool recorded = true;
};
// The arguments say what is present, not what is left out: Without(false, true) drops the response
// information and keeps the adapter information.
sdk::PaidOptions Without(bool responseInfo, bool adapterInfo) {
  sdk::PaidOptions o;
  o.withResponseInfo = responseInfo;
  o.withAdapterInfo = adapterInfo;
  return o;
}
class AdMobPaid : public AdMobFullScreen, public testing::WithParamInterface<PaidCase> {};
TEST_P(AdMobPaid, ReportsTheSlotsOwnUnitAndLabel) {
  const PaidCase& c = GetParam();
  // The interstitial entry needs slot 1 on; its request fails when slot 2 is the one paid.
  std::vector<Slot> enabled{c.slot};
  // Slot 1 comes first and is not in the ready list given to Settle, so its load fails and the
  // show entry falls to slot 2.
  if (c.slot == kI2) enabled = {kI1, kI2};
  BuildAdMob({.enabled = enabled, .testMode = c.testMode, .firebase = c.analytics});
  if (c.testMode) {
    EXPECT_EQ(sandbox().requestCount(AdNetwork::AdMob, Info(c.slot).unit), 0);
  }
  Settle(enabled, {c.slot}, c.info);
  ShowAndOpen(c.slot, [] {});
  // Starts from the options used for the load, so information missing there is missing in the
  // payment as well. The amount of 1'500'000 micros is 1.5 units of the currency.
  sdk::PaidOptions paid = c.info;
  paid.micros = 1'500'000;
  ASSERT_TRUE(sandbox().Pay(AdNetwork::AdMob, Unit(c.slot), paid));
  Frames(1);
  const auto& events = sdk::analytics::AnalyticsSandbox::Get().events();
  const auto& records = sdk::attribution::AttributionSandbox::Get().records();
  if (!c.analytics) {
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
    return;
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ad_impression");
  EXPECT_EQ(Param(events[0], "ad_platform"), "AdMob");
  EXPECT_EQ(Param(events[0], "ad_unit_name"), Info(c.slot).unit) << "the settings' unit, also in test mode";
  EXPECT_EQ(Param(events[0], "ad_format"), Info(c.slot).label);
  // The event goes out either way, but the attribution record needs both the response and the
  // adapter information. Without either one the source is sent as unknown, one error is logged and
  // no record is made.
  EXPECT_EQ(records.size(), c.recorded ? 1u : 0u);
  if (!c.recorded) {
    EXPECT_EQ(Param(events[0], "ad_source"), "unknown");
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), c.recorded ? 0u : 1u) << "only the reporter's own line";
}
const PaidCase kPaidCases[] = {
    {"Interstitial1", kI1, false},
    {"Interstitial1TestMode", kI1, true},
    {"Interstitial2", kI2, false},
    {"Interstitial2TestMode", kI2, true},
    {"RewardedInterstitial", kRI, false},
    {"RewardedInterstitialTestMode", kRI, true},
    {"Rewarded", kRV, false},
    {"RewardedTestMode", kRV, true},
    {"NoResponseInfo", kI1, false, Without(false, true), true, false},
    {"NoAdapterInfo", kRV, false, Without(true, false), true, false},
    {"NoAnalyticsManager", kI2, false, {}, false, false},
};
INSTANTIATE_TEST_SUITE_P(Slots, AdMobPaid, testing::ValuesIn(kPaidCases),
                         [](const testing::TestParamInfo<PaidCase>& i) { return std::string(i.param.name); });

// ---- the rewarded shows and their per-show record ----------------------------------------------

class RewardedShow : public AdMobFullScreen, public testing::WithParamInterface<Slot> {
 protected:
  // Unlike ShowAndOpen this neither waits nor counts shows, so it also serves tests that expect no
  // show or a second one.
  void Show(RewardUserDelegate callback) {
    if (GetParam() == kRI) ads->ShowAdmobRewardedInterstitialAd(std::move(callback));
    else ads->ShowAdmobRewardedAd(std::move(callback));
  }
  void Reward() {
    ASSERT_TRUE(sandbox().Reward(AdNetwork::AdMob, Unit(GetParam())));
    Frames(1);
  }
};

TEST_P(RewardedShow, PaysItsOwnCallbackOnceAndLeavesTheMaxSlotAlone) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  int maxPaid = 0;
  // A counter goes into the pending slot that belongs to MAX rewards. If the AdMob path used that
  // slot, the counter would rise or the slot would be emptied, and the end of the test checks
  // both.
  AdsManager::NotifyReward = Counting(maxPaid);
  Time::SetTimeScale(0);
  Frames(1);
  int paid = 0;
  Show(Counting(paid));
  EXPECT_TRUE(overlayOn());
  RealSeconds(2.05);
  ASSERT_EQ(Shows(s), 1);
  Reward();
  EXPECT_EQ(paid, 1);
  Reward();  // the network sends it twice
  EXPECT_EQ(paid, 1) << "the record dropped its callback";
  RealSeconds(1);
  EXPECT_FALSE(overlayOn());
  EXPECT_EQ(maxPaid, 0);
  EXPECT_TRUE(pendingReward()) << "the MAX pending slot is not used";
  EXPECT_EQ(Time::timeScale(), 0.0f) << "a reward leaves the time scale alone";
  EXPECT_TRUE(Flag(s)) << "the reward does not touch the flag";
}

// The first ad has to be destroyed before the second request, because a rewarded slot that holds
// an ad is not asked for again. Both counters end at 1: the second reward reaches the second
// callback and does not run the first again.
TEST_P(RewardedShow, EachShowKeepsItsOwnCallback) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  int first = 0, second = 0;
  ShowAndOpen(s, Counting(first));
  Reward();
  ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, Unit(s)));
  Frames(1);
  if (s == kRI) ads->DestroyRewardedInterstitialAd();
  else ads->DestroyAdmobRewardedAd();
  AwaitRequest(s, 2);
  Fill(s);
  Show(Counting(second));
  RealSeconds(2.05);
  ASSERT_EQ(Shows(s), 2);
  Reward();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_P(RewardedShow, ClosedBeforeTheRewardPaysNothing) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  int paid = 0;
  ShowAndOpen(s, Counting(paid));
  // Opening the ad has set this mark, so it is cleared here to show that closing sets it by
  // itself.
  AdsManager::OppenApp_Not_Shown = false;
  ASSERT_TRUE(sandbox().Close(AdNetwork::AdMob, Unit(s)));
  Frames(2);
  EXPECT_EQ(paid, 0);
  EXPECT_TRUE(AdsManager::OppenApp_Not_Shown);
  EXPECT_FALSE(Flag(s));
}

TEST_P(RewardedShow, NothingReadyShowsNothingAndAsksForNothing) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  // The request stays unanswered for the whole test, so the flag is set but no ad is held. A
  // request made by the show entry would raise the count from 1 to 2.
  AwaitRequest(s);  // in flight, never settled
  int paid = 0;
  Show(Counting(paid));
  EXPECT_FALSE(overlayOn());
  overlay->SetActive(true);
  RealSeconds(1.1);
  EXPECT_FALSE(overlayOn()) << "switched off after 1 s";
  RealSeconds(5);
  EXPECT_EQ(Shows(s), 0);
  EXPECT_EQ(Requests(s), 1) << "no fallback and no new request";
  EXPECT_EQ(paid, 0);
}

TEST_P(RewardedShow, DisabledFormatDoesNothing) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  // Switched off after the ad is ready, so it is the switch that stops the show and not a missing
  // ad.
  Enabled(ads->adMobMediation, s) = false;
  overlay->SetActive(true);
  int paid = 0;
  Show(Counting(paid));
  RealSeconds(4);
  EXPECT_EQ(Shows(s), 0);
  EXPECT_TRUE(overlayOn()) << "no routine ran";
}

// A show handed no callback: the reward is only logged.
TEST_P(RewardedShow, RewardWithoutACallbackOnlyLogs) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  // The delegate is empty, so the reward path has to check it before calling. The flag stays set
  // because a reward without a close does not clear it.
  ShowAndOpen(s, RewardUserDelegate{});
  Reward();
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_TRUE(Flag(s));
}

// With ads off the rewarded show still goes ahead.
TEST_P(RewardedShow, IgnoresTheAdsOffSwitch) {
  const Slot s = GetParam();
  BuildAdMob({.enabled = {s}});
  Settle({s}, {s});
  // Switched off after the load, so the show entry itself is under test. The same timing makes the
  // interstitial entry do nothing.
  AdsOff();
  int paid = 0;
  ShowAndOpen(s, Counting(paid));
  Reward();
  EXPECT_EQ(paid, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, RewardedShow, testing::Values(kRI, kRV),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(Info(i.param).name); });

// ---- destroy operations ----------------------------------------------------------------------------------

TEST_F(AdMobFullScreen, DestroyInterstitialAdEmptiesBothSlotsAndLeavesTheFlags) {
  BuildAdMob({.enabled = {kI1, kI2}});
  Settle({kI1, kI2}, {kI1, kI2});
  const auto one = Held(kI1), two = Held(kI2);
  ads->DestroyInterstitialAd();
  EXPECT_FALSE(Held(kI1));
  EXPECT_FALSE(Held(kI2));
  EXPECT_TRUE(one->destroyed());
  EXPECT_TRUE(two->destroyed());
  // Destroying empties the fields but leaves the flags set, and an interstitial is requested again
  // only once its flag is clear. The slots therefore stay empty, unlike a used rewarded slot,
  // whose flag is already clear when its ad is destroyed.
  EXPECT_TRUE(Flag(kI1));
  EXPECT_TRUE(Flag(kI2));
  RealSeconds(6);
  EXPECT_EQ(Requests(kI1), 1) << "destroyed while ready: never asked for again";
}

}  // namespace
