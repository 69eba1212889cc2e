#pragma once
// An on-screen stick: while a pointer holds it, the virtual stick is the pointer's offset from the
// stick's centre over its radius (x right, y up the screen = forward, length at most 1), and it
// centres when let go. It knows no layout: the backend hit-tests its area and passes the point,
// the area's centre and half its smaller side, all in screen pixels (origin bottom-left, y up).
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class TouchStick : public Component {
  WH_COMPONENT(TouchStick, Component)
  static void Reflect(TypeBuilder<TouchStick>& t);
 public:
  float radius = 0;  // screen pixels from the centre to the rim; 0 fits the area

  // A pointer down at, or moved to, `point`: sets the stick. A hidden or disabled stick takes no
  // hold.
  void Hold(Vec2 point, Vec2 centre, float halfSize);
  // Centres the stick; nothing when it is not held.
  void Release();
  bool held() const { return held_; }
  // The stick as this one set it: (0, 0) unless held.
  Vec2 value() const { return value_; }
  // The rim's distance from the centre for an area of this half size.
  float RimFor(float halfSize) const { return radius > 0 ? radius : halfSize; }

  void Awake() override;
  // Hidden under the finger: the player must not keep walking.
  void OnDisable() override;

 private:
  bool held_ = false;
  Vec2 value_{0, 0};
};

}  // namespace engine
