#pragma once
// The main menu: panels switched by name, the effect and music volumes kept in the preferences,
// the game scene started through the menu's loading bar, the store page, quit, and an
// interstitial in front of "play" and of the mode choice. Every public handler is bound to a
// button or slider in the menu scene; no code calls them.
#include "engine/engine_api.h"

#include <string>
#include <string_view>

namespace game {

struct RemoteSwitches;

class MenuManager : public engine::Behaviour {
  WH_COMPONENT(MenuManager, engine::Behaviour)
  // Set on enable; read by nothing.
  static inline engine::StaticRef<MenuManager> instance;

  engine::Ref<engine::GameObject> MainMenuPanel;
  engine::Ref<engine::GameObject> Settingpanel;
  engine::Ref<engine::GameObject> ExitPanel;
  engine::Ref<engine::GameObject> ModePanel;
  engine::Ref<engine::GameObject> Loading;
  engine::Ref<engine::GameObject> LoadingAds;
  engine::Ref<engine::Slider> SoundSlider;
  engine::Ref<engine::Slider> MusicSlider;
  engine::Ref<engine::AudioSource> ClickSource;
  engine::Ref<engine::AudioSource> MusicSource;
  engine::Ref<engine::Image> FillBar;
  engine::Ref<engine::Text> percentageText;
  int scene = 0;
  float timeToLoad = 4;

  // The store page's address and the app's package identifier.
  static constexpr const char* kStoreSettings = "store";
  static constexpr const char* kStorePath = "/store/apps/details";

  // Names compared exactly: "mainmenu", "NoExit", "setting", "exitpanel", "YesExit", "play",
  // "ModeSelect", "rate", "moregames"; any other does nothing.
  void PanelOns(const std::string& panel);
  void ClickVol();
  void MusicVol();
  void CrossInapp();
  void AdsCalling();
  void LoadScene1();

  // host + "/store/apps/details?id=" + the package identifier, percent-encoded.
  static std::string StoreUrl(std::string_view host, std::string_view packageId);

  void OnEnable() override;

  static void Reflect(engine::TypeBuilder<MenuManager>& t);

 private:
  void SetSoundVol(float sound);
  void SetMusicVol(float vol);
  engine::Routine LoadingScene(int scene);
  // Goes on with the menu whether or not an ad shows; the switch picks AdMob over MAX.
  void MenuInterstitial(bool RemoteSwitches::*useAdMob);
  void OpenStorePage();
};

}  // namespace game
