/*
 * Changes scenes in two phases: a request only records a build index, and a later call builds that
 * scene off to the side, then unloads the old one and commits the new objects only if the build
 * succeeded.
 */
#include "engine/core/engine.h"

#include "engine/core/log.h"
#include "engine/core/printable.h"

namespace engine {

// ---- scenes --------------------------------------------------------------------------------

void Engine::SetBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }

bool Engine::LoadScene(int index) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    Log::Error("Scene with build index " + std::to_string(index) + " cannot be loaded: the build has " +
               std::to_string(buildList_.size()) + " scene(s)");
    return false;
  }
  // A later request replaces an earlier one that is still pending: asking for 2 and then 3 loads
  // only 3.
  pendingLoad_ = index;
  return true;
}

void Engine::ApplyPendingLoad() {
  if (pendingLoad_ < 0) return;
  const int index = pendingLoad_;
  // Cleared before building, so a failed build is not tried again on the next call and an index
  // requested during the build or the hooks below stays pending.
  pendingLoad_ = -1;
  StagedScene staged;
  std::string error;
  bool ok = false;
  try {
    ok = buildList_[index].build(*this, staged, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    Log::Error("Scene " + std::to_string(index) + " (" + Printable(buildList_[index].name) + ") was not loaded: " +
               error);
    DiscardStaged(staged.objects);
    return;
  }
  // Old objects go before new ones are committed, and systems hear of the unload while
  // activeScene_ still holds the old index.
  UnloadScene();
  ForEachSystem("OnSceneUnloaded", [](EngineSystem& s) { s.OnSceneUnloaded(); });
  activeScene_ = index;
  Commit(staged.objects);
  ForEachSystem("OnSceneLoaded", [](EngineSystem& s) { s.OnSceneLoaded(); });
}

void Engine::UnloadScene() {
  for (auto& g : objects_)
    if (!g->destroyed_ && !g->persistent()) MarkDestroyed(*g);
  Reclaim();
}

}  // namespace engine
