// The first-run consent screen: a fresh install waits for the player, the OK press stores and
// hands over consent and leads to the menu 10 s of real time later, a stored answer shows the
// splash at once, a withdrawal asks again on the next start, the panel swap and the two links.
#include "game/ads/placements/ads_consent_first_controller.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sdk/ad_sandbox/ad_sandbox.h"
#include "support/engine_fixture.h"

using namespace engine;
using game::AdsConsentFirstController;
using testing_support::EngineTest;

namespace {

// The start scene's screen as the scene file gives it: the unticked panel showing, the ticked one
// (with the OK button) hidden, the splash left on so the screen's own hiding shows.
const char* kStartScene = R"({ "objects": [
  { "name": "Consent", "components": [
      { "component": "AdsConsentFirstController", "consentad_untickpanel": "Untick",
        "consenttad_tickpanel": "Tick", "UserSplash": "Splash" } ] },
  { "name": "Untick", "components": [ { "component": "Button",
      "onClick": [ { "object": "Consent", "component": "AdsConsentFirstController", "method": "On_tickbutton" } ] } ] },
  { "name": "Tick", "active": false },
  { "name": "Ok", "parent": "Tick", "components": [ { "component": "Button",
      "onClick": [ { "object": "Consent", "component": "AdsConsentFirstController", "method": "Okbutton" } ] } ] },
  { "name": "Untickbox", "parent": "Tick", "components": [ { "component": "Button",
      "onClick": [ { "object": "Consent", "component": "AdsConsentFirstController", "method": "On_Untickbutton" } ] } ] },
  { "name": "Privacy", "components": [ { "component": "Button",
      "onClick": [ { "object": "Consent", "component": "AdsConsentFirstController", "method": "PrivacyOpen" } ] } ] },
  { "name": "Splash" }
] })";
const char* kMenuScene = R"({ "objects": [ { "name": "MainMenu" } ] })";

// The start scene and the main menu as build indices 0 and 1.
void UseBuildList(Engine& e) {
  const auto entry = [](std::string label, const char* json) {
    return SceneEntry{label, [json, label](Engine& e, StagedScene& s, std::string& error) {
                        return SceneFiles::ReadScene(e, json, label, s, error);
                      }};
  };
  e.SetBuildList({entry("start.json", kStartScene), entry("menu.json", kMenuScene)});
}

bool MaxConsent() { return sdk::AdSandbox::Get().maxUserConsent(); }

class ConsentScreen : public EngineTest {
 protected:
  void Start() {
    UseBuildList(engine());
    engine().LoadScene(0);
    Frames(1);  // created, enabled and started
    ASSERT_EQ(engine().activeSceneIndex(), 0);
    screen = engine().Find("Consent")->GetComponent<AdsConsentFirstController>();
    // Find sees only active objects: the panels are read through the screen's links.
    untick = screen->consentad_untickpanel;
    tick = screen->consenttad_tickpanel;
    splash = screen->UserSplash;
  }
  void Click(const char* path) { ASSERT_TRUE(engine().Find(path)->GetComponent<Button>()->Click()) << path; }
  int Scene() { return engine().activeSceneIndex(); }
  double Now() const { return Time::realtimeSinceStartup(); }
  // Steps until the main menu is up; the real time that took from `since`.
  double UntilMenu(double since) {
    if (FramesUntil([&] { return Scene() == 1; }, 1200) < 0) return -1;
    EXPECT_TRUE(engine().Find("MainMenu"));
    return Now() - since;
  }

  Ref<AdsConsentFirstController> screen;
  Ref<GameObject> untick, tick, splash;
};

TEST_F(ConsentScreen, AFreshInstallAsksAndWaitsForAPress) {
  Time::SetTimeScale(0);  // left paused by an earlier scene; the screen sets it back
  Start();
  EXPECT_TRUE(untick->activeSelf());
  EXPECT_FALSE(tick->activeSelf());
  EXPECT_FALSE(splash->activeSelf());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  RealSeconds(60);
  EXPECT_EQ(Scene(), 0);
  EXPECT_FALSE(Prefs::HasKey("ConsentAd"));
  EXPECT_FALSE(MaxConsent());
  EXPECT_EQ(Log::Count(LogLevel::Error) + Log::Count(LogLevel::Warning), 0u);
}

