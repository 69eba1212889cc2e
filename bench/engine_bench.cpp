// Frame cost of the engine core: empty per-frame steps, routines waiting one frame and a frame
// that destroys many routine owners. The BM_Engine_Limit* loops are the bare machine doing the same
// work (shaped like shared/tools/perf-limit), so a figure can be read as a ratio from one run.
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Counts heap allocations so a benchmark can show that a running frame makes none.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // our new is malloc, so free is right
static std::atomic<size_t> g_allocations{0};
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

class Empty : public engine::Behaviour {
  WH_COMPONENT(Empty, Component)
 public:
  void Update() override {}
};
WH_REGISTER_COMPONENT(Empty)

// Overrides every per-frame hook: the same calls per component as the engine-shaped bare loop.
class EveryHook : public engine::Behaviour {
  WH_COMPONENT(EveryHook, Component)
 public:
  void FixedUpdate() override {}
  void Update() override {}
  void LateUpdate() override {}
  void OnGUI() override {}
};
WH_REGISTER_COMPONENT(EveryHook)

class Waiter : public engine::Behaviour {
  WH_COMPONENT(Waiter, Component)
 public:
  engine::Routine Loop() {
    for (;;) co_await engine::NextFrame();
  }
};
WH_REGISTER_COMPONENT(Waiter)

engine::EngineOptions Options() {
  engine::EngineOptions o;
  o.seed = 1;
  return o;
}

// Runs the timed frames and reports the cost per component and the allocations per frame.
void RunFrames(benchmark::State& state, engine::Engine& e, size_t n) {
  const size_t before = g_allocations;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) e.Step();
  const auto t1 = std::chrono::steady_clock::now();
  const size_t allocations = g_allocations - before;  // read before the counters allocate
  const double frames = static_cast<double>(state.iterations());
  state.counters["ns_per_component"] =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / frames / static_cast<double>(n);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

void BM_Engine_EmptyUpdate(benchmark::State& state) {
  engine::Log::SetConsole(false);
  const size_t n = static_cast<size_t>(state.range(0));
  engine::Engine e(Options());
  for (size_t i = 0; i < n; ++i) e.CreateObject("o").AddComponent<Empty>();
  e.Step();
  e.Step();
  RunFrames(state, e, n);
}
BENCHMARK(BM_Engine_EmptyUpdate)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_Engine_EveryHook(benchmark::State& state) {
  engine::Log::SetConsole(false);
  const size_t n = static_cast<size_t>(state.range(0));
  engine::Engine e(Options());
  for (size_t i = 0; i < n; ++i) e.CreateObject("o").AddComponent<EveryHook>();
  e.Step();
  e.Step();
  RunFrames(state, e, n);
}
BENCHMARK(BM_Engine_EveryHook)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_Engine_RoutineNextFrame(benchmark::State& state) {
  engine::Log::SetConsole(false);
  const size_t n = static_cast<size_t>(state.range(0));
  engine::Engine e(Options());
  for (size_t i = 0; i < n; ++i) {
    auto w = e.CreateObject("o").AddComponent<Waiter>();
    w->StartRoutine(w->Loop());
  }
  e.Step();
  e.Step();
  RunFrames(state, e, n);
}
BENCHMARK(BM_Engine_RoutineNextFrame)->Arg(1000)->Arg(10000)->Arg(100000);

// N objects that each run a routine, all destroyed in one frame: the destroy calls and that
// frame's step (disable and destroy steps, reclaiming) are timed, the setup is not.
void BM_Engine_DestroyWithRoutines(benchmark::State& state) {
  engine::Log::SetConsole(false);
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<engine::GameObject*> objects;
  objects.reserve(n);
  for (auto _ : state) {
    engine::Engine e(Options());
    objects.clear();
    for (size_t i = 0; i < n; ++i) {
      engine::GameObject& g = e.CreateObject("o");
      auto w = g.AddComponent<Waiter>();
      w->StartRoutine(w->Loop());
      objects.push_back(&g);
    }
    e.Step();
    e.Step();
    const auto t0 = std::chrono::steady_clock::now();
    for (engine::GameObject* g : objects) e.Destroy(*g);
    e.Step();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    benchmark::DoNotOptimize(e.runningRoutineCount());
  }
  // Flat across sizes when the destroy frame grows linearly.
  state.counters["ns_per_object"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Engine_DestroyWithRoutines)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the bare machine, for ratios ----------------------------------------------------------

struct LimitBase {
  virtual ~LimitBase() = default;
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  bool runnable = true;
  char payload[48];  // a component is more than a vtable pointer
};
struct LimitEmpty final : LimitBase {
  void FixedUpdate() override {}
  void Update() override {}
  void LateUpdate() override {}
  void OnGUI() override {}
};
struct LimitOther final : LimitBase {
  void Update() override { ++n; }
  int n = 0;
};
[[maybe_unused]] LimitOther g_limitOther;  // keeps the calls polymorphic

void ReportPerComponent(benchmark::State& state, size_t n) {
  state.counters["ns_per_component"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What one frame does per component at the least: a flag test and a guarded virtual call for the
// fixed step (5 frames in 6), the per-frame, after-frame and GUI steps.
void BM_Engine_LimitShapedFrame(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<LimitBase>> owned;
  std::vector<LimitBase*> ptrs;
  for (size_t i = 0; i < n; ++i) {
    owned.push_back(std::make_unique<LimitEmpty>());
    LimitBase* p = owned.back().get();
    benchmark::DoNotOptimize(p);
    ptrs.push_back(p);
  }
  auto guard = [](LimitBase* c, void (LimitBase::*m)()) {
    try {
      (c->*m)();
    } catch (...) {
      benchmark::DoNotOptimize(c);
    }
  };
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 6 != 5)
      for (LimitBase* c : ptrs)
        if (c->runnable) guard(c, &LimitBase::FixedUpdate);
    for (LimitBase* c : ptrs)
      if (c->runnable) guard(c, &LimitBase::Update);
    for (LimitBase* c : ptrs)
      if (c->runnable) guard(c, &LimitBase::LateUpdate);
    for (LimitBase* c : ptrs)
      if (c->runnable) guard(c, &LimitBase::OnGUI);
    benchmark::ClobberMemory();
  }
  ReportPerComponent(state, n);
}
BENCHMARK(BM_Engine_LimitShapedFrame)->Arg(1000)->Arg(10000)->Arg(100000);

struct LimitLoop {
  struct promise_type {
    LimitLoop get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> h;
};
LimitLoop LimitForever() {
  for (;;) co_await std::suspend_always{};
}

// N bare coroutines, each resumed once a frame from a vector of handles.
void BM_Engine_LimitCoroutineResume(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::coroutine_handle<>> handles;
  for (size_t i = 0; i < n; ++i) handles.push_back(LimitForever().h);
  for (auto _ : state) {
    for (auto h : handles) h.resume();
    benchmark::ClobberMemory();
  }
  for (auto h : handles) h.destroy();
  ReportPerComponent(state, n);
}
BENCHMARK(BM_Engine_LimitCoroutineResume)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
