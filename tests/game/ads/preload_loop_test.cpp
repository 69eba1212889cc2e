// The preload loop over the seven full-screen slots: which slot it asks for and when, in real
// time, pass after pass, from its first pass inside the manager's first frame.
#include "ads_world.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

enum class Slot {
  AdMobInterstitial1,
  AdMobInterstitial2,
  MaxInterstitial,
  MaxRewardedInterstitial,
  MaxRewarded,
  AdMobRewardedInterstitial,
  AdMobRewarded,
};
constexpr std::array<Slot, 7> kSlots = {Slot::AdMobInterstitial1,      Slot::AdMobInterstitial2,
                                        Slot::MaxInterstitial,         Slot::MaxRewardedInterstitial,
                                        Slot::MaxRewarded,             Slot::AdMobRewardedInterstitial,
                                        Slot::AdMobRewarded};
constexpr Slot kMaxSlots[] = {Slot::MaxInterstitial, Slot::MaxRewardedInterstitial, Slot::MaxRewarded};

const char* Name(Slot s) {
  static const char* kNames[] = {"AdMobInterstitial1",      "AdMobInterstitial2", "MaxInterstitial",
                                 "MaxRewardedInterstitial", "MaxRewarded",        "AdMobRewardedInterstitial",
                                 "AdMobRewarded"};
  return kNames[static_cast<int>(s)];
}
bool IsAdMob(Slot s) {
  return s == Slot::AdMobInterstitial1 || s == Slot::AdMobInterstitial2 || s == Slot::AdMobRewardedInterstitial ||
         s == Slot::AdMobRewarded;
}

// A frame and a half: a wait of real time ends at the first frame that reaches it.
constexpr double kSlack = 1.5 / 60;

struct Request {
  Slot slot;
  double at;  // real seconds since the first pass
};

class PreloadLoop : public AdsWorld {
 protected:
  struct World {
    bool adsOn = true;
    bool rewardedOn = true;
    bool admobEnabled = true;     // all four AdMob slots
    bool maxReady = false;        // all three MAX units hold an ad from the start
    bool maxInitialized = true;   // MAX reports initialised right after the first frame
  };

  void BuildWorld(const World& w) {
    Build({.adsOn = w.adsOn, .rewardedOn = w.rewardedOn, .maxInitialized = false, .preloadLoop = true},
          [&](AdsManager& m) {
            AdMobMediation& a = m.adMobMediation;
            a.AdMobInterstitialId = "ca-app-pub-1234567890123456/2000000001";
            a.AdMobInterstitialId_Two = "ca-app-pub-1234567890123456/2000000002";
            a.AdMobRewardedinterstitialId = "ca-app-pub-1234567890123456/2000000003";
            a.AdMobRewardedid = "ca-app-pub-1234567890123456/2000000004";
            for (Slot s : kSlots)
              if (IsAdMob(s)) Enabled(m, s) = w.admobEnabled;
            if (w.maxReady)
              for (Slot s : kMaxSlots) sandbox().SetMaxReady(UnitOf(m, s), true);
          });
    // The first pass ran inside the frame that committed the world.
    start_ = Time::realtimeSinceStartup();
    if (w.maxInitialized) {
      sandbox().FireMaxSdkInitialized();
      Frames(1);
    }
  }

