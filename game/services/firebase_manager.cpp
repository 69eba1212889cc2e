/*
 * Starts analytics and sends it events, and reports ad impressions with their revenue. Start
 * launches a dependency check whose callback leaves its outcome in the shared check_ state; Update
 * polls that state for a wanted retry, and LogEvent sends nothing until the status is Available.
 * An ad impression goes out first as an analytics event and then as an attribution revenue record,
 * and a standard exception from either is logged instead of reaching the caller. The first
 * instance to wake survives scene loads.
 */
#include "game/services/firebase_manager.h"

#include "sdk/attribution/attribution.h"
#include "sdk/common/event.h"

#include <map>
#include <vector>

namespace game {

using engine::Log;
using sdk::analytics::DependencyStatus;
using sdk::analytics::Parameter;

WH_REGISTER_COMPONENT(FirebaseManager)
void FirebaseManager::Reflect(engine::TypeBuilder<FirebaseManager>& t) { WH_METHODS(t, FireBaseInitilization); }

namespace {

const char* const kMaxErrorPrefix = "[Firebase] Error sending ad_impression: ";
const char* const kAdmobErrorPrefix = "[Firebase] Error sending AdMob ad_impression: ";

// Only a missing text becomes "unknown"; an empty one is what the network sent.
std::string OrUnknown(const std::optional<std::string>& text) { return text ? *text : "unknown"; }

// Shared by both ad platforms, so their events carry the same six keys; the value stays a number
// while the rest are text.
std::vector<Parameter> ImpressionParameters(std::string platform, std::string source, std::string unit,
                                            std::string format, std::string currency, double value) {
  return {{"ad_platform", std::move(platform)}, {"ad_source", std::move(source)},
          {"ad_unit_name", std::move(unit)},    {"ad_format", std::move(format)},
          {"currency", std::move(currency)},    {"value", value}};
}

// The record's extras as received; a missing one is left out rather than turned into a text.
std::map<std::string, std::string> RevenueExtras(const std::optional<std::string>& unit,
                                                 const std::optional<std::string>& type) {
  std::map<std::string, std::string> extra;
  if (unit) extra["ad_unit"] = *unit;
  if (type) extra["ad_type"] = *type;
  return extra;
}

}  // namespace

DependencyStatus FirebaseManager::dependencyStatus() const {
  // The state holds the status as an integer, written by the check's callback and read here, so it
  // is cast back to the enum.
  return static_cast<DependencyStatus>(check_->status.load());
}

void FirebaseManager::Awake() {
  // The first to wake is kept across scene loads; a later one destroys its whole game object,
  // along with whatever else sits on it.
  if (!instance) {
    instance = this;
    engine::DontDestroyOnLoad(gameObject());
  } else if (instance.Get() != this) {
    engine::Destroy(gameObject());
  }
}

void FirebaseManager::Start() { FireBaseInitilization(); }

void FirebaseManager::Update() {
  // The worker only raises the flag; delayed calls belong to the main thread.
  if (check_->retryWanted.exchange(false)) Invoke("FireBaseInitilization", kRetrySeconds);
}

void FirebaseManager::FireBaseInitilization() {
  // The worker may finish after this component is gone, so it holds the shared state only.
  sdk::analytics::CheckAndFixDependenciesAsync([state = check_](const sdk::analytics::CheckResult& result) {
    if (result.faulted) {
      // A faulted check leaves the status as it was, so LogEvent goes on holding events back until
      // a later check succeeds.
      state->retryWanted.store(true);
      return;
    }
    state->status.store(static_cast<int32_t>(result.status));
    // A check that finishes with another status is not repeated, since only a fault raises the
    // retry flag.
    if (result.status == DependencyStatus::Available) {
      sdk::analytics::SetAnalyticsCollectionEnabled(true);
      sdk::analytics::DefaultInstance();
    }
  });
}

void FirebaseManager::LogEvent(const std::string& name) {
  // Events that come too early are dropped, not queued for later.
  if (dependencyStatus() != DependencyStatus::Available) return;
  try {
    sdk::analytics::LogEvent(name);
  } catch (const std::exception& e) {
    Log::Info(std::string("Fire Base: Error converting Log Event : ") + e.what());
  }
}

void FirebaseManager::FireBaseTrackMaxAdImpression(const sdk::max::AdInfo& adInfo) {
  try {
    sdk::analytics::LogEvent("ad_impression",
                             ImpressionParameters("AppLovin", OrUnknown(adInfo.networkName),
                                                  OrUnknown(adInfo.adUnitIdentifier), OrUnknown(adInfo.adFormat),
                                                  "USD", adInfo.revenue));
    // Both reports share one try block, so an exception from the analytics event also skips this
    // record.
    sdk::attribution::AdRevenueData data;
    // Passed on as received, possibly missing, whereas the event above carries "unknown" in that
    // case.
    data.monetizationNetwork = adInfo.networkName;
    data.mediationNetwork = sdk::attribution::MediationNetwork::ApplovinMax;
    data.currencyIso4217Code = "USD";
    data.eventRevenue = adInfo.revenue;
    sdk::attribution::LogAdRevenue(data, RevenueExtras(adInfo.adUnitIdentifier, adInfo.adFormat));
  } catch (const std::exception& e) {
    Log::Error(std::string(kMaxErrorPrefix) + e.what());
  }
}

void FirebaseManager::FireBaseTrackAdmobAdImpression(const sdk::admob::AdValue& adValue,
                                                     const sdk::admob::AdapterResponseInfo* adapterInfo,
                                                     std::optional<std::string> adUnitId,
                                                     std::optional<std::string> adFormat) {
  // The paid value comes in millionths of a currency unit: 2500000 becomes 2.5.
  const double value = static_cast<double>(adValue.valueMicros) / 1'000'000.0;
  try {
    const std::string source = adapterInfo ? OrUnknown(adapterInfo->adSourceName) : "unknown";
    // The stand-in gives an empty code when the network sent none.
    const std::string currency = adValue.currencyCode.empty() ? "USD" : adValue.currencyCode;
    // Sent before the adapter is tested, so a missing adapter costs the revenue record but not the
    // event.
    sdk::analytics::LogEvent("ad_impression", ImpressionParameters("AdMob", source, OrUnknown(adUnitId),
                                                                   OrUnknown(adFormat), currency, value));
    // The record names the adapter's network, so without the adapter there is no record to send.
    if (!adapterInfo) {
      Log::Error(std::string(kAdmobErrorPrefix) + "no adapter information for the ad-revenue record");
      return;
    }
    sdk::attribution::AdRevenueData data;
    data.monetizationNetwork = adapterInfo->adSourceName;
    data.mediationNetwork = sdk::attribution::MediationNetwork::GoogleAdMob;
    data.currencyIso4217Code = "USD";  // whatever the paid value's own currency
    data.eventRevenue = value;
    sdk::attribution::LogAdRevenue(data, RevenueExtras(adUnitId, adFormat));
  } catch (const std::exception& e) {
    Log::Error(std::string(kAdmobErrorPrefix) + e.what());
  }
}

}  // namespace game
