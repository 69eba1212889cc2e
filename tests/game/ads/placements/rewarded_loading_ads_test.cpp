// The rewarded-ad rewards: the dispatcher writing "Reward" and picking the request of a kind, the
// requester asking the ad manager for a MAX rewarded ad, and each reward finding its receiver (or
// only warning when it is gone), played through the sandbox's MAX rewarded unit.
#include "game/ads/ads_world.h"
#include "game/ads/placements/rewarded_loading_ads.h"
#include "game/ads/placements/rewarded_video_adz.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_wallet.h"
#include "game/gameplay/weapons_manager.h"

#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;

namespace {

// Follows a reward from setvalue to the object that receives it. setvalue stores the kind in the
// preference and in chkreward, then has the requester ask the ad manager; the sandbox plays the
// network, and Reward followed by Close pays the ad out. BuildRewards comes first in the fixture
// tests that stage their scene in code, as it fills the Refs they read. The checks read
// preferences, active flags and the log, where a Mark taken just before a step limits Lines to
// what came after it.
constexpr Unit kRV = Unit::Rewarded;

class Rewards : public AdsWorld {
 protected:
  // The ad manager world, then the game scene's side: the player and the "RewardAds" object.
  void BuildRewards(const AdsOptions& o = {}, bool withManager = true, bool withPlayer = true) {
    if (withManager) {
      Build(o);
    } else {
      sandbox().SetSettings({.autoplay = false});
    }
    auto scene = Stage();
    if (withPlayer) {
      GameObject& p = scene.Object("Player", {.tag = "Player"});
      health = p.AddComponent<PlayerHealth>();
      health->hungerPanel = scene.Object("HungerPanel", {.parent = &p, .active = false});
      weapons = p.AddComponent<WeaponsManager>();
      weapons->GetBtn = scene.Object("GetButton", {.parent = &p});
      // The models start inactive, so the one a reward equips can be told by its active flag.
      for (int i = 0; i < 8; ++i)
        weapons->weapons.push_back(scene.Object("Model" + std::to_string(i), {.parent = &p, .active = false}));
      wallet = p.AddComponent<PlayerWallet>();
      scene.Object("Reach").AddComponent<EnemyManager>();
      scene.Object("Axe-2", {.tag = "Weapon"});
    }
    // Both components share one object, so when the dispatcher hides itself the requester goes
    // inactive with it. An ad already asked for still pays after that, as the stored-kind test
    // shows.
    GameObject& r = scene.Object("RewardAds");
    requester = r.AddComponent<RewardedVideoAdz>();
    dispatcher = r.AddComponent<RewardedLoadingAds>();
    scene.Commit();
    rewardAds = r;
  }

  // Sets whatever reachability it is given; just the default value means no connection. The
  // Reachability cases pass the connected states through it too.
  static void Offline(NetworkReachability r = NetworkReachability::NotReachable) {
    Engine::Current().SetInternetReachability(r);
  }
  // Log lines of a level written from `from` (an index into the capture) on.
  static std::vector<std::string> Lines(LogLevel level, size_t from = 0) {
    std::vector<std::string> out;
    const auto& all = Log::Captured();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].level == level) out.push_back(all[i].text);
    return out;
  }
  static bool LoggedLine(LogLevel level, const std::string& text) {
    for (const auto& l : Lines(level))
      if (l == text) return true;
    return false;
  }
  // The index the next log line will get. It stays valid as the capture grows, so it can be taken
  // before a step and handed to Lines afterwards.
  static size_t Mark() { return Log::Captured().size(); }

  Ref<PlayerHealth> health;
  Ref<WeaponsManager> weapons;
  Ref<PlayerWallet> wallet;
  Ref<RewardedVideoAdz> requester;
  Ref<RewardedLoadingAds> dispatcher;
  Ref<GameObject> rewardAds;
};

// ---- the dispatch: "Reward", chkreward and which kinds ask for an ad ---------------------------