TEST_F(ConsentScreen, OkStoresAndPassesConsentAndLeadsToTheMenuTenRealSecondsLater) {
  Start();
  RealSeconds(3);
  Click("Untick");  // ticked: the OK button shows
  Click("Tick/Ok");
  const double pressed = Now();
  EXPECT_TRUE(splash->activeSelf());
  EXPECT_FALSE(untick->activeSelf());
  EXPECT_FALSE(tick->activeSelf());
  EXPECT_EQ(Prefs::GetInt("ConsentAd", -1), 1);
  EXPECT_TRUE(MaxConsent()) << "MAX hears it at once";

  Time::SetTimeScale(0);  // the splash runs on real time
  RealSeconds(9.9);
  EXPECT_EQ(Scene(), 0);
  EXPECT_NEAR(UntilMenu(pressed), 10, 2.5 / 60) << "the wait, then the load at the next frame";
}

TEST_F(ConsentScreen, ASecondOkWhileWaitingLeavesTheFirstWaitToLoad) {
  Start();
  Click("Untick");
  Click("Tick/Ok");
  const double pressed = Now();
  RealSeconds(4);
  screen->Okbutton();
  EXPECT_NEAR(UntilMenu(pressed), 10, 2.5 / 60);
  RealSeconds(10);
  EXPECT_EQ(Scene(), 1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u) << "the second wait ended with its scene";
}

TEST_F(ConsentScreen, StoredConsentShowsTheSplashAtOnceAndMovesOnByItself) {
  Prefs::SetInt("ConsentAd", 1);
  Time::SetTimeScale(0);
  const double started = Now();
  Start();
  EXPECT_FALSE(untick->activeSelf());
  EXPECT_TRUE(splash->activeSelf());
  EXPECT_FALSE(tick->activeSelf()) << "left as the scene set it";
  EXPECT_EQ(Time::timeScale(), 1.0f);
  Time::SetTimeScale(0);
  RealSeconds(9.8);
  EXPECT_EQ(Scene(), 0);
  EXPECT_NEAR(UntilMenu(started), 10, 3.5 / 60) << "no press needed";
}

