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
// it was started on another host; closures and free functions must hold Refs, not raw pointers.
#include "engine/core/object.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class Component;
class RoutineState;

struct RoutineWait {
  enum class Kind { None, NextFrame, Scaled, Realtime, Until, Routine } kind = Kind::None;
  double until = 0;
  std::function<bool()> predicate;
  Handle other;
  uint64_t frame = 0;  // the frame it suspended in: never resumed in the same frame
};

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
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

// The engine's record of one running routine; a RoutineHandle names it weakly.
class RoutineState : public Object {
 public:
  Routine::Handle coroutine;
  Ref<Component> host;
  const void* hostObject = nullptr;  // the host's GameObject, for the deactivation sweep
  engine::Handle bodyOwner;
  RoutineWait wait;
  bool running = false;
  bool stopRequested = false;
  bool finished = false;
  void Invalidate() { InvalidateHandle(); }
};

class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(RoutineState* s) : ref_(s) {}
  bool IsRunning() const { return ref_.IsLive(); }
  bool HoldsReference() const { return ref_.HoldsReference(); }
  explicit operator bool() const { return IsRunning(); }
  void Reset() { ref_.Reset(); }
  RoutineState* state() const { return ref_.Get(); }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) { return a.ref_ == b.ref_; }

  // Awaiting a handle waits until that routine has ended (or was stopped).
  bool await_ready() const { return !IsRunning(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}

 private:
  Ref<RoutineState> ref_;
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

}  // namespace engine
