/*
 * Copies scene values into a shared record at creation, then overwrites that record when a remote
 * fetch completes and passes the result on to preferences, the live component and the ad manager.
 * Awake must run before Start, because Start hands the record made there to the start-up routine.
 * That routine waits for initialisation, subscribes the handler and only then requests the fetch,
 * so the handler is in place when the answer comes. The routine and the handler each hold the
 * record by shared pointer, which keeps it alive after the component is gone.
 */
#include "game/services/remote_setting.h"

#include "game/ads/ads_manager.h"

#include <cmath>
#include <optional>

namespace game {

using engine::Log;
using sdk::remoteconfig::ConfigOrigin;

WH_REGISTER_COMPONENT(RemoteSetting)
void RemoteSetting::Reflect(engine::TypeBuilder<RemoteSetting>& t) {
  WH_FIELDS(t, adsManager, Adon, AdmobBanner, AdmobAppOpen, MainMenuAdsOne, MainMenuAdsTwo, longtimead);
}

RemoteSwitches* RemoteSetting::instance() {
  // The first get() unwraps the static slot and the second the shared pointer, which is empty
  // until an Awake has run; callers therefore need no null check.
  if (RemoteSwitches* live = instance_.get().get()) return live;
  return &none_.get();
}

void RemoteSetting::Awake() {
  // A record of its own, so a later RemoteSetting takes over without touching what this one held.
  switches_ = std::make_shared<RemoteSwitches>(
      RemoteSwitches{adsManager, Adon, AdmobBanner, AdmobAppOpen, MainMenuAdsOne, MainMenuAdsTwo, longtimead, this});
  instance_ = switches_;
}

// ---- start-up and fetch ----------------------------------------------------------------------

void RemoteSetting::Start() {
  engine::Engine::Current().StartRoutine(StartUp(switches_));
}

engine::Routine RemoteSetting::StartUp(std::shared_ptr<RemoteSwitches> switches) {
  // Awaited through named values: g++ 12 destroys some temporaries of a co_await expression twice.
  engine::RoutineHandle initializing = engine::Engine::Current().StartRoutine(InitializeServices());
  co_await initializing;
  sdk::remoteconfig::FetchCompleted() += [switches](const sdk::remoteconfig::ConfigResponse& response) {
    OnRemoteConfigFetched(*switches, response);
  };
  sdk::remoteconfig::FetchConfigs(UserAttributes{}, AppAttributes{});
}

engine::Routine RemoteSetting::InitializeServices() {
  // The callback and the wait share this optional on the heap, so the result has a valid place to
  // land however late it arrives.
  auto outcome = std::make_shared<std::optional<sdk::remoteconfig::InitResult>>();
  sdk::remoteconfig::InitializeAsync([outcome](const sdk::remoteconfig::InitResult& r) { *outcome = r; });
  engine::PredicateAwaiter done = engine::WaitUntil([outcome] { return outcome->has_value(); });
  co_await done;
  if ((*outcome)->succeeded) Log::Info("Services initialized successfully.");
  else Log::Error("Initializing services failed: " + (*outcome)->message);
}

void RemoteSetting::OnRemoteConfigFetched(RemoteSwitches& s, const sdk::remoteconfig::ConfigResponse& response) {
  switch (response.requestOrigin) {
    case ConfigOrigin::Remote: Log::Info("Using remote configuration values."); break;
    case ConfigOrigin::Cached: Log::Info("U sing cached configuration values."); break;
    case ConfigOrigin::Default: Log::Info("Using default configuration values."); break;
  }
  const sdk::remoteconfig::AppConfig config = sdk::remoteconfig::appConfig();
  // A key the configuration lacks turns its switch off, whatever the scene said: with Adon true in
  // the scene and no "adson" key, Adon becomes false and "RemoveAds" is stored as 1.
  s.Adon = config.GetBool("adson", false);
  s.AdmobBanner = config.GetBool("AdmobBanner", false);
  s.AdmobAppOpen = config.GetBool("AdmobAppOpen", false);
  s.MainMenuAdsOne = config.GetBool("MainMenuAdsOne", false);
  s.MainMenuAdsTwo = config.GetBool("MainMenuAdsTwo", false);
  // The interval reaches a preference and the ad break's countdown; a NaN or infinity would stall both.
  const float interval = config.GetFloat("admint", 0);
  s.longtimead = std::isfinite(interval) ? interval : 0;
  Log::Error("Ads Initialize ............................");
  engine::Prefs::SetFloat("AdTimeGP", s.longtimead);
  engine::Prefs::SetInt("RemoveAds", s.Adon ? 0 : 1);
  Log::Info("Fetched value for 'someKey': " + config.GetString("someKey", "defaultValue"));
  if (RemoteSetting* c = s.component.Get()) {
    c->Adon = s.Adon;
    c->AdmobBanner = s.AdmobBanner;
    c->AdmobAppOpen = s.AdmobAppOpen;
    c->MainMenuAdsOne = s.MainMenuAdsOne;
    c->MainMenuAdsTwo = s.MainMenuAdsTwo;
    c->longtimead = s.longtimead;
  }

  // The fetch may come after the linked manager's scene is gone.
  AdsManager* manager = s.adsManager.Get();
  if (!manager) manager = AdsManager::instance.Get();
  if (!manager) {
    Log::Warning("RemoteSetting: no ad manager is running; the ad loads that wait for the fetch are not started");
    return;
  }
  // This comes last so that the manager finds the record and both preferences already updated.
  engine::Engine::Current().Guard(*manager, "AdsLoadCallReCheck", [manager] { manager->AdsLoadCallReCheck(); });
}

}  // namespace game
