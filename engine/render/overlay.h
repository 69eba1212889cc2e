#pragma once
// Rectangles drawn over everything else, in window pixels, for things the engine does not own:
// the ad sandbox's test ads. A layer above the engine (sdk, app) registers a provider; the desktop
// backend asks it once per drawn frame, so what it shows is always the provider's current state,
// and again when a pointer comes down or up, so a tap acts on what is there at that moment.
// Headless nothing asks.
#include "engine/core/engine.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct OverlayQuad {
  float x = 0, y = 0, width = 0, height = 0;  // pixels; (0, 0) is the window's top left
  Color color;
  std::string label;  // what the box says; drawn as text where the backend draws text
  // Run by a tap let go on the box it went down on. Boxes take every tap inside them, with an
  // action or not: nothing under an overlay is touched.
  std::function<void()> onClick;

  bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The box on top at a window point (the last one containing it), or nullptr.
const OverlayQuad* OverlayQuadAt(const std::vector<OverlayQuad>& quads, float x, float y);

class Overlay : public EngineSystem {
 public:
  using Provider = std::function<void(int width, int height, std::vector<OverlayQuad>& out)>;
  explicit Overlay(Engine&) {}
  // The running engine's overlay.
  static Overlay& Get(Engine& engine);

  // One provider per name; setting a name again replaces it, an empty provider removes it.
  void SetProvider(const std::string& name, Provider provider);
  // Every provider's quads, in the order the names sort, back to front.
  std::vector<OverlayQuad> Collect(int width, int height) const;

 private:
  std::vector<std::pair<std::string, Provider>> providers_;
};

}  // namespace engine
