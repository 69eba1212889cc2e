/*
 * Each fixed step eases a stored follow position towards the target plus its offset, aims the
 * camera from there, and then writes the shaken position to the transform. The next step starts
 * from the stored position, so the shake never feeds back into the follow.
 */
#include "engine/character/follow_camera.h"

#include "engine/core/facades.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

#include <cmath>
#include <string>

namespace engine {

WH_REGISTER_COMPONENT(FollowCamera)
void FollowCamera::Reflect(TypeBuilder<FollowCamera>& t) {
  WH_FIELDS(t, target, lookAt, offset, smoothing, shakeMagnitude, shakeTimer, shakeOffset);
}

void FollowCamera::ShakeCamera(float duration, float magnitude) {
  if (!std::isfinite(duration) || !std::isfinite(magnitude) || duration < 0 || magnitude < 0) {
    Log::Error("FollowCamera.ShakeCamera on '" + gameObject().name() + "': duration (" + std::to_string(duration) +
               ") and magnitude (" + std::to_string(magnitude) + ") must be finite and not negative");
    return;
  }
  shakeMagnitude = magnitude;
  shakeTimer = duration;
}

void FollowCamera::FixedUpdate() {
  GameObject* t = target.Get();
  // A look-at object that was set but is gone gives null here, and the camera then holds still
  // instead of turning to the target.
  GameObject* look = lookAt.HoldsReference() ? lookAt.Get() : t;
  if (!t || !look) return;
  const float dt = Time::deltaTime();
  const Vec3 desired = t->transform().position() + offset;
  // The first placement jumps, so the camera does not glide in from the origin.
  if (!placed_ || !(smoothing > 0)) followPosition_ = desired;
  else followPosition_ = math::Lerp(followPosition_, desired, 1.0f - std::exp(-smoothing * dt));
  placed_ = true;

  Transform& me = transform();
  me.SetPosition(followPosition_);
  // Aimed before the shake is added, so a shake shifts the view without turning it.
  me.LookAt(look->transform().position());
  if (shakeTimer > 0) {
    shakeOffset = Random::insideUnitSphere() * shakeMagnitude;
    shakeTimer -= dt;
  } else {
    shakeOffset = Vec3(0);
  }
  me.SetPosition(followPosition_ + shakeOffset);
}

}  // namespace engine
