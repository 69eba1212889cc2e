// Physics costs in a scene of the game's size: four fifths static boxes and trigger zones on a
// grid, one fifth rigid bodies tumbling onto the ground and being thrown up again.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace engine;

namespace {

struct Scene {
  std::unique_ptr<Engine> engine;
  std::vector<Rigidbody*> bodies;
  float extent = 0;  // the grid covers -extent..extent on x and z

  explicit Scene(int colliders) {
    Log::SetConsole(false);
    EngineOptions o;
    o.seed = 7;
    engine = std::make_unique<Engine>(std::move(o));
    engine->CreateObject("ground").AddComponent<GroundCollider>();
    const int statics = colliders * 4 / 5;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(statics))));
    extent = side * 1.5f;
    for (int i = 0; i < statics; ++i) {
      GameObject& g = engine->CreateObject("static");
      g.SetActive(false);
      g.transform().SetPosition({(i % side) * 3.0f - extent, 0.5f, (i / side) * 3.0f - extent});
      g.transform().SetEulerAngles({0, static_cast<float>(i * 37 % 90), 0});
      if (i % 4 == 0) {
        auto s = g.AddComponent<SphereCollider>();
        s->radius = 1.2f;
        s->isTrigger = true;
      } else {
        g.AddComponent<BoxCollider>()->size = {1, 1, 1};
      }
      g.SetActive(true);
    }
    for (int i = statics; i < colliders; ++i) {
      GameObject& g = engine->CreateObject("item");
      g.SetActive(false);
      if (i % 2) g.AddComponent<BoxCollider>()->size = {0.4f, 0.3f, 0.6f};
      else g.AddComponent<SphereCollider>()->radius = 0.25f;
      bodies.push_back(g.AddComponent<Rigidbody>().Get());
      g.SetActive(true);
    }
    Launch();
  }

  void Launch() {
    Rng& r = engine->random();
    for (Rigidbody* b : bodies) {
      b->transform().SetPosition({r.Range(-extent, extent), r.Range(2.0f, 6.0f), r.Range(-extent, extent)});
      b->SetVelocity({r.Range(-1.0f, 1.0f), 0, r.Range(-1.0f, 1.0f)});
    }
  }
};

void BM_Physics_FixedStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  int steps = 0;
  for (auto _ : state) {
    scene.engine->Step(0.02f);  // one frame of exactly one fixed step
    if (++steps % 150 == 0) {
      state.PauseTiming();
      scene.Launch();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Physics_FixedStep)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Physics_OverlapSphere(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.engine->Run(100);  // the bodies have landed
  Rng r(3);
  std::vector<Vec3> points;
  for (int i = 0; i < 256; ++i) points.push_back({r.Range(-scene.extent, scene.extent), 0.5f, r.Range(-scene.extent, scene.extent)});
  std::vector<Ref<Collider>> hits;
  size_t i = 0;
  size_t found = 0;
  for (auto _ : state) {
    found += Physics::OverlapSphereNonAlloc(points[i++ & 255], 2.0f, hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["hits_per_query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["ns_per_query"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Physics_OverlapSphere)->Arg(500)->Unit(benchmark::kNanosecond);

}  // namespace
