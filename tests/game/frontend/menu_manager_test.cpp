// The main menu: panels by exact name, the volumes in the preferences and the first-run rule,
// the mode choice through the menu's loading bar, the store page, quit, and the interstitial each
// remote switch picks in front of "play" and "ModeSelect".
#include "game/frontend/menu_manager.h"

#include "game/ads/ads_world.h"
#include "game/frontend/loading_ad.h"
#include "game/services/remote_setting.h"

#include <functional>
#include <string>

using namespace engine;
using namespace game;
using ads_testing::AdsWorld;
using ads_testing::Unit;
using sdk::AdNetwork;
using testing_support::SceneBuilder;

namespace {

// Runs a test's check at the moment its object is switched on: on the ad manager's overlay it
// sees the menu as it stands when an interstitial show begins.
class EnableProbe : public Behaviour {
  WH_COMPONENT(EnableProbe, Behaviour)
 public:
  std::function<void()> onEnable;
  void OnEnable() override {
    // An enable may come before a test has set its check, and calling an empty std::function
    // throws.
    if (onEnable) onEnable();
  }
};
WH_REGISTER_COMPONENT(EnableProbe)

class Menu : public AdsWorld {
 protected:
  // The menu as its scene wires it: panels, the two sliders bound to their handlers, the two
  // sources, the loading screen and a LoadingAds panel holding a LoadingAd.
  void StageMenu(SceneBuilder& b) {
    // The references are filled in as the objects are made. The caller's MoveTo or Commit comes
    // after the last of them, so the menu comes up fully wired.
    GameObject& canvas = b.Object("Menu");
    menu = canvas.AddComponent<MenuManager>();
    menu->scene = 2;
    // Every panel starts off, the main one included, so finding it shown after a visit proves that
    // the menu switched it on.
    auto panel = [&](const char* name) -> GameObject& { return b.Object(name, {.parent = &canvas, .active = false}); };
    menu->MainMenuPanel = panel("Main");
    GameObject& settings = panel("Settings");
    menu->Settingpanel = settings;
    menu->ExitPanel = panel("Exit");
    menu->ModePanel = panel("Modes");
    GameObject& loading = panel("Loading");
    menu->Loading = loading;
    // This bar belongs to the menu itself and is started by "ModeSelect". The one under LoadingAds
    // below has the same child names but is run by its LoadingAd component.
    menu->FillBar = b.Object("Bar", {.parent = &loading}).AddComponent<Image>();
    menu->percentageText = b.Object("Percent", {.parent = &loading}).AddComponent<Text>();
    GameObject& ads = panel("LoadingAds");
    menu->LoadingAds = ads;
    auto screen = ads.AddComponent<LoadingAd>();
    screen->scene = 2;
    screen->FillBar = b.Object("Bar", {.parent = &ads}).AddComponent<Image>();
    screen->percentageText = b.Object("Percent", {.parent = &ads}).AddComponent<Text>();
    auto slider = [&](const char* name, const char* handler) {
      auto s = b.Object(name, {.parent = &settings}).AddComponent<Slider>();
      // The handler is bound by name, as in a scene file, so renaming ClickVol or MusicVol breaks
      // this at run time and not at compile time. The empty last field leaves the argument open,
      // and the slider's value is what arrives.
      s->onValueChanged.bindings().push_back({canvas, &MenuManager::StaticType(), handler, {}});
      return s;
    };
    menu->SoundSlider = slider("SoundSlider", "ClickVol");
    menu->MusicSlider = slider("MusicSlider", "MusicVol");
    GameObject& audio = b.Object("Audio", {.parent = &canvas});
    menu->ClickSource = audio.AddComponent<AudioSource>();
    menu->MusicSource = audio.AddComponent<AudioSource>();
  }

