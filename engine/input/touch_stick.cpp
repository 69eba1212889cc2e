/*
 * Turns a pointer position into the shared virtual stick's value and keeps its own copy for
 * value(). Hold may be called repeatedly as the pointer moves; Release or disabling ends the hold.
 */
#include "engine/input/touch_stick.h"

#include "engine/core/log.h"
#include "engine/input/input.h"

#include <cmath>
#include <string>

namespace engine {

WH_REGISTER_COMPONENT(TouchStick)
void TouchStick::Reflect(TypeBuilder<TouchStick>& t) { WH_FIELDS(t, radius); }

void TouchStick::Awake() {
  if (radius < 0 || !std::isfinite(radius)) {
    Log::Warning("TouchStick.radius: " + std::to_string(radius) + " is not a length (on '" + gameObject().path() +
                 "'); the stick fits its rect");
    radius = 0;
  }
}

void TouchStick::Hold(Vec2 point, Vec2 centre, float halfSize) {
  if (!isActiveAndEnabled()) return;
  const float rim = RimFor(halfSize);
  // Written as a negation so that a NaN rim is refused along with zero and negative ones.
  if (!(rim > 0) || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
  Vec2 v = (point - centre) / rim;
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // With rim 50, an offset of (60, 80) gives (1.2, 1.6), cut to (0.6, 0.8).
  if (length > 1) v = v / length;
  held_ = true;
  value_ = v;
  Input::SetStick(v);
}

void TouchStick::Release() {
  // Without this, disabling an untouched stick would zero a value fed from elsewhere.
  if (!held_) return;
  held_ = false;
  value_ = {0, 0};
  Input::SetStick({0, 0});
}

void TouchStick::OnDisable() { Release(); }

}  // namespace engine
