// Collider components: shapes with the object's scale, closest points and bounds, and their
// entry into and exit from the world (physics_world.h).
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {

// Taken by the Collider constructor. The atomic increment gives each collider its own number even
// if several threads create them, so sorting by it has no ties.
std::atomic<uint64_t> g_nextColliderOrder{1};

Vec3 Abs(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxOf(const Vec3& v) { return std::max({v.x, v.y, v.z}); }

// The world box around an oriented box.
Bounds OrientedBounds(const Vec3& c, const Quat& r, const Vec3& half) {
  // The columns of m are the box's axes in world space, and summing their absolute values times
  // the half sizes gives the reach along each world axis. A unit-half cube turned 45 degrees about
  // y reaches 1.414 in x and z, and 1 in y.
  const glm::mat3 m = glm::mat3_cast(r);
  Vec3 e(0);
  for (int i = 0; i < 3; ++i) e += Abs(m[i]) * half[i];
  return {c, e};
}

Vec3 ClosestOnBox(const Vec3& c, const Quat& r, const Vec3& half, const Vec3& p) {
  // In the box's own frame the nearest point is a clamp per axis. The half sizes must not be
  // negative, or the clamp's limits would cross.
  const Vec3 local = glm::inverse(r) * (p - c);
  return c + r * glm::clamp(local, -half, half);
}

Vec3 ClosestOnSphere(const Vec3& c, float radius, const Vec3& p) {
  const Vec3 d = p - c;
  const float len = glm::length(d);
  // With a radius of zero or more this also catches p at the centre, so the division below never
  // sees a zero length.
  if (len <= radius) return p;
  return c + d * (radius / len);
}

Vec3 ClosestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  const Vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A capsule no taller than its own diameter has a segment of zero length, which would divide by
  // zero below.
  if (len2 <= 1e-12f) return a;
  return a + ab * math::Clamp01(glm::dot(p - a, ab) / len2);
}

}  // namespace

bool Bounds::Contains(const Vec3& p) const {
  const Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

// ---- Collider ------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Collider)
void Collider::Reflect(TypeBuilder<Collider>& t) {
  WH_FIELDS(t, isTrigger, center);
}

Collider::Collider() : order_(g_nextColliderOrder++) {}

Vec3 Collider::worldCenter() const {
  const Transform& t = transform();
  return t.position() + t.rotation() * (center * t.lossyScale());
}

Quat Collider::worldRotation() const { return transform().rotation(); }

Collider::~Collider() {
  // The derived part is already destroyed here, so removal must not call shape() or another pure
  // virtual of this collider.
  if (proxy_)
    if (auto* s = PhysicsSystem::Get()) s->RemoveCollider(*this);
}

void Collider::OnEnable() {
  if (auto* s = PhysicsSystem::Get()) s->AddCollider(*this);
}

void Collider::OnDisable() {
  if (auto* s = PhysicsSystem::Get()) s->RemoveCollider(*this);
}

Ref<Rigidbody> Collider::attachedRigidbody() const {
  if (proxy_ && proxy_->body) return Ref<Rigidbody>(proxy_->body->rb);
  return {};
}

// ---- Box -------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(BoxCollider)
void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  WH_FIELDS(t, size);
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  // A mirrored object has a negative scale; Abs keeps the half sizes usable for the clamp in
  // ClosestOnBox. Size (1, 2, 1) at scale (-2, 1, 1) gives (1, 1, 0.5).
  s.halfExtents = Abs(size * transform().lossyScale()) * 0.5f;
  return s;
}

Bounds BoxCollider::bounds() const { return OrientedBounds(worldCenter(), worldRotation(), shape().halfExtents); }

Vec3 BoxCollider::ClosestPoint(const Vec3& p) const {
  return ClosestOnBox(worldCenter(), worldRotation(), shape().halfExtents, p);
}

// ---- Sphere ------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(SphereCollider)
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  WH_FIELDS(t, radius);
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  // One factor for all axes keeps it a sphere under uneven scale: radius 0.5 at scale (1, -3, 2)
  // becomes 1.5.
  s.radius = std::fabs(radius) * MaxOf(Abs(transform().lossyScale()));
  return s;
}

Bounds SphereCollider::bounds() const { return {worldCenter(), Vec3(shape().radius)}; }