  static bool& Enabled(AdsManager& m, Slot s) {
    AdMobMediation& a = m.adMobMediation;
    switch (s) {
      case Slot::AdMobInterstitial1: return a.isAdMobInterstitialShowing;
      case Slot::AdMobInterstitial2: return a.isAdMobInterstitialShowing_Two;
      case Slot::AdMobRewardedInterstitial: return a.isAdMobRewardedinterstitialShowing;
      default: return a.isAdMobRewardedShowing;
    }
  }
  static std::string UnitOf(const AdsManager& m, Slot s) {
    switch (s) {
      case Slot::AdMobInterstitial1: return m.adMobMediation.AdMobInterstitialId;
      case Slot::AdMobInterstitial2: return m.adMobMediation.AdMobInterstitialId_Two;
      case Slot::MaxInterstitial: return m.Maxmediation.ApplovinInterstitialId;
      case Slot::MaxRewardedInterstitial: return m.Maxmediation.ApplovinRewardedinterstitialId;
      case Slot::MaxRewarded: return m.Maxmediation.ApplovinRewarded;
      case Slot::AdMobRewardedInterstitial: return m.adMobMediation.AdMobRewardedinterstitialId;
      case Slot::AdMobRewarded: return m.adMobMediation.AdMobRewardedid;
    }
    return {};
  }
  static AdNetwork Network(Slot s) { return IsAdMob(s) ? AdNetwork::AdMob : AdNetwork::Max; }
  int Requests(Slot s) const { return sandbox().requestCount(Network(s), UnitOf(*ads, s)); }
  int Total() const {
    int n = 0;
    for (Slot s : kSlots) n += Requests(s);
    return n;
  }
  double Now() const { return Time::realtimeSinceStartup() - start_; }

  // Lets the slot's conditions hold that the world was built to block.
  void Release(Slot s) {
    if (IsAdMob(s)) Enabled(*ads, s) = true;
    else sandbox().SetMaxReady(UnitOf(*ads, s), false);
  }
  // The slot's oldest outstanding request fails; its flag clears at the next frame.
  void Fail(Slot s) { ASSERT_TRUE(sandbox().FailLoad(Network(s), UnitOf(*ads, s))) << Name(s); }

  // Steps frame by frame for `seconds` of real time and lists the requests made, in order.
  // `onRequest` runs as each is seen.
  std::vector<Request> Watch(double seconds, const std::function<void(const Request&)>& onRequest = {}) {
    std::vector<Request> seen;
    std::array<int, 7> counts{};
    for (Slot s : kSlots) counts[static_cast<int>(s)] = Requests(s);
    const double end = Now() + seconds;
    while (Now() < end - 1e-9) {
      Frames(1);
      for (Slot s : kSlots) {
        const int now = Requests(s);
        for (int& c = counts[static_cast<int>(s)]; c < now; ++c) {
          seen.push_back({s, Now()});
          if (onRequest) onRequest(seen.back());
        }
      }
    }
    return seen;
  }
  static std::string Names(const std::vector<Request>& rs) {
    std::string out;
    for (const Request& r : rs) out += std::string(Name(r.slot)) + "@" + std::to_string(r.at) + " ";
    return out;
  }

  // Waits for every slot's first request, then until the loop sits in an empty pass's 2 s wait.
  void AwaitEverySlotAsked() {
    ASSERT_GE(FramesUntil([&] { return Total() == 7; }, 15 * 60), 0) << "requests: " << Total();
    RealSeconds(1.5);
    ASSERT_EQ(Total(), 7);
  }

  double start_ = 0;
};

// ---- the pass and its timing ---------------------------------------------------------------------

// Nothing to ask for: passes at 0, 2, 4 s. A slot whose conditions come to hold at 2.3 s is asked
// for at 4 s, whichever slot it is.
class NothingToRequest : public PreloadLoop, public testing::WithParamInterface<Slot> {};
TEST_P(NothingToRequest, EverySlotIsLookedAtEveryTwoSeconds) {
  const Slot s = GetParam();
  BuildWorld({.admobEnabled = false, .maxReady = true});
  EXPECT_EQ(Total(), 0);
  RealSeconds(2.3);
  EXPECT_EQ(Total(), 0);
  Release(s);
  const std::vector<Request> seen = Watch(2.5);
  ASSERT_EQ(seen.size(), 1u) << Names(seen);
  EXPECT_EQ(seen[0].slot, s);
  EXPECT_NEAR(seen[0].at, 4.0, kSlack);
}
INSTANTIATE_TEST_SUITE_P(Slots, NothingToRequest, testing::ValuesIn(kSlots),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(Name(i.param)); });

