// The real start scene: the run's ad manager, remote switches and analytics manager, and the
// consent screen that leads to the main menu.
#include "game/ads/ads_manager.h"
#include "game/ads/placements/ads_consent_first_controller.h"
#include "game/frontend/menu_manager.h"
#include "game/services/firebase_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "support/engine_fixture.h"

using namespace engine;
using game::AdsConsentFirstController;
using game::AdsManager;
using game::FirebaseManager;
using game::RemoteSetting;
using testing_support::EngineTest;

namespace {

// Loads the real start scene, index 0 of the build list, and follows the consent screen from the
// first question to the main menu. LoadStart comes first in a test and fills screen, while stored
// preferences that should affect the visit are set before it. The tests then press buttons by
// path, advance real time, and compare the visible panel with the ConsentAd preference, the
// consent the ad sandbox received and the active scene. The managers created here are checked too,
// both on arrival and after another scene has replaced this one.
class StartScene : public EngineTest {
 protected:
  void LoadStart() {
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(0);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 0);
    Ref<GameObject> consent = engine().Find("Consent");
    ASSERT_TRUE(consent);
    screen = consent->GetComponent<AdsConsentFirstController>();
    ASSERT_TRUE(screen);
  }
  // A player's press on the button at `path`; false when it is not there or cannot be used.
  bool Press(const std::string& path) {
    Ref<GameObject> g = engine().Find(path);
    if (!g) return false;
    Ref<Button> b = g->GetComponent<Button>();
    return b && b->Click();
  }
  // Looks at all three panels, so a state with the unticked panel up together with another one
  // does not count as asking.
  bool asking() const {
    return screen->consentad_untickpanel->activeSelf() && !screen->consenttad_tickpanel->activeSelf() &&
           !screen->UserSplash->activeSelf();
  }

  // Start-up writes one line at error level, so the count must be exactly 1 and the text must
  // match; any further error fails. That line is not there yet right after LoadStart, so call this
  // only after real time has passed.
  static void ExpectOnlyTheAdStartUpsError() {
    EXPECT_EQ(Log::Count(LogLevel::Error), 1u);
    EXPECT_TRUE(Logged(LogLevel::Error, "Ads Initialize ............................"));
    EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
  }

  Ref<AdsConsentFirstController> screen;
};

TEST_F(StartScene, HoldsTheManagersWithTheKeysFromSettings) {
  LoadStart();
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);

  ASSERT_TRUE(AdsManager::instance);
  const AdsManager& ads = *AdsManager::instance;
  const SettingsFile& keys = SettingsFile::Get("ad_networks");
  ASSERT_TRUE(keys.loaded());
  EXPECT_EQ(ads.Maxmediation.MaxSdkKey, keys.GetString("max.MaxSdkKey"));
  // The equality above would also hold for a shortened key, because both sides come from the same
  // settings; the length catches that.
  EXPECT_EQ(ads.Maxmediation.MaxSdkKey.size(), 86u);
  EXPECT_EQ(ads.Maxmediation.ApplovinRewarded, keys.GetString("max.ApplovinRewarded"));
  EXPECT_EQ(ads.Maxmediation.ApplovinInterstitialId.size(), 16u);
  EXPECT_EQ(ads.adMobMediation.TestAppId, keys.GetString("admob.TestAppId"));
  EXPECT_TRUE(ads.Maxmediation.IsRewardVideoShow) << "rewarded videos must be able to pay";
  EXPECT_FALSE(ads.IsShowLoading);
  ASSERT_TRUE(ads.AdsLoading);
  EXPECT_FALSE(ads.AdsLoading->activeSelf());
  EXPECT_EQ(ads.AdsLoading->transform().parent(), &ads.gameObject().transform()) << "the overlay persists with it";

  EXPECT_EQ(sdk::AdSandbox::Get().maxSdkKey(), ads.Maxmediation.MaxSdkKey);
  for (const auto& line : Log::Captured())
    EXPECT_EQ(line.text.find(ads.Maxmediation.MaxSdkKey), std::string::npos) << "the SDK key is never logged";

  ASSERT_TRUE(RemoteSetting::HasInstance());
  EXPECT_TRUE(RemoteSetting::instance()->adsManager == AdsManager::instance);
  EXPECT_FALSE(RemoteSetting::instance()->Adon) << "ads stay off until a fetch says otherwise";
  EXPECT_TRUE(AdsManager::IsRemoveAds());
  EXPECT_TRUE(FirebaseManager::instance);
}

TEST_F(StartScene, ManagersOutliveItAndTheSwitchesStayReadable) {
  LoadStart();
  // Held from before the load so that identity can be compared afterwards. A manager created anew
  // in the next scene would pass a plain null check but not the comparison with these.
  const Ref<AdsManager> ads = AdsManager::instance;
  const Ref<FirebaseManager> analytics = FirebaseManager::instance;
  engine().LoadScene(2);
  Frames(2);
  ASSERT_EQ(engine().activeSceneIndex(), 2);
  EXPECT_TRUE(ads);
  EXPECT_TRUE(AdsManager::instance == ads);
  EXPECT_TRUE(ads->AdsLoading);
  EXPECT_TRUE(analytics);
  EXPECT_TRUE(FirebaseManager::instance == analytics);
  EXPECT_FALSE(engine().Find("RemoteSetting")) << "the switches' component ends with its scene";
  // The object is gone, yet instance() still answers with the same switch value and the same ad
  // manager, so later scenes can go on asking it.
  EXPECT_FALSE(RemoteSetting::instance()->Adon);
  EXPECT_TRUE(RemoteSetting::instance()->adsManager == ads);
}

