#pragma once
// UI events: clicks and slider drags fed by the desktop or by tests are queued and run at the
// frame's input step, after the key latch, so a key a click presses shows in the next frame, as
// a key pressed between frames does. Time scale does not touch any of it: a paused game's menus
// still work. The system also ends each immediate-mode GUI pass at the render step.
#include "engine/core/engine.h"
#include "engine/ui/gui.h"
#include "engine/ui/widgets.h"

#include <type_traits>
#include <vector>

namespace engine {

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  // Queued for the next input step; a button or slider that is gone or not usable by then
  // takes nothing.
  static void Click(const Ref<Button>& button);
  static void Drag(const Ref<Slider>& slider, float value);
  // The topmost object under a point in screen pixels (origin bottom-left) that takes taps: one
  // with an enabled Image, a Selectable, an on-screen key or stick, in the order the UI draws. A
  // panel's background so keeps taps from what lies under it; texts let them through.
  static Ref<GameObject> TargetAt(Vec2 screenPoint);
  // What a tap at the point works: the T on the target or its nearest parent with one, when that
  // T can take it (usable, for buttons and sliders; active and enabled otherwise).
  template <typename T>
  static Ref<T> TappedAt(Vec2 screenPoint) {
    for (Ref<GameObject> g = TargetAt(screenPoint); g;) {
      if (Ref<T> t = g->GetComponent<T>()) {
        if constexpr (std::is_base_of_v<Selectable, T>) return t->usable() ? t : Ref<T>{};
        else return t->isActiveAndEnabled() ? t : Ref<T>{};
      }
      Transform* up = g->transform().parent();
      g = up ? Ref<GameObject>(&up->gameObject()) : Ref<GameObject>{};
    }
    return {};
  }
  // The button a tap at the point presses, if any.
  static Ref<Button> ButtonAt(Vec2 screenPoint) { return TappedAt<Button>(screenPoint); }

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
