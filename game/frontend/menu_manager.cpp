/*
 * Handles the main menu's buttons and sliders. PanelOns maps a name to panel changes, an ad
 * request, the scene load, the store page or quitting. Volumes pass through the preferences:
 * OnEnable loads them into the audio sources and sliders, and the slider handlers write changes
 * back. Most scene references are used without a null check, so they must be set before the menu
 * is enabled.
 */
#include "game/frontend/menu_manager.h"

#include "game/ads/ads_manager.h"
#include "game/frontend/loading_ad.h"
#include "game/services/remote_setting.h"

namespace game {

using engine::Prefs;

WH_REGISTER_COMPONENT(MenuManager)
void MenuManager::Reflect(engine::TypeBuilder<MenuManager>& t) {
  WH_FIELDS(t, MainMenuPanel, Settingpanel, ExitPanel, ModePanel, Loading, LoadingAds, SoundSlider, MusicSlider,
            ClickSource, MusicSource, FillBar, percentageText, scene, timeToLoad);
  WH_METHODS(t, PanelOns, ClickVol, MusicVol, CrossInapp, AdsCalling, LoadScene1);
}

void MenuManager::OnEnable() {
  instance = this;
  // Until the first-run panel is closed, every visit starts at full volume.
  if (Prefs::GetInt("FirstTime", 0) == 0) {
    // Both keys are written before the reads below, whose fallback of 0 would otherwise mean
    // silence on a first visit.
    Prefs::SetFloat("Sound", 1);
    Prefs::SetFloat("Music", 1);
  }
  ClickSource->SetVolume(Prefs::GetFloat("Sound", 0));
  MusicSource->SetVolume(Prefs::GetFloat("Music", 0));
  // A changed value fires the slider's event, whose handler writes the same value back.
  SoundSlider->SetValue(Prefs::GetFloat("Sound", 0));
  MusicSlider->SetValue(Prefs::GetFloat("Music", 0));
  MainMenuPanel->SetActive(true);
}

void MenuManager::PanelOns(const std::string& panel) {
  // "NoExit" is the way back from the exit panel, so it shares the main menu's branch.
  if (panel == "mainmenu" || panel == "NoExit") {
    MainMenuPanel->SetActive(true);
    Settingpanel->SetActive(false);
    ExitPanel->SetActive(false);
  } else if (panel == "setting") {
    MainMenuPanel->SetActive(false);
    Settingpanel->SetActive(true);
    ExitPanel->SetActive(false);
  } else if (panel == "exitpanel") {
    MainMenuPanel->SetActive(false);
    Settingpanel->SetActive(false);
    ExitPanel->SetActive(true);
  } else if (panel == "YesExit") {
    engine::Application::Quit();
  } else if (panel == "play") {
    MainMenuPanel->SetActive(false);
    ModePanel->SetActive(true);
    MenuInterstitial(&RemoteSwitches::MainMenuAdsOne);
  } else if (panel == "ModeSelect") {
    // The load does not wait for the interstitial: the bar's routine is started whether or not an
    // ad manager exists.
    StartRoutine(LoadingScene(scene));
    MenuInterstitial(&RemoteSwitches::MainMenuAdsTwo);
  } else if (panel == "rate") {
    OpenStorePage();
  }
  // "moregames" and every other name: nothing.
}

// The switch is passed as a pointer to member, so its value is read from the remote settings at
// the moment of the request. A missing ad manager returns before the settings are touched.
void MenuManager::MenuInterstitial(bool RemoteSwitches::*useAdMob) {
  auto ads = AdsManager::instance;
  if (!ads) return;
  if (RemoteSetting::instance()->*useAdMob) ads->ShowAdMobInterstitialAd();
  else ads->ShowInterstitial();
}

void MenuManager::ClickVol() { SetSoundVol(SoundSlider->value()); }
void MenuManager::MusicVol() { SetMusicVol(MusicSlider->value()); }

void MenuManager::SetSoundVol(float sound) {
  Prefs::SetFloat("Sound", sound);
  // The source takes its volume from the stored preference, so what is heard matches what the next
  // OnEnable will load.
  ClickSource->SetVolume(Prefs::GetFloat("Sound", 0));
}

void MenuManager::SetMusicVol(float vol) {
  Prefs::SetFloat("Music", vol);
  MusicSource->SetVolume(Prefs::GetFloat("Music", 0));
}

// Closes the first-run phase: once FirstTime is 1, OnEnable stops resetting both volumes to 1 and
// the player's own values survive. Later calls leave the preference alone.
void MenuManager::CrossInapp() {
  MainMenuPanel->SetActive(true);
  if (Prefs::GetInt("FirstTime", 0) == 0) Prefs::SetInt("FirstTime", 1);
}

void MenuManager::AdsCalling() { LoadingAds->SetActive(true); }

void MenuManager::LoadScene1() {}

engine::Routine MenuManager::LoadingScene(int scene) {
  Loading->SetActive(true);
  ResetLoadingBar(*FillBar, *percentageText, timeToLoad, "MenuManager");
  while (!LoadingBarStep(*FillBar, *percentageText, timeToLoad, scene)) co_await engine::NextFrame();
}

// Trailing slashes are cut from the host because kStorePath begins with one. The identifier is
// encoded byte by byte, so "a b" becomes "a%20b", while letters, digits and the four marks tested
// below pass unchanged.
std::string MenuManager::StoreUrl(std::string_view host, std::string_view packageId) {
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (const char ch : packageId) {
    // Unsigned, because a negative char would give a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      id += ch;
    } else {
      id += '%';
      // High four bits first: byte 0x2F gives '2', then 'F'.
      id += kHex[c >> 4];
      id += kHex[c & 0xF];
    }
  }
  return std::string(host) + kStorePath + "?id=" + id;
}

void MenuManager::OpenStorePage() {
  const engine::SettingsFile& settings = engine::SettingsFile::Get(kStoreSettings);
  const std::string host = settings.GetString("host");
  const std::string packageId = settings.GetString("packageId");
  // Both values are required; if either is empty, an error is logged and no page is opened.
  if (host.empty() || packageId.empty()) {
    engine::Log::Error(engine::Format("{0}: the store page needs a \"host\" and a \"packageId\"; it was not opened",
                                      settings.label()));
    return;
  }
  engine::Application::OpenURL(StoreUrl(host, packageId));
}

}  // namespace game
