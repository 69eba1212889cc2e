#pragma once
// An on-screen button the player holds: it presses its key code while held, so game code asks
// Input::GetKeyDown for it as for a desktop key. Scene events call Press and Release by name (the
// pointer going down and up on it), or Tap for a one-frame press.
#include "engine/core/component.h"

namespace engine {

class TouchButton : public Component {
  WH_COMPONENT(TouchButton, Component)
  static void Reflect(TypeBuilder<TouchButton>& t);
 public:
  int keyCode = 0;

  // A hidden or disabled button cannot be touched: these do nothing then.
  void Press();
  void Release();
  void Tap();
  bool pressed() const { return pressed_; }

  // Letting go of a button that disappears under the finger: the key must not stay held.
  void OnDisable() override;

 private:
  bool pressed_ = false;
  int pressedCode_ = 0;  // keyCode may change while held
};

}  // namespace engine
