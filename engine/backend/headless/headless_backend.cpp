/*
 * Steps the engine on the calling thread, either for a set count of frames or, with a negative
 * count, paced against the steady clock. The signal handler only raises an atomic flag that the
 * loop reads between frames, so a frame under way finishes first.
 */
#include "engine/backend/headless/headless_backend.h"

#include "engine/core/log.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace engine::headless {
namespace {

std::atomic<bool> g_stop{false};
extern "C" void OnSignal(int) { g_stop = true; }

}  // namespace

int Run(Engine& engine, int frames, int firstScene, const std::function<void()>& beforeFrame) {
  g_stop = false;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; frames < 0 || i < frames; ++i) {
    if (engine.quitRequested() || g_stop) break;
    if (beforeFrame) beforeFrame();
    engine.Step();
    if (i == 0 && engine.activeSceneIndex() != firstScene) {
      Log::Error("the first scene could not be loaded; stopping");
      return 1;
    }
    if (frames < 0) {
      // Each deadline is counted from the previous one, not from now, so sleep errors do not add
      // up. After a slow frame the next ones run without sleeping until they catch up.
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(engine.frameTime()));
      std::this_thread::sleep_until(next);
    }
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return 0;
}

}  // namespace engine::headless
