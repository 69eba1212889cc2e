/*
 * Turns the stick into a horizontal direction relative to the camera, rotates the player towards
 * it and hands the frame's displacement to the mover. The mover slides the capsule in small
 * slices, pushing it out of colliders after each, then looks for ground with a ray and snaps to
 * it. What the ray finds sets the grounded flag, which decides in the next update whether gravity
 * builds up speed.
 */
#include "engine/character/third_person_controller.h"

#include "engine/anim/animator.h"
#include "engine/character/follow_camera.h"
#include "engine/core/engine.h"
#include "engine/core/facades.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

WH_REGISTER_COMPONENT(ThirdPersonController)
void ThirdPersonController::Reflect(TypeBuilder<ThirdPersonController>& t) {
  WH_FIELDS(t, moveSpeed, turnSpeed, gravity, groundSnap, collisionMask, camera);
}

Vec3 ThirdPersonController::CameraForward() {
  // Searched for once, and again only when the one found is gone: a scene-wide search per frame
  // costs too much.
  if (!camera && (!searchedCamera_ || camera.HoldsReference())) {
    // Set before the result is known, so a scene with no matching camera is not searched again
    // every frame. The reset below likewise drops a dead reference that would restart the search.
    searchedCamera_ = true;
    camera.Reset();
    for (const auto& cam : FindObjectsOfType<FollowCamera>())
      if (cam->target.Get() == &gameObject()) {
        camera = Ref<GameObject>(&cam->gameObject());
        break;
      }
  }
  if (GameObject* cam = camera.Get()) {
    const Quat r = cam->transform().rotation();
    Vec3 f = r * math::kForward;
    f.y = 0;
    // Looking straight down, the camera's up is its horizontal facing.
    if (glm::dot(f, f) < 1e-6f) f = r * math::kUp, f.y = 0;
    if (glm::dot(f, f) >= 1e-6f) return glm::normalize(f);
  }
  return math::kForward;
}

void ThirdPersonController::Update() {
  const float dt = Time::deltaTime();
  const Vec2 stick = Input::stick();
  inputMagnitude_ = math::Clamp01(glm::length(stick));
  if (auto animator = GetComponent<Animator>()) animator->SetFloat("InputMagnitude", inputMagnitude_);
  // With time stopped there is nothing to move, but the animator has already been given the stick.
  if (!(dt > 0)) return;

  const Vec3 forward = CameraForward();
  // A quarter turn in the ground plane: forward (0, 0, 1) gives right (1, 0, 0).
  const Vec3 right(forward.z, 0, -forward.x);
  Vec3 dir = right * stick.x + forward * stick.y;
  // Only shortened when too long, so a half-pushed stick still moves at half speed.
  if (glm::length(dir) > 1) dir = glm::normalize(dir);

  Transform& t = transform();
  if (inputMagnitude_ > 1e-3f) {
    const Quat want = math::LookRotation(glm::normalize(dir));
    if (!(turnSpeed > 0)) {
      t.SetRotation(want);
    } else {
      float angle = glm::degrees(glm::angle(glm::inverse(t.rotation()) * want));
      // A quaternion and its negative are the same rotation, so the angle can come out the long
      // way round: 350 degrees means 10.
      if (angle > 180) angle = 360 - angle;
      const float step = turnSpeed * dt;
      // At 720 degrees per second and a frame of 1/60 s the step is 12 degrees, so a 90 degree
      // turn advances by 12/90. The comparison also keeps a zero angle out of the division.
      t.SetRotation(angle <= step ? want : math::Slerp(t.rotation(), want, step / angle));
    }
  }

  // On the ground the snap in Move holds the capsule down, so no fall speed gathers there.
  verticalSpeed_ = grounded_ ? 0.0f : verticalSpeed_ - gravity * dt;
  Move(dir * (moveSpeed * dt) + Vec3(0, verticalSpeed_ * dt, 0));
}

void ThirdPersonController::Depenetrate(CapsuleCollider& capsule, Vec3& position, const Quat& rotation) {
  std::vector<Penetration> hits;
  // A few rounds settle corners, where pushing out of one wall leads into the other.
  for (int round = 0; round < 4; ++round) {
    if (!Physics::ComputePenetrations(capsule, position, rotation, hits, collisionMask)) return;
    // The small extra distance leaves a gap, so that surfaces just separated are not left exactly
    // touching.
    for (const Penetration& p : hits) position += p.direction * (p.distance + 1e-4f);
  }
}

void ThirdPersonController::Move(const Vec3& delta) {
  auto capsule = GetComponent<CapsuleCollider>();
  Transform& t = transform();
  if (!capsule || !capsule->isActiveAndEnabled()) {
    Log::Warning("ThirdPersonController on '" + gameObject().name() + "' needs an enabled CapsuleCollider; it does not move");
    return;
  }
  const ColliderShape shape = capsule->shape();
  const Quat rot = t.rotation();
  Vec3 pos = t.position();

  // Steps no longer than half the radius, so no wall thinner than the capsule is passed through.
  const Vec3 flat(delta.x, 0, delta.z);
  // With radius 0.4 a move of 1.0 takes five slices of 0.2. At least one is made, so a capsule
  // standing still is also pushed out of a collider that moved into it. The loop's cap of 64
  // bounds the work for a huge move.
  const int steps = std::max(1, static_cast<int>(std::ceil(glm::length(flat) / std::max(shape.radius * 0.5f, 1e-3f))));
  for (int i = 0; i < std::min(steps, 64); ++i) {
    pos += flat / static_cast<float>(steps);
    Depenetrate(*capsule, pos, rot);
  }
  pos.y += delta.y;

  // The ground: from the centre of the lower sphere, down to the feet and a little beyond.
  const Vec3 offset = capsule->worldCenter() - t.position();
  const float toSphere = shape.height * 0.5f - shape.radius;
  const Vec3 sphere = pos + offset - Vec3(0, toSphere, 0);
  RaycastHit hit;
  // The ray starts one radius above the lower sphere's centre, so ground the feet have sunk into
  // is still hit. With radius 0.4, snap 0.3 and no fall it is 1.1 long and ends 0.3 below the
  // feet.
  const float reach = shape.radius + std::max(groundSnap, 0.0f) + std::max(-delta.y, 0.0f);
  grounded_ = false;
  if (verticalSpeed_ <= 0 &&
      Physics::RaycastIgnoring(gameObject(), sphere + Vec3(0, shape.radius, 0), {0, -1, 0}, hit, reach + shape.radius,
                               collisionMask, QueryTriggerInteraction::Ignore)) {
    // Works back from the ground to the transform: hit at 0, radius 0.4, half-height less radius
    // 0.5 and centre offset 0.9 give 0.
    pos.y = hit.point.y + shape.radius + toSphere - offset.y;
    grounded_ = true;
    verticalSpeed_ = 0;
  }
  // Falling or snapping may have put the capsule into another collider, so it is pushed out once
  // more before the transform is written.
  Depenetrate(*capsule, pos, rot);
  t.SetPosition(pos);
}

}  // namespace engine