  // The build's scenes, the menu at 1 and a game at 2 that the tests leave again with LoadScene(1).
  void Visit() {
    // The list is set on the first visit of a test only. Later visits load index 1 again, which
    // runs StageMenu anew and points `menu` at the new MenuManager, so a reference kept from an
    // earlier visit is stale.
    if (engine().buildList().empty()) {
      auto marker = [](const char* name) {
        return [name](Engine& e, StagedScene& s, std::string&) {
          SceneBuilder b(e);
          b.Object(name);
          b.MoveTo(s);
          return true;
        };
      };
      engine().SetBuildList({
          {"start", marker("StartMarker")},
          {"menu",
           [this](Engine& e, StagedScene& s, std::string&) {
             SceneBuilder b(e);
             StageMenu(b);
             b.MoveTo(s);
             return true;
           }},
          {"game", marker("GameMarker")},
      });
    }
    engine().LoadScene(1);
    Frames(1);
    ASSERT_TRUE(menu);
  }
  void LeaveForTheGame() {
    // The menu and its sliders go with their scene. Only what the preferences hold is carried into
    // the next visit, which is what the volume tests rely on.
    engine().LoadScene(2);
    Frames(1);
  }
  // The menu beside a live ad manager, in one world.
  void WithAds(const ads_testing::AdsOptions& o = {}, const std::function<void(AdsManager&)>& configure = {}) {
    // `configure` is handed over before StageMenu has run, so it must not use `menu` itself. It
    // may store a callback that does so later, as the overlay probe does.
    Build(o, configure);
    auto b = Stage();
    StageMenu(b);
    b.Commit();
  }

  // Reads the panel's own switch and not whether its parents are on, so the answer depends only on
  // what the menu did to this panel.
  bool shown(const Ref<GameObject>& panel) const { return panel->activeSelf(); }
  void ExpectVolumes(float sound, float music) {
    // The default of -1 lies outside the range of a volume, so a missing key fails here instead of
    // passing for silence or full volume. Preference, source and slider are all compared because a
    // handler could update one and miss another.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Sound", -1), sound);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Music", -1), music);
    EXPECT_FLOAT_EQ(menu->ClickSource->volume(), sound);
    EXPECT_FLOAT_EQ(menu->MusicSource->volume(), music);
    EXPECT_FLOAT_EQ(menu->SoundSlider->value(), sound);
    EXPECT_FLOAT_EQ(menu->MusicSlider->value(), music);
  }

  Ref<MenuManager> menu;
};

TEST_F(Menu, AFreshInstallStartsAtFullVolumeWithTheMainPanelShown) {
  Visit();
  ExpectVolumes(1, 1);
  EXPECT_FALSE(Prefs::HasKey("FirstTime")) << "only CrossInapp writes it";
  EXPECT_TRUE(shown(menu->MainMenuPanel));
  EXPECT_TRUE(MenuManager::instance == menu);
}

TEST_F(Menu, BeforeCrossInappEveryVisitPutsTheVolumesBackToOne) {
  Visit();
  // SetValue runs the bound handler, which stores the preference and sets the source. The two
  // sliders get different values so that swapped handlers would show.
  menu->MusicSlider->SetValue(0.3f);
  menu->SoundSlider->SetValue(0.6f);
  ExpectVolumes(0.6f, 0.3f);
  LeaveForTheGame();
  Visit();  // home from the game
  // "FirstTime" is still missing on this visit, so the menu writes 1 over the stored 0.6 and 0.3.
  ExpectVolumes(1, 1);
}

TEST_F(Menu, AfterCrossInappTheSlidersValuesStayThroughLaterVisits) {
  Visit();
  // Switched off first, because the panel is on after a visit and CrossInapp showing it would
  // otherwise go unnoticed.
  menu->MainMenuPanel->SetActive(false);
  menu->CrossInapp();
  EXPECT_TRUE(shown(menu->MainMenuPanel));
  EXPECT_EQ(Prefs::GetInt("FirstTime", -1), 1);
  menu->MusicSlider->SetValue(0.3f);
  LeaveForTheGame();
  Visit();
  // Only the music was moved, so the sound is still the 1 that the first visit stored.
  ExpectVolumes(1, 0.3f);
  menu->CrossInapp();
  EXPECT_EQ(Prefs::GetInt("FirstTime", -1), 1) << "never set back";

  // Stored silence is heard as silence: the menu's reads default to 0, not 1.
  menu->SoundSlider->SetValue(0);
  LeaveForTheGame();
  Visit();
  ExpectVolumes(0, 0.3f);
}

// The flags are the state each of the three panels must have after the call, whatever it was
// before.
struct PanelCase {
  const char* name;
  bool main, settings, exit;
};
class MenuPanels : public Menu, public testing::WithParamInterface<PanelCase> {};

TEST_P(MenuPanels, SwitchTheThreePanelsByName) {
  Visit();
  // Together with the main panel, which the visit leaves on, all three are now shown. Each name
  // therefore has to switch two of them off: "setting" hides the main and exit panels and leaves
  // only the settings.
  menu->Settingpanel->SetActive(true);
  menu->ExitPanel->SetActive(true);
  menu->PanelOns(GetParam().name);
  EXPECT_EQ(shown(menu->MainMenuPanel), GetParam().main);
  EXPECT_EQ(shown(menu->Settingpanel), GetParam().settings);
  EXPECT_EQ(shown(menu->ExitPanel), GetParam().exit);
  EXPECT_FALSE(shown(menu->ModePanel));
}
const PanelCase kPanels[] = {
    {"mainmenu", true, false, false},
    {"NoExit", true, false, false},
    {"setting", false, true, false},
    {"exitpanel", false, false, true},
};
// GoogleTest accepts only letters, digits and underscores in these names, so a new case whose
// panel name holds a space needs another naming rule.
INSTANTIATE_TEST_SUITE_P(Names, MenuPanels, testing::ValuesIn(kPanels),
                         [](const testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.name); });

