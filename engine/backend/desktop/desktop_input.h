#pragma once
// The player's mouse, touches and keys, turned into the engine's input: a pointer released over
// the button it went down on clicks it; a pointer down on a slider drags its value; one down on an
// on-screen stick steers the virtual stick while it moves; WASD or the arrows set the virtual
// stick while no pointer holds one; Q, P and H press their key codes; Escape clicks the HUD's
// pause button where the scene binds one. Each finger is a pointer of its own and the mouse one
// more, so a thumb on the stick and another on a button both work. The engine's overlay (test
// ads) lies over everything: a pointer that goes down on one of its boxes touches nothing under
// it, and let go on the same box runs the box's action. Points are window coordinates (origin
// top-left, y down) in a window of the given size; the engine's screen size maps them onto the
// UI's layout.
#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

union SDL_Event;

namespace engine {
class TouchButton;
class TouchStick;
}  // namespace engine

namespace engine::desktop {

class DesktopInput {
 public:
  // The mouse's pointer id; fingers go by SDL's finger ids.
  static constexpr int64_t kMouse = std::numeric_limits<int64_t>::min();

  void PointerDown(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t pointer = kMouse);
  void PointerMove(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t pointer = kMouse);
  void PointerUp(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t pointer = kMouse);
  // A desktop key by its SDL key code (lower-case ASCII for letters); repeats are ignored.
  void Key(Engine& engine, int sdlKey, bool down);
  // After each frame's events: direction keys still held steer once no thumb holds a stick (a
  // stick hidden under the thumb lets go without an event of the window's).
  void AfterEvents();
  // Feeds one SDL event; false when it is none of the above.
  bool Handle(Engine& engine, const SDL_Event& event, Vec2 windowSize);

  // The buttons held under pointers, drawn pressed.
  std::vector<const Button*> pressed() const;

  // The usable button whose onClick runs a component's "Pause" on a UIManager; empty when none.
  static Ref<Button> PauseButton(Engine& engine);

 private:
  // What one pointer went down on; at most one of these is set.
  struct Pointer {
    Ref<Button> pressed;
    Ref<Slider> dragging;
    Ref<TouchButton> held;
    Ref<TouchStick> stick;
    std::string guiPress;  // the immediate-mode GUI button pressed, by its label
    bool overlay = false;  // went down on the overlay: touches nothing of the game
    std::string overlayLabel;
  };

  Vec2 ToScreen(const Engine& engine, Vec2 windowPoint, Vec2 windowSize) const;
  static void DragTo(const Pointer& pointer, Vec2 screenPoint);
  static void Steer(const Pointer& pointer, Vec2 screenPoint);
  bool StickHeld() const;
  // Lets go of the key or stick a pointer holds.
  void LetGo(const Pointer& pointer);
  void SteerByKeys();

  std::map<int64_t, Pointer> pointers_;
  bool left_ = false, right_ = false, up_ = false, down_ = false;
};

}  // namespace engine::desktop
