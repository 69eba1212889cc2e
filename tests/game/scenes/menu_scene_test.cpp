// The real main menu scene: its panels and the buttons that switch them, the volume sliders, the
// first-run panel, the two ways into the game and the banner on the main panel.
#include "game/ads/ads_manager.h"
#include "game/frontend/loading_ad.h"
#include "game/frontend/menu_manager.h"
#include "game/frontend/ui_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "engine/ui/ui_system.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using game::MenuManager;
using testing::Contains;
using testing_support::EngineTest;

namespace {

// Drives the real menu scene, index 1 of the build list, the way a player would: a test loads it,
// clicks buttons by object path, lets frames or seconds pass, and then reads panels, volumes,
// stored preferences and the active scene. LoadMenu has to run before anything reads menu, because
// it fills the reference that the panel checks go through, and each further call replaces it with
// the manager of the newly loaded scene. Clicks go through the buttons themselves, so the bindings
// in the scene data are tested together with the code they call.
class MenuScene : public EngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(SceneFiles::LoadBuildList(engine())); }
  void LoadMenu() {
    engine().LoadScene(1);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), 1);
    ASSERT_TRUE(MenuManager::instance);
    menu = MenuManager::instance;
  }
  // False covers three cases: no object at the path, no Button on it, or a Click that returned
  // false. Callers assert on it, so a wrong path stops the test before later checks read panels
  // that never switched.
  bool Press(const std::string& path) {
    Ref<GameObject> g = engine().Find(path);
    if (!g) return false;
    Ref<Button> b = g->GetComponent<Button>();
    return b && b->Click();
  }
  // Which of the four switched panels are up, in the order main, settings, exit, modes.
  std::vector<bool> panels() const {
    return {menu->MainMenuPanel->activeSelf(), menu->Settingpanel->activeSelf(), menu->ExitPanel->activeSelf(),
            menu->ModePanel->activeSelf()};
  }
  // Follows the Close button's switch to the object it acts on, so the check looks at the very
  // object the press changes. The button and its ActiveSwitch must exist, since neither is tested
  // on the way.
  Ref<GameObject> inappPanel() { return engine().Find("Menu/InappPanel/Close")->GetComponent<ActiveSwitch>()->target; }

  Ref<MenuManager> menu;
};

