// The scene-file reader is not in yet: no build list, and templates only those made in code.
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

bool Engine::LoadBuildList() {
  Log::Error("no scene reader in this build");
  return false;
}

Ref<GameObject> Engine::GetTemplate(const std::string& name, std::string* error) {
  for (auto& [n, r] : templateIndex_)
    if (n == name) return r;
  if (error) *error = "no template '" + name + "'";
  return {};
}

}  // namespace engine