Vec3 SphereCollider::ClosestPoint(const Vec3& p) const { return ClosestOnSphere(worldCenter(), shape().radius, p); }

// ---- Capsule -----------------------------------------------------------------------------

WH_REGISTER_COMPONENT(CapsuleCollider)
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  WH_FIELDS(t, radius, height);
}

ColliderShape CapsuleCollider::shape() const {
  const Vec3 s = Abs(transform().lossyScale());
  ColliderShape out;
  out.kind = ColliderShape::Kind::Capsule;
  out.radius = std::fabs(radius) * std::max(s.x, s.z);
  // The floor keeps Segment's half length from going negative. Radius 0.5 and height 2 at scale
  // (3, 1, 1) give radius 1.5 and height 3, which is a plain sphere.
  out.height = std::max(std::fabs(height) * s.y, 2 * out.radius);
  return out;
}

void CapsuleCollider::Segment(Vec3& bottom, Vec3& top) const {
  const ColliderShape s = shape();
  const Vec3 c = worldCenter();
  const Vec3 axis = worldRotation() * Vec3(0, s.height * 0.5f - s.radius, 0);
  bottom = c - axis;
  top = c + axis;
}

Bounds CapsuleCollider::bounds() const {
  Vec3 a, b;
  Segment(a, b);
  const float r = shape().radius;
  // The box around the core segment, grown by the radius on every axis.
  return {(a + b) * 0.5f, Abs(b - a) * 0.5f + Vec3(r)};
}

Vec3 CapsuleCollider::ClosestPoint(const Vec3& p) const {
  Vec3 a, b;
  Segment(a, b);
  // The nearest point of the core segment serves as the centre of a sphere, which reduces the
  // capsule to the sphere case.
  return ClosestOnSphere(ClosestOnSegment(a, b, p), shape().radius, p);
}

// ---- Ground ------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(GroundCollider)
void GroundCollider::Reflect(TypeBuilder<GroundCollider>& t) {
  WH_FIELDS(t, size);
}

ColliderShape GroundCollider::shape() const {
  ColliderShape s;
  if (!bounded()) {
    s.kind = ColliderShape::Kind::Plane;
    return s;
  }
  const Vec3 sc = Abs(transform().lossyScale());
  s.kind = ColliderShape::Kind::Box;
  // size.y runs along local z, and the thickness ignores the object's scale. A 10 by 20 ground at
  // scale 1 gives (5, 1, 10).
  s.halfExtents = Vec3(size.x * sc.x, kGroundThickness, size.y * sc.z) * 0.5f;
  // Lowers the slab by half its thickness so that its top face, not its middle, lies at
  // worldCenter.
  s.offset = Vec3(0, -kGroundThickness * 0.5f, 0);
  return s;
}

Bounds GroundCollider::bounds() const {
  if (!bounded()) return {worldCenter(), Vec3(1e6f)};
  const Quat r = worldRotation();
  // The same shift as the offset in shape(), repeated here and in ClosestPoint; all three must
  // change together.
  return OrientedBounds(worldCenter() - r * Vec3(0, kGroundThickness * 0.5f, 0), r, shape().halfExtents);
}

Vec3 GroundCollider::ClosestPoint(const Vec3& p) const {
  const Quat r = worldRotation();
  if (bounded())
    return ClosestOnBox(worldCenter() - r * Vec3(0, kGroundThickness * 0.5f, 0), r, shape().halfExtents, p);
  const Vec3 n = r * math::kUp;
  // Signed height over the surface. Zero or less is inside the solid ground, so p is returned as
  // it is.
  const float above = glm::dot(p - worldCenter(), n);
  return above <= 0 ? p : p - n * above;
}

// ---- queries that need no world --------------------------------------------------------------

std::vector<Ref<GameObject>> Physics::DistinctObjects(const std::vector<Ref<Collider>>& colliders) {
  std::vector<Ref<GameObject>> out;
  for (const auto& r : colliders) {
    Collider* c = r.Get();
    if (!c) continue;
    Ref<GameObject> owner(&c->gameObject());
    if (auto body = c->attachedRigidbody()) owner = Ref<GameObject>(&body->gameObject());
    // The linear search keeps first-seen order, at a cost that grows with the square of the number
    // of distinct objects.
    if (std::find(out.begin(), out.end(), owner) == out.end()) out.push_back(owner);
  }
  return out;
}

}  // namespace engine
