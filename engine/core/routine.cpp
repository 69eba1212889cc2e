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
  const uint32_t i = TakeSlot(s, FreeSlots());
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

// ---- frames ---------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define WH_POOL_ROUTINE_FRAMES 0  // the sanitizer sees each frame's use after its end
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WH_POOL_ROUTINE_FRAMES 0
#endif
#endif
#ifndef WH_POOL_ROUTINE_FRAMES
#define WH_POOL_ROUTINE_FRAMES 1
#endif

namespace {
constexpr size_t kFrameGrain = 32;     // size classes; a multiple of every frame's alignment
constexpr size_t kPooledFrame = 1024;  // larger frames come from the heap
constexpr size_t kFrameChunk = 64 * 1024;
struct FramePool {
  void* free[kPooledFrame / kFrameGrain] = {};  // one list per size class, linked through the frames
  char* next = nullptr;
  char* end = nullptr;
};
// Never freed: the memory is reused, and frames may end after other statics are gone.
FramePool& Pool() {
  static auto* p = new FramePool;
  return *p;
}
}  // namespace

void* detail::AllocateRoutineFrame(size_t size) {
  if (!WH_POOL_ROUTINE_FRAMES || size > kPooledFrame) return ::operator new(size);
  const size_t cls = (size + kFrameGrain - 1) / kFrameGrain - 1;
  FramePool& p = Pool();
  if (void* f = p.free[cls]) {
    p.free[cls] = *static_cast<void**>(f);
    return f;
  }
  const size_t rounded = (cls + 1) * kFrameGrain;
  if (static_cast<size_t>(p.end - p.next) < rounded) {
    p.next = static_cast<char*>(::operator new(kFrameChunk));  // the old chunk's tail is left unused
    p.end = p.next + kFrameChunk;
  }
  void* f = p.next;
  p.next += rounded;
  return f;
}

void detail::FreeRoutineFrame(void* frame, size_t size) noexcept {
  if (!WH_POOL_ROUTINE_FRAMES || size > kPooledFrame) {
    ::operator delete(frame);
    return;
  }
  const size_t cls = (size + kFrameGrain - 1) / kFrameGrain - 1;
  FramePool& p = Pool();
  *static_cast<void**>(frame) = p.free[cls];
  p.free[cls] = frame;
}

// ---- awaiters ------------------------------------------------------------------------------

RoutineAwaiter WaitForSeconds(float seconds) {
  return {RoutineWaitKind::Scaled, Engine::Current().time().time + seconds};
}

RoutineAwaiter WaitForSecondsRealtime(float seconds) {
  return {RoutineWaitKind::Realtime, Engine::Current().time().realtimeSinceStartup + seconds};
}

PredicateAwaiter WaitUntil(std::function<bool()> predicate) { return {std::move(predicate)}; }

PredicateAwaiter WaitWhile(std::function<bool()> predicate) {
  return WaitUntil([p = std::move(predicate)] { return !p(); });
}

// ---- routines ------------------------------------------------------------------------------

using detail::kNoRoutine;
using detail::RoutineLinks;
using detail::RoutineListLink;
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
  const uint32_t i = detail::TakeSlot(routines_, freeRoutines_);
  if (routineLinks_.size() < routines_.size()) routineLinks_.resize(routines_.size());
  routines_[i] = RoutineRecord{};
  routines_[i].coroutine = h;
  RoutineLinks& l = routineLinks_[i];
  l = RoutineLinks{};
  l.host = Ref<Component>(host);
  l.status = Status::Add(i);
  if (host) LinkRoutine(i, &RoutineLinks::hosted, *host, &Component::hostedRoutines_);
  if (body) LinkRoutine(i, &RoutineLinks::body, *body, &Component::bodyRoutines_);
  routineOrder_.push_back(i);
  ++runningRoutines_;
  Status::Retain(l.status);
  RoutineHandle handle(l.status);
  Resume(i);
  return handle;
}

// Inlined into the routine step's loop: per routine, this is most of what a frame costs.
[[gnu::always_inline]] inline void Engine::Resume(uint32_t i) {
  const Routine::Handle h = routines_[i].coroutine;
  routines_[i].running = true;
  h.resume();
  // Re-read: the step may have started routines and moved the records.
  RoutineRecord& r = routines_[i];
  r.running = false;
  Routine::promise_type& p = h.promise();
  if (p.error || r.stopRequested || h.done()) [[unlikely]] {
    EndStep(i);
    return;
  }
  // A suspension by some other awaitable leaves None: it goes on next frame.
  r.kind = std::exchange(p.kind, RoutineWaitKind::None);
  r.until = p.until;
  r.frame = static_cast<uint32_t>(time_.frameCount);
}

