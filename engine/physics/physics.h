#pragma once
// Colliders, rigid bodies, trigger callbacks and world queries. The simulation runs in the engine's
// fixed step, after the components' FixedUpdate: transforms are pushed to the world, the world
// steps once, moving bodies are written back to their objects, then trigger contacts are found.
//
// Layer masks are 32-bit: bit n stands for layer n, -1 for every layer.
//
// A collider's size, kind or scale changed while it is enabled takes effect at the next fixed step,
// or at the next query for one enabled since the last step (code that adds a collider and then
// sets its size).
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"

#include <cstdint>
#include <vector>

namespace engine {

class Rigidbody;
struct ColliderProxy;
struct BodyProxy;

enum class ForceMode {
  Force,           // newtons, spread over the next step
  Acceleration,    // like Force, but ignores the mass
  Impulse,         // an instant change of momentum
  VelocityChange,  // an instant change of velocity, ignores the mass
};

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};  // half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool Contains(const Vec3& p) const;
};

// What the world simulates for a collider: its dimensions with the object's scale applied.
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Plane };
  Kind kind = Kind::Box;
  Vec3 halfExtents{0};  // Box; a finite ground is a box too
  float radius = 0;     // Sphere, Capsule
  float height = 0;     // Capsule: end to end, along y
  Vec3 offset{0};       // the shape's centre from the collider's worldCenter, in its rotated frame
  friend bool operator==(const ColliderShape&, const ColliderShape&) = default;
};

class Collider : public Component {
  WH_COMPONENT(Collider, Component)
  static void Reflect(TypeBuilder<Collider>& t);
 public:
  ~Collider() override;

  bool isTrigger = false;
  Vec3 center{0};  // local offset of the shape from the object's origin

  // The enabled body on this object whose simulation this collider belongs to; absent for a
  // static collider.
  Ref<Rigidbody> attachedRigidbody() const;
  // World-space box around the shape at the object's current pose.
  virtual Bounds bounds() const = 0;
  // The point of the shape nearest `point`; the point itself when it lies inside.
  virtual Vec3 ClosestPoint(const Vec3& point) const = 0;

  // The shape's world pose: the object's pose with `center` offset by the object's scale.
  Vec3 worldCenter() const;
  Quat worldRotation() const;
  virtual ColliderShape shape() const = 0;
  // Colliders in creation order: queries sort by this.
  uint64_t order() const { return order_; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  Collider();

 private:
  friend class PhysicsSystem;
  // The fields its shape is made from, so that the world sees at a glance that nothing changed.
  virtual Vec3 shapeFields() const = 0;
  uint64_t order_;
  ColliderProxy* proxy_ = nullptr;  // owned by the world while enabled
};

class BoxCollider : public Collider {
  WH_COMPONENT(BoxCollider, Collider)
  static void Reflect(TypeBuilder<BoxCollider>& t);
 public:
  Vec3 size{1, 1, 1};
  Bounds bounds() const override;
  Vec3 ClosestPoint(const Vec3& point) const override;
  ColliderShape shape() const override;

 private:
  Vec3 shapeFields() const override { return size; }
};

class SphereCollider : public Collider {
  WH_COMPONENT(SphereCollider, Collider)
  static void Reflect(TypeBuilder<SphereCollider>& t);
 public:
  float radius = 0.5f;  // scaled by the largest axis of the object's scale
  Bounds bounds() const override;
  Vec3 ClosestPoint(const Vec3& point) const override;
  ColliderShape shape() const override;

 private:
  Vec3 shapeFields() const override { return {radius, 0, 0}; }
};

// Upright along the object's y axis; `height` is end to end, never less than twice the radius.
class CapsuleCollider : public Collider {
  WH_COMPONENT(CapsuleCollider, Collider)
  static void Reflect(TypeBuilder<CapsuleCollider>& t);
 public:
  float radius = 0.5f;  // scaled by the larger of the x and z scale
  float height = 2.0f;  // scaled by the y scale
  Bounds bounds() const override;
  Vec3 ClosestPoint(const Vec3& point) const override;
  ColliderShape shape() const override;
  // The centres of the two end spheres, in world space.
  void Segment(Vec3& bottom, Vec3& top) const;

 private:
  Vec3 shapeFields() const override { return {radius, height, 0}; }
};

// Flat ground whose surface is at the object's height (and follows its rotation); solid below.
// A zero size is unbounded; otherwise it is a slab `size.x` by `size.y` (local x by local z),
// kGroundThickness deep, so fast bodies do not fall through.
class GroundCollider : public Collider {
  WH_COMPONENT(GroundCollider, Collider)
  static void Reflect(TypeBuilder<GroundCollider>& t);
 public:
  static constexpr float kGroundThickness = 2.0f;
  Vec2 size{0, 0};
  bool bounded() const { return size.x > 0 && size.y > 0; }
  Bounds bounds() const override;
  Vec3 ClosestPoint(const Vec3& point) const override;
  ColliderShape shape() const override;

