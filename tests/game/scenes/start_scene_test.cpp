// The real start scene: the run's ad manager, remote switches and analytics manager.
#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "support/engine_fixture.h"

using namespace engine;
using game::AdsManager;
using game::FirebaseManager;
using game::RemoteSetting;
using testing_support::EngineTest;

namespace {

class StartScene : public EngineTest {
 protected:
  void LoadStart() {
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(0);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 0);
  }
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
  EXPECT_FALSE(RemoteSetting::instance()->Adon);
  EXPECT_TRUE(RemoteSetting::instance()->adsManager == ads);
}

}  // namespace
