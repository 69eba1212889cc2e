#pragma once
// The remote configuration stand-in's server, cache and control surface, one per engine.
//
// The server's values come from assets/settings/remote_config.json ("values"), or from the
// control calls below. A fetch's origin is decided when it settles: the origin set by SetOrigin
// if any; else remote when the server is reachable and the services core is initialised; else
// cached when an earlier remote fetch left values in the cache; else defaults (no values). A
// remote fetch stores its values in the cache, in memory and as <data folder>/remote_config_cache.json
// (written whole to a temporary file, then renamed into place), so a later run that cannot reach
// the server reports them as cached. A cache file that cannot be read is set aside as
// remote_config_cache.json.bad with a warning, and the run has no cache.
//
// With autoplay off (tests) nothing settles by itself: initialisations and fetches stay pending
// until the control calls below settle them. Unless the settings say otherwise, autoplay follows
// the ad sandbox's (sdk/ad_sandbox): a test that holds the ad networks holds this server too, so
// no fetch overwrites the master switch the test chose. What settles in one frame reaches the game
// at the next frame's queue step: call, then step one frame.
#include "engine/core/engine.h"
#include "sdk/remoteconfig/remote_config.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sdk::remoteconfig {

struct RemoteConfigSettings {
  // false: everything waits for the control calls; unset: as the ad sandbox does.
  std::optional<bool> autoplay{};
  bool reachable = true;                   // whether the server answers a fetch
  double initDelaySeconds = 0.5;           // real time from the request to its outcome
  double fetchDelaySeconds = 1.0;          // the same for a fetch
  std::optional<std::string> initFailure{};  // set: initialisations fail with this message
  // Read from assets/settings/remote_config.json when the engine starts; missing keys keep these.
  static RemoteConfigSettings FromFile(engine::Engine& e);
};

using Value = std::variant<bool, double, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

class RemoteConfigSandbox : public engine::EngineSystem {
 public:
  explicit RemoteConfigSandbox(engine::Engine& e);
  static RemoteConfigSandbox& Get();

  const RemoteConfigSettings& settings() const { return settings_; }
  void SetSettings(RemoteConfigSettings s) { settings_ = std::move(s); }
  bool autoplay() const;

  // ---- the server ----
  const Values& serverValues() const { return server_; }
  void SetServerValues(Values v) { server_ = std::move(v); }
  void SetServerValue(const std::string& key, Value v) { server_[key] = std::move(v); }
  void RemoveServerValue(std::string_view key);
  // The origin of the fetches that settle from now on; nullopt: decided as above.
  void SetOrigin(std::optional<ConfigOrigin> origin) { origin_ = origin; }

  // ---- what the game did ----
  int initCount() const { return initCount_; }
  int fetchCount() const { return fetchCount_; }
  int pendingInits() const { return static_cast<int>(inits_.size()); }
  int pendingFetches() const { return static_cast<int>(fetches_.size()); }
  // Whether the last settled initialisation succeeded.
  bool initialized() const { return initialized_; }

  // ---- control: settle the oldest pending request; false when none is pending ----
  // Succeeds, or fails when the settings name a failure.
  bool CompleteInitialization();
  bool FailInitialization(std::string message);
  bool CompleteFetch();

  // ---- values ----
  // What the getters read: the values of the last fetch delivered to the game.
  const Values& activeValues() const { return active_; }
  // The cache, read from its file on first use; nullopt when there is none.
  const std::optional<Values>& cachedValues();
  // Empty when the engine has no data folder (the cache then lives in memory only).
  std::filesystem::path cacheFile() const;

  // ---- the service's side ----
  void StartInitialization(std::function<void(const InitResult&)> onComplete);
  void StartFetch();
  Event<ConfigResponse>& fetchCompleted() { return fetchCompleted_; }

  void EndFrame() override;  // settles what is due in autoplay

 private:
  struct PendingInit {
    double requestedAt;
    std::function<void(const InitResult&)> onComplete;
  };
  void SettleInit(InitResult result);
  void SettleFetch();
  void StoreCache(const Values& values);
  double now() const;

  engine::Engine& engine_;
  RemoteConfigSettings settings_;
  Values server_;
  std::optional<ConfigOrigin> origin_;
  std::deque<PendingInit> inits_;
  std::deque<double> fetches_;  // when each was requested
  int initCount_ = 0;
  int fetchCount_ = 0;
  bool initialized_ = false;
  Values active_;
  std::optional<Values> cache_;
  bool cacheRead_ = false;
  Event<ConfigResponse> fetchCompleted_;
};

}  // namespace sdk::remoteconfig
