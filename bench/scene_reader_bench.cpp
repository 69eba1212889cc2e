// Scene files: reading a scene of many linked objects, reading plus committing it, and refusing
// templates that double at every level.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace engine;

// The fields mix single and listed object references with plain values, so a read has to resolve
// links as well as parse numbers. The registration macro sits outside the anonymous namespace,
// which is closed for it and reopened below.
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
  // MakeScene writes these names as JSON keys, so a renamed field has to be renamed there too.
  WH_FIELDS(t, next, near, speed, offset);
}

namespace {

// Groups of 50 under a root each; every object links forward to the next and back to two others.
std::string MakeScene(int n) {
  std::string s = "{\"objects\": [";
  // Gives the path from the group's root, which must match the names and parents written below:
  // 120 becomes "G2/O120".
  auto path = [](int i) {
    std::string p = "G";
    p += std::to_string(i / 50);
    p += "/O";
    p += std::to_string(i);
    return p;
  };
  for (int i = 0; i < n; ++i) {
    // The root comes before its first child and brings its own comma, since a child always
    // follows. Roots are extra to n: 1000 linked objects come with 20 roots.
    if (i % 50 == 0) s += "{\"name\": \"G" + std::to_string(i / 50) + "\"},";
    // The next link wraps, so the last object points at O0. With n = 1000, object 300 lists O150
    // and O100 as near, while object 10 lists O5 and, further on, O70.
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
    // Discarding is left out of the timing, and it runs after a failed read as well.
    e.DiscardStaged(staged.objects);
    state.ResumeTiming();
  }
  // Inverting the rate gives time per object: 5000 objects read in 10 ms come out at 2
  // microseconds each. The group roots are not in n.
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scene_Read)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Scene_ReadAndCommit(benchmark::State& state) {
  Log::SetConsole(false);
  Engine e;
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeScene(n);
  // The loader holds text by reference, so text must stay alive while the scene can still be
  // loaded.
  e.SetBuildList({{"bench", [&text](Engine& en, StagedScene& s, std::string& err) {
                     return SceneFiles::ReadScene(en, text, "bench.json", s, err);
                   }}});
  for (auto _ : state) {
    e.LoadScene(0);
    // From the second iteration on, this frame also unloads the scene loaded by the one before.
    e.Step();
  }
  state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scene_ReadAndCommit)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Each of `levels` templates places two copies of the next: the load is refused at the staging cap,
// so the cost stays that of the cap whatever the depth.
void BM_Scene_RefuseDoublingTemplates(benchmark::State& state) {
  Log::SetConsole(false);
  namespace fs = std::filesystem;
  // mkdtemp needs the six trailing X's and overwrites them in place, so dir then holds the real
  // name.
  std::string dir = (fs::temp_directory_path() / "wh_bench_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temp dir");
    return;
  }
  const int levels = static_cast<int>(state.range(0));
  fs::create_directories(fs::path(dir) / "templates");
  // The last template places no copies, which ends the chain. Expanded in full, 17 levels would
  // make 2^17 - 1 = 131071 template instances.
  for (int i = 0; i < levels; ++i) {
    const std::string name = "D" + std::to_string(i), next = "D" + std::to_string(i + 1);
    std::string text = "{\"objects\": [{\"name\": \"" + name + "\"}";
    if (i + 1 < levels)
      for (int c = 0; c < 2; ++c) text += ", {\"template\": \"" + next + "\", \"parent\": \"" + name + "\"}";
    // The temporary stream closes at the end of the statement, so each file is complete before any
    // read.
    std::ofstream(fs::path(dir) / "templates" / (name + ".json")) << text << "]}";
  }
  {
    // The block ends the engine before its assets directory is removed.
    EngineOptions o;
    o.assetsDir = dir;
    Engine e(std::move(o));
    const std::string scene = R"({"objects": [{"template": "D0"}]})";
    for (auto _ : state) {
      StagedScene staged;
      std::string error;
      // Success is the error case here. Discarding what was staged is part of the measured time,
      // unlike in BM_Scene_Read.
      if (SceneFiles::ReadScene(e, scene, "bench.json", staged, error)) state.SkipWithError("the load was not refused");
      e.DiscardStaged(staged.objects);
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Scene_RefuseDoublingTemplates)->Arg(17)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
