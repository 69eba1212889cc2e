/*
 * Gathers overlay quads from named providers, which are kept sorted by name so that Collect
 * appends their quads in a repeatable order. A hit test then searches that list from the back.
 */
#include "engine/render/overlay.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
const SystemRegistrar<Overlay> kOverlaySystem;
}

Overlay& Overlay::Get(Engine& engine) {
  Overlay* o = engine.system<Overlay>();
  // Registered from this file's static initialiser, so every engine has one.
  if (!o) throw std::logic_error("the engine has no overlay");
  return *o;
}

void Overlay::SetProvider(const std::string& name, Provider provider) {
  // A name has at most one provider: setting it again replaces the old one, and an empty provider
  // just removes it.
  std::erase_if(providers_, [&](const auto& p) { return p.first == name; });
  if (!provider) return;
  providers_.emplace_back(name, std::move(provider));
  std::sort(providers_.begin(), providers_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const OverlayQuad* OverlayQuadAt(const std::vector<OverlayQuad>& quads, float x, float y) {
  // Where quads overlap, the one appended last wins.
  for (auto it = quads.rbegin(); it != quads.rend(); ++it)
    if (it->Contains(x, y)) return &*it;
  return nullptr;
}

std::vector<OverlayQuad> Overlay::Collect(int width, int height) const {
  std::vector<OverlayQuad> out;
  for (const auto& [name, provider] : providers_) provider(width, height, out);
  return out;
}

}  // namespace engine
