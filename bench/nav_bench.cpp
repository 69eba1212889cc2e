// Navigation: baking a 200 x 200 m forest of 300 trees, and path queries across it.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

// The forest, in an engine of its own; only one engine runs at a time, so each benchmark makes
// its own and ends it before the next one starts.
std::unique_ptr<Engine> Forest() {
  return [] {
    Log::SetConsole(false);
    EngineOptions o;
    o.seed = 1;
    auto e = std::make_unique<Engine>(std::move(o));
    GameObject& ground = e->CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<NavMeshSurface>()->size = {200, 1, 200};
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> pos(-98, 98), radius(0.3f, 0.8f);
    for (int i = 0; i < 300; ++i) {
      GameObject& tree = e->CreateObject("Tree");
      tree.transform().SetPosition({pos(rng), 2, pos(rng)});
      auto o = tree.AddComponent<NavMeshObstacle>();
      o->shape = NavMeshObstacleShape::Cylinder;
      o->radius = radius(rng);
      o->height = 4;
    }
    return e;
  }();
}

void BM_Nav_BakeForest(benchmark::State& state) {
  auto forest = Forest();
  for (auto _ : state) benchmark::DoNotOptimize(NavMesh::Build());
  state.counters["tiles"] = NavWorld::Current().tileCount();
  state.counters["polys"] = NavWorld::Current().polygonCount();
}
BENCHMARK(BM_Nav_BakeForest)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Nav_PathQuery(benchmark::State& state) {
  auto forest = Forest();
  if (!NavMesh::IsBuilt() && !NavMesh::Build()) {
    state.SkipWithError("the forest did not bake");
    return;
  }
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> pos(-99, 99);
  NavMeshPath path;
  std::vector<double> micros;
  micros.reserve(1 << 20);
  int64_t found = 0, corners = 0;
  for (auto _ : state) {
    const Vec3 from{pos(rng), 0, pos(rng)}, to{pos(rng), 0, pos(rng)};
    const auto t0 = Clock::now();
    const bool ok = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ok);
    found += ok;
    corners += static_cast<int64_t>(path.corners().size());
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (micros.empty()) return;
  double sum = 0;
  for (double m : micros) sum += m;
  std::sort(micros.begin(), micros.end());
  state.counters["mean_us"] = sum / micros.size();
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["found_pct"] = 100.0 * found / state.iterations();
  state.counters["corners"] = static_cast<double>(corners) / state.iterations();
}
BENCHMARK(BM_Nav_PathQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
