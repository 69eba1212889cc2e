/*
 * Runs the consent screen: Start reads the stored answer and either goes straight to the splash or
 * leaves the question up. The tick and untick handlers only swap the two panels. The answer is
 * written by the OK, withdraw and main consent handlers through StoreConsent, but of these only OK
 * goes on to the splash and the main menu.
 */
#include "game/ads/placements/ads_consent_first_controller.h"

#include "sdk/max/max_sdk.h"

namespace game {

using engine::Prefs;

WH_REGISTER_COMPONENT(AdsConsentFirstController)
void AdsConsentFirstController::Reflect(engine::TypeBuilder<AdsConsentFirstController>& t) {
  WH_FIELDS(t, consentad_untickpanel, consenttad_tickpanel, UserSplash, PrivacyLink, imagePath1, imagePath2);
  WH_METHODS(t, Okbutton, On_tickbutton, On_Untickbutton, On_withdraw, On_consentokMainbutton, PrivacyOpen,
             MoreApps);
}

// The address is a setting so it can change without a build.
AdsConsentFirstController::AdsConsentFirstController()
    : PrivacyLink(engine::SettingsFile::Get("privacy").GetString("PrivacyLink")) {}

void AdsConsentFirstController::Start() {
  // A missing answer and a refusal both read as 0, so a player who withdrew consent is asked again
  // at the next start.
  if (Prefs::GetInt("ConsentAd", 0) != 0) {
    consentad_untickpanel->SetActive(false);
    UserSplash->SetActive(true);
    StartRoutine(WaitForMainMenu());
  } else {
    Consent1Load();
  }
  // Runs on both paths, in case the scene was entered with time stopped; the splash wait does not
  // depend on it.
  engine::Time::SetTimeScale(1);
}

// MAX hears the answer as soon as it is written, not only at the next start-up.
void AdsConsentFirstController::StoreConsent(bool given) {
  Prefs::SetInt("ConsentAd", given ? 1 : 0);
  sdk::max::SetHasUserConsent(given);
}

// Stores consent whichever of the two panels was showing, as both are closed here.
void AdsConsentFirstController::Okbutton() {
  UserSplash->SetActive(true);
  consentad_untickpanel->SetActive(false);
  consenttad_tickpanel->SetActive(false);
  StoreConsent(true);
  StartRoutine(WaitForMainMenu());
}

void AdsConsentFirstController::On_tickbutton() {
  consenttad_tickpanel->SetActive(true);
  consentad_untickpanel->SetActive(false);
}

void AdsConsentFirstController::On_Untickbutton() {
  consenttad_tickpanel->SetActive(false);
  consentad_untickpanel->SetActive(true);
}

// Changes only the stored answer and what MAX is told; the panels and the scene stay as they are.
void AdsConsentFirstController::On_withdraw() { StoreConsent(false); }

void AdsConsentFirstController::On_consentokMainbutton() { StoreConsent(true); }

void AdsConsentFirstController::PrivacyOpen() {
  if (PrivacyLink.empty()) return;
  engine::Application::OpenURL(PrivacyLink);
}

void AdsConsentFirstController::MoreApps() {
  if (kMoreAppsUrl.empty()) return;
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) return;
  engine::Application::OpenURL(kMoreAppsUrl);
}

void AdsConsentFirstController::Consent1Load() { UserSplash->SetActive(false); }

engine::Routine AdsConsentFirstController::WaitForMainMenu() {
  co_await engine::WaitForSecondsRealtime(kSplashSeconds);
  engine::SceneManager::LoadScene(kMainMenuScene);
}

}  // namespace game
