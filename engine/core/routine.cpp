#include "engine/core/routine.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <algorithm>

namespace engine {

namespace {
RoutineWait Make(RoutineWait::Kind kind, double until = 0) {
  RoutineWait w;
  w.kind = kind;
  w.until = until;
  return w;
}
}  // namespace

void RoutineAwaiter::await_suspend(Routine::Handle h) {
  wait.frame = Engine::Current().time().frameCount;
  if (RoutineState* s = h.promise().state) s->wait = std::move(wait);
}

void RoutineHandle::await_suspend(Routine::Handle h) const {
  RoutineWait w = Make(RoutineWait::Kind::Routine);
  w.other = ref_.handle();
  w.frame = Engine::Current().time().frameCount;
  if (RoutineState* s = h.promise().state) s->wait = std::move(w);
}

RoutineAwaiter NextFrame() { return {Make(RoutineWait::Kind::NextFrame)}; }

RoutineAwaiter WaitForSeconds(float seconds) {
  return {Make(RoutineWait::Kind::Scaled, Engine::Current().time().time + seconds)};
}

RoutineAwaiter WaitForSecondsRealtime(float seconds) {
  return {Make(RoutineWait::Kind::Realtime, Engine::Current().time().realtimeSinceStartup + seconds)};
}

RoutineAwaiter WaitUntil(std::function<bool()> predicate) {
  RoutineWait w = Make(RoutineWait::Kind::Until);
  w.predicate = std::move(predicate);
  return {std::move(w)};
}

RoutineAwaiter WaitWhile(std::function<bool()> predicate) {
  return WaitUntil([p = std::move(predicate)] { return !p(); });
}

// ---- routines ------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component& host, Routine routine) {
  if (host.destroyed_ || !host.owner_->activeInHierarchy_) {
    Log::Error("Routine couldn't be started because the object '" + host.owner_->name() + "' is inactive");
    return {};
  }
  return Launch(&host, std::move(routine));
}

RoutineHandle Engine::StartRoutine(Routine routine) { return Launch(nullptr, std::move(routine)); }

RoutineHandle Engine::Launch(Component* host, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto state = std::make_unique<RoutineState>();
  RoutineState& r = *state;
  r.coroutine = h;
  if (host) {
    r.host = Ref<Component>(host);
    r.hostObject = host->owner_;
  }
  r.bodyOwner = h.promise().bodyOwner;
  h.promise().state = &r;
  routines_.push_back(std::move(state));
  RoutineHandle handle(&r);
  Resume(r);
  return handle;
}

bool Engine::RoutineReady(RoutineState& r) {
  const RoutineWait& w = r.wait;
  if (w.frame >= time_.frameCount) return false;  // suspended this frame
  switch (w.kind) {
    case RoutineWait::Kind::None:
    case RoutineWait::Kind::NextFrame: return true;
    case RoutineWait::Kind::Scaled: return time_.time >= w.until;
    case RoutineWait::Kind::Realtime: return time_.realtimeSinceStartup >= w.until;
    case RoutineWait::Kind::Routine: return HandleTable::Find(w.other) == nullptr;
    case RoutineWait::Kind::Until: {
      try {
        return w.predicate();
      } catch (const std::exception& e) {
        if (Component* c = r.host.Get()) ReportException(*c, "routine", e.what());
        else Log::Error(std::string("routine failed: ") + e.what());
        Finish(r);
        return false;
      }
    }
  }
  return false;
}

void Engine::Resume(RoutineState& r) {
  r.running = true;
  r.coroutine.resume();
  r.running = false;
  if (auto err = std::exchange(r.coroutine.promise().error, nullptr)) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      if (Component* c = r.host.Get()) ReportException(*c, "routine", e.what());
      else Log::Error(std::string("routine failed: ") + e.what());
    } catch (...) {
      Log::Error("routine failed: unknown exception");
    }
    Finish(r);
    return;
  }
  if (r.coroutine.done() || r.stopRequested) Finish(r);
}

void Engine::Finish(RoutineState& r) {
  if (r.finished) return;
  r.finished = true;
  r.Invalidate();
  if (r.coroutine) {
    auto h = std::exchange(r.coroutine, {});
    h.destroy();
  }
}

void Engine::StopRoutine(RoutineHandle& handle) {
  if (RoutineState* r = handle.state()) {
    if (r->running) r->stopRequested = true;
    else Finish(*r);
  }
  handle.Reset();
}

void Engine::StopAllRoutines(Component& host) { StopRoutinesOfComponent(host); }

void Engine::StopRoutinesOfObject(const GameObject& go) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineState& r = *routines_[i];
    if (r.finished || r.hostObject != &go) continue;
    if (r.running) r.stopRequested = true;
    else Finish(r);
  }
}

void Engine::StopRoutinesOfComponent(const Component& c) {
  const Handle h = c.handle();
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineState& r = *routines_[i];
    if (r.finished || (r.host.handle() != h && r.bodyOwner != h)) continue;
    if (r.running) r.stopRequested = true;
    else Finish(r);
  }
}

size_t Engine::runningRoutineCount() const {
  return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->finished; }));
}

}  // namespace engine
