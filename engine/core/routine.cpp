#include "engine/core/routine.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <vector>

namespace engine {

const char* RoutineStatusName(RoutineStatus s) {
  switch (s) {
    case RoutineStatus::Running: return "Running";
    case RoutineStatus::Finished: return "Finished";
    case RoutineStatus::Stopped: return "Stopped";
    case RoutineStatus::Failed: return "Failed";
  }
  return "?";
}

// ---- the status table --------------------------------------------------------------------

namespace {
struct StatusSlot {
  uint32_t holds = 0;
  uint32_t record = detail::kNoRoutine;
  RoutineStatus status = RoutineStatus::Stopped;
};
// Never freed: handles with static storage may be released after other statics are gone.
std::vector<StatusSlot>& Slots() {
  static auto* s = new std::vector<StatusSlot>(1);  // slot 0 stands for "no routine"
  return *s;
}
std::vector<uint32_t>& FreeSlots() {
  static auto* f = new std::vector<uint32_t>;
  return *f;
}
}  // namespace

uint32_t detail::RoutineStatusTable::Add(uint32_t record) {
  auto& s = Slots();
  auto& f = FreeSlots();
  uint32_t i;
  if (!f.empty()) {
    i = f.back();
    f.pop_back();
  } else {
    i = static_cast<uint32_t>(s.size());
    s.emplace_back();
  }
  s[i] = {1, record, RoutineStatus::Running};
  return i;
}

void detail::RoutineStatusTable::Retain(uint32_t slot) { ++Slots()[slot].holds; }

void detail::RoutineStatusTable::Release(uint32_t slot) {
  if (--Slots()[slot].holds == 0) FreeSlots().push_back(slot);
}

RoutineStatus detail::RoutineStatusTable::Status(uint32_t slot) { return Slots()[slot].status; }

uint32_t detail::RoutineStatusTable::Record(uint32_t slot) { return Slots()[slot].record; }

void detail::RoutineStatusTable::End(uint32_t slot, RoutineStatus status) {
  StatusSlot& s = Slots()[slot];
  s.status = status;
  s.record = kNoRoutine;
}

// ---- awaiters ------------------------------------------------------------------------------

namespace {
RoutineWait Make(RoutineWait::Kind kind, double until = 0) {
  RoutineWait w;
  w.kind = kind;
  w.until = until;
  return w;
}
}  // namespace

void RoutineAwaiter::await_suspend(Routine::Handle h) { Engine::Current().Suspend(h.promise().record, wait); }

void RoutineHandle::await_suspend(Routine::Handle h) const {
  RoutineWait w = Make(RoutineWait::Kind::Routine);
  w.other = *this;
  Engine::Current().Suspend(h.promise().record, w);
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

using detail::kNoRoutine;
using detail::RoutineRecord;
using Status = detail::RoutineStatusTable;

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
  Component* body = nullptr;
  if (const Handle owner = h.promise().bodyOwner; owner.index != 0) {
    // Its `this` would be freed at the end of the frame: the body never runs.
    body = static_cast<Component*>(HandleTable::Find(owner));
    if (!body) {
      h.destroy();
      const uint32_t slot = Status::Add(kNoRoutine);
      Status::End(slot, RoutineStatus::Stopped);
      return RoutineHandle(slot);
    }
  }
  uint32_t i;
  if (!freeRoutines_.empty()) {
    i = freeRoutines_.back();
    freeRoutines_.pop_back();
  } else {
    i = static_cast<uint32_t>(routines_.size());
    routines_.emplace_back();
  }
  RoutineRecord& r = routines_[i];
  r.coroutine = h;
  r.host = Ref<Component>(host);
  r.status = Status::Add(i);
  r.running = false;
  r.stopRequested = false;
  r.wait = {};
  if (host) {
    r.hostList = host;
    r.hostPrev = kNoRoutine;
    r.hostNext = host->hostedRoutines_;
    if (r.hostNext != kNoRoutine) routines_[r.hostNext].hostPrev = i;
    host->hostedRoutines_ = i;
  }
  if (body) {
    r.bodyList = body;
    r.bodyPrev = kNoRoutine;
    r.bodyNext = body->bodyRoutines_;
    if (r.bodyNext != kNoRoutine) routines_[r.bodyNext].bodyPrev = i;
    body->bodyRoutines_ = i;
  }
  h.promise().record = i;
  routineOrder_.push_back(i);
  ++runningRoutines_;
  Status::Retain(r.status);
  RoutineHandle handle(r.status);
  Resume(i);
  return handle;
}

void Engine::Suspend(uint32_t i, RoutineWait& w) {
  RoutineWait& d = routines_[i].wait;
  d.kind = w.kind;
  d.frame = time_.frameCount;
  d.until = w.until;
  // Most waits carry neither; skip the moves then.
  if (w.predicate || d.predicate) d.predicate = std::move(w.predicate);
  if (w.other.HoldsReference() || d.other.HoldsReference()) d.other = std::move(w.other);
}

void Engine::RunRoutines() {
  // Index loop: a step may start routines, which join the end of the order.
  for (size_t k = 0, n = routineOrder_.size(); k < n; ++k) {
    const uint32_t i = routineOrder_[k];
    if (routines_[i].coroutine && RoutineReady(i)) Resume(i);
  }
  if (!routineEnded_) return;
  routineEnded_ = false;
  std::erase_if(routineOrder_, [this](uint32_t i) {
    if (routines_[i].coroutine) return false;
    freeRoutines_.push_back(i);
    return true;
  });
}

bool Engine::RoutineReady(uint32_t i) {
  const RoutineWait& w = routines_[i].wait;
  if (w.frame >= time_.frameCount) return false;  // suspended this frame
  switch (w.kind) {
    case RoutineWait::Kind::None:
    case RoutineWait::Kind::NextFrame: return true;
    case RoutineWait::Kind::Scaled: return time_.time >= w.until;
    case RoutineWait::Kind::Realtime: return time_.realtimeSinceStartup >= w.until;
    case RoutineWait::Kind::Routine: return !w.other.IsRunning();
    case RoutineWait::Kind::Until: break;
  }
  // The predicate is part of the routine: what it stops meanwhile ends after it returns.
  routines_[i].running = true;
  bool ready = false;
  bool failed = false;
  std::string what;
  try {
    ready = routines_[i].wait.predicate();
  } catch (const std::exception& e) {
    failed = true;
    what = e.what();
  } catch (...) {
    failed = true;
    what = "unknown exception";
  }
  RoutineRecord& r = routines_[i];
  r.running = false;
  if (failed) {
    ReportRoutineFailure(r, what.c_str());
    Finish(i, RoutineStatus::Failed);
    return false;
  }
  if (r.stopRequested) {
    Finish(i, RoutineStatus::Stopped);
    return false;
  }
  return ready;
}

void Engine::ReportRoutineFailure(const RoutineRecord& r, const char* what) {
  if (Component* c = r.host.Get()) ReportException(*c, "routine", what);
  else Log::Error(std::string("routine failed: ") + what);
}

void Engine::Resume(uint32_t i) {
  const Routine::Handle h = routines_[i].coroutine;
  routines_[i].running = true;
  h.resume();
  // Re-read: the step may have started routines and moved the records.
  RoutineRecord& r = routines_[i];
  r.running = false;
  if (auto err = std::exchange(h.promise().error, nullptr)) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      ReportRoutineFailure(r, e.what());
    } catch (...) {
      ReportRoutineFailure(r, "unknown exception");
    }
    Finish(i, RoutineStatus::Failed);
  } else if (r.stopRequested) {
    Finish(i, RoutineStatus::Stopped);
  } else if (h.done()) {
    Finish(i, RoutineStatus::Finished);
  }
}

