#pragma once
// The attribution stand-in's control surface and memory, one per engine.
#include "engine/core/engine.h"
#include "sdk/attribution/attribution.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sdk::attribution {

struct SentRecord {
  AdRevenueData data;
  std::map<std::string, std::string> additionalParameters;
};

class AttributionSandbox : public engine::EngineSystem {
 public:
  explicit AttributionSandbox(engine::Engine& e) : engine_(e) {}
  static AttributionSandbox& Get();

  // The next record throws SdkError with this message (once).
  void FailNextRecord(std::string message) { failNext_ = std::move(message); }
  const std::vector<SentRecord>& records() const { return records_; }

  // The stand-in's side.
  void Send(const AdRevenueData& data, const std::map<std::string, std::string>& extra);

 private:
  engine::Engine& engine_;
  std::optional<std::string> failNext_;
  std::vector<SentRecord> records_;
};

}  // namespace sdk::attribution
