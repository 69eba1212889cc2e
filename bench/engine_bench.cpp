// Frame cost of the engine core: empty per-frame steps and routines waiting one frame.
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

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
  const double frames = static_cast<double>(state.iterations());
  state.counters["ns_per_component"] =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / frames / static_cast<double>(n);
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations - before) / frames;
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
BENCHMARK(BM_Engine_EmptyUpdate)->Arg(1000)->Arg(10000);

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
BENCHMARK(BM_Engine_RoutineNextFrame)->Arg(1000)->Arg(10000);

}  // namespace