// All seven in one pass, one second apart, and the next pass one second after the seventh; in
// real time, so a paused game does not hold them up.
class FullPass : public PreloadLoop, public testing::WithParamInterface<float> {};
TEST_P(FullPass, SevenRequestsOneSecondApart) {
  BuildWorld({});
  AwaitEverySlotAsked();
  for (Slot s : kSlots) Fail(s);
  Frames(1);
  Time::SetTimeScale(GetParam());
  bool refailed = false;
  const std::vector<Request> seen = Watch(10, [&](const Request& r) {
    // Slot 1 may be asked for again at once: the next pass shows when it begins.
    if (r.slot == Slot::AdMobInterstitial1 && !refailed) {
      refailed = true;
      Fail(r.slot);
    }
  });
  ASSERT_GE(seen.size(), 8u) << Names(seen);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(seen[i].slot, kSlots[i]) << Names(seen);
    if (i == 0) continue;
    EXPECT_NEAR(seen[i].at - seen[i - 1].at, 1.0, kSlack) << Names(seen);
  }
  EXPECT_EQ(seen[7].slot, Slot::AdMobInterstitial1) << Names(seen);
  EXPECT_NEAR(seen[7].at - seen[6].at, 1.0, kSlack) << "no 2 s wait after a request in slot 7";
  EXPECT_EQ(Time::timeScale(), GetParam());
}
INSTANTIATE_TEST_SUITE_P(TimeScale, FullPass, testing::Values(1.0f, 0.0f),
                         [](const testing::TestParamInfo<float>& i) { return i.param > 0 ? "Running" : "Paused"; });

// A MAX unit whose load failed: asked for at the next pass, 1 s for its own request plus the
// empty pass's 2 s.
class FailedMaxUnit : public PreloadLoop, public testing::WithParamInterface<Slot> {};
TEST_P(FailedMaxUnit, IsRequestedAgainNextPass) {
  const Slot s = GetParam();
  BuildWorld({.admobEnabled = false, .maxReady = true});
  RealSeconds(2.3);
  Release(s);
  std::vector<Request> seen = Watch(2);
  ASSERT_EQ(seen.size(), 1u) << Names(seen);
  Fail(s);
  seen = Watch(4);
  ASSERT_EQ(seen.size(), 1u) << Names(seen);
  EXPECT_EQ(seen[0].slot, s);
  EXPECT_NEAR(seen[0].at, 7.0, kSlack);
}
INSTANTIATE_TEST_SUITE_P(Units, FailedMaxUnit, testing::ValuesIn(kMaxSlots),
                         [](const testing::TestParamInfo<Slot>& i) { return std::string(Name(i.param)); });

// ---- conditions of single slots ------------------------------------------------------------------

TEST_F(PreloadLoop, RewardedAdSwitchedOffIsNeverRequested) {
  BuildWorld({.rewardedOn = false});
  const std::vector<Request> seen = Watch(8, [&](const Request& r) { Fail(r.slot); });
  EXPECT_EQ(Requests(Slot::MaxRewarded), 0);
  EXPECT_GE(Requests(Slot::MaxRewardedInterstitial), 2) << Names(seen);
  EXPECT_GE(Requests(Slot::AdMobRewarded), 2) << Names(seen);
}

