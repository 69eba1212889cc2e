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
// cleared by StopRoutine, or a start that was refused) reads Stopped. Routines are made, started,
// awaited and ended on the main thread.
#include "engine/core/object.h"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Component;
class Engine;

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

// Routine frames come from a pool of their own, so the frames the routine step walks lie close
// together rather than among the objects made with them. Main thread only, as routines are.
void* AllocateRoutineFrame(size_t size);
void FreeRoutineFrame(void* frame, size_t size) noexcept;
}  // namespace detail

enum class RoutineWaitKind : uint8_t { None, NextFrame, Scaled, Realtime, Until, Routine };

class Routine {
 public:
  struct promise_type {
    // How it waits, written by the awaiter as it suspends; the engine takes it after each step.
    RoutineWaitKind kind = RoutineWaitKind::None;
    uint32_t awaited = 0;  // the status slot of the routine it waits for, held
    double until = 0;
    const std::function<bool()>* predicate = nullptr;  // in the awaiter, which lives while it waits
    Handle bodyOwner;  // the component whose member function this is, if any
    std::exception_ptr error;

    promise_type() = default;
    template <typename Self, typename... A>
    explicit promise_type(Self& self, A&&...) {
      if constexpr (std::is_base_of_v<Object, std::remove_cvref_t<Self>> &&
                    std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
        bodyOwner = static_cast<const Object&>(self).handle();
    }
    ~promise_type() {
      if (awaited) detail::RoutineStatusTable::Release(awaited);
    }
    static void* operator new(size_t size) { return detail::AllocateRoutineFrame(size); }
    static void operator delete(void* frame, size_t size) noexcept { detail::FreeRoutineFrame(frame, size); }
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
  void await_suspend(Routine::Handle h) const {
    Routine::promise_type& p = h.promise();
    detail::RoutineStatusTable::Retain(slot_);
    if (p.awaited) detail::RoutineStatusTable::Release(p.awaited);
    p.awaited = slot_;
    p.kind = RoutineWaitKind::Routine;
  }
  void await_resume() const {}

 private:
  friend class Engine;
  // Adopts one hold on the slot.
  explicit RoutineHandle(uint32_t slot) : slot_(slot) {}
  uint32_t slot_ = 0;
};

// A wait for a frame or for time; nothing in it needs building or freeing.
struct RoutineAwaiter {
  RoutineWaitKind kind;
  double until = 0;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().kind = kind;
    h.promise().until = until;
  }
  void await_resume() const {}
};

struct PredicateAwaiter {
  std::function<bool()> predicate;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().kind = RoutineWaitKind::Until;
    h.promise().predicate = &predicate;
  }
  void await_resume() const {}
};

inline RoutineAwaiter NextFrame() { return {RoutineWaitKind::NextFrame}; }
RoutineAwaiter WaitForSeconds(float seconds);          // scaled time: stands still at time scale 0
RoutineAwaiter WaitForSecondsRealtime(float seconds);  // real time
PredicateAwaiter WaitUntil(std::function<bool()> predicate);
PredicateAwaiter WaitWhile(std::function<bool()> predicate);

namespace detail {
// The engine's record of one running routine, what the frame's routine step reads: kept by value,
// several to a cache line, and reused once the routine has ended.
struct RoutineRecord {
  Routine::Handle coroutine;  // empty: ended, waiting for the frame's clean-up pass
  double until = 0;
  uint32_t frame = 0;  // low bits of the frame it suspended in: never resumed in that frame
  RoutineWaitKind kind = RoutineWaitKind::None;
  bool running = false;
  bool stopRequested = false;
};
// The rest of it, read only when a routine starts or ends. The host's and the body owner's lists
// (heads in the component) make stopping a component's or an object's routines independent of
// how many routines run.
struct RoutineListLink {
  Component* owner = nullptr;  // the component whose list holds this record
  uint32_t prev = kNoRoutine, next = kNoRoutine;
};
struct RoutineLinks {
  Ref<Component> host;    // for error lines
  RoutineListLink hosted;  // in the host's list
  RoutineListLink body;    // in the list of the component whose member the body is
  uint32_t status = 0;     // its slot in the status table
};
}  // namespace detail

}  // namespace engine
