/*
 * Queues clicks and slider drags, runs them at the input step, and finds the object a tap lands
 * on. Targets are checked when an event is queued and again when it runs, since they may be gone
 * or unusable by then. The input step latches input, runs the events, then arms the immediate-mode
 * presses for the pass that the render step ends.
 */
#include "engine/ui/ui_system.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_stick.h"
#include "engine/ui/ui_rect.h"

#include <cmath>

namespace engine {

namespace {

const SystemRegistrar<UiSystem> registrar;

UiSystem* Running(const char* call) {
  UiSystem* s = Engine::HasCurrent() ? Engine::Current().system<UiSystem>() : nullptr;
  if (!s) Log::Error(std::string("UiSystem::") + call + ": no engine with UI is running; ignored");
  return s;
}

}  // namespace

void UiSystem::Click(const Ref<Button>& button) {
  if (!button) {
    Log::Error("UiSystem::Click: the button is missing or destroyed; no click is queued");
    return;
  }
  if (UiSystem* s = Running("Click")) s->queue_.push_back({button, {}, 0});
}

void UiSystem::Drag(const Ref<Slider>& slider, float value) {
  if (!slider) {
    Log::Error("UiSystem::Drag: the slider is missing or destroyed; no drag is queued");
    return;
  }
  if (!std::isfinite(value)) {
    Log::Error("UiSystem::Drag: " + std::to_string(value) + " is not a value for slider '" + slider->gameObject().path() +
               "'; no drag is queued");
    return;
  }
  if (UiSystem* s = Running("Drag")) s->queue_.push_back({{}, slider, value});
}

Ref<GameObject> UiSystem::TargetAt(Vec2 screenPoint) {
  Ref<GameObject> hit;
  // Back to front, so the last hit is the topmost.
  for (const Ref<UiRect>& r : UiRectsInDrawOrder()) {
    const GameObject& g = r->gameObject();
    auto image = g.GetComponent<Image>();
    // A disabled image lets taps through, but a Selectable counts even when it is not usable, so
    // it still blocks what lies under it.
    const bool takes = (image && image->enabled()) || g.GetComponent<Selectable>() || g.GetComponent<TouchButton>() ||
                       g.GetComponent<TouchStick>();
    if (takes && r->Contains(screenPoint)) hit = Ref<GameObject>(&r->gameObject());
  }
  return hit;
}

void UiSystem::Input() {
  if (auto* input = engine_.system<InputSystem>()) input->Latch();
  // Events queued while these run (a listener clicking another button) wait for the next frame.
  auto events = std::move(queue_);
  queue_.clear();
  for (const auto& e : events) {
    if (Button* b = e.button.Get()) {
      b->Click();
    } else if (Slider* s = e.slider.Get()) {
      // Button::Click checks usable itself; SetValue does not, so it is checked here.
      if (s->usable()) s->SetValue(e.value);
    }
  }
  // Armed after the events, so a press that a listener above asked for takes effect in this same
  // step.
  gui_.ArmPresses();
}

void UiSystem::Render() {
  gui_.EndPass({0, 0, static_cast<float>(engine_.screenWidth()), static_cast<float>(engine_.screenHeight())});
}

}  // namespace engine
