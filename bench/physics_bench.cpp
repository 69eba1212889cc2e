// Physics costs in scenes of the game's size and ten times that: a grid of four fifths static
// boxes and trigger zones with one fifth rigid bodies tumbling onto the ground and being thrown up
// again; and a forest (mostly trees and rocks, some trigger zones, a few bodies) torn down at
// once by a scene load or by the engine's end.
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

constexpr int kLaunchSteps = 150;  // the bodies are thrown up again every 3 s

void BM_Physics_FixedStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.engine->Step(0.02f);  // the frame that brings the scene into the world
  int steps = 0;
  size_t asleep = 0, launches = 0;
  for (auto _ : state) {
    scene.engine->Step(0.02f);  // one frame of exactly one fixed step
    if (++steps % kLaunchSteps == 0) {
      state.PauseTiming();
      for (Rigidbody* b : scene.bodies) asleep += b->IsSleeping();
      ++launches;
      scene.Launch();
      state.ResumeTiming();
    }
  }
  // How much of the cycle is the falling phase: the share of bodies asleep when thrown again.
  state.counters["asleep_at_launch"] =
      launches ? static_cast<double>(asleep) / static_cast<double>(launches * scene.bodies.size()) : 0.0;
}
// Whole launch cycles, since a step costs more while the bodies fall than once they have landed.
BENCHMARK(BM_Physics_FixedStep)->Arg(500)->Iterations(20 * kLaunchSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Physics_FixedStep)->Arg(5000)->Iterations(2 * kLaunchSteps)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_Physics_OverlapSphere)->Arg(500)->Arg(5000)->Unit(benchmark::kNanosecond);

// ---- teardown ------------------------------------------------------------------------------

// A forest of `colliders` as a scene file would give it, on trees 4 m apart: trunks and rocks,
// one in ten a trigger zone around a tree, one in twenty an item with a body (its collider
// listed before its body) lying among them, and the ground.
bool BuildForest(Engine& e, StagedScene& scene, int colliders) {
  GameObject& ground = e.CreateStagedObject("ground");
  ground.AddComponent<GroundCollider>();
  scene.objects.push_back(&ground);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(colliders))));
  const float extent = side * 2.0f;
  Rng& r = e.random();
  for (int i = 1; i < colliders; ++i) {
    const Vec3 at{(i % side) * 4.0f - extent + r.Range(-1.0f, 1.0f), 0,
                  (i / side) * 4.0f - extent + r.Range(-1.0f, 1.0f)};
    GameObject& g = e.CreateStagedObject("tree");
    scene.objects.push_back(&g);
    if (i % 20 == 0) {
      g.transform().SetPosition(at + Vec3(0, 0.3f, 0));
      g.AddComponent<SphereCollider>()->radius = 0.15f;
      g.AddComponent<Rigidbody>();
    } else if (i % 10 == 5) {
      g.transform().SetPosition(at);
      auto zone = g.AddComponent<SphereCollider>();
      zone->radius = 3;
      zone->isTrigger = true;
    } else if (i % 4 == 0) {
      g.transform().SetPosition(at + Vec3(0, 0.4f, 0));
      g.transform().SetEulerAngles({0, r.Range(0.0f, 90.0f), 0});
      g.AddComponent<BoxCollider>()->size = {1.2f, 0.8f, 1.0f};
    } else {
      g.transform().SetPosition(at + Vec3(0, 3, 0));
      auto trunk = g.AddComponent<CapsuleCollider>();
      trunk->radius = 0.35f;
      trunk->height = 6;
    }
  }
  return true;
}

// A forest loaded and run for a few frames, with an empty scene after it in the build list.
std::unique_ptr<Engine> LoadedForest(int colliders) {
  Log::SetConsole(false);
  EngineOptions o;
  o.seed = 11;
  auto e = std::make_unique<Engine>(std::move(o));
  auto forest = [colliders](Engine& en, StagedScene& s, std::string&) { return BuildForest(en, s, colliders); };
  e->SetBuildList({{"forest", forest}, {"empty", [](Engine&, StagedScene&, std::string&) { return true; }}});
  e->LoadScene(0);
  e->Run(5);
  return e;
}

// Loading the empty scene over the forest: the frame that unloads it.
void BM_Physics_SceneTeardown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto e = LoadedForest(static_cast<int>(state.range(0)));
    e->LoadScene(1);
    state.ResumeTiming();
    e->Step();
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Physics_SceneTeardown)->Arg(500)->Arg(5000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The engine ending with the forest still loaded.
void BM_Physics_EngineShutdown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto e = LoadedForest(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    e->Shutdown();
    e.reset();
  }
}
BENCHMARK(BM_Physics_EngineShutdown)->Arg(500)->Arg(5000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