TEST_F(Menu, NamesOutsideTheTableDoNothingComparedExactly) {
  Visit();
  menu->Settingpanel->SetActive(true);
  // Several of these differ from a working name only by case or a trailing space, such as "play "
  // and "yesexit". Trimming the input or ignoring case would make them act.
  for (const char* name : {"Play", "PLAY", "play ", "modeselect", "Rate", "yesexit", "MainMenu", "moregames", ""}) {
    menu->PanelOns(name);
    EXPECT_TRUE(shown(menu->MainMenuPanel)) << name;
    EXPECT_TRUE(shown(menu->Settingpanel)) << name;
    EXPECT_FALSE(shown(menu->ExitPanel)) << name;
    EXPECT_FALSE(shown(menu->ModePanel)) << name;
    EXPECT_FALSE(shown(menu->Loading)) << name;
  }
  menu->LoadScene1();
  // Five seconds is longer than the roughly four that the menu's bar needs, so a load started by
  // any of these calls would have replaced the scene by now.
  Frames(300);
  EXPECT_EQ(SceneManager::activeSceneIndex(), 1);
  EXPECT_TRUE(engine().openedUrls().empty());
  EXPECT_FALSE(engine().quitRequested());
  EXPECT_EQ(Log::Count(LogLevel::Warning) + Log::Count(LogLevel::Error), 0u);
}

TEST_F(Menu, PlayWithoutAnAdManagerOpensTheModesAndShowsNoAd) {
  Visit();
  // The switch is on to show that it makes no difference without an ad manager: the modes open and
  // the sandbox records no show.
  RemoteSetting::instance()->MainMenuAdsOne = true;
  menu->PanelOns("play");
  EXPECT_FALSE(shown(menu->MainMenuPanel));
  EXPECT_TRUE(shown(menu->ModePanel));
  Frames(1);
  EXPECT_TRUE(sandbox().shows().empty());
}

TEST_F(Menu, ModeSelectFillsTheMenusBarAndLoadsTheGameAbout4sLater) {
  Visit();
  menu->PanelOns("play");
  menu->PanelOns("ModeSelect");
  EXPECT_TRUE(shown(menu->Loading));
  EXPECT_EQ(menu->percentageText->text, "0 %");
  EXPECT_TRUE(shown(menu->ModePanel)) << "no case hides the modes";
  // A 4 s fill takes 240 steps and the first ran inside PanelOns. That leaves 239 frames to fill
  // the bar, one to ask for the load and one for the load itself, 241 in all.
  EXPECT_NEAR(FramesUntil([] { return SceneManager::activeSceneIndex() == 2; }, 400), 241, 2);
  EXPECT_TRUE(engine().Find("GameMarker"));
}

TEST_F(Menu, AdsCallingShowsTheLoadingAdsPanelWhoseBarStarts) {
  Visit();
  menu->AdsCalling();
  ASSERT_TRUE(shown(menu->LoadingAds));
  auto screen = menu->LoadingAds->GetComponent<LoadingAd>();
  EXPECT_EQ(screen->percentageText->text, "0 %");
  // The step taken while the panel is switched on has already moved the bar, so no frame is needed
  // before this check.
  EXPECT_GT(screen->FillBar->fillAmount(), 0);
}

TEST_F(Menu, YesExitQuitsTheApp) {
  Visit();
  menu->PanelOns("YesExit");
  EXPECT_TRUE(engine().quitRequested());
}

// ---- the store page ----

