#pragma once
// Resumable routines: C++20 coroutines owned by a component.
//
//   engine::Routine Fire::Flight(Ref<PlayerInventory> inv) {
//     while (t < 1) { ...; co_await engine::NextFrame(); }
//     co_await engine::WaitForSeconds(0.25f);
//   }
//   RoutineHandle h = StartRoutine(Flight(inv));   // first step runs here
//   co_await h;                                    // inside another routine: wait for it to end
//
// A routine written as a member of a component stops when that component is destroyed, even if
// it was started on another host (and one whose component is already destroyed does not start);
// closures and free functions must hold Refs, not raw pointers.
//
// A handle tells how its routine ended, for as long as the handle is kept (the engine's own
// record of the routine is gone by then): status() is Running, then Finished (the body returned),
// Stopped (StopRoutine, StopAllRoutines, the host's object deactivated or destroyed, the
// component whose member the body is destroyed, the engine shut down) or Failed (the body or a
// WaitUntil predicate threw; the error is logged). A handle that names no routine (never set,
// cleared by StopRoutine, or a start that was refused) reads Stopped.
#include "engine/core/object.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Component;

enum class RoutineStatus : uint8_t { Running, Finished, Stopped, Failed };
const char* RoutineStatusName(RoutineStatus s);

namespace detail {
inline constexpr uint32_t kNoRoutine = UINT32_MAX;

// Where a routine's status outlives its record: one slot per routine, held by the engine while
// it runs and by every handle that names it, reused once nobody holds it. Main thread only.
class RoutineStatusTable {
 public:
  static uint32_t Add(uint32_t record);  // Running, held once (by the caller)
  static void Retain(uint32_t slot);
  static void Release(uint32_t slot);
  static RoutineStatus Status(uint32_t slot);
  static uint32_t Record(uint32_t slot);  // the engine's record; meaningful while Running
  static void End(uint32_t slot, RoutineStatus status);
};
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    uint32_t record = detail::kNoRoutine;  // the engine's record, once started
    Handle bodyOwner;  // the component whose member function this is, if any
    std::exception_ptr error;

    promise_type() = default;
    template <typename Self, typename... A>
    explicit promise_type(Self& self, A&&...) {
      if constexpr (std::is_base_of_v<Object, std::remove_cvref_t<Self>> &&
                    std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
        bodyOwner = static_cast<const Object&>(self).handle();
    }
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();  // never started
  }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

class RoutineHandle {
 public:
  RoutineHandle() = default;
  RoutineHandle(const RoutineHandle& o) : slot_(o.slot_) {
    if (slot_) detail::RoutineStatusTable::Retain(slot_);
  }
  RoutineHandle(RoutineHandle&& o) noexcept : slot_(std::exchange(o.slot_, 0)) {}
  RoutineHandle& operator=(RoutineHandle o) noexcept {
    std::swap(slot_, o.slot_);
    return *this;
  }
  ~RoutineHandle() { Reset(); }

  RoutineStatus status() const { return slot_ ? detail::RoutineStatusTable::Status(slot_) : RoutineStatus::Stopped; }
  bool IsRunning() const { return status() == RoutineStatus::Running; }
  bool HoldsReference() const { return slot_ != 0; }
  explicit operator bool() const { return IsRunning(); }
  void Reset() {
    if (slot_) detail::RoutineStatusTable::Release(std::exchange(slot_, 0));
  }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) { return a.slot_ == b.slot_; }

  // Awaiting a handle waits until that routine has ended, however it ended.
  bool await_ready() const { return !IsRunning(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}

 private:
  friend class Engine;
  // Adopts one hold on the slot.
  explicit RoutineHandle(uint32_t slot) : slot_(slot) {}
  uint32_t slot_ = 0;
};

struct RoutineWait {
  enum class Kind : uint8_t { None, NextFrame, Scaled, Realtime, Until, Routine } kind = Kind::None;
  uint64_t frame = 0;  // the frame it suspended in: never resumed in the same frame
  double until = 0;
  std::function<bool()> predicate;
  RoutineHandle other;
};

struct RoutineAwaiter {
  RoutineWait wait;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const {}
};

RoutineAwaiter NextFrame();
RoutineAwaiter WaitForSeconds(float seconds);          // scaled time: stands still at time scale 0
RoutineAwaiter WaitForSecondsRealtime(float seconds);  // real time
RoutineAwaiter WaitUntil(std::function<bool()> predicate);
RoutineAwaiter WaitWhile(std::function<bool()> predicate);

namespace detail {
// The engine's record of one running routine, kept by value and reused once it has ended. The
// host's and the body owner's lists (heads in the component) make stopping a component's or an
// object's routines independent of how many routines run.
struct RoutineRecord {
  Routine::Handle coroutine;  // empty: ended, waiting for the frame's clean-up pass
  Ref<Component> host;        // for error lines; empty for the engine's own routines
  Component* hostList = nullptr;  // the component whose hosted list holds this record
  Component* bodyList = nullptr;  // the component whose member the body is
  uint32_t hostPrev = kNoRoutine, hostNext = kNoRoutine;
  uint32_t bodyPrev = kNoRoutine, bodyNext = kNoRoutine;
  uint32_t status = 0;  // its slot in the status table
  bool running = false;
  bool stopRequested = false;
  RoutineWait wait;
};
}  // namespace detail

}  // namespace engine
