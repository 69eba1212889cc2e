// World queries: overlap spheres, raycasts and penetration. Candidates come from the broadphase;
// each collider is then tested exactly, one by one for the members of a body.
#include "engine/physics/physics_world.h"

#include "engine/core/log.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

namespace engine {

// Fills the shared candidates_ with the objects whose broadphase boxes meet lo..hi. Each call
// discards the previous list, so a caller must finish its loop before anything else calls this.
void PhysicsSystem::FindCandidates(const btVector3& lo, const btVector3& hi) {
  struct Collect : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*>* out;
    bool process(const btBroadphaseProxy* p) override {
      out->push_back(static_cast<btCollisionObject*>(p->m_clientObject));
      return true;
    }
  } collect;
  collect.out = &candidates_;
  candidates_.clear();
  broadphase_->aabbTest(lo, hi, collect);
}

// Keeps a collider when its closest point to the centre is within the radius. With radius 2, a
// closest point 1.5 away gives 2.25 against 4 and is kept; one exactly 2 away is kept too. The old
// contents of out are dropped even when the call returns early.
size_t PhysicsSystem::OverlapSphere(const Vec3& centre, float radius, std::vector<Ref<Collider>>& out, int mask,
                                    QueryTriggerInteraction qti) {
  out.clear();
  // Written as a negation so that NaN is refused along with negative radii. Zero passes and finds
  // colliders that contain or touch the point.
  if (!(radius >= 0)) return 0;
  RefreshRecent();
  const bool hitTriggers = HitsTriggers(qti);
  hits_.clear();
  FindCandidates(ToBt(centre - Vec3(radius)), ToBt(centre + Vec3(radius)));
  const float r2 = radius * radius;
  for (btCollisionObject* o : candidates_) {
    ForEachCollider(o, [&](ColliderProxy& p) {
      if (!Usable(p) || (p.trigger && !hitTriggers) || !LayerIn(p.collider->gameObject().layer(), mask)) return;
      const Vec3 d = p.collider->ClosestPoint(centre) - centre;
      if (glm::dot(d, d) <= r2) hits_.push_back(p.collider);
    });
  }
  // The broadphase reports objects in an order of its own; sorting by order() keeps that from
  // showing in the results.
  std::sort(hits_.begin(), hits_.end(), [](const Collider* a, const Collider* b) { return a->order() < b->order(); });
  for (Collider* c : hits_) out.emplace_back(c);
  return out.size();
}

