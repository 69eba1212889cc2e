/*
 * Turns touches on a button into key feeds on Input, with pressed_ pairing a press with its
 * release.
 */
#include "engine/input/touch_button.h"

#include "engine/input/input.h"

namespace engine {

WH_REGISTER_COMPONENT(TouchButton)
void TouchButton::Reflect(TypeBuilder<TouchButton>& t) {
  WH_FIELDS(t, keyCode);
  WH_METHODS(t, Press, Release, Tap);
}

void TouchButton::Press() {
  if (!isActiveAndEnabled() || pressed_) return;
  pressed_ = true;
  // Release uses this copy: if keyCode goes from 113 to 101 during a hold, 113 is still let go.
  pressedCode_ = keyCode;
  Input::PressKey(keyCode);
}

void TouchButton::Release() {
  if (!pressed_) return;
  pressed_ = false;
  Input::ReleaseKey(pressedCode_);
}

void TouchButton::Tap() {
  // Already held by a finger: a tap would end the hold.
  if (!isActiveAndEnabled() || pressed_) return;
  Input::TapKey(keyCode);
}

void TouchButton::OnDisable() { Release(); }

}  // namespace engine
