// Navigation: baking a 200 x 200 m forest of 300 trees, and path queries across it.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <utility>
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

// A fixed set of queries, each run kPasses times; a query's figure is its fastest pass, so the
// percentiles show the search's cost rather than the machine's load.
constexpr int kQueries = 2000;
constexpr int kPasses = 5;

void BM_Nav_PathQuery(benchmark::State& state) {
  auto forest = Forest();
  if (!NavMesh::IsBuilt() && !NavMesh::Build()) {
    state.SkipWithError("the forest did not bake");
    return;
  }
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> pos(-99, 99);
  std::vector<std::pair<Vec3, Vec3>> queries(kQueries);
  for (auto& q : queries) {
    q.first = {pos(rng), 0, pos(rng)};
    q.second = {pos(rng), 0, pos(rng)};
  }
  NavMeshPath path;
  std::vector<double> fastest(kQueries, std::numeric_limits<double>::infinity());
  int64_t found = 0, corners = 0, runs = 0;
  for (auto _ : state) {
    const int i = static_cast<int>(runs++ % kQueries);
    const auto t0 = Clock::now();
    const bool ok = NavMesh::CalculatePath(queries[i].first, queries[i].second, NavMesh::AllAreas, path);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ok);
    found += ok;
    corners += static_cast<int64_t>(path.corners().size());
    fastest[i] = std::min(fastest[i], std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  double sum = 0;
  for (double m : fastest) sum += m;
  std::sort(fastest.begin(), fastest.end());
  state.counters["mean_us"] = sum / kQueries;
  state.counters["p99_us"] = fastest[kQueries * 99 / 100];
  state.counters["max_us"] = fastest.back();
  state.counters["found_pct"] = 100.0 * found / state.iterations();
  state.counters["corners"] = static_cast<double>(corners) / state.iterations();
}
BENCHMARK(BM_Nav_PathQuery)->Unit(benchmark::kMicrosecond)->Iterations(kQueries * kPasses);

}  // namespace
