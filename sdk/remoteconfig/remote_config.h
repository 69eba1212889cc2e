#pragma once
// Remote configuration stand-in: the services core's initialisation, one fetch-completed event,
// the fetch request and typed getters over the values of the last completed fetch.
//
// Everything the game is handed (the initialisation's outcome, each completed fetch) reaches it
// on the main thread through the engine's queue, at the frame after the service settled it.
// Where the values come from, and when they come, is the stand-in's affair
// (sdk/remoteconfig/remote_config_control.h).
#include "sdk/common/event.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace sdk::remoteconfig {

struct InitResult {
  bool succeeded = true;
  std::string message;  // the failure's message
};

// Initialises the services core; `onComplete` runs once, on the main thread.
void InitializeAsync(std::function<void(const InitResult&)> onComplete);

// Where the values of a completed fetch come from.
enum class ConfigOrigin { Default, Cached, Remote };
const char* OriginName(ConfigOrigin o);

struct ConfigResponse {
  ConfigOrigin requestOrigin = ConfigOrigin::Default;
};

// Raised on the main thread each time a fetch completes. Handlers are never removed.
Event<ConfigResponse>& FetchCompleted();

namespace detail {
void RequestFetch();
}

// Asks for the configuration. The attribute records describe the user and the app to the
// service; the stand-in's server takes no notice of them.
template <typename UserAttributes, typename AppAttributes>
  requires std::is_class_v<UserAttributes> && std::is_class_v<AppAttributes>
void FetchConfigs(const UserAttributes&, const AppAttributes&) {
  detail::RequestFetch();
}

// The values of the last completed fetch. A key that is absent, or holds another type, reads as
// the default. A number beyond a float's range reads as an infinity of its sign.
struct AppConfig {
  bool GetBool(std::string_view key, bool defaultValue = false) const;
  float GetFloat(std::string_view key, float defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  bool HasKey(std::string_view key) const;
};
AppConfig appConfig();

}  // namespace sdk::remoteconfig
