// Scene files: reading a scene of many linked objects, and reading plus committing it.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace engine;

class BenchLink : public Component {
  WH_COMPONENT(BenchLink, Component)
  static void Reflect(engine::TypeBuilder<BenchLink>& t);
 public:
  Ref<GameObject> next;
  std::vector<Ref<GameObject>> near;
  float speed = 0;
  Vec3 offset{0};
};
}  // namespace
WH_REGISTER_COMPONENT(BenchLink)
void BenchLink::Reflect(TypeBuilder<BenchLink>& t) {
  WH_FIELDS(t, next, near, speed, offset);
}

namespace {

// Groups of 50 under a root each; every object links forward to the next and back to two others.
std::string MakeScene(int n) {
  std::string s = "{\"objects\": [";
  auto path = [](int i) {
    std::string p = "G";
    p += std::to_string(i / 50);
    p += "/O";
    p += std::to_string(i);
    return p;
  };
  for (int i = 0; i < n; ++i) {
    if (i % 50 == 0) s += "{\"name\": \"G" + std::to_string(i / 50) + "\"},";
    s += "{\"name\": \"O" + std::to_string(i) + "\", \"parent\": \"G" + std::to_string(i / 50) +
         "\", \"position\": [1, 2, 3], \"components\": [{\"component\": \"BenchLink\", \"speed\": 2.5, \"offset\": [0, 1, 0], "
         "\"next\": \"" + path((i + 1) % n) + "\", \"near\": [\"" + path(i / 2) + "\", \"" + path((i * 7) % n) + "\"]}]}";
    s += i + 1 < n ? "," : "";
  }
  return s + "]}";
}

void BM_Scene_Read(benchmark::State& state) {
  Log::SetConsole(false);
  Engine e;
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeScene(n);
  for (auto _ : state) {
    StagedScene staged;
    std::string error;
    if (!SceneFiles::ReadScene(e, text, "bench.json", staged, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    e.DiscardStaged(staged.objects);
    state.ResumeTiming();
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scene_Read)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Scene_ReadAndCommit(benchmark::State& state) {
  Log::SetConsole(false);
  Engine e;
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeScene(n);
  e.SetBuildList({{"bench", [&text](Engine& en, StagedScene& s, std::string& err) {
                     return SceneFiles::ReadScene(en, text, "bench.json", s, err);
                   }}});
  for (auto _ : state) {
    e.LoadScene(0);
    e.Step();
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scene_ReadAndCommit)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

