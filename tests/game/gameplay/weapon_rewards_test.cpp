// Weapon rewards: a zone's name picks the weapon, the zone that earned the reward wins over the
// one held now, a reward with no zone still shows the held weapon; the coin reward's clamp, its
// save, message and log line, and a balance that never overflows.
#include "game/gameplay/weapons_manager.h"

#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/player_wallet.h"
#include "support/engine_fixture.h"

#include <cctype>
#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Stage shared by the reward tests: one player with the manager and its models, and an optional
// wallet. Each test calls Build itself, because one of them needs the stage without a wallet.
class Rewards : public EngineTest {
 protected:
  void Build(bool withWallet = true) {
    auto scene = Stage();
    GameObject& p = scene.Object("Player", {.tag = "Player"});
    AnimatorParameter magnitude;
    magnitude.name = "InputMagnitude";
    p.AddComponent<Animator>()->controller.parameters = {magnitude};
    arsenal = p.AddComponent<WeaponsManager>();
    // Model i goes in at index i and starts inactive, so an index from shownModels can be compared
    // directly with the stored "weapon" number.
    for (int i = 0; i < 8; ++i)
      arsenal->weapons.push_back(scene.Object("Model" + std::to_string(i), {.parent = &p, .active = false}));
    arsenal->GetBtn = scene.Object("GetButton");
    scene.Object("Reach").AddComponent<EnemyManager>()->player = p;
    if (withWallet) {
      GameObject& w = scene.Object("Wallet");
      wallet = w.AddComponent<PlayerWallet>();
      wallet->coinsText = scene.Object("Coins", {.parent = &w}).AddComponent<Text>();
    }
    scene.Commit();
  }
  // A bare named object is enough here: the tests hand the zone to the manager themselves, through
  // getobject or RememberRewardZone, so it needs no tag or collider.
  Ref<GameObject> Zone(const std::string& name) { return Make(name); }
  // Lists every active model, so comparing with a one-element vector also proves that the other
  // seven are off.
  std::vector<int> shownModels() const {
    std::vector<int> on;
    for (size_t i = 0; i < arsenal->weapons.size(); ++i)
      if (arsenal->weapons[i]->activeSelf()) on.push_back(static_cast<int>(i));
    return on;
  }
  // Turns an optional index into the list shownModels should return; nullopt becomes the empty
  // list, meaning no model is shown.
  static std::vector<int> Only(std::optional<int> i) { return i ? std::vector<int>{*i} : std::vector<int>{}; }

  Ref<WeaponsManager> arsenal;
  Ref<PlayerWallet> wallet;
};

