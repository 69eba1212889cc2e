// The analytics stand-in. Its dependency check completes on a worker thread, as the service's
// does, and that worker may flip the collection switch and ask for the default app; so those two
// are atomic, and the stand-in is found through an atomic pointer rather than the engine's tables.
#include "sdk/analytics/analytics_control.h"

#include "engine/core/log.h"
#include "sdk/common/event.h"
#include "sdk/common/run_log.h"

#include <stdexcept>

namespace sdk::analytics {

namespace {

const engine::SystemRegistrar<AnalyticsSandbox> registrar;
std::atomic<AnalyticsSandbox*> current{nullptr};

}  // namespace

const char* StatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "?";
}

AnalyticsSandbox::AnalyticsSandbox(engine::Engine& e) : engine_(e) { current.store(this); }

AnalyticsSandbox::~AnalyticsSandbox() {
  // From here on a worker's calls find no stand-in and do nothing; then wait for them.
  AnalyticsSandbox* self = this;
  current.compare_exchange_strong(self, nullptr);
  WaitForChecks();
}

AnalyticsSandbox& AnalyticsSandbox::Get() {
  AnalyticsSandbox* s = current.load();
  if (!s) throw std::logic_error("the analytics stand-in is not running");
  return *s;
}

void AnalyticsSandbox::QueueCheckResult(CheckResult r) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(r));
}

void AnalyticsSandbox::WaitForChecks() {
  // A completion may start another check; keep joining until none is left.
  while (true) {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    if (workers.empty()) return;
    for (auto& w : workers)
      if (w.joinable()) w.join();
  }
}

void AnalyticsSandbox::FailNextSend(std::string message) { failNext_ = std::move(message); }

void AnalyticsSandbox::StartCheck(std::function<void(const CheckResult&)> onComplete) {
  ++checksStarted_;
  std::lock_guard lock(mutex_);
  workers_.emplace_back([this, onComplete = std::move(onComplete)] {
    CheckResult r{false, {}, DependencyStatus::Available};
    {
      std::lock_guard l(mutex_);
      if (!queued_.empty()) {
        r = std::move(queued_.front());
        queued_.pop_front();
      }
    }
    if (!onComplete) return;
    try {
      onComplete(r);
    } catch (const std::exception& ex) {
      // The log belongs to the main thread.
      engine_.Post([what = std::string(ex.what())] {
        engine::Log::Error("analytics dependency check completion failed: " + what);
      });
    } catch (...) {
      engine_.Post([] { engine::Log::Error("analytics dependency check completion failed: unknown exception"); });
    }
  });
}

void AnalyticsSandbox::Send(const std::string& name, const std::vector<Parameter>& parameters) {
  if (failNext_) {
    const std::string message = std::move(*failNext_);
    failNext_.reset();
    throw SdkError(message);
  }
  events_.push_back({name, parameters});
  std::vector<RunLogField> params;
  for (const Parameter& p : parameters) {
    if (const auto* text = std::get_if<std::string>(&p.value)) params.push_back(RunLogField::Text(p.name, *text));
    else params.push_back(RunLogField::Number(p.name, std::get<double>(p.value)));
  }
  AppendRunLog(engine_, "analytics", "event",
               {RunLogField::Text("name", name), RunLogField::Object("parameters", std::move(params))});
}

// ---- the service's calls ----

void CheckAndFixDependenciesAsync(std::function<void(const CheckResult&)> onComplete) {
  if (AnalyticsSandbox* s = current.load()) s->StartCheck(std::move(onComplete));
}

void SetAnalyticsCollectionEnabled(bool enabled) {
  if (AnalyticsSandbox* s = current.load()) s->SetCollection(enabled);
}

const App& DefaultInstance() {
  static const App app;
  if (AnalyticsSandbox* s = current.load()) s->NoteDefaultInstance();
  return app;
}

void LogEvent(const std::string& name) { LogEvent(name, {}); }

void LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
  AnalyticsSandbox* s = current.load();
  if (!s) throw SdkError("analytics is not running");
  s->Send(name, parameters);
}

}  // namespace sdk::analytics
