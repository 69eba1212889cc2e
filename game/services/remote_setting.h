#pragma once
// The remote switches. The component brings them in from scene data at creation; the switches
// themselves live in a record kept for the run, because the ad manager and the main menu read
// them in later scenes and a late fetch still writes them after this component's scene is gone.
//
// On its first frame the component initialises the services core and requests one fetch; each
// completed fetch overwrites the switches, writes "AdTimeGP" and "RemoveAds" and asks the ad
// manager to start the loads that wait for the master switch. The start-up and the fetch handler
// hold this component's record, never the component, so neither depends on its scene.
#include "engine/engine_api.h"
#include "sdk/remoteconfig/remote_config.h"

#include <memory>

namespace game {

class AdsManager;
class RemoteSetting;

struct RemoteSwitches {
  engine::Ref<AdsManager> adsManager;  // the fetch handler calls AdsLoadCallReCheck on it
  bool Adon = false;                   // ads master switch; false: ads off
  bool AdmobBanner = false;            // stored, read by nothing
  bool AdmobAppOpen = false;           // stored, read by nothing
  bool MainMenuAdsOne = false;         // AdMob instead of MAX for the menu's "play" interstitial
  bool MainMenuAdsTwo = false;         // the same for "ModeSelect"
  float longtimead = 0;                // seconds between ad breaks
  // The component these came from: a fetch writes its fields too while it lives.
  engine::Ref<RemoteSetting> component;
};

class RemoteSetting : public engine::Behaviour {
  WH_COMPONENT(RemoteSetting, engine::Behaviour)
 public:
  // The switches of the last RemoteSetting created, never cleared: `RemoteSetting::instance()->Adon`.
  // Before any was created, a record of construction values (ads off), so a reader never crashes.
  static RemoteSwitches* instance();
  static bool HasInstance() { return instance_.get() != nullptr; }

  // ---- scene data, copied into the run's switches at creation ----
  engine::Ref<AdsManager> adsManager;
  bool Adon = false;
  bool AdmobBanner = false;
  bool AdmobAppOpen = false;
  bool MainMenuAdsOne = false;
  bool MainMenuAdsTwo = false;
  float longtimead = 0;

  // This component's switches (the record `instance` names while it is the last one created).
  const std::shared_ptr<RemoteSwitches>& switches() const { return switches_; }

  // ---- the fetch ----
  // Sent with the fetch; the game describes neither the user nor the app.
  struct UserAttributes {};
  struct AppAttributes {};

  // Initialises the services core; completes normally whether that succeeded or failed.
  static engine::Routine InitializeServices();
  // The fetch-completed handler of one component, on that component's record.
  static void OnRemoteConfigFetched(RemoteSwitches& switches, const sdk::remoteconfig::ConfigResponse& response);

  void Awake() override;
  void Start() override;

  static void Reflect(engine::TypeBuilder<RemoteSetting>& t);

 private:
  static inline engine::StaticValue<std::shared_ptr<RemoteSwitches>> instance_;
  static inline engine::StaticValue<RemoteSwitches> none_;
  std::shared_ptr<RemoteSwitches> switches_;

  // The start-up runs as the engine's own routine: an unload while the services core initialises
  // must not stop it.
  static engine::Routine StartUp(std::shared_ptr<RemoteSwitches> switches);
};

}  // namespace game
