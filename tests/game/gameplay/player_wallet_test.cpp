// The wallet: the balance read on the first frame, "$" and the number, spending only what is there,
// adding nothing for a negative amount, saving each change at once and holding at the top.
#include "game/gameplay/player_wallet.h"

#include "support/engine_fixture.h"

#include <climits>
#include <optional>
#include <string>

using namespace engine;
using game::PlayerWallet;
using testing_support::EngineTest;

namespace {

// The store is filled first if a balance is wanted, then Build makes the wallet and runs its first
// frame, and the checks read the balance, the label and the store. A key set after Build comes too
// late for that first read.
class Wallet : public EngineTest {
 protected:
  void Build(std::optional<int> sceneCoins = std::nullopt, bool withText = true) {
    auto scene = Stage();
    GameObject& w = scene.Object("Wallet");
    wallet = w.AddComponent<PlayerWallet>();
    // Set before Commit, so the first frame finds it as the fallback for an absent key; with no
    // value given the component keeps its own 1000.
    if (sceneCoins) wallet->coins = *sceneCoins;
    if (withText) wallet->coinsText = scene.Object("Coins", {.parent = &w}).AddComponent<Text>();
    scene.Commit();
  }
  std::string shown() const { return wallet->coinsText->text; }
  // Marks the store changed, so a later clean store shows that a save came after it.
  static void Dirty() { Prefs::SetString("other", "x"); }
  // A store that was never touched counts as saved too, so this proves a save only after Dirty.
  bool saved() { return !engine().prefs().HasUnsavedChanges(); }

  Ref<PlayerWallet> wallet;
};

struct StartCase {
  const char* name;
  std::optional<int> stored, scene;
  int coins;
};
class WalletStart : public Wallet, public testing::WithParamInterface<StartCase> {};
TEST_P(WalletStart, ReadsTheStoredBalanceWithTheFieldAsDefault) {
  if (GetParam().stored) Prefs::SetInt("PlayerCoins", *GetParam().stored);
  Build(GetParam().scene);
  EXPECT_EQ(wallet->coins, GetParam().coins);
  EXPECT_EQ(shown(), "$" + std::to_string(GetParam().coins));
}
// The stored 0 against a scene value of 5000 tells a present key from an absent one: taking 0 for
// "nothing stored" would give 5000.
const StartCase kStarts[] = {
    {"FreshInstall", std::nullopt, std::nullopt, 1000},
    {"StoredBalance", 250, std::nullopt, 250},
    {"StoredWinsOverTheScene", 0, 5000, 0},
    {"SceneValueWhenNothingStored", std::nullopt, 42, 42},
};
INSTANTIATE_TEST_SUITE_P(Balances, WalletStart, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST_F(Wallet, HasComparesWithTheBalance) {
  Build();
  EXPECT_TRUE(wallet->Has(999));
  EXPECT_TRUE(wallet->Has(1000));
  EXPECT_FALSE(wallet->Has(1001));
}

TEST_F(Wallet, SpendingTooMuchChangesNothingAndSpendingAllLeavesZero) {
  Build();
  Dirty();
  EXPECT_FALSE(wallet->Spend(1500));
  EXPECT_EQ(wallet->coins, 1000);
  // Build falls back to 1000 without writing the key, and the refused Spend must not create it
  // either.
  EXPECT_FALSE(Prefs::HasKey("PlayerCoins"));
  EXPECT_FALSE(saved());
  EXPECT_TRUE(wallet->Spend(1000));
  EXPECT_EQ(wallet->coins, 0);
  // The default of -1 keeps a stored 0 apart from a missing key.
  EXPECT_EQ(Prefs::GetInt("PlayerCoins", -1), 0);
  EXPECT_TRUE(saved());
  EXPECT_EQ(shown(), "$0");
}

TEST_F(Wallet, NegativeAddAddsNothingButStillSavesAndShows) {
  Build();
  // The balance stays at 1000 here, so the replaced text can only come from Add refreshing the
  // label.
  wallet->coinsText->text = "stale";
  Dirty();
  wallet->Add(-5);
  EXPECT_EQ(wallet->coins, 1000);
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), 1000);
  EXPECT_TRUE(saved());
  EXPECT_EQ(shown(), "$1000");
  wallet->Add(250);
  EXPECT_EQ(wallet->coins, 1250);
  EXPECT_EQ(shown(), "$1250");
}

TEST_F(Wallet, AddingHoldsAtTheTopOfTheRange) {
  Build(INT_MAX - 5);
  // INT_MAX - 5 + 10 does not fit an int, so the limit has to be applied without forming that sum
  // as an int.
  wallet->Add(10);
  EXPECT_EQ(wallet->coins, INT_MAX);
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), INT_MAX);
  wallet->Add(INT_MAX);
  EXPECT_EQ(wallet->coins, INT_MAX);
  EXPECT_EQ(shown(), "$2147483647") << "no separators";
}

TEST_F(Wallet, WithoutATextTheBalanceStillChangesAndSaves) {
  Build(std::nullopt, false);
  EXPECT_TRUE(wallet->Spend(300));
  wallet->Add(50);
  // 1000 - 300 + 50: the store follows both changes although there is no label to write.
  EXPECT_EQ(Prefs::GetInt("PlayerCoins"), 750);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Wallet, TheUpdateUIMessageShowsTheBalance) {
  Build();
  // Written past Spend and Add, so the label keeps its old text until the message arrives.
  wallet->coins = 77;
  wallet->gameObject().SendMessage("UpdateUI");
  EXPECT_EQ(shown(), "$77");
}

TEST_F(Wallet, LoadsFromASceneFile) {
  // No balance is stored, so the file's 300 acts as the default.
  const char* json = R"({ "objects": [
    { "name": "Coins", "components": [ { "component": "Text" } ] },
    { "name": "Wallet", "components": [ { "component": "PlayerWallet", "coins": 300, "coinsText": "Coins" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  auto w = FindObjectOfType<PlayerWallet>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->coins, 300);
  EXPECT_EQ(engine().Find("Coins")->GetComponent<Text>()->text, "$300");
}

}  // namespace
