#pragma once
// UI events: clicks and slider drags fed by the desktop or by tests are queued and run at the
// frame's input step, after the key latch, so a key a click presses shows in the next frame, as
// a key pressed between frames does. Time scale does not touch any of it: a paused game's menus
// still work. The system also ends each immediate-mode GUI pass at the render step.
#include "engine/core/engine.h"
#include "engine/ui/gui.h"
#include "engine/ui/widgets.h"

#include <vector>

namespace engine {

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  // Queued for the next input step; a button or slider that is gone or not usable by then
  // takes nothing.
  static void Click(const Ref<Button>& button);
  static void Drag(const Ref<Slider>& slider, float value);
  // The topmost usable button under a point in screen pixels (origin bottom-left), for taps.
  static Ref<Button> ButtonAt(Vec2 screenPoint);

  void Input() override;
  void Render() override;

  GuiContext& gui() { return gui_; }
  size_t pendingEvents() const { return queue_.size(); }

 private:
  struct Event {
    Ref<Button> button;
    Ref<Slider> slider;
    float value = 0;
  };
  Engine& engine_;
  std::vector<Event> queue_;
  GuiContext gui_;
};

}  // namespace engine
