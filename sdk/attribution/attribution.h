#pragma once
// Ad-revenue attribution stand-in: one call per paid impression. Records are appended to the run
// log (sdk/common/run_log.h) and kept in memory for tests (sdk/attribution/attribution_control.h).
#include <map>
#include <optional>
#include <string>

namespace sdk::attribution {

// The service's mediation network codes.
enum class MediationNetwork {
  GoogleAdMob = 1,
  IronSource = 2,
  ApplovinMax = 3,
  Fyber = 4,
  Appodeal = 5,
  Admost = 6,
  Topon = 7,
  Tradplus = 8,
  Yandex = 9,
  ChartBoost = 10,
  Unity = 11,
  ToponPte = 12,
  Custom = 13,
  DirectMonetization = 14,
};

struct AdRevenueData {
  std::optional<std::string> monetizationNetwork;  // sent as received, absent included
  MediationNetwork mediationNetwork = MediationNetwork::Custom;
  std::string currencyIso4217Code;
  double eventRevenue = 0;
};

// Throws sdk::SdkError with the service's message when the record cannot be sent.
void LogAdRevenue(const AdRevenueData& data, const std::map<std::string, std::string>& additionalParameters);

}  // namespace sdk::attribution