 private:
  Vec3 shapeFields() const override { return {size.x, size.y, 0}; }
};

// A body simulated from the solid colliders on its object. Its centre of mass is the object's
// origin. A dynamic body moves its object after every step (setting the object's position
// teleports it); a kinematic body follows its object and pushes dynamic bodies aside.
class Rigidbody : public Component {
  WH_COMPONENT(Rigidbody, Component)
  static void Reflect(TypeBuilder<Rigidbody>& t);
 public:
  ~Rigidbody() override;

  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  float drag = 0.0f;          // linear damping, 0..1 per second
  float angularDrag = 0.05f;  // angular damping, 0..1 per second

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(const Vec3& w);
  bool IsSleeping() const;
  void WakeUp();

  // Ignored by kinematic bodies.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  // Pushes the body away from `explosionCentre`. The direction runs from the centre, lowered by
  // `upwardsModifier` along y (which lifts what it throws), to the body's centre of mass. The
  // magnitude falls off linearly with the distance d from the centre itself:
  //   explosionForce * (1 - d / explosionRadius), and 0 at or beyond the radius.
  // A body exactly at the centre is pushed straight up.
  void AddExplosionForce(float explosionForce, const Vec3& explosionCentre, float explosionRadius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  BodyProxy* proxy_ = nullptr;  // owned by the world while enabled
  // Held while the body is not in the world, applied when it enters.
  Vec3 pendingVelocity_{0};
  Vec3 pendingAngularVelocity_{0};
};

struct RaycastHit {
  Ref<Collider> collider;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
};

// A solid collider overlapping a shape, and the shortest move that separates the shape from it.
struct Penetration {
  Ref<Collider> collider;
  Vec3 direction{0};  // unit, to move the shape along
  float distance = 0;
};

struct Physics {
  // Contact solver passes per step, for the whole world. Fewer are cheaper and settle stacks a
  // little softer; Bullet's own default of 10 buys nothing the game's crates and items need.
  static constexpr int kDefaultSolverIterations = 6;
  // A dynamic body falls asleep once its speed and spin have stayed below these for kSleepDelay,
  // and wakes when touched, moved, pushed or when what it rests on moves or goes.
  static constexpr float kSleepDelay = 0.5f;          // seconds
  static constexpr float kSleepLinearSpeed = 0.1f;    // m/s
  static constexpr float kSleepAngularSpeed = 0.15f;  // rad/s

  static Vec3 gravity();
  static void SetGravity(const Vec3& g);
  static int solverIterations();
  // n from 1 to 100; anything else is refused with std::invalid_argument.
  static void SetSolverIterations(int n);
  // Whether queries with QueryTriggerInteraction::UseGlobal report triggers (default true).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool on);

  // Colliders whose shape touches or lies within the sphere, in creation order. Candidates come
  // from the world's pose of the last fixed step (or enable, or SyncTransforms); the exact test
  // uses each collider's current pose.
  static std::vector<Ref<Collider>> OverlapSphere(const Vec3& centre, float radius, int layerMask = -1,
                                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // As OverlapSphere, into a caller's vector (cleared first) so that a per-frame query does not
  // allocate; returns the count.
  static size_t OverlapSphereNonAlloc(const Vec3& centre, float radius, std::vector<Ref<Collider>>& results,
                                      int layerMask = -1,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // One object per hit thing, in the order of `colliders`: a body's object for the colliders of a
  // body, else the collider's own object. An item with two colliders is one entry.
  static std::vector<Ref<GameObject>> DistinctObjects(const std::vector<Ref<Collider>>& colliders);

  // The nearest hit along the ray within maxDistance; direction need not be unit length.
  static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = 1e6f,
                      int layerMask = -1, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = 1e6f, int layerMask = -1,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // As Raycast, passing through the colliders of `ignore` (a character casting from inside itself).
  static bool RaycastIgnoring(const GameObject& ignore, const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                              float maxDistance = 1e6f, int layerMask = -1,
                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // The solid colliders (not triggers, not on `shape`'s own object) that `shape`, placed at
  // `position` and `rotation` instead of its own pose, overlaps; `shape` must be enabled.
  static size_t ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                                    std::vector<Penetration>& results, int layerMask = -1);

  // Pushes every object's current pose to the world now, for queries made after moving objects
  // and before the next fixed step.
  static void SyncTransforms();
};

}  // namespace engine
