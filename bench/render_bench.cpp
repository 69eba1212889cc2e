// The desktop renderer's CPU cost of one frame of the game scene at 1280 x 720 offscreen: walking
// the scene, building the lines and particles and submitting every draw (glFinish is left out, so
// the software rasteriser's own work is not counted).
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

void BM_Render_GameFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  engine::Log::SetConsole(false);
  std::string error;
  auto window = engine::desktop::Window::Open({1280, 720, true}, error);
  if (!window) {
    state.SkipWithError(("no OpenGL 3.3 context: " + error).c_str());
    return;
  }
  engine::Engine e;
  if (!engine::SceneFiles::LoadBuildList(e)) {
    state.SkipWithError("the build list does not load");
    return;
  }
  e.LoadScene(2);
  e.Run(3);
  for (auto _ : state) {
    window->Draw(e);
    window->Present();
  }
  state.SetLabel(window->renderer());
}
BENCHMARK(BM_Render_GameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
