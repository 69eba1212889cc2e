#include "engine/ui/ui_system.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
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

Ref<Button> UiSystem::ButtonAt(Vec2 screenPoint) {
  if (!Engine::HasCurrent()) return {};
  Ref<Button> hit;
  // Later objects draw over earlier ones, so the last hit is the topmost.
  for (const auto& b : Engine::Current().FindObjectsOfType<Button>()) {
    auto r = b->GetComponent<UiRect>();
    if (r && b->usable() && r->Contains(screenPoint)) hit = b;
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
      if (s->usable()) s->SetValue(e.value);
    }
  }
  gui_.ArmPresses();
}

void UiSystem::Render() {
  gui_.EndPass({0, 0, static_cast<float>(engine_.screenWidth()), static_cast<float>(engine_.screenHeight())});
}

}  // namespace engine
