// Text formatting as the HUD does it, once per frame per text: a pattern, a few numbers, a name.
#include "engine/core/format.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Format_HudLine(benchmark::State& state) {
  int hp = 100;
  for (auto _ : state) {
    std::string s = engine::Format("{0} took {1} damage. HP: {2}", "Zombie", 12.5f, hp);
    benchmark::DoNotOptimize(s);
    hp = hp > 0 ? hp - 1 : 100;
  }
}
BENCHMARK(BM_Format_HudLine);

void BM_Format_Fixed(benchmark::State& state) {
  double v = 0.125;
  for (auto _ : state) {
    std::string s = engine::FormatFixed(v, 2);
    benchmark::DoNotOptimize(s);
    v += 0.37;
  }
}
BENCHMARK(BM_Format_Fixed);

}  // namespace