struct KindRequest {
  const char* name;
  int kind;
  bool requests;
};
class DispatchByKind : public Rewards, public testing::WithParamInterface<KindRequest> {};
TEST_P(DispatchByKind, WritesRewardAndRequestsOnlyKindsZeroToThree) {
  const KindRequest& c = GetParam();
  BuildRewards();
  // Nothing is ready, so a request shows up as the manager asking for a new rewarded video.
  const int before = requests(kRV);
  const size_t mark = Mark();
  dispatcher->setvalue(c.kind);
  // The fallback -99 is a value no case writes, so a missing preference can't be mistaken for a
  // stored one, not even for the kind -1.
  EXPECT_EQ(Prefs::GetInt("Reward", -99), c.kind);
  EXPECT_EQ(dispatcher->chkreward, c.kind);
  // Compared as a difference, so loads asked for while the world was built don't count.
  EXPECT_EQ(requests(kRV) - before, c.requests ? 1 : 0);
  EXPECT_EQ(allShows(), 0);
  EXPECT_TRUE(Lines(LogLevel::Info, mark).empty());
  EXPECT_TRUE(Lines(LogLevel::Warning, mark).empty());
}
// -1 and 0, and 3 and 4, are the two edges of the range that asks for an ad. The kinds outside it
// are still stored.
const KindRequest kKindRequests[] = {
    {"NoReward", 0, true},       {"Weapon", 1, true},        {"Coins", 2, true},
    {"Hunger", 3, true},         {"Five", 5, false},         {"Four", 4, false},
    {"Negative", -1, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, DispatchByKind, testing::ValuesIn(kKindRequests),
                         [](const testing::TestParamInfo<KindRequest>& i) { return std::string(i.param.name); });

// Only the state of no reachability blocks; carrier data and a local network both count.
struct Reach {
  const char* name;
  NetworkReachability reachability;
  bool shows;
};
class Reachability : public Rewards, public testing::WithParamInterface<Reach> {};
TEST_P(Reachability, OnlyNoConnectionBlocksTheRequest) {
  const Reach& c = GetParam();
  BuildRewards();
  MakeReady(kRV);
  const int before = requests(kRV);
  // The connection goes after the ad is ready, so a missing show comes from the reachability check
  // and not from a missing ad.
  Offline(c.reachability);
  const size_t mark = Mark();
  dispatcher->setvalue(2);
  Frames(1);
  EXPECT_EQ(Prefs::GetInt("Reward", -99), 2) << "written even when nothing is asked for";
  EXPECT_EQ(dispatcher->chkreward, 2);
  EXPECT_EQ(shows(kRV), c.shows ? 1 : 0);
  EXPECT_EQ(pendingReward(), c.shows);
  // No new load in either outcome: with a connection the ready ad is used, and without one nothing
  // is asked for.
  EXPECT_EQ(requests(kRV), before);
  EXPECT_EQ(Mark(), mark) << "nothing is logged";
}
const Reach kReaches[] = {
    {"Offline", NetworkReachability::NotReachable, false},
    {"CarrierData", NetworkReachability::ReachableViaCarrierDataNetwork, true},
    {"LocalNetwork", NetworkReachability::ReachableViaLocalAreaNetwork, true},
};
INSTANTIATE_TEST_SUITE_P(Network, Reachability, testing::ValuesIn(kReaches),
                         [](const testing::TestParamInfo<Reach>& i) { return std::string(i.param.name); });

TEST_F(Rewards, WithoutARequesterTheDispatchDoesNothing) {
  BuildRewards();
  MakeReady(kRV);
  Destroy(*requester);
  Frames(1);
  // Confirms the requester is really gone before the dispatch; with ins still set, the test would
  // follow the ordinary path and show the ready ad.
  ASSERT_FALSE(RewardedVideoAdz::ins);
  dispatcher->setvalue(1);
  Frames(1);
  EXPECT_EQ(Prefs::GetInt("Reward", -99), 1);
  EXPECT_EQ(allShows(), 0);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The requester looks for the manager once, at creation; the dispatcher on every enable.
TEST_F(Rewards, AManagerCreatedLaterIsSeenOnlyByTheDispatcherAfterItIsEnabledAgain) {
  BuildRewards({}, /*withManager=*/false);
  dispatcher->rewardshowstart();
  EXPECT_TRUE(rewardAds->activeSelf()) << "no manager: the object stays";
  dispatcher->setvalue(1);
  EXPECT_FALSE(pendingReward());

  // The manager comes after the game scene here, the reverse of the usual order in BuildRewards,
  // so both components have already looked for it and found none.
  Build();
  MakeReady(kRV);
  EXPECT_FALSE(requester->mediation) << "found once, at creation";
  EXPECT_FALSE(dispatcher->mediation) << "not yet enabled again";
  // Turning the object off and on runs the enable step again without creating the components anew.
  // That is what separates the two lookups: the dispatcher finds the manager now, while the
  // requester keeps its empty reference.
  rewardAds->SetActive(false);
  rewardAds->SetActive(true);
  EXPECT_TRUE(dispatcher->mediation == ads);
  dispatcher->rewardshowstart();
  Frames(1);
  EXPECT_FALSE(rewardAds->activeSelf()) << "with a manager the dispatcher goes on and hides itself";
  EXPECT_EQ(allShows(), 0) << "the requester still has no manager";
  EXPECT_FALSE(pendingReward());
}

// ---- rewardshowstart ---------------------------------------------------------------------------

TEST_F(Rewards, RewardShowStartOfflineHidesTheObjectWithoutAWord) {
  BuildRewards();
  // With an ad ready, the zero shows at the end are down to the lost connection.
  MakeReady(kRV);
  Offline();
  const size_t mark = Mark();
  dispatcher->rewardshowstart();
  EXPECT_FALSE(rewardAds->activeSelf());
  EXPECT_EQ(Mark(), mark) << "no \"ENTER??\"";
  EXPECT_EQ(allShows(), 0);
}

TEST_F(Rewards, RewardShowStartWithNoManagerWritesEnterAndStays) {
  BuildRewards({}, /*withManager=*/false);
  dispatcher->setvalue(3);
  const size_t mark = Mark();
  dispatcher->rewardshowstart();
  // One line and no more: with a manager the stored kind is logged after it, as the next test
  // shows, so the 3 must not appear here.
  EXPECT_EQ(Lines(LogLevel::Info, mark), std::vector<std::string>{"ENTER??"});
  EXPECT_TRUE(rewardAds->activeSelf());
}

TEST_F(Rewards, RewardShowStartAsksAgainForTheStoredKindNotThePreference) {
  BuildRewards();
  // Nothing is ready yet, so this call stores kind 0 and shows no ad. The preference and chkreward
  // are then made to differ, 3 against 0, to tell which of them rewardshowstart uses.
  dispatcher->setvalue(0);
  Prefs::SetInt("Reward", 3);  // not read again
  MakeReady(kRV);
  const size_t mark = Mark();
  dispatcher->rewardshowstart();
  EXPECT_EQ(Lines(LogLevel::Info, mark), (std::vector<std::string>{"ENTER??", "0"}));
  EXPECT_FALSE(rewardAds->activeSelf());
  Frames(1);
  ASSERT_EQ(shows(kRV), 1);
  // Hunger is put low so that a kind 3 refill would be seen. The bound of 41 below, in place of
  // exactly 40, leaves room for small changes while frames run.
  health->currentHungerFloat = 40;
  Reward();
  EXPECT_EQ(Lines(LogLevel::Warning, mark), std::vector<std::string>{"Reward Game"}) << "kind 0, not 3";
  EXPECT_LT(health->currentHungerFloat, 41);
}

// A panel that opens during a pause puts the game back to normal speed.
TEST_F(Rewards, EnablingTheDispatcherDuringAPauseSetsTheTimeScaleBackToOne) {
  BuildRewards();
  // The time scale is reset by the enable step, so the object has to be off before the pause
  // begins.
  rewardAds->SetActive(false);
  Time::SetTimeScale(0);
  Frames(1);
  rewardAds->SetActive(true);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  // Besides the scale itself, the game clock is read across one frame, which shows that time
  // really advances again.
  const double before = Time::time();
  Frames(1);
  EXPECT_GT(Time::time(), before);
}

// ---- rewards through the MAX rewarded ad -------------------------------------------------------

TEST_F(Rewards, KindZeroRewardOnlyWritesRewardGame) {
  BuildRewards();
  MakeReady(kRV);
  health->currentHungerFloat = 40;
  dispatcher->setvalue(0);
  Frames(1);
  ASSERT_EQ(shows(kRV), 1);
  // Taken once the ad is up, so the lines checked below come from the payout and not from the
  // request.
  const size_t mark = Mark();
  Reward();
  Close(kRV);
  EXPECT_EQ(Lines(LogLevel::Warning, mark), std::vector<std::string>{"Reward Game"});
  EXPECT_TRUE(Lines(LogLevel::Error, mark).empty());
  EXPECT_LT(health->currentHungerFloat, 41) << "kind 0 refills nothing";
  EXPECT_FALSE(pendingReward());
}

// Each kind's reward, through the MAX rewarded ad, reaches its receiver and nothing else.
struct Receiver {
  const char* name;
  int kind;
  const char* infoLine;  // the receiver's own line, or none
  bool weapon, coins, hunger;
};
class RewardReachesItsReceiver : public Rewards, public testing::WithParamInterface<Receiver> {};
TEST_P(RewardReachesItsReceiver, ThroughTheMaxRewardedAd) {
  const Receiver& c = GetParam();
  BuildRewards();
  MakeReady(kRV);
  // Set by hand in place of walking into the zone. "Axe-2" leads to weapon 2 below, but the number
  // in a zone's name is not the weapon's index: in the weapon road test "Sword-1" gives weapon 4.
  weapons->getobject = engine().Find("Axe-2");  // the zone the player stands in
  health->currentHungerFloat = 40;
  dispatcher->setvalue(c.kind);
  Frames(1);
  ASSERT_EQ(shows(kRV), 1);
  EXPECT_EQ(Prefs::GetInt("weapon", -99), -99) << "nothing before the reward";
  const size_t mark = Mark();
  Reward();
  Close(kRV);
  EXPECT_EQ(Lines(LogLevel::Warning, mark), std::vector<std::string>{"Reward Game1"});
  EXPECT_TRUE(Lines(LogLevel::Error, mark).empty());
  EXPECT_EQ(Prefs::GetInt("weapon", -99), c.weapon ? 2 : -99);
  EXPECT_EQ(weapons->weapons[2]->activeSelf(), c.weapon);
  EXPECT_EQ(static_cast<bool>(engine().Find("Axe-2")), !c.weapon) << "the weapon reward takes its zone";
  // The balance starts at 1000, and 2 x 1000 = 2000. The preference on the next line is written by
  // the coins reward alone, so for the other kinds it keeps the fallback.
  EXPECT_EQ(wallet->coins, c.coins ? 2000 : 1000);
  EXPECT_EQ(Prefs::GetInt("PlayerCoins", -99), c.coins ? 2000 : -99);
  EXPECT_EQ(health->currentHunger() == health->maxHunger, c.hunger);
  EXPECT_EQ(health->currentHealth(), health->maxHealth);
  // The weapon and hunger cases hold a null pointer here, which must not reach the vector, since a
  // std::string can't be built from null.
  if (c.infoLine) {
    EXPECT_EQ(Lines(LogLevel::Info, mark), std::vector<std::string>{c.infoLine});
  }
}
const Receiver kReceivers[] = {
    {"WeaponEquipsTheZonesWeapon", 1, nullptr, true, false, false},
    {"CoinsDouble", 2, " Coins multiplied x2, new balance: 2000", false, true, false},
    {"HungerAndHealthRefill", 3, nullptr, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Kinds, RewardReachesItsReceiver, testing::ValuesIn(kReceivers),
                         [](const testing::TestParamInfo<Receiver>& i) { return std::string(i.param.name); });

// Each reward resolves its receiver when it arrives; one that is gone only costs a warning.
struct Absent {
  const char* name;
  int kind;
  const char* dropped;
};
class ReceiverGone : public Rewards, public testing::WithParamInterface<Absent> {};
TEST_P(ReceiverGone, RewardWarnsAndTouchesNothing) {
  const Absent& c = GetParam();
  BuildRewards({}, true, /*withPlayer=*/false);
  MakeReady(kRV);
  // A value is stored beforehand so that both a wrong write and a clearing would show; the check
  // below expects the 6 untouched.
  Prefs::SetInt("weapon", 6);
  dispatcher->setvalue(c.kind);
  Frames(1);
  ASSERT_EQ(shows(kRV), 1);
  const size_t mark = Mark();
  Reward();
  Close(kRV);
  // The order counts: the payout line comes first, then the line about the missing receiver. For
  // kind 2 the second reads "reward for doubled coins dropped: its receiver is gone".
  EXPECT_EQ(Lines(LogLevel::Warning, mark),
            (std::vector<std::string>{"Reward Game1", std::string("reward for ") + c.dropped +
                                                          " dropped: its receiver is gone"}));
  EXPECT_TRUE(Lines(LogLevel::Error, mark).empty());
  EXPECT_EQ(Prefs::GetInt("weapon", -99), 6);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(pendingReward());
}
// Kind 0 is not listed because its reward has no receiver to lose; it just writes its own warning.
const Absent kAbsents[] = {
    {"Weapon", 1, "the weapon"},
    {"Coins", 2, "doubled coins"},
    {"Hunger", 3, "health and hunger"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, ReceiverGone, testing::ValuesIn(kAbsents),
                         [](const testing::TestParamInfo<Absent>& i) { return std::string(i.param.name); });

// `home` (or `retry`) unloads the game scene while the ad is up; the manager, kept across loads,
// still pays, and the reward must reach nothing: not even the next game scene's player.
class SceneLeft : public Rewards, public testing::WithParamInterface<bool> {};
TEST_P(SceneLeft, WeaponRewardOnlyWarns) {
  const bool retry = GetParam();
  Ref<WeaponsManager> next;
  // The build list holds one scene made in code, at index 0. The builder runs when LoadScene is
  // called, so it takes next by reference and next must stay alive until then; retry is copied.
  engine().SetBuildList({{"next", [retry, &next](Engine& e, StagedScene& s, std::string&) {
                            testing_support::SceneBuilder scene(e);
                            if (!retry) {
                              scene.Object("Menu");
                            } else {
                              GameObject& p = scene.Object("Player", {.tag = "Player"});
                              next = p.AddComponent<WeaponsManager>();
                              next->GetBtn = scene.Object("GetButton", {.parent = &p});
                              next->weapons = {scene.Object("Model0", {.parent = &p})};
                              // The new player is set up as if already standing in a zone. A
                              // reward that reached it by mistake would therefore have something
                              // to equip and a zone to use up, and the last checks would see it.
                              next->getobject = scene.Object("Sword-1", {.tag = "Weapon"});
                              scene.Object("Reach").AddComponent<EnemyManager>();
                              scene.Object("RewardAds").AddComponent<RewardedVideoAdz>();
                            }
                            scene.MoveTo(s);
                            return true;
                          }}});
  BuildRewards();
  MakeReady(kRV);
  dispatcher->setvalue(1);
  Frames(1);
  ASSERT_EQ(shows(kRV), 1);
  ASSERT_TRUE(engine().LoadScene(0));
  Frames(2);
  // The old requester went with its scene. In the retry case the new scene has one of its own, so
  // this asks about the old Ref and not about ins.
  ASSERT_FALSE(requester);
  ASSERT_TRUE(ads) << "the manager is kept";
  ASSERT_EQ(static_cast<bool>(next), retry);
  const int held = Prefs::GetInt("weapon", -99);  // attack mode clears it as its scene goes
  const size_t mark = Mark();
  Reward();
  Close(kRV);
  // No "Reward Game1" here, unlike in ReceiverGone, where the requester is still alive when the
  // reward arrives.
  EXPECT_EQ(Lines(LogLevel::Warning, mark),
            std::vector<std::string>{"reward for the weapon dropped: its receiver is gone"});
  EXPECT_TRUE(Lines(LogLevel::Error, mark).empty());
  EXPECT_EQ(Prefs::GetInt("weapon", -99), held);
  EXPECT_FALSE(pendingReward());
  if (retry) {
    EXPECT_TRUE(engine().Find("Sword-1")) << "the new scene's zone stays";
    // Model0 starts active in the new scene, so still being active means that no other weapon was
    // equipped over it.
    EXPECT_TRUE(next->weapons[0]->activeSelf());
    EXPECT_TRUE(next->GetBtn->activeSelf());
  }
}
// Bool() runs the test with false and then true, named Home and Retry.
INSTANTIATE_TEST_SUITE_P(Road, SceneLeft, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Retry" : "Home"; });

// The scene's hunger button asks for kind 3 through its binding.
TEST_F(Rewards, LoadsFromASceneFileWithTheHungerButtonBound) {
  // This scene has no player, since the test ends at the request for a video and no reward is
  // paid.
  sandbox().SetSettings({.autoplay = false});
  LoadSceneText(R"({ "objects": [
    { "name": "Remote", "components": [ { "component": "RemoteSetting", "Adon": true } ] },
    { "name": "Ads", "components": [ { "component": "AdsManager", "Maxmediation": { "IsRewardVideoShow": true } } ] },
    { "name": "RewardAds", "components": [ { "component": "RewardedVideoAdz" }, { "component": "RewardedLoadingAds" } ] },
    { "name": "Refill", "components": [ { "component": "Button",
        "onClick": [ { "object": "RewardAds", "component": "RewardedLoadingAds", "method": "setvalue", "arg": 3 } ] } ] }
  ] })",
                "game.json");
  ASSERT_TRUE(RewardedVideoAdz::ins);
  // Shows that the requester found the manager from the same file when it was created; without it
  // the click would ask for nothing.
  ASSERT_TRUE(RewardedVideoAdz::ins->mediation == AdsManager::instance);
  Ref<Button> button = engine().Find("Refill")->GetComponent<Button>();
  ASSERT_TRUE(button);
  // The scene text names no rewarded unit, so the id is read back from the manager instead of
  // being repeated here.
  const std::string unit = AdsManager::instance->Maxmediation.ApplovinRewarded;
  const int before = sandbox().requestCount(AdNetwork::Max, unit);
  ASSERT_TRUE(button->Click());
  // The 3 comes from "arg" in the button's binding, so this and the next check show that the
  // argument reached setvalue.
  EXPECT_EQ(Prefs::GetInt("Reward", -99), 3);
  EXPECT_EQ(engine().Find("RewardAds")->GetComponent<RewardedLoadingAds>()->chkreward, 3);
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, unit) - before, 1) << "nothing ready: a new video is asked for";
}

}  // namespace