TEST_F(Rewards, SwordZoneGivesWeaponFourAndGoes) {
  Build();
  // Another model is on beforehand, so the expected {4} also shows that the reward hides the
  // previous weapon.
  arsenal->weapons[1]->SetActive(true);
  Ref<GameObject> zone = Zone("Sword-1");
  arsenal->getobject = zone;
  arsenal->GiveReward();
  EXPECT_EQ(Prefs::GetInt("weapon"), 4);
  EXPECT_EQ(shownModels(), std::vector<int>{4});
  EXPECT_FALSE(arsenal->GetBtn->activeSelf());
  // No frame has run since GiveReward, so the reference can be empty only if the zone was
  // destroyed inside the call and not at the end of a frame.
  EXPECT_FALSE(zone) << "destroyed at once";
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

struct NameCase {
  const char* zone;
  std::optional<int> weapon;  // nullopt: no row matches
};
class ZoneNames : public Rewards, public testing::WithParamInterface<NameCase> {};
TEST_P(ZoneNames, PickTheWeaponExactlyOrKeepTheHeldOne) {
  Build();
  // The stored 6 is what an unmatched name must leave in place: "axe-1" has no weapon in the
  // table, value_or gives 6, and model 6 is expected to be shown.
  Prefs::SetInt("weapon", 6);
  Ref<GameObject> zone = Zone(GetParam().zone);
  arsenal->getobject = zone;
  arsenal->GiveReward();
  const int expected = GetParam().weapon.value_or(6);
  EXPECT_EQ(Prefs::GetInt("weapon"), expected);
  EXPECT_EQ(shownModels(), std::vector<int>{expected});
  EXPECT_FALSE(zone) << "a zone of any name is used up";
}
// The last four rows pin down exact matching: a different case, a trailing space, a name cut short
// and an empty name all miss. "Axe" has its own row although "Axe-1" begins with it, so the whole
// name has to be compared, not a prefix.
const NameCase kNames[] = {
    {"Axe-1", 0},     {"Fantasy_Axe2H", 1},    {"Axe-2", 2},       {"Axe", 3},
    {"Sword-1", 4},   {"kitchen_knife-1", 5},  {"knifeD-1", 6},    {"Machete-1", 7},
    {"axe-1", {}},    {"Axe-1 ", {}},          {"Sword", {}},      {"", {}},
};
// Test names must be unique and may hold only letters, digits and underscores. The index keeps
// apart names that differ little once cleaned: "Axe-1" becomes Case0_Axe_1 and "Axe-1 " becomes
// Case9_Axe_1_. The empty name still gets Case11_.
INSTANTIATE_TEST_SUITE_P(Table, ZoneNames, testing::ValuesIn(kNames), [](const testing::TestParamInfo<NameCase>& i) {
  std::string n = "Case" + std::to_string(i.index) + "_";
  // The cast matters where char is signed, since isalnum is undefined for negative values other
  // than EOF.
  for (const char ch : std::string(i.param.zone)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

// An empty stored means the key was never written, which differs from storing 0; an empty shown
// means that no model may be on.
struct UnknownCase {
  const char* name;
  std::optional<int> stored;
  std::optional<int> shown;
};
class UnknownZone : public Rewards, public testing::WithParamInterface<UnknownCase> {};
TEST_P(UnknownZone, ShowsTheStoredWeaponAndStillDestroysTheZone) {
  Build();
  // The key is left absent when the case has no stored value, so that HasKey afterwards can tell
  // whether the reward wrote one.
  if (GetParam().stored) Prefs::SetInt("weapon", *GetParam().stored);
  // Model 5 is expected in neither case, so it has to be switched off even when nothing replaces
  // it.
  arsenal->weapons[5]->SetActive(true);
  Ref<GameObject> zone = Zone("Crossbow");
  arsenal->getobject = zone;
  arsenal->GiveReward();
  EXPECT_EQ(shownModels(), Only(GetParam().shown));
  EXPECT_EQ(Prefs::HasKey("weapon"), GetParam().stored.has_value()) << "nothing is written";
  EXPECT_FALSE(zone);
}
// Without the key the weapon counts as 0 and the first model appears. A stored -1 is no model's
// index, so all eight end up off.
const UnknownCase kUnknown[] = {
    {"FreshInstallShowsTheFirst", std::nullopt, 0},
    {"ClearedAttackModeShowsNone", -1, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Stored, UnknownZone, testing::ValuesIn(kUnknown),
                         [](const testing::TestParamInfo<UnknownCase>& i) { return std::string(i.param.name); });

// Which zone a reward goes to: the one whose bar asked for it, while it lives; else the one held.
enum class Slot { None, Sword, Axe, SwordGone };
// remembered and held say which zone goes into RememberRewardZone and which into getobject.
// SwordGone in either place means the sword zone is handed over alive and destroyed before the
// reward is given.
struct ZoneCase {
  const char* name;
  Slot remembered, held;
  int weapon;  // the stored weapon afterwards (2 before)
  bool swordGone, axeGone, warned;
};
class RewardZone : public Rewards, public testing::WithParamInterface<ZoneCase> {};
TEST_P(RewardZone, GoesToTheZoneThatEarnedIt) {
  const ZoneCase& c = GetParam();
  Build();
  Prefs::SetInt("weapon", 2);
  Ref<GameObject> sword = Zone("Sword-1"), axe = Zone("Axe");
  // Sword and SwordGone both give the sword zone; the destruction further down is what makes them
  // differ.
  const auto pick = [&](Slot s) { return s == Slot::Axe ? axe : s == Slot::None ? Ref<GameObject>() : sword; };
  // RememberRewardZone takes an object and not a Ref, so an empty slot has to skip the call
  // instead of dereferencing nothing.
  if (c.remembered != Slot::None) arsenal->RememberRewardZone(*pick(c.remembered));
  arsenal->getobject = pick(c.held);
  // Destroyed only after the manager has been given the zone, so that it is left with a reference
  // to a dead object. The frame lets the destruction take effect before the reward.
  if (c.remembered == Slot::SwordGone || c.held == Slot::SwordGone) {
    Destroy(*sword);
    Frames(1);
  }
  arsenal->GiveReward();
  EXPECT_EQ(Prefs::GetInt("weapon"), c.weapon);
  EXPECT_EQ(shownModels(), std::vector<int>{c.weapon}) << "steps 2 to 4 run in every case";
  EXPECT_FALSE(arsenal->GetBtn->activeSelf());
  // True whether the reward used the sword up or the test destroyed it above, so the table expects
  // swordGone in the SwordGone rows too.
  EXPECT_EQ(!sword, c.swordGone);
  EXPECT_EQ(!axe, c.axeGone);
  EXPECT_EQ(Log::Count(LogLevel::Warning), c.warned ? 1u : 0u);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
// With both zones alive the remembered sword gives 4 and the axe survives. With the sword gone the
// held axe gives 3 and is used up. With neither left, the stored 2 stays, its model is shown and
// one warning is logged.
const ZoneCase kZones[] = {
    {"RememberedWinsOverTheZoneWalkedIntoSince", Slot::Sword, Slot::Axe, 4, true, false, false},
    {"RememberedStillCountsAfterThePlayerLeft", Slot::Sword, Slot::None, 4, true, false, false},
    {"RememberedZoneGoneFallsBackToTheHeldOne", Slot::SwordGone, Slot::Axe, 3, true, true, false},
    {"HeldZoneAloneAsBefore", Slot::None, Slot::Axe, 3, false, true, false},
    {"NeitherWarnsAndShowsTheHeldWeapon", Slot::None, Slot::None, 2, false, false, true},
    {"OnlyDestroyedZonesCountAsNeither", Slot::SwordGone, Slot::SwordGone, 2, true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Zones, RewardZone, testing::ValuesIn(kZones),
                         [](const testing::TestParamInfo<ZoneCase>& i) { return std::string(i.param.name); });

// The first reward uses up the remembered sword and stores 4. The second must then take the held
// axe and store 3.
TEST_F(Rewards, ARememberedZoneServesOneRewardOnly) {
  Build();
  Ref<GameObject> sword = Zone("Sword-1");
  arsenal->RememberRewardZone(*sword);
  arsenal->GiveReward();
  Ref<GameObject> axe = Zone("Axe");
  arsenal->getobject = axe;
  arsenal->GiveReward();
  EXPECT_EQ(Prefs::GetInt("weapon"), 3);
  EXPECT_FALSE(axe);
}

// coins is the balance expected after one reward in a fresh wallet: 1000 times the multiplier held
// within 1 to 3, so 5 gives 3000 and -4 gives 1000.
struct CoinCase {
  int multiplier;
  int coins;
};
class CoinReward : public Rewards, public testing::WithParamInterface<CoinCase> {};
TEST_P(CoinReward, MultipliesWithinOneToThreeSavesShowsAndLogsTheMultiplierAsPassed) {
  Build();
  // Starts from a stopped clock so that the check for a time scale of 1 proves the reward restored
  // it.
  Time::SetTimeScale(0);
  // An unrelated change is left pending. HasUnsavedChanges can turn false only if the reward
  // saves, not merely sets, the preferences.
  Prefs::SetString("unsaved", "x");
  arsenal->GetEnoughMoneyRewardedx(GetParam().multiplier);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_EQ(wallet->coins, GetParam().coins);
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), GetParam().coins);
  EXPECT_FALSE(engine().prefs().HasUnsavedChanges());
  EXPECT_EQ(wallet->coinsText->text, "$" + std::to_string(GetParam().coins));
  // The line carries the multiplier as passed while the balance uses the clamped one: for 5 it
  // reads "x5, new balance: 3000".
  const std::string line = Format(" Coins multiplied x{0}, new balance: {1}", GetParam().multiplier, GetParam().coins);
  ASSERT_FALSE(Log::Captured().empty());
  EXPECT_EQ(Log::Captured().back().text, line);
  EXPECT_EQ(Log::Captured().back().level, LogLevel::Info);
}
INSTANTIATE_TEST_SUITE_P(Multipliers, CoinReward,
                         testing::Values(CoinCase{2, 2000}, CoinCase{3, 3000}, CoinCase{5, 3000}, CoinCase{1, 1000},
                                         CoinCase{0, 1000}, CoinCase{-4, 1000}, CoinCase{INT_MAX, 3000}),
                         [](const testing::TestParamInfo<CoinCase>& i) {
                           // A minus sign is not allowed in a test name, so -4 is spelled
                           // "Minus4x".
                           const int m = i.param.multiplier;
                           return (m < 0 ? "Minus" + std::to_string(-m) : std::to_string(m)) + "x";
                         });

TEST_F(Rewards, DoublingsHoldAtTheTopAndNeverTurnNegative) {
  Build();
  // 1000 doubled 21 times is 2097152000, the last doubling that fits an int. One more would be
  // 4194304000, above INT_MAX at 2147483647, so the balance must stop there.
  for (int i = 1; i <= 21; ++i) arsenal->GetEnoughMoneyRewardedx(2);
  EXPECT_EQ(wallet->coins, 2097152000);
  arsenal->GetEnoughMoneyRewardedx(2);
  EXPECT_EQ(wallet->coins, INT_MAX) << "the 22nd doubling would overflow";
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), INT_MAX);
  // Tripling from the top must also stay there, and the text and the log line must show the held
  // balance.
  arsenal->GetEnoughMoneyRewardedx(3);
  EXPECT_EQ(wallet->coins, INT_MAX);
  EXPECT_EQ(wallet->coinsText->text, "$2147483647");
  EXPECT_TRUE(Logged(LogLevel::Info, " Coins multiplied x3, new balance: 2147483647"));
}

// The time scale comes back even though there is nobody to pay. No key, message or error may
// result from the missing wallet.
TEST_F(Rewards, WithoutAWalletTheCoinRewardOnlyRestoresTheTimeScale) {
  Build(false);
  Time::SetTimeScale(0);
  arsenal->GetEnoughMoneyRewardedx(2);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_FALSE(Prefs::HasKey("PlayerCoins"));
  EXPECT_FALSE(Logged(LogLevel::Info, "Coins multiplied"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The manager enabled last is the instance: the second one takes over on creation, and switching
// the first back on returns it.
TEST_F(Rewards, TheInstanceIsSetWhenEnabled) {
  Build();
  EXPECT_TRUE(WeaponsManager::instance == arsenal);
  arsenal->SetEnabled(false);
  Ref<WeaponsManager> second = Make("Other").AddComponent<WeaponsManager>();
  EXPECT_TRUE(WeaponsManager::instance == second);
  arsenal->SetEnabled(true);
  EXPECT_TRUE(WeaponsManager::instance == arsenal);
}

TEST_F(Rewards, LoadsFromASceneFile) {
  // Only five weapons are listed, just enough for "Sword-1", whose weapon 4 is the last index.
  // Links to inactive objects must resolve too, as all five models start switched off.
  const char* json = R"({ "objects": [
    { "name": "Player", "components": [ { "component": "Animator" },
        { "component": "WeaponsManager", "weapons": ["Axe-1", "Fantasy", "Axe-2", "Axe", "Sword"],
          "GetBtn": "Get", "getobject": "Sword-1" } ] },
    { "name": "Axe-1", "active": false }, { "name": "Fantasy", "active": false }, { "name": "Axe-2", "active": false },
    { "name": "Axe", "active": false }, { "name": "Sword", "active": false },
    { "name": "Get" },
    { "name": "Sword-1" },
    { "name": "Reach", "components": [ { "component": "EnemyManager", "player": "Player" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  ASSERT_TRUE(WeaponsManager::instance);
  WeaponsManager::instance->GiveReward();
  EXPECT_EQ(Prefs::GetInt("weapon"), 4);
  // Sword started inactive and Get active. Find is expected to see the first and miss the second,
  // so it serves here as a check of what the reward switched on and off.
  EXPECT_TRUE(engine().Find("Sword"));
  EXPECT_FALSE(engine().Find("Get"));
  EXPECT_FALSE(engine().Find("Sword-1"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
