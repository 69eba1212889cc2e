#pragma once
// The player's mouse, touches and keys, turned into the engine's input: a pointer released over
// the button it went down on clicks it; a pointer down on a slider drags its value; WASD or the
// arrows set the virtual stick; Q, P and H press their key codes; Escape clicks the HUD's pause
// button where the scene binds one. Points are window coordinates (origin top-left, y down) in a
// window of the given size; the engine's screen size maps them onto the UI's layout.
#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

#include <string>

union SDL_Event;

namespace engine {
class TouchButton;
}

namespace engine::desktop {

class DesktopInput {
 public:
  void PointerDown(Engine& engine, Vec2 windowPoint, Vec2 windowSize);
  void PointerMove(Engine& engine, Vec2 windowPoint, Vec2 windowSize);
  void PointerUp(Engine& engine, Vec2 windowPoint, Vec2 windowSize);
  // A desktop key by its SDL key code (lower-case ASCII for letters); repeats are ignored.
  void Key(Engine& engine, int sdlKey, bool down);
  // Feeds one SDL event; false when it is none of the above.
  bool Handle(Engine& engine, const SDL_Event& event, Vec2 windowSize);

  // The button held under the pointer, drawn pressed; nullptr when none.
  const Button* pressed() const { return pressed_.Get(); }

  // The usable button whose onClick runs a component's "Pause" on a UIManager; empty when none.
  static Ref<Button> PauseButton(Engine& engine);

 private:
  Vec2 ToScreen(const Engine& engine, Vec2 windowPoint, Vec2 windowSize) const;
  void DragTo(Vec2 screenPoint);

  Ref<Button> pressed_;
  Ref<Slider> dragging_;
  Ref<TouchButton> held_;
  std::string guiPress_;  // the immediate-mode GUI button pressed, by its label
  bool left_ = false, right_ = false, up_ = false, down_ = false;
};

}  // namespace engine::desktop
