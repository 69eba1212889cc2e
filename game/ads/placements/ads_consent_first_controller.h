#pragma once
// The start scene's first-run screen: asks once for consent to ads, stores the answer in
// "ConsentAd", hands it to MAX, and leads to the main menu after a 10 s splash of real time. A
// later start with consent stored shows the splash at once and moves on by itself.
#include "engine/engine_api.h"

#include <string>
#include <string_view>

namespace game {

class AdsConsentFirstController : public engine::Behaviour {
  WH_COMPONENT(AdsConsentFirstController, engine::Behaviour)
  // The panels a handler touches must be set: they are used without a test.
  engine::Ref<engine::GameObject> consentad_untickpanel;
  engine::Ref<engine::GameObject> consenttad_tickpanel;
  engine::Ref<engine::GameObject> UserSplash;
  std::string PrivacyLink;  // from assets/settings/privacy.json unless the scene gives one
  static inline engine::StaticValue<int> firstcount{0};  // read by nothing
  std::string imagePath1;   // read by nothing
  std::string imagePath2;   // read by nothing

  static constexpr float kSplashSeconds = 10;  // real time
  static constexpr int kMainMenuScene = 1;
  // There is no more-apps page: the button opens nothing.
  static constexpr std::string_view kMoreAppsUrl = "";

  AdsConsentFirstController();

  // Button handlers, bound in the scene.
  void Okbutton();
  void On_tickbutton();
  void On_Untickbutton();
  void On_withdraw();
  void On_consentokMainbutton();
  void PrivacyOpen();
  void MoreApps();

  void Start() override;

  static void Reflect(engine::TypeBuilder<AdsConsentFirstController>& t);

 private:
  void Consent1Load();
  engine::Routine WaitForMainMenu();
  static void StoreConsent(bool given);
};

}  // namespace game
