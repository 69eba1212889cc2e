#pragma once
// The analytics manager: one for the run, persistent; a later copy destroys itself. It prepares
// analytics through the service's dependency check on its first frame, sends named events once
// the service is available, and reports every paid ad impression as "ad_impression" plus an
// ad-revenue record.
//
// The check completes on a worker thread. That thread touches only the shared check state (an
// atomic status and an atomic "retry wanted" flag); the manager turns the flag into the 3 s
// delayed retry on the main thread.
#include "engine/engine_api.h"
#include "sdk/admob/admob.h"
#include "sdk/analytics/analytics.h"
#include "sdk/max/max_sdk.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace game {

class FirebaseManager : public engine::Behaviour {
  WH_COMPONENT(FirebaseManager, engine::Behaviour)
 public:
  static inline engine::StaticRef<FirebaseManager> instance;

  static constexpr float kRetrySeconds = 3;  // scaled time

  sdk::analytics::DependencyStatus dependencyStatus() const;

  void FireBaseInitilization();
  void LogEvent(const std::string& name);
  void FireBaseTrackMaxAdImpression(const sdk::max::AdInfo& adInfo);
  void FireBaseTrackAdmobAdImpression(const sdk::admob::AdValue& adValue,
                                      const sdk::admob::AdapterResponseInfo* adapterInfo,
                                      std::optional<std::string> adUnitId, std::optional<std::string> adFormat);

  void Awake() override;
  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<FirebaseManager>& t);

 private:
  // Shared with the check's worker thread, which may outlive this component.
  struct CheckState {
    std::atomic<int32_t> status{static_cast<int32_t>(sdk::analytics::DependencyStatus::UnavailableOther)};
    std::atomic<bool> retryWanted{false};
  };
  std::shared_ptr<CheckState> check_ = std::make_shared<CheckState>();
};

}  // namespace game