// Ticking and unticking swap the panels and nothing else.
struct SwapCase {
  const char* name;
  std::vector<const char*> presses;
  bool tickShown;
};
class PanelSwap : public ConsentScreen, public testing::WithParamInterface<SwapCase> {};
TEST_P(PanelSwap, OnlySwapsThePanels) {
  Start();
  for (const char* method : GetParam().presses) ASSERT_TRUE(engine().CallMethod(*screen, method));
  EXPECT_EQ(tick->activeSelf(), GetParam().tickShown);
  EXPECT_EQ(untick->activeSelf(), !GetParam().tickShown);
  EXPECT_FALSE(splash->activeSelf());
  EXPECT_FALSE(Prefs::HasKey("ConsentAd"));
  EXPECT_FALSE(MaxConsent());
  RealSeconds(12);
  EXPECT_EQ(Scene(), 0);
}
const SwapCase kSwaps[] = {
    {"Tick", {"On_tickbutton"}, true},
    {"TickThenUntick", {"On_tickbutton", "On_Untickbutton"}, false},
    {"UntickWhenUnticked", {"On_Untickbutton"}, false},
    {"TickTwice", {"On_tickbutton", "On_tickbutton"}, true},
};
INSTANTIATE_TEST_SUITE_P(ConsentScreen, PanelSwap, testing::ValuesIn(kSwaps),
                         [](const testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

TEST_F(ConsentScreen, TheMainButtonAndTheWithdrawalWriteTheAnswerAndPassItOn) {
  Start();
  screen->On_consentokMainbutton();
  EXPECT_EQ(Prefs::GetInt("ConsentAd", -1), 1);
  EXPECT_TRUE(MaxConsent());
  screen->On_withdraw();
  EXPECT_EQ(Prefs::GetInt("ConsentAd", -1), 0);
  EXPECT_FALSE(MaxConsent());
  EXPECT_TRUE(untick->activeSelf()) << "neither moves a panel";
  EXPECT_FALSE(splash->activeSelf());
  RealSeconds(12);
  EXPECT_EQ(Scene(), 0) << "neither starts the wait";
}

TEST_F(ConsentScreen, PrivacyOpensTheAddressFromSettings) {
  Start();
  const std::string link = SettingsFile::Get("privacy").GetString("PrivacyLink");
  ASSERT_EQ(link.rfind("https://", 0), 0u) << "assets/settings/privacy.json holds the page";
  EXPECT_EQ(screen->PrivacyLink, link);
  Click("Privacy");
  EXPECT_EQ(engine().openedUrls(), std::vector<std::string>{link});
  engine().SetInternetReachability(NetworkReachability::NotReachable);
  Click("Privacy");
  EXPECT_EQ(engine().openedUrls().size(), 2u) << "opened without a reachability test";
}

TEST_F(ConsentScreen, AnEmptyOrForeignPrivacyLinkOpensNothing) {
  Start();
  screen->PrivacyLink = "";
  Click("Privacy");
  EXPECT_TRUE(engine().openedUrls().empty());
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << "an empty link is not even handed to the URL service";
  screen->PrivacyLink = "file:///etc/passwd";
  Click("Privacy");
  EXPECT_TRUE(engine().openedUrls().empty());
  EXPECT_TRUE(Logged(LogLevel::Warning, "OpenURL refused 'file:///etc/passwd'"));
}

TEST_F(ConsentScreen, MoreAppsOpensNothingOnlineOrOffline) {
  Start();
  for (NetworkReachability r : {NetworkReachability::ReachableViaLocalAreaNetwork,
                                NetworkReachability::ReachableViaCarrierDataNetwork, NetworkReachability::NotReachable}) {
    engine().SetInternetReachability(r);
    screen->MoreApps();
  }
  EXPECT_TRUE(engine().openedUrls().empty());
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
  EXPECT_EQ(Scene(), 0);
}

// Whole runs of the app on one data folder: the answer outlives the run, and only a given one
// skips the question.
class ConsentRuns : public testing::Test {
 protected:
  void SetUp() override {
    Log::SetConsole(false);
    dir_ = testing_support::MakeTempDir("wh_consent");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  struct Seen {
    bool asked = false;  // the unticked panel up, no splash
    bool maxConsent = false;
  };
  // One start of the app: the screen's first frame, then `press`, then a second, then quit.
  Seen Run(const std::function<void(AdsConsentFirstController&)>& press = {}) {
    auto o = testing_support::QuietOptions();
    o.dataDir = dir_;
    Engine e(std::move(o));
    UseBuildList(e);
    e.LoadScene(0);
    e.Step();
    Seen seen;
    AdsConsentFirstController& screen = *e.Find("Consent")->GetComponent<AdsConsentFirstController>();
    seen.asked = screen.consentad_untickpanel->activeSelf() && !screen.UserSplash->activeSelf();
    if (press) press(screen);
    for (int i = 0; i < 60; ++i) e.Step();
    seen.maxConsent = sdk::AdSandbox::Get().maxUserConsent();
    EXPECT_TRUE(e.Shutdown());
    return seen;
  }

  std::filesystem::path dir_;
};

TEST_F(ConsentRuns, AWithdrawalAsksAgainOnTheNextStart) {
  EXPECT_TRUE(Run().asked) << "first start";
  const Seen given = Run([](AdsConsentFirstController& s) { s.Okbutton(); });
  EXPECT_TRUE(given.maxConsent);
  EXPECT_FALSE(Run().asked) << "consent stored: the splash";

  const Seen withdrawn = Run([](AdsConsentFirstController& s) { s.On_withdraw(); });
  EXPECT_FALSE(withdrawn.asked) << "this start still had consent stored";
  EXPECT_FALSE(withdrawn.maxConsent) << "the withdrawal reaches MAX at once";
  EXPECT_TRUE(Run().asked) << "after the withdrawal the screen asks again";
}

}  // namespace
