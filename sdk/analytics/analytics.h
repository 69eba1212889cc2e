#pragma once
// Analytics stand-in: the dependency check, the collection switch, the default app and events.
// Sent events are appended to the run log (sdk/common/run_log.h) and kept in memory for tests
// (sdk/analytics/analytics_control.h).
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace sdk::analytics {

// One 32-bit value, so a worker thread can store it atomically.
enum class DependencyStatus : int32_t {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdating = 5,
  UnavailableUpdaterequired = 6,
  UnavailableOther = 7,
};
const char* StatusName(DependencyStatus s);

struct CheckResult {
  bool faulted = false;
  std::string fault;  // the fault's message
  DependencyStatus status = DependencyStatus::UnavailableOther;
};

// Checks (and fixes) what the service needs, on a worker thread; `onComplete` runs on that worker
// thread, never on the main thread.
void CheckAndFixDependenciesAsync(std::function<void(const CheckResult&)> onComplete);

void SetAnalyticsCollectionEnabled(bool enabled);

struct App {
  std::string name = "[DEFAULT]";
};
// The default app instance (made on first request).
const App& DefaultInstance();

struct Parameter {
  std::string name;
  std::variant<std::string, double> value;
};

// Throw sdk::SdkError with the service's message when sending fails.
void LogEvent(const std::string& name);
void LogEvent(const std::string& name, const std::vector<Parameter>& parameters);

}  // namespace sdk::analytics