// A MAX show under way keeps its slot from being asked for until its event ends it.
struct ShowUnderWay {
  const char* name;
  Slot slot;
};
class SlotIdleDuringItsShow : public PreloadLoop, public testing::WithParamInterface<ShowUnderWay> {};
TEST_P(SlotIdleDuringItsShow, AsksAgainOnlyOnceTheShowEnds) {
  const Slot s = GetParam().slot;
  const bool rewarded = s == Slot::MaxRewarded;
  BuildWorld({.admobEnabled = false});
  ASSERT_GE(FramesUntil([&] { return Requests(s) == 1; }, 5 * 60), 0);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, UnitOf(*ads, s)));
  Frames(1);
  int paid = 0;
  if (rewarded) {
    ads->ShowRewardedVideo(Counting(paid));
    ASSERT_TRUE(AdsManager::RewardVideoads);
  } else {
    ads->ShowInterstitial();  // the plain unit is not ready: the rewarded-interstitial unit stands in
    ASSERT_TRUE(AdsManager::RewardedInterstitial);
  }
  ASSERT_EQ(sandbox().showCount(AdNetwork::Max, UnitOf(*ads, s)), 1);
  Watch(8);
  EXPECT_EQ(Requests(s), 1) << "not ready, flag clear, yet its show is under way";
  if (rewarded) {
    ASSERT_TRUE(sandbox().Reward(AdNetwork::Max, UnitOf(*ads, s)));
  } else {
    ASSERT_TRUE(sandbox().Close(AdNetwork::Max, UnitOf(*ads, s)));
  }
  Frames(1);
  const std::vector<Request> seen = Watch(4);
  EXPECT_EQ(Requests(s), 2) << Names(seen);
}
const ShowUnderWay kShowsUnderWay[] = {
    {"RewardedAdUntilItsReward", Slot::MaxRewarded},
    {"RewardedInterstitialUnitUntilItsClose", Slot::MaxRewardedInterstitial},
};
INSTANTIATE_TEST_SUITE_P(Shows, SlotIdleDuringItsShow, testing::ValuesIn(kShowsUnderWay),
                         [](const testing::TestParamInfo<ShowUnderWay>& i) { return std::string(i.param.name); });

TEST_F(PreloadLoop, AdsSwitchedOffLaterStopOnlySlotsOneToThree) {
  BuildWorld({});
  AwaitEverySlotAsked();
  RemoteSetting::instance()->Adon = false;
  for (Slot s : kSlots) Fail(s);
  Frames(1);
  const std::vector<Request> seen = Watch(12, [&](const Request& r) { Fail(r.slot); });
  for (Slot s : kSlots) {
    const bool stopped = s == Slot::AdMobInterstitial1 || s == Slot::AdMobInterstitial2 || s == Slot::MaxInterstitial;
    if (stopped) {
      EXPECT_EQ(Requests(s), 1) << Name(s) << ": " << Names(seen);
    } else {
      EXPECT_GE(Requests(s), 2) << Name(s) << ": " << Names(seen);
    }
  }
  // The skipped slots were not marked as asked for: ads back on, they are asked for again.
  RemoteSetting::instance()->Adon = true;
  Watch(12, [&](const Request& r) { Fail(r.slot); });
  for (Slot s : {Slot::AdMobInterstitial1, Slot::AdMobInterstitial2, Slot::MaxInterstitial})
    EXPECT_GE(Requests(s), 2) << Name(s);
}

// ---- the first pass ------------------------------------------------------------------------------

// Ads off, as before the first fetch: AdMob loading is not yet on and the interstitial unit is
// switched off, so only the MAX rewarded formats are asked for, the first inside the first frame.
class FirstPass : public PreloadLoop, public testing::WithParamInterface<bool> {};
TEST_P(FirstPass, WithAdsOffAsksOnlyForTheMaxRewardedFormats) {
  const bool rewardedOn = GetParam();
  BuildWorld({.adsOn = false, .rewardedOn = rewardedOn, .maxInitialized = false});
  EXPECT_EQ(Requests(Slot::MaxRewardedInterstitial), 1) << "during the first frame";
  EXPECT_EQ(Total(), 1);
  std::vector<Request> seen = Watch(2.9);
  if (rewardedOn) {
    ASSERT_EQ(seen.size(), 1u) << Names(seen);
    EXPECT_EQ(seen[0].slot, Slot::MaxRewarded);
    EXPECT_NEAR(seen[0].at, 1.0, kSlack);
  } else {
    EXPECT_TRUE(seen.empty()) << Names(seen);
  }
  // Nothing settles: no MAX handlers. Later passes ask for nothing more, AdMob least of all.
  seen = Watch(8);
  EXPECT_TRUE(seen.empty()) << Names(seen);
  EXPECT_FALSE(AdsManager::isAdmobInitialized);
}
INSTANTIATE_TEST_SUITE_P(RewardVideoShow, FirstPass, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Set" : "Clear"; });

}  // namespace
