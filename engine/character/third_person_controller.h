#pragma once
// Moves the player's capsule over the ground from the virtual stick, relative to the camera's
// horizontal facing, turning the player to face where it goes. Solid colliders stop it (it slides
// along them); triggers do not. It keeps to the ground below it within `groundSnap`, and falls
// when there is none.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class CapsuleCollider;

class ThirdPersonController : public Component {
  WH_COMPONENT(ThirdPersonController, Component)
  static void Reflect(TypeBuilder<ThirdPersonController>& t);
 public:
  float moveSpeed = 4.0f;    // metres per second at full stick, in scaled time
  float turnSpeed = 720.0f;  // degrees per second; 0 turns at once
  float gravity = 20.0f;     // metres per second squared while in the air
  float groundSnap = 0.3f;   // how far below its feet it still finds the ground
  int collisionMask = -1;    // the layers that block it and carry it
  // Whose facing the stick is read against; empty: a FollowCamera following this object, or else
  // the world's axes.
  Ref<GameObject> camera;

  bool grounded() const { return grounded_; }
  float inputMagnitude() const { return inputMagnitude_; }
  // Moves the capsule by `delta`, stopped and slid by solid colliders.
  void Move(const Vec3& delta);

  void Update() override;

 private:
  Vec3 CameraForward();
  void Depenetrate(CapsuleCollider& capsule, Vec3& position, const Quat& rotation);
  bool searchedCamera_ = false;
  bool grounded_ = false;
  float verticalSpeed_ = 0;
  float inputMagnitude_ = 0;
};

}  // namespace engine