TEST_F(MenuScene, AFreshVisitShowsTheMainPanelUnderTheFirstRunPanelAtFullVolume) {
  LoadMenu();
  EXPECT_EQ(panels(), (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(engine().Find("Menu/InappPanel"));
  EXPECT_FALSE(menu->Loading->activeSelf());
  EXPECT_FALSE(menu->LoadingAds->activeSelf());
  EXPECT_EQ(menu->scene, 2);
  EXPECT_FLOAT_EQ(menu->timeToLoad, 4);
  for (const Ref<Slider>& s : {menu->SoundSlider, menu->MusicSlider}) {
    EXPECT_EQ(s->minValue(), 0);
    EXPECT_EQ(s->maxValue(), 1);
    EXPECT_FLOAT_EQ(s->value(), 1);
  }
  EXPECT_FLOAT_EQ(menu->ClickSource->volume(), 1);
  EXPECT_FLOAT_EQ(menu->MusicSource->volume(), 1);
  EXPECT_TRUE(menu->MusicSource->isPlaying());
  EXPECT_TRUE(menu->MusicSource->loop);
  EXPECT_FALSE(menu->ClickSource == menu->MusicSource);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

TEST_F(MenuScene, TheButtonsSwitchThePanelsByTheirNames) {
  LoadMenu();
  struct Step {
    const char* press;
    std::vector<bool> main_settings_exit_modes;
  };
  // The steps share one scene and run in order: each starts from the panels the step before left
  // up. Every second step returns to the main panel, where the next button sits, so a new step has
  // to keep that pairing.
  const std::vector<Step> steps = {
      {"Menu/MainMenuPanel/Settings", {false, true, false, false}},
      {"Menu/Settingpanel/Back", {true, false, false, false}},
      {"Menu/MainMenuPanel/Quit", {false, false, true, false}},
      {"Menu/ExitPanel/No", {true, false, false, false}},
      {"Menu/MainMenuPanel/Play", {false, false, false, true}},
      {"Menu/ModePanel/Back", {true, false, false, false}},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(Press(s.press)) << s.press;
    EXPECT_EQ(panels(), s.main_settings_exit_modes) << "after " << s.press;
  }
  EXPECT_FALSE(engine().quitRequested());
  // The table ended on the main panel, so the exit panel has to be opened again. Opening it and
  // answering No left the quit request unset; only Yes may set it.
  ASSERT_TRUE(Press("Menu/MainMenuPanel/Quit"));
  ASSERT_TRUE(Press("Menu/ExitPanel/Yes"));
  EXPECT_TRUE(engine().quitRequested());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(MenuScene, RateOpensTheStorePageFromTheSettings) {
  LoadMenu();
  ASSERT_TRUE(Press("Menu/MainMenuPanel/Rate"));
  const SettingsFile& store = SettingsFile::Get("store");
  EXPECT_EQ(engine().openedUrls(),
            std::vector<std::string>{MenuManager::StoreUrl(store.GetString("host"), store.GetString("packageId"))});
}

TEST_F(MenuScene, TheSlidersKeepTheVolumesOnceTheFirstRunPanelWasClosed) {
  // Until the first-run panel's close has run once, every visit sets both volumes back to 1.
  for (const bool closeFirst : {false, true}) {
    // Clears FirstTime and the volumes stored by the pass before, so both passes start as a first
    // run.
    Prefs::DeleteAll();
    LoadMenu();
    if (closeFirst) {
      // Taken before the press, so the panel can still be checked once it has been switched off.
      Ref<GameObject> panel = inappPanel();
      ASSERT_TRUE(Press("Menu/InappPanel/Close"));
      EXPECT_FALSE(panel->activeSelf());
      EXPECT_TRUE(menu->MainMenuPanel->activeSelf());
      EXPECT_EQ(Prefs::GetInt("FirstTime"), 1);
    }
    ASSERT_TRUE(Press("Menu/MainMenuPanel/Settings"));
    // The two values differ on purpose: with sound at 0.3 and music at 0.6, sliders wired to each
    // other's source or preference would fail the checks below.
    UiSystem::Drag(menu->SoundSlider, 0.3f);
    UiSystem::Drag(menu->MusicSlider, 0.6f);
    Frames(1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Sound"), 0.3f);
    EXPECT_FLOAT_EQ(menu->ClickSource->volume(), 0.3f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Music"), 0.6f);
    EXPECT_FLOAT_EQ(menu->MusicSource->volume(), 0.6f);

    LoadMenu();  // back from a game
    // In the first pass FirstTime was never stored, so the reload puts the music back from 0.6 to
    // 1. In the second pass it is 1, and the dragged 0.6 survives.
    const float expected = closeFirst ? 0.6f : 1.0f;
    EXPECT_FLOAT_EQ(menu->MusicSlider->value(), expected) << "closed first: " << closeFirst;
    EXPECT_FLOAT_EQ(menu->MusicSource->volume(), expected) << "closed first: " << closeFirst;
  }
}

TEST_F(MenuScene, PlayAndTheModeLoadTheGameSceneThroughTheMenusLoadingBar) {
  LoadMenu();
  ASSERT_TRUE(Press("Menu/MainMenuPanel/Play"));
  ASSERT_TRUE(Press("Menu/ModePanel/Survival"));
  EXPECT_TRUE(menu->Loading->activeSelf());
  // No frame is run after the press, so the click itself makes the first step of the bar. With a
  // timeToLoad of 4 seconds, 1/240 of the bar is 1/60 second; as a percentage that is about 0.42,
  // which shows as 0.
  EXPECT_EQ(menu->FillBar->fillAmount(), 1 / 240.0f);
  EXPECT_EQ(menu->percentageText->text, "0 %");
  // Brackets the 4-second load: still in the menu at 3.9 seconds, in the game scene at 4.1.
  Seconds(3.9);
  EXPECT_EQ(engine().activeSceneIndex(), 1);
  Seconds(0.2);
  EXPECT_EQ(engine().activeSceneIndex(), 2);
  EXPECT_TRUE(game::UIManager::Instance);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(MenuScene, TheLoadingAdsPanelLeadsIntoTheGameToo) {
  LoadMenu();
  menu->AdsCalling();
  EXPECT_TRUE(menu->LoadingAds->activeSelf());
  Ref<game::LoadingAd> loading = menu->LoadingAds->GetComponent<game::LoadingAd>();
  ASSERT_TRUE(loading);
  EXPECT_EQ(loading->scene, 2) << "never the start scene";
  Seconds(4.1);
  EXPECT_EQ(engine().activeSceneIndex(), 2);
}

TEST_F(MenuScene, TheMainPanelCarriesTheBannerWhileItIsUp) {
  sdk::AdSandbox& sandbox = sdk::AdSandbox::Get();
  sandbox.SetSettings({.autoplay = false});
  // The ad manager comes from the start scene and outlives it, so that scene has to load before
  // the menu for a banner to be possible.
  engine().LoadScene(0);
  Frames(2);
  ASSERT_TRUE(game::AdsManager::instance);
  game::RemoteSetting::instance()->Adon = true;  // as a fetch with ads on leaves it
  const std::string banner = game::AdsManager::instance->Maxmediation.ApplovinBannerId_1;
  LoadMenu();
  EXPECT_THAT(sandbox.maxViewCalls(), Contains(sdk::MaxViewCall{"ShowBanner", banner}));
  // The count before the press is also the index of the first call the press causes: with 3 calls
  // recorded, entry 3 is the new one. The size check keeps that index within the list.
  const size_t before = sandbox.maxViewCalls().size();
  ASSERT_TRUE(Press("Menu/MainMenuPanel/Play"));
  ASSERT_GT(sandbox.maxViewCalls().size(), before);
  EXPECT_EQ(sandbox.maxViewCalls()[before], (sdk::MaxViewCall{"HideBanner", banner})) << "gone with the main panel";
}

}  // namespace
