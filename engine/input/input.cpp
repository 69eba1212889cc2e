/*
 * Key events collect in one group of sets and move once a frame into a second group that answers
 * queries, so feeding in mid-frame cannot change what that frame reports. The stick bypasses this
 * and is stored directly. Each static call looks up the current engine's system anew: without one,
 * queries give false or a zero stick, while feeding logs an error and is dropped. EndFrame has to
 * come after the frame's Latch, because it releases the taps that Latch moved into tapsShown_.
 */
#include "engine/input/input.h"

#include "engine/core/log.h"

#include <cmath>
#include <string>

namespace engine {

namespace {

const SystemRegistrar<InputSystem> registrar;

InputSystem* Running() {
  if (!Engine::HasCurrent()) return nullptr;
  return Engine::Current().system<InputSystem>();
}

// Feeding with no engine is a caller's slip (a script outliving its engine), not a reason to stop.
InputSystem* RunningFor(const char* call) {
  InputSystem* s = Running();
  if (!s) Log::Error(std::string("Input::") + call + ": no engine with input is running; ignored");
  return s;
}

}  // namespace

// ---- the system -----------------------------------------------------------------------------

void InputSystem::Latch() {
  const uint64_t frame = engine_.time().frameCount;
  // latchedFrame_ starts at 0, so without latchedOnce_ a first latch in frame 0 would pass for a
  // repeat and be skipped.
  if (latchedOnce_ && latchedFrame_ == frame) return;
  latchedOnce_ = true;
  latchedFrame_ = frame;
  down_ = std::move(pressed_);
  up_ = std::move(released_);
  pressed_.clear();
  released_.clear();
  // Copied, since live_ carries on between frames. A key pressed and released before this point is
  // in down_ and up_ but not in held_.
  held_ = live_;
  tapsShown_.insert(tapsPending_.begin(), tapsPending_.end());
  tapsPending_.clear();
}

void InputSystem::EndFrame() {
  auto shown = std::move(tapsShown_);
  tapsShown_.clear();
  // Release queues the key for the next latch: a tap fed before frame 5 is down and held in 5,
  // then up in 6.
  for (int k : shown) Release(k);
}

void InputSystem::Press(int keyCode) {
  // Pressing a key that is already live adds nothing, so repeats cause no second went-down.
  if (live_.insert(keyCode).second) pressed_.insert(keyCode);
}

void InputSystem::Release(int keyCode) {
  if (live_.erase(keyCode)) released_.insert(keyCode);
  // A tap released by hand before its frame needs no release of its own.
  tapsPending_.erase(keyCode);
}

void InputSystem::Tap(int keyCode) {
  Press(keyCode);
  tapsPending_.insert(keyCode);
}

void InputSystem::SetStick(Vec2 value) {
  if (!std::isfinite(value.x) || !std::isfinite(value.y)) {
    Log::Error("Input::SetStick: the value (" + std::to_string(value.x) + ", " + std::to_string(value.y) +
               ") is not a finite vector; the stick is centred");
    stick_ = {0, 0};
    return;
  }
  const float len = std::sqrt(value.x * value.x + value.y * value.y);
  // Only overlong values are scaled, keeping partial tilts: (3, 4) becomes (0.6, 0.8), while (0.3,
  // 0) stays.
  stick_ = len > 1.0f ? value / len : value;
}

// ---- the facade -------------------------------------------------------------------------------

bool Input::GetKeyDown(int keyCode) {
  InputSystem* s = Running();
  return s && s->KeyDown(keyCode);
}

bool Input::GetKey(int keyCode) {
  InputSystem* s = Running();
  return s && s->Key(keyCode);
}

bool Input::GetKeyUp(int keyCode) {
  InputSystem* s = Running();
  return s && s->KeyUp(keyCode);
}

Vec2 Input::stick() {
  InputSystem* s = Running();
  return s ? s->stick() : Vec2{0, 0};
}

void Input::PressKey(int keyCode) {
  if (InputSystem* s = RunningFor("PressKey")) s->Press(keyCode);
}

void Input::ReleaseKey(int keyCode) {
  if (InputSystem* s = RunningFor("ReleaseKey")) s->Release(keyCode);
}

void Input::TapKey(int keyCode) {
  if (InputSystem* s = RunningFor("TapKey")) s->Tap(keyCode);
}

void Input::SetStick(Vec2 value) {
  if (InputSystem* s = RunningFor("SetStick")) s->SetStick(value);
}

}  // namespace engine