void Engine::RunRoutines() {
  const auto frame = static_cast<uint32_t>(time_.frameCount);
  // Index loop: a step may start routines, which join the end of the order.
  for (size_t k = 0, n = routineOrder_.size(); k < n; ++k) {
    const uint32_t i = routineOrder_[k];
    const RoutineRecord& r = routines_[i];
    if (!r.coroutine || r.frame == frame) continue;  // ended, or suspended this frame
    if (r.kind == RoutineWaitKind::NextFrame || r.kind == RoutineWaitKind::None || RoutineReady(i)) Resume(i);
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
  const RoutineRecord& r = routines_[i];
  switch (r.kind) {
    case RoutineWaitKind::None:
    case RoutineWaitKind::NextFrame: return true;
    case RoutineWaitKind::Scaled: return time_.time >= r.until;
    case RoutineWaitKind::Realtime: return time_.realtimeSinceStartup >= r.until;
    case RoutineWaitKind::Routine: {
      Routine::promise_type& p = r.coroutine.promise();
      if (Status::Status(p.awaited) == RoutineStatus::Running) return false;
      Status::Release(std::exchange(p.awaited, 0));
      return true;
    }
    case RoutineWaitKind::Until: return PredicateHolds(i);
  }
  return false;
}

bool Engine::PredicateHolds(uint32_t i) {
  // The predicate is part of the routine: what it stops meanwhile ends after it returns.
  const Routine::Handle h = routines_[i].coroutine;
  routines_[i].running = true;
  bool ready = false;
  bool failed = false;
  std::string what;
  try {
    ready = (*h.promise().predicate)();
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
    ReportRoutineFailure(i, what.c_str());
    Finish(i, RoutineStatus::Failed);
    return false;
  }
  if (r.stopRequested) {
    Finish(i, RoutineStatus::Stopped);
    return false;
  }
  return ready;
}

void Engine::ReportRoutineFailure(uint32_t i, const char* what) {
  if (Component* c = routineLinks_[i].host.Get()) ReportException(*c, "routine", what);
  else Log::Error(std::string("routine failed: ") + what);
}

void Engine::EndStep(uint32_t i) {
  const Routine::Handle h = routines_[i].coroutine;
  if (auto error = std::exchange(h.promise().error, nullptr)) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ReportRoutineFailure(i, e.what());
    } catch (...) {
      ReportRoutineFailure(i, "unknown exception");
    }
    Finish(i, RoutineStatus::Failed);
  } else {
    Finish(i, routines_[i].stopRequested ? RoutineStatus::Stopped : RoutineStatus::Finished);
  }
}

void Engine::Finish(uint32_t i, RoutineStatus status) {
  RoutineRecord& r = routines_[i];
  if (!r.coroutine) return;
  const Routine::Handle h = std::exchange(r.coroutine, {});
  r.stopRequested = false;
  UnlinkRoutine(i, &RoutineLinks::hosted, &Component::hostedRoutines_);
  UnlinkRoutine(i, &RoutineLinks::body, &Component::bodyRoutines_);
  RoutineLinks& l = routineLinks_[i];
  l.host.Reset();
  const uint32_t slot = std::exchange(l.status, 0);
  --runningRoutines_;
  routineEnded_ = true;
  Status::End(slot, status);
  Status::Release(slot);
  // Last: the body's destructors may run game code that starts routines.
  h.destroy();
}

void Engine::LinkRoutine(uint32_t i, RoutineListLink RoutineLinks::*link, Component& owner, uint32_t Component::*head) {
  RoutineListLink& l = routineLinks_[i].*link;
  l.owner = &owner;
  l.prev = kNoRoutine;
  l.next = owner.*head;
  if (l.next != kNoRoutine) (routineLinks_[l.next].*link).prev = i;
  owner.*head = i;
}

void Engine::UnlinkRoutine(uint32_t i, RoutineListLink RoutineLinks::*link, uint32_t Component::*head) {
  RoutineListLink& l = routineLinks_[i].*link;
  if (!l.owner) return;
  if (l.prev != kNoRoutine) (routineLinks_[l.prev].*link).next = l.next;
  else l.owner->*head = l.next;
  if (l.next != kNoRoutine) (routineLinks_[l.next].*link).prev = l.prev;
  l = {};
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
  UnlinkRoutine(i, &RoutineLinks::hosted, &Component::hostedRoutines_);
  UnlinkRoutine(i, &RoutineLinks::body, &Component::bodyRoutines_);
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
  routineLinks_.clear();
  routineOrder_.clear();
  freeRoutines_.clear();
  routineEnded_ = false;
}

size_t Engine::runningRoutineCount() const { return runningRoutines_; }

}  // namespace engine