void Engine::Finish(uint32_t i, RoutineStatus status) {
  RoutineRecord& r = routines_[i];
  if (!r.coroutine) return;
  const Routine::Handle h = std::exchange(r.coroutine, {});
  UnlinkHost(i);
  UnlinkBody(i);
  // Held until the record is consistent: their destructors, and the body's, may run game code.
  RoutineWait wait = std::exchange(r.wait, {});
  r.host.Reset();
  r.stopRequested = false;
  const uint32_t slot = std::exchange(r.status, 0);
  --runningRoutines_;
  routineEnded_ = true;
  Status::End(slot, status);
  Status::Release(slot);
  h.destroy();
}

void Engine::UnlinkHost(uint32_t i) {
  RoutineRecord& r = routines_[i];
  if (!r.hostList) return;
  if (r.hostPrev != kNoRoutine) routines_[r.hostPrev].hostNext = r.hostNext;
  else r.hostList->hostedRoutines_ = r.hostNext;
  if (r.hostNext != kNoRoutine) routines_[r.hostNext].hostPrev = r.hostPrev;
  r.hostList = nullptr;
  r.hostPrev = r.hostNext = kNoRoutine;
}

void Engine::UnlinkBody(uint32_t i) {
  RoutineRecord& r = routines_[i];
  if (!r.bodyList) return;
  if (r.bodyPrev != kNoRoutine) routines_[r.bodyPrev].bodyNext = r.bodyNext;
  else r.bodyList->bodyRoutines_ = r.bodyNext;
  if (r.bodyNext != kNoRoutine) routines_[r.bodyNext].bodyPrev = r.bodyPrev;
  r.bodyList = nullptr;
  r.bodyPrev = r.bodyNext = kNoRoutine;
}

void Engine::StopRoutineRecord(uint32_t i) {
  RoutineRecord& r = routines_[i];
  if (!r.coroutine) return;
  if (!r.running) {
    Finish(i, RoutineStatus::Stopped);
    return;
  }
  // Ends when its step returns; it leaves the lists now, so its component may go first.
  r.stopRequested = true;
  UnlinkHost(i);
  UnlinkBody(i);
}

void Engine::StopRoutine(RoutineHandle& handle) {
  if (handle.IsRunning()) StopRoutineRecord(Status::Record(handle.slot_));
  handle.Reset();
}

void Engine::StopAllRoutines(Component& host) { StopRoutinesOfComponent(host); }

void Engine::StopRoutinesOfObject(const GameObject& go) {
  // Index loop: a stopped body's destructors may add components.
  for (size_t k = 0; k < go.components_.size(); ++k) {
    const Component& c = *go.components_[k];
    while (c.hostedRoutines_ != kNoRoutine) StopRoutineRecord(c.hostedRoutines_);
  }
}

void Engine::StopRoutinesOfComponent(const Component& c) {
  // Each stop takes the record off the list, so the head moves on.
  while (c.hostedRoutines_ != kNoRoutine) StopRoutineRecord(c.hostedRoutines_);
  while (c.bodyRoutines_ != kNoRoutine) StopRoutineRecord(c.bodyRoutines_);
}

void Engine::StopEveryRoutine() {
  for (size_t k = 0; k < routineOrder_.size(); ++k) StopRoutineRecord(routineOrder_[k]);
  if (runningRoutines_ != 0) return;  // a step is still under way; its record must stay
  routines_.clear();
  routineOrder_.clear();
  freeRoutines_.clear();
  routineEnded_ = false;
}

size_t Engine::runningRoutineCount() const { return runningRoutines_; }

}  // namespace engine