TEST_F(Menu, RateOpensTheStorePageOfTheSettingsFile) {
  Visit();
  menu->PanelOns("rate");
  // Has to be an ASSERT, since the next line reads the first element and an empty list has none.
  ASSERT_EQ(engine().openedUrls().size(), 1u);
  EXPECT_EQ(engine().openedUrls()[0], "https://play.google.com/store/apps/details?id=com.wildhollow.survival");
}

struct UrlCase {
  const char* host;
  const char* packageId;
  const char* url;
};
// StoreUrl is static and works on its arguments alone, so these tests need no engine or scene.
class StoreUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(StoreUrls, AreTheHostThePathAndTheEncodedPackageIdentifier) {
  EXPECT_EQ(MenuManager::StoreUrl(GetParam().host, GetParam().packageId), GetParam().url);
}
// The identifier must stay one query value. "&", "=" and "#" are encoded so that "x&id=y#z" cannot
// add a second id or start a fragment, and "%" becomes "%25", so "%2F" is not taken for a slash
// that is already encoded. Text beyond ASCII is encoded byte by byte, and a host that ends in a
// slash does not get a second one.
const UrlCase kUrls[] = {
    {"https://store.example", "com.example.game_2-b~", "https://store.example/store/apps/details?id=com.example.game_2-b~"},
    {"https://store.example/", "a b", "https://store.example/store/apps/details?id=a%20b"},
    {"https://store.example", "x&id=y#z", "https://store.example/store/apps/details?id=x%26id%3Dy%23z"},
    {"https://store.example", "x/../%2F", "https://store.example/store/apps/details?id=x%2F..%2F%252F"},
    {"https://store.example", "\xC3\xA9t\xC3\xA9", "https://store.example/store/apps/details?id=%C3%A9t%C3%A9"},
};
INSTANTIATE_TEST_SUITE_P(Encoding, StoreUrls, testing::ValuesIn(kUrls));

// ---- the menu's interstitials ----

TEST_F(Menu, PlayAndModeSelectShowTheMaxInterstitialWhileTheSwitchesAreOff) {
  WithAds();
  sandbox().SetMaxReady(id(Unit::Interstitial), true);
  menu->PanelOns("play");
  EXPECT_EQ(shows(Unit::Interstitial), 1);
  EXPECT_TRUE(shown(menu->ModePanel));
  Close(Unit::Interstitial);
  // Made ready again for the second show, after the first has been closed. The counts add up over
  // the test, so 2 below means one show for each call.
  sandbox().SetMaxReady(id(Unit::Interstitial), true);
  menu->PanelOns("ModeSelect");
  EXPECT_EQ(shows(Unit::Interstitial), 2);
  EXPECT_TRUE(shown(menu->Loading));
}

TEST_F(Menu, ModeSelectShowsTheBarAtZeroBeforeTheInterstitialIsAskedFor) {
  // The expectations sit in a callback, and one that never runs would pass without a word. This
  // flag proves that it ran.
  bool probed = false;
  WithAds({.showLoading = true}, [&](AdsManager& m) {
    // The probe sits on the overlay, which is switched on when a show begins. Its checks therefore
    // see the order inside "ModeSelect": the bar has to be up and started before the interstitial
    // is requested.
    m.AdsLoading->AddComponent<EnableProbe>()->onEnable = [&] {
      probed = true;
      EXPECT_TRUE(shown(menu->Loading));
      EXPECT_EQ(menu->percentageText->text, "0 %");
      EXPECT_FLOAT_EQ(menu->FillBar->fillAmount(), 1 / 240.0f) << "emptied, then one first step";
    };
  });
  sandbox().SetMaxReady(id(Unit::Interstitial), true);
  menu->PanelOns("ModeSelect");
  EXPECT_TRUE(probed) << "the show began behind the overlay";
  // The interstitial follows the overlay after a delay, so it is counted only once that has
  // passed. The wait is in real seconds, which do not depend on the game's time scale.
  RealSeconds(2.1);
  EXPECT_EQ(shows(Unit::Interstitial), 1);
}

