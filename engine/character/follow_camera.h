#pragma once
// A camera that follows a target at a fixed world offset and looks at a point (the target itself
// when `lookAt` is empty), moving in the fixed step. A shake adds a random offset within
// `shakeMagnitude` on top of the follow position each step, never building up on itself.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class FollowCamera : public Component {
  WH_COMPONENT(FollowCamera, Component)
  static void Reflect(TypeBuilder<FollowCamera>& t);
 public:
  Ref<GameObject> target;
  Ref<GameObject> lookAt;
  Vec3 offset{0, 6, -7};  // from the target, in world axes
  // How fast the follow position catches up with the target, per second; 0 follows rigidly.
  float smoothing = 0;
  float shakeMagnitude = 0.05f;
  float shakeTimer = 0;
  Vec3 shakeOffset{0};

  // A running shake is replaced, not extended.
  void ShakeCamera(float duration, float magnitude);
  // Where the camera stands before the shake is added.
  Vec3 followPosition() const { return followPosition_; }

  void FixedUpdate() override;

 private:
  Vec3 followPosition_{0};
  bool placed_ = false;
};

}  // namespace engine
