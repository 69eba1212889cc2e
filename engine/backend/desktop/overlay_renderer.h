#pragma once
// Draws the engine's overlay quads (test ads) over the finished frame, in window pixels. Boxes
// only: their labels are for a text pass. Needs a current GL context from construction to
// destruction.
#include "engine/render/overlay.h"

#include <vector>

namespace engine::desktop {

class OverlayRenderer {
 public:
  OverlayRenderer();
  ~OverlayRenderer();
  OverlayRenderer(const OverlayRenderer&) = delete;
  OverlayRenderer& operator=(const OverlayRenderer&) = delete;

  void Draw(const std::vector<OverlayQuad>& quads, int width, int height);

 private:
  unsigned program_ = 0, vao_ = 0, vbo_ = 0;
};

}  // namespace engine::desktop
