/*
 * Sends one ad-revenue record per call. LogAdRevenue finds the current engine's sandbox, whose
 * Send keeps a copy in memory and then appends a line to the run log. A failure armed beforehand
 * is thrown before either step, so a failed record leaves no trace.
 */
#include "sdk/attribution/attribution_control.h"

#include "sdk/common/event.h"
#include "sdk/common/run_log.h"

#include <stdexcept>

namespace sdk::attribution {

namespace {
const engine::SystemRegistrar<AttributionSandbox> registrar;
}

AttributionSandbox& AttributionSandbox::Get() {
  auto* s = engine::Engine::Current().system<AttributionSandbox>();
  if (!s) throw std::logic_error("the attribution stand-in is not running");
  return *s;
}

void AttributionSandbox::Send(const AdRevenueData& data, const std::map<std::string, std::string>& extra) {
  if (failNext_) {
    const std::string message = std::move(*failNext_);
    // Moving the text out leaves the optional engaged, so without this reset every later send
    // would throw too.
    failNext_.reset();
    throw SdkError(message);
  }
  records_.push_back({data, extra});
  std::vector<RunLogField> params;
  // The map iterates in key order, so parameters are logged sorted by key.
  for (const auto& [key, value] : extra) params.push_back(RunLogField::Text(key, value));
  // The mediation network goes out as its numeric code, 3 for ApplovinMax.
  AppendRunLog(engine_, "attribution", "ad_revenue",
               {data.monetizationNetwork ? RunLogField::Text("monetization_network", *data.monetizationNetwork)
                                         : RunLogField::Null("monetization_network"),
                RunLogField::Number("mediation_network", static_cast<double>(data.mediationNetwork)),
                RunLogField::Number("event_revenue", data.eventRevenue),
                RunLogField::Text("currency", data.currencyIso4217Code),
                RunLogField::Object("additional_parameters", std::move(params))});
}

void LogAdRevenue(const AdRevenueData& data, const std::map<std::string, std::string>& additionalParameters) {
  AttributionSandbox::Get().Send(data, additionalParameters);
}

}  // namespace sdk::attribution