// Casts to the nearest accepted collider. hit is written only when the result is true, so a miss
// leaves the caller's old values in it.
bool PhysicsSystem::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int mask,
                            QueryTriggerInteraction qti, const GameObject* ignore) {
  const float len = glm::length(direction);
  // Refuses a direction too short to normalise and a distance of zero or less; the negated tests
  // catch NaN as well.
  if (!(len > 1e-9f) || !(maxDistance > 0)) return false;
  RefreshRecent();
  // The direction need not be unit length: (0,0,5) with maxDistance 10 ends 10 units along z. The
  // cap keeps the end point finite for an infinite distance, where a zero component times infinity
  // would give NaN.
  const Vec3 to = origin + direction / len * std::min(maxDistance, 1e7f);
  struct Closest : btCollisionWorld::ClosestRayResultCallback {
    Closest(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    int mask = -1;
    bool triggers = true;
    const GameObject* ignore = nullptr;
    ColliderProxy* proxy = nullptr;
    // Filters before the exact test. A body can only be refused as a whole here, when it belongs
    // to the ignored object; layers differ by member and wait for addSingleResult.
    bool needsCollision(btBroadphaseProxy* bp) const override {
      auto* o = static_cast<const btCollisionObject*>(bp->m_clientObject);
      if (o->getUserIndex() == kBodyEntry)  // members are checked one by one
        return &static_cast<const BodyProxy*>(o->getUserPointer())->rb->gameObject() != ignore;
      auto* p = static_cast<const ColliderProxy*>(o->getUserPointer());
      return Usable(*p) && (triggers || !p->trigger) && LayerIn(p->collider->gameObject().layer(), mask) &&
             &p->collider->gameObject() != ignore;
    }
    // Finds which collider was hit. For a compound, Bullet reports the child's index in
    // m_triangleIndex, and child 2 is members[2] because RebuildBody adds the children in member
    // order. Changing one order without the other would report the wrong collider.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      ColliderProxy* p = nullptr;
      const btCollisionObject* o = r.m_collisionObject;
      if (o->getUserIndex() == kBodyEntry) {
        auto* b = static_cast<const BodyProxy*>(o->getUserPointer());
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        // Returning the current fraction unchanged rejects this hit without shortening the ray, so
        // colliders behind it can still be found.
        if (child < 0 || child >= static_cast<int>(b->members.size())) return m_closestHitFraction;
        p = b->members[static_cast<size_t>(child)];
        if (!Usable(*p) || !LayerIn(p->collider->gameObject().layer(), mask)) return m_closestHitFraction;
      } else {
        p = static_cast<ColliderProxy*>(o->getUserPointer());
      }
      // Bullet only reports hits no farther than the closest so far, so the last proxy stored here
      // belongs to the point and normal that the base class keeps.
      proxy = p;
      return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
  } cb(ToBt(origin), ToBt(to));
  cb.mask = mask;
  cb.ignore = ignore;
  // Selects the GJK cast against convex shapes in place of Bullet's default, which is faster but
  // approximate.
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  cb.triggers = HitsTriggers(qti);
  world_->rayTest(ToBt(origin), ToBt(to), cb);
  if (!cb.hasHit() || !cb.proxy) return false;
  hit.collider = Ref<Collider>(cb.proxy->collider);
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = math::Normalize(FromBt(cb.m_hitNormalWorld));
  hit.distance = glm::length(hit.point - origin);
  return true;
}

// Tells what the collider would overlap if its object stood at the given pose. A temporary probe
// takes that pose, so the real object stays where it is.
size_t PhysicsSystem::ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                                          std::vector<Penetration>& out, int mask) {
  out.clear();
  RefreshRecent();
  ColliderProxy* self = shape.proxy_;
  if (!self) {
    Log::Error("Physics::ComputePenetrations: the collider on '" + shape.gameObject().name() +
               "' is not enabled in the physics world");
    return 0;
  }
  const Vec3 scaled = shape.center * shape.transform().lossyScale();
  btCollisionObject probe;
  // The probe borrows the shape from the proxy and never enters the world, so nothing has to be
  // removed afterwards.
  probe.setCollisionShape(self->shape.get());
  // Centre and offset are added before rotating, so they turn with the object. With centre
  // (1,0,0), scale 2, no offset, a 90 degree turn about y and position (10,0,0), the probe sits at
  // (10,0,-2).
  probe.setWorldTransform(ToBt(position + rotation * (scaled + self->desc.offset), rotation));
  btVector3 lo, hi;
  self->shape->getAabb(probe.getWorldTransform(), lo, hi);
  FindCandidates(lo, hi);
  const GameObject* own = &shape.gameObject();
  for (btCollisionObject* o : candidates_) {
    ForEachCollider(o, [&](ColliderProxy& p) {
      // The object's own colliders are skipped, or the shape would find itself at a nearby pose.
      if (!Usable(p) || p.trigger || &p.collider->gameObject() == own ||
          !LayerIn(p.collider->gameObject().layer(), mask))
        return;
      // A fresh callback for each collider keeps the deepest contact of one pair from leaking into
      // the next.
      TouchCallback cb;
      cb.self = &probe;
      world_->contactPairTest(&probe, &p.object, cb);
      // deepest is a signed distance, negative when the shapes overlap: -0.2 is reported as depth
      // 0.2, while a mere touch at 0 is left out.
      if (!cb.touching || cb.deepest >= 0) return;
      out.push_back({Ref<Collider>(p.collider), math::Normalize(FromBt(cb.push)), -cb.deepest});
    });
  }
  return out.size();
}

// ---- the facade ----------------------------------------------------------------------------

std::vector<Ref<Collider>> Physics::OverlapSphere(const Vec3& centre, float radius, int mask, QueryTriggerInteraction q) {
  std::vector<Ref<Collider>> out;
  PhysicsSystem::Require("Physics::OverlapSphere").OverlapSphere(centre, radius, out, mask, q);
  return out;
}

// The vector keeps its capacity between calls, so a reused one stops allocating once it is large
// enough; it still grows when there are more results.
size_t Physics::OverlapSphereNonAlloc(const Vec3& centre, float radius, std::vector<Ref<Collider>>& results, int mask,
                                      QueryTriggerInteraction q) {
  return PhysicsSystem::Require("Physics::OverlapSphereNonAlloc").OverlapSphere(centre, radius, results, mask, q);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int mask,
                      QueryTriggerInteraction q) {
  return PhysicsSystem::Require("Physics::Raycast").Raycast(origin, direction, hit, maxDistance, mask, q);
}

bool Physics::RaycastIgnoring(const GameObject& ignore, const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                              float maxDistance, int mask, QueryTriggerInteraction q) {
  return PhysicsSystem::Require("Physics::RaycastIgnoring").Raycast(origin, direction, hit, maxDistance, mask, q, &ignore);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int mask, QueryTriggerInteraction q) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, mask, q);
}

size_t Physics::ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                                    std::vector<Penetration>& results, int mask) {
  return PhysicsSystem::Require("Physics::ComputePenetrations").ComputePenetrations(shape, position, rotation, results, mask);
}

}  // namespace engine
