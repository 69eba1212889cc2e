#pragma once
// The analytics stand-in's control surface and memory, one per engine.
#include "engine/core/engine.h"
#include "sdk/analytics/analytics.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sdk::analytics {

struct SentEvent {
  std::string name;
  std::vector<Parameter> parameters;
};

class AnalyticsSandbox : public engine::EngineSystem {
 public:
  explicit AnalyticsSandbox(engine::Engine& e);
  ~AnalyticsSandbox() override;  // joins the workers
  static AnalyticsSandbox& Get();

  // The outcomes of the next checks, in order; with none queued a check reports Available.
  void QueueCheckResult(CheckResult r);
  // Blocks until every started check has run its completion (on its worker).
  void WaitForChecks();
  int checksStarted() const { return checksStarted_; }

  // The next send throws SdkError with this message (once).
  void FailNextSend(std::string message);

  bool collectionEnabled() const { return collection_; }
  int defaultInstanceRequests() const { return defaultRequests_; }
  const std::vector<SentEvent>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }

  // The stand-in's side.
  void StartCheck(std::function<void(const CheckResult&)> onComplete);
  void SetCollection(bool on) { collection_ = on; }
  void NoteDefaultInstance() { ++defaultRequests_; }
  void Send(const std::string& name, const std::vector<Parameter>& parameters);

 private:
  engine::Engine& engine_;
  std::mutex mutex_;
  std::deque<CheckResult> queued_;
  std::vector<std::thread> workers_;
  std::atomic<int> checksStarted_{0};
  std::atomic<bool> collection_{false};
  std::atomic<int> defaultRequests_{0};
  std::optional<std::string> failNext_;
  std::vector<SentEvent> events_;
};

}  // namespace sdk::analytics