TEST_F(Menu, PlayWithMainMenuAdsOneAsksForTheAdMobInterstitial) {
  const std::string unit = "ca-app-pub-1234567890123456/1000000001";
  WithAds({.rewardedOn = false, .preloadLoop = true}, [&](AdsManager& m) {
    // Every MAX unit holds an ad, so the preload loop asks only for AdMob's first interstitial.
    sandbox().SetMaxReady(m.Maxmediation.ApplovinInterstitialId, true);
    sandbox().SetMaxReady(m.Maxmediation.ApplovinRewardedinterstitialId, true);
    m.adMobMediation.AdMobInterstitialId = unit;
    m.adMobMediation.isAdMobInterstitialShowing = true;
  });
  // Waits up to 12 s of frames for the preload loop to ask for the AdMob unit. A negative result
  // means that the request never came, and there would be no load to complete below.
  ASSERT_GE(FramesUntil([&] { return sandbox().pendingLoads(AdNetwork::AdMob, unit) > 0; }, 12 * 60), 0);
  ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::AdMob, unit));
  Frames(1);

  // Switched on only after the AdMob ad has loaded, so both networks have one ready and the switch
  // alone decides which is shown.
  RemoteSetting::instance()->MainMenuAdsOne = true;
  menu->PanelOns("play");
  EXPECT_TRUE(shown(menu->ModePanel));
  RealSeconds(2.1);
  EXPECT_EQ(sandbox().showCount(AdNetwork::AdMob, unit), 1);
  EXPECT_EQ(shows(Unit::Interstitial), 0) << "not the MAX one, though it is ready";
}

TEST_F(Menu, LoadsFromASceneFileWithItsHandlersBoundByName) {
  // "Audio" alone means the first AudioSource on that object and "Audio#1" the second, so the
  // order of the two components matters. The sliders, bar and label are named by their paths under
  // a parent.
  const char* json = R"({ "objects": [
    { "name": "Menu", "components": [ { "component": "MenuManager", "MainMenuPanel": "Main",
        "Settingpanel": "Settings", "ExitPanel": "Exit", "ModePanel": "Modes", "Loading": "Loading",
        "LoadingAds": "LoadingAds", "SoundSlider": "Settings/Sound", "MusicSlider": "Settings/Music",
        "ClickSource": "Audio", "MusicSource": "Audio#1", "FillBar": "Loading/Bar",
        "percentageText": "Loading/Percent", "scene": 2, "timeToLoad": 3 } ] },
    { "name": "Main", "components": [ { "component": "Button",
        "onClick": [ { "object": "Menu", "component": "MenuManager", "method": "PanelOns", "arg": "setting" } ] } ] },
    { "name": "Settings", "active": false },
    { "name": "Sound", "parent": "Settings", "components": [ { "component": "Slider",
        "onValueChanged": [ { "object": "Menu", "component": "MenuManager", "method": "ClickVol" } ] } ] },
    { "name": "Music", "parent": "Settings", "components": [ { "component": "Slider",
        "onValueChanged": [ { "object": "Menu", "component": "MenuManager", "method": "MusicVol" } ] } ] },
    { "name": "Exit", "active": false },
    { "name": "Modes", "active": false },
    { "name": "Loading", "active": false },
    { "name": "Bar", "parent": "Loading", "components": [ { "component": "Image" } ] },
    { "name": "Percent", "parent": "Loading", "components": [ { "component": "Text" } ] },
    { "name": "LoadingAds", "active": false },
    { "name": "Audio", "components": [ { "component": "AudioSource" }, { "component": "AudioSource" } ] }
  ] })";
  LoadSceneText(json, "menu.json");
  ASSERT_TRUE(MenuManager::instance);
  // This scene does not pass through StageMenu, so the fixture's `menu` stays empty and the test
  // has to work through the instance.
  MenuManager& m = *MenuManager::instance;
  EXPECT_EQ(m.scene, 2);
  EXPECT_FLOAT_EQ(m.timeToLoad, 3);
  EXPECT_FLOAT_EQ(m.MusicSource->volume(), 1);
  // The click carries the text argument "setting" into PanelOns, which shows that both the method
  // name and its argument were read from the scene.
  ASSERT_TRUE(engine().Find("Main")->GetComponent<Button>()->Click());
  EXPECT_TRUE(m.Settingpanel->activeSelf());
  // Changes the value through the slider and not by calling ClickVol, so the stored 0.25 and the
  // source's volume prove the binding made by name.
  m.SoundSlider->SetValue(0.25f);
  EXPECT_FLOAT_EQ(Prefs::GetFloat("Sound"), 0.25f);
  EXPECT_FLOAT_EQ(m.ClickSource->volume(), 0.25f);
}

}  // namespace
