#pragma once
// Draws the canvases' widgets and the last immediate-mode GUI pass over the scene, then the
// engine's overlay over all of it, through Dear ImGui's draw lists and its OpenGL 3 renderer.
// Layout is in the engine's screen pixels, scaled to the drawable; the overlay is in drawable
// pixels. Needs a current GL context from construction to destruction.
#include "engine/core/engine.h"
#include "engine/render/overlay.h"
#include "engine/ui/widgets.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace engine::desktop {

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // `pressed` are the buttons under pointers held down, drawn darker; `overlay` the boxes drawn
  // on top, each with its label.
  void Draw(Engine& engine, int width, int height, const std::vector<const Button*>& pressed = {},
            const std::vector<OverlayQuad>& overlay = {});

  // The handle's centre of a slider in screen pixels (origin bottom-left), as drawn: along the
  // long side of its rect, at its normalised value.
  static Vec2 HandleCentre(const Slider& slider);

 private:
  // The sprite's texture, loaded on first use from the assets folder ("sprites/NAME.png", or the
  // name as a path when it has an extension); 0 when it cannot be read, said once.
  unsigned Texture(const Engine& engine, const std::string& sprite);

  std::unordered_map<std::string, unsigned> textures_;
  void* context_ = nullptr;  // its own Dear ImGui context, made current while it draws
};

}  // namespace engine::desktop