TEST_F(StartScene, AFreshInstallAsksForConsentAndWaitsForAPress) {
  LoadStart();
  EXPECT_TRUE(asking()) << "the unticked panel, no splash";
  // Three times the ten seconds the splash waits, so a countdown that had started without an
  // answer would have left the scene by now.
  RealSeconds(30);
  EXPECT_EQ(engine().activeSceneIndex(), 0);
  EXPECT_TRUE(asking());
  // The fallback of -1 tells a preference that was never stored from a stored 0, which is what
  // withdrawing writes.
  EXPECT_EQ(Prefs::GetInt("ConsentAd", -1), -1) << "nothing answered for the player";
  ExpectOnlyTheAdStartUpsError();
}

TEST_F(StartScene, TickingAndOkStoreConsentAndTheMenuFollowsTenSecondsLater) {
  LoadStart();
  ASSERT_FALSE(Press("Consent/TickPanel/OK")) << "the OK button sits on the ticked panel";
  ASSERT_TRUE(Press("Consent/UntickPanel/Tick"));
  EXPECT_TRUE(screen->consenttad_tickpanel->activeSelf());
  EXPECT_FALSE(screen->consentad_untickpanel->activeSelf());
  // Unticking leads back to the question, so the box has to be ticked again before OK can be
  // reached.
  ASSERT_TRUE(Press("Consent/TickPanel/Untick"));
  EXPECT_TRUE(asking());
  ASSERT_TRUE(Press("Consent/UntickPanel/Tick"));
  ASSERT_TRUE(Press("Consent/TickPanel/OK"));
  EXPECT_TRUE(screen->UserSplash->activeSelf());
  EXPECT_FALSE(screen->consenttad_tickpanel->activeSelf());
  EXPECT_EQ(Prefs::GetInt("ConsentAd"), 1);
  EXPECT_TRUE(sdk::AdSandbox::Get().maxUserConsent());

  // With scaled time stopped, a wait counted in game time would never end and the menu would not
  // load. The steps of 9.9 and 0.2 seconds bracket the ten-second wait.
  Time::SetTimeScale(0);  // the wait is in real time
  RealSeconds(9.9);
  EXPECT_EQ(engine().activeSceneIndex(), 0);
  RealSeconds(0.2);
  ASSERT_EQ(engine().activeSceneIndex(), 1);
  EXPECT_TRUE(game::MenuManager::instance);
  ExpectOnlyTheAdStartUpsError();
}

TEST_F(StartScene, AReturningPlayerSeesTheSplashAtOnceAndMayWithdrawFromIt) {
  // Stored before the scene loads, because the screen chooses between question and splash as it
  // starts.
  Prefs::SetInt("ConsentAd", 1);
  LoadStart();
  EXPECT_TRUE(screen->UserSplash->activeSelf());
  EXPECT_FALSE(screen->consentad_untickpanel->activeSelf());
  // Each press must change the stored preference and the consent held by the ad sandbox together:
  // both off here, both on again after Agree.
  ASSERT_TRUE(Press("Consent/UserSplash/Withdraw"));
  EXPECT_EQ(Prefs::GetInt("ConsentAd"), 0);
  EXPECT_FALSE(sdk::AdSandbox::Get().maxUserConsent());
  ASSERT_TRUE(Press("Consent/UserSplash/Agree"));
  EXPECT_EQ(Prefs::GetInt("ConsentAd"), 1);
  EXPECT_TRUE(sdk::AdSandbox::Get().maxUserConsent());
  RealSeconds(10.1);
  EXPECT_EQ(engine().activeSceneIndex(), 1) << "no input needed";
}

TEST_F(StartScene, ThePrivacyButtonsOpenTheSettingsPageAndMoreAppsOpensNothing) {
  LoadStart();
  const std::string link = SettingsFile::Get("privacy").GetString("PrivacyLink");
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(screen->PrivacyLink, link) << "the scene leaves the address to the settings";
  // The press itself must succeed; that it opens nothing shows in the final list, which holds just
  // the two privacy links.
  ASSERT_TRUE(Press("Consent/UntickPanel/MoreApps"));
  ASSERT_TRUE(Press("Consent/UntickPanel/Privacy"));
  // The second privacy button sits on the ticked panel, so that panel has to be brought up first.
  ASSERT_TRUE(Press("Consent/UntickPanel/Tick"));
  ASSERT_TRUE(Press("Consent/TickPanel/Privacy"));
  EXPECT_EQ(engine().openedUrls(), (std::vector<std::string>{link, link}));
}

}  // namespace
