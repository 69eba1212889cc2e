// The world's structure and its fixed step: colliders entering and leaving, transforms pushed
// before the step and pulled after it, and the settings facade.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool SamePose(const Vec3& p0, const Quat& r0, const Vec3& p1, const Quat& r1) {
  const Vec3 d = p0 - p1;
  return glm::dot(d, d) <= 1e-10f && std::fabs(glm::dot(r0, r1)) >= 1.0f - 1e-7f;
}

std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      const Vec3 h = glm::max(s.halfExtents, Vec3(1e-3f));
      auto box = std::make_unique<btBoxShape>(ToBt(h));
      // The margin lies inside the box; thin boxes need a thinner one.
      box->setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.25f));
      return box;
    }
    case ColliderShape::Kind::Sphere: return std::make_unique<btSphereShape>(std::max(s.radius, 1e-3f));
    case ColliderShape::Kind::Capsule: {
      const float r = std::max(s.radius, 1e-3f);
      return std::make_unique<btCapsuleShape>(r, std::max(s.height - 2 * r, 0.0f));
    }
    case ColliderShape::Kind::Plane: return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
  }
  return nullptr;
}

btScalar TouchCallback::addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                                        const btCollisionObjectWrapper*, int, int) {
  const float d = cp.getDistance();
  if (d > 0) return 0;
  touching = true;
  if (d < deepest) {
    deepest = d;
    // The normal points from the second object to the first.
    push = a->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
  }
  return 0;
}

PhysicsSystem::PhysicsSystem(Engine& e) : engine_(e) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearCallback);
  pairs_ = std::make_unique<PairCache>();
  broadphase_ = std::make_unique<btDbvtBroadphase>(pairs_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(ToBt(gravity_));
  // Static probes are moved by hand and refresh their own boxes.
  world_->setForceUpdateAllAabbs(false);
  btContactSolverInfo& solver = world_->getSolverInfo();
  solver.m_numIterations = Physics::kDefaultSolverIterations;
  solver.m_erp2 = kPenetrationRecovery;
  // Bullet keeps the sleep delay in one global; every world here uses the same one.
  gDeactivationTime = Physics::kSleepDelay;
}

PhysicsSystem::~PhysicsSystem() {
  // The engine disables every object before its systems go, so this is normally only the last
  // scene's batch; anything still attached is let go the same way.
  for (auto& b : bodies_) {
    if (b->rb) b->rb->proxy_ = nullptr;
    b->rb = nullptr;
    retiredBodies_.push_back(std::move(b));
  }
  for (auto& c : colliders_) {
    if (c->collider) c->collider->proxy_ = nullptr;
    c->collider = nullptr;
    retiredColliders_.push_back(std::move(c));
  }
  bodies_.clear();
  colliders_.clear();
  changed_ = true;
  ApplyChanges();
  world_.reset();
}

namespace {
const SystemRegistrar<PhysicsSystem> g_physicsRegistrar;
}  // namespace

// ---- structure -----------------------------------------------------------------------

void PhysicsSystem::AddCollider(Collider& c) {
  if (c.proxy_) return;
  auto p = std::make_unique<ColliderProxy>();
  p->collider = &c;
  p->id = nextId_++;
  p->trigger = c.isTrigger;
  p->desc = c.shape();
  p->shape = MakeShape(p->desc);
  p->object.setCollisionShape(p->shape.get());
  p->object.setUserPointer(p.get());
  p->object.setUserIndex(kColliderEntry);
  p->object.setFriction(kFriction);
  p->object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                              (p->trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  p->slot = colliders_.size();
  p->movedAt = pass_ + 1;
  ColliderProxy* raw = p.get();
  colliders_.push_back(std::move(p));
  c.proxy_ = raw;
  recent_.emplace_back(&c);
  PlaceProbe(*raw);
  if (BodyProxy* b = BodyFor(c)) {
    b->members.push_back(raw);
    raw->body = b;
    RebuildBody(*b);
  } else {
    QueueStandalone(*raw);
  }
  if (raw->followsBody) followersStale_ = true;
}

void PhysicsSystem::RemoveCollider(Collider& c) {
  ColliderProxy* p = c.proxy_;
  if (!p) return;
  // Its contacts stay listed until the next trigger pass drops them: they can no longer be
  // dispatched, since the collider has no proxy with their id.
  if (BodyProxy* b = p->body) {
    std::erase(b->members, p);
    p->body = nullptr;
    RebuildBody(*b);
  }
  if (p->followsBody) followersStale_ = true;
  c.proxy_ = nullptr;
  p->collider = nullptr;
  const size_t slot = p->slot;
  if (slot + 1 != colliders_.size()) {
    std::swap(colliders_[slot], colliders_.back());
    colliders_[slot]->slot = slot;
  }
  retiredColliders_.push_back(std::move(colliders_.back()));
  colliders_.pop_back();
  changed_ = true;
}

BodyProxy* PhysicsSystem::BodyFor(Collider& c) {
  ColliderProxy& p = *c.proxy_;
  auto rb = c.gameObject().GetComponent<Rigidbody>();
  BodyProxy* b = rb ? rb->proxy_ : nullptr;
  p.followsBody = b && p.trigger;
  return b && Joins(p) ? b : nullptr;
}

void PhysicsSystem::MarkFollowers(GameObject& go, const BodyProxy* leaving) {
  bool follows = false;
  for (const auto& comp : go.components())
    if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->proxy_ && rb->proxy_ != leaving) follows = true;
  for (const auto& comp : go.components())
    if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->proxy_ && c->proxy_->trigger)
      c->proxy_->followsBody = follows;
  followersStale_ = true;
}

bool PhysicsSystem::PlaceProbe(ColliderProxy& p) {
  // Collider::worldCenter and worldRotation, with the transform read once.
  const Transform& t = p.collider->transform();
  const Quat rot = t.rotation();
  const Vec3 pos = t.position() + rot * (p.collider->center * t.lossyScale()) + rot * p.desc.offset;
  if (SamePose(pos, rot, p.pos, p.rot)) return false;
  p.pos = pos;
  p.rot = rot;
  p.object.setWorldTransform(ToBt(pos, rot));
  p.movedAt = pass_ + 1;
  return true;
}

void PhysicsSystem::QueueStandalone(ColliderProxy& p) {
  joining_.push_back(&p);
  changed_ = true;
}

void PhysicsSystem::AddStandalone(ColliderProxy& p) {
  p.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  // Only in the broadphase, as btCollisionWorld::addCollisionObject would put it there: the
  // world's own per-step passes over its objects (boxes of active objects, islands) have
  // nothing to do with a static, and with thousands of them they cost more than the bodies.
  btVector3 lo, hi;
  p.object.getCollisionShape()->getAabb(p.object.getWorldTransform(), lo, hi);
  const bool plane = p.desc.kind == ColliderShape::Kind::Plane;
  const int group = p.trigger ? kTriggerGroup : kStaticGroup;
  const int mask = p.trigger ? kTriggerMask : plane ? kPlaneMask : kStaticMask;
  const int type = p.object.getCollisionShape()->getShapeType();
  p.object.setBroadphaseHandle(broadphase_->createProxy(lo, hi, type, &p.object, group, mask, dispatcher_.get()));
  p.object.forceActivationState(ISLAND_SLEEPING);
  p.inWorld = true;
  p.movedAt = pass_ + 1;
}

void PhysicsSystem::SyncProbe(ColliderProxy& p) {
  const Vec3 pos = p.pos;
  const Quat rot = p.rot;
  if (!PlaceProbe(p) || !p.inWorld) return;
  world_->updateSingleAabb(&p.object);
  if (bodies_.empty()) return;
  btVector3 lo0, hi0, lo1, hi1;
  p.object.getCollisionShape()->getAabb(ToBt(pos, rot), lo0, hi0);
  p.object.getCollisionShape()->getAabb(p.object.getWorldTransform(), lo1, hi1);
  lo0.setMin(lo1);
  hi0.setMax(hi1);
  WakeIn(lo0, hi0);
}

void PhysicsSystem::WakeAround(btCollisionObject& o) {
  btVector3 lo, hi;
  o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
  WakeIn(lo, hi);
}

void PhysicsSystem::WakeIn(const btVector3& lo, const btVector3& hi) {
  if (bodies_.empty()) return;
  struct Wake : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* p) override {
      auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
      if (o->getUserIndex() == kBodyEntry && !o->isActive()) o->activate(true);
      return true;
    }
  } wake;
  const btVector3 pad(0.05f, 0.05f, 0.05f);
  broadphase_->aabbTest(lo - pad, hi + pad, wake);
}

bool PhysicsSystem::AnyBodyAsleep() const {
  for (const auto& b : bodies_)
    if (b->body->isInWorld() && !b->body->isActive()) return true;
  return false;
}

void PhysicsSystem::ApplyChanges() {
  if (!changed_) return;
  changed_ = false;
  leaving_.clear();
  for (auto& p : retiredColliders_)
    if (p->inWorld) {
      leaving_.push_back(&p->object);
      p->inWorld = false;
    }
  for (ColliderProxy* p : evicted_)
    if (p->inWorld && p->body) {
      leaving_.push_back(&p->object);
      p->inWorld = false;
    }
  for (auto& b : retiredBodies_)
    if (b->body->isInWorld()) leaving_.push_back(b->body.get());
  for (BodyProxy* b : joiningBodies_)
    if (b->rb && b->body->isInWorld()) leaving_.push_back(b->body.get());
  RemoveFromWorld(leaving_);

  for (BodyProxy* b : joiningBodies_) {
    b->queued = false;
    if (b->rb) AddBodyToWorld(*b);
  }
  const bool wake = AnyBodyAsleep();
  for (ColliderProxy* p : joining_) {
    if (!p->collider || p->body || p->inWorld) continue;
    AddStandalone(*p);
    if (wake) WakeAround(p->object);
  }
  joining_.clear();
  joiningBodies_.clear();
  evicted_.clear();
  retiredColliders_.clear();
  retiredBodies_.clear();
}

void PhysicsSystem::RemoveFromWorld(std::vector<btCollisionObject*>& objects) {
  if (objects.empty()) return;
  // Bodies resting on a static that goes must fall; the ones leaving too are woken harmlessly.
  if (AnyBodyAsleep())
    for (btCollisionObject* o : objects)
      if (o->getUserIndex() == kColliderEntry) WakeAround(*o);
  constexpr int kLeaving = 1;
  for (btCollisionObject* o : objects) o->setUserIndex2(kLeaving);
  struct Leaving : btOverlapCallback {
    static bool Gone(const btBroadphaseProxy* p) {
      return static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex2() == kLeaving;
    }
    bool processOverlap(btBroadphasePair& pair) override { return Gone(pair.m_pProxy0) || Gone(pair.m_pProxy1); }
  } leaving;
  pairs_->processAllOverlappingPairs(&leaving, dispatcher_.get());
  pairs_->pairsGone = true;
  for (btCollisionObject* o : objects) {
    if (auto* body = btRigidBody::upcast(o)) {
      world_->removeRigidBody(body);
    } else {
      broadphase_->destroyProxy(o->getBroadphaseHandle(), dispatcher_.get());
      o->setBroadphaseHandle(nullptr);
    }
    o->setUserIndex2(-1);
  }
  pairs_->pairsGone = false;
  // An emptied world (a scene unloaded with nothing kept) starts afresh.
  broadphase_->resetPool(dispatcher_.get());
}

// ---- the fixed step ------------------------------------------------------------------

void PhysicsSystem::FixedStep(float dt) {
  PushTransforms();
  world_->stepSimulation(dt, 0);
  PullTransforms();
  FindTriggerContacts();
}

void PhysicsSystem::PushTransforms() {
  PurgeDestroyedBodies();
  recent_.clear();
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderProxy& p = *colliders_[i];
    // A collider destroyed in this frame keeps its memory, and its enable, to the frame's end.
    if (!p.collider->IsLive()) {
      RemoveCollider(*p.collider);
      --i;
      continue;
    }
    // Thousands of statics stand still: only those whose values changed are worked out again.
    if (Unchanged(p)) continue;
    if (Reshape(p)) {
      --i;  // another proxy was swapped into this slot
      continue;
    }
    if (!p.body) SyncProbe(p);
    Remember(p);
  }
  ApplyChanges();
  for (auto& b : bodies_) PushBody(*b);
  ApplyChanges();
}

bool PhysicsSystem::Reshape(ColliderProxy& p) {
  if (p.collider->isTrigger == p.trigger && p.collider->shape() == p.desc && (!p.body || p.collider->center == p.center))
    return false;
  Collider& c = *p.collider;
  RemoveCollider(c);
  AddCollider(c);
  return true;
}

bool PhysicsSystem::Unchanged(const ColliderProxy& p) {
  const ColliderProxy::Inputs& in = p.polled;
  const Collider& c = *p.collider;
  const Transform& t = c.gameObject().transform();
  return in.valid && !t.parent() && t.localPosition() == in.position && t.localRotation() == in.rotation &&
         t.localScale() == in.scale && c.center == in.center && c.isTrigger == p.trigger &&
         c.shapeFields() == in.fields;
}

void PhysicsSystem::Remember(ColliderProxy& p) {
  // The same values make the same shape and pose again, so Reshape and PlaceProbe would find
  // nothing to do; below a parent the world pose also hangs on the parents.
  const Collider& c = *p.collider;
  const Transform& t = c.gameObject().transform();
  ColliderProxy::Inputs& in = p.polled;
  in.valid = !t.parent();
  if (!in.valid) return;
  in.position = t.localPosition();
  in.rotation = t.localRotation();
  in.scale = t.localScale();
  in.center = c.center;
  in.fields = c.shapeFields();
}

void PhysicsSystem::RefreshRecent() {
  if (!recent_.empty()) {
    std::vector<Ref<Collider>> recent;
    recent.swap(recent_);
    for (const auto& r : recent) {
      Collider* c = r.Get();
      if (!c || !c->proxy_) continue;
      if (!Reshape(*c->proxy_) && !c->proxy_->body) SyncProbe(*c->proxy_);
    }
  }
  ApplyChanges();
}

void PhysicsSystem::PullTransforms() {
  for (auto& b : bodies_) {
    if (b->kinematic || !b->body->isActive()) continue;
    const btTransform& t = b->body->getWorldTransform();
    const Vec3 pos = FromBt(t.getOrigin());
    const Quat rot = FromBt(t.getRotation());
    Transform& tr = b->rb->transform();
    tr.SetPositionAndRotation(pos, rot);
    b->written = tr.position();
    b->writtenRot = tr.rotation();
    for (ColliderProxy* p : b->members) PlaceProbe(*p);
  }
  if (followersStale_) {
    followers_.clear();
    for (auto& p : colliders_)
      if (p->followsBody) followers_.push_back(p.get());
    followersStale_ = false;
  }
  for (ColliderProxy* p : followers_) SyncProbe(*p);
  // Only bodies are ever active: statics sleep and refresh their own boxes when moved.
  for (auto& b : bodies_)
    if (b->body->isActive()) world_->updateSingleAabb(b->body.get());
  world_->computeOverlappingPairs();
}

void PhysicsSystem::PurgeDestroyedBodies() {
  for (size_t i = bodies_.size(); i-- > 0;)
    if (i < bodies_.size() && !bodies_[i]->rb->IsLive()) RemoveBody(*bodies_[i]->rb);
}

// ---- settings ----------------------------------------------------------------------------

void PhysicsSystem::SetGravity(const Vec3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  for (auto& b : bodies_) {
    b->body->setGravity(b->gravity ? ToBt(g) : btVector3(0, 0, 0));
    b->body->activate(true);
  }
}

Vec3 Physics::gravity() { return PhysicsSystem::Require("Physics::gravity").gravity(); }
void Physics::SetGravity(const Vec3& g) { PhysicsSystem::Require("Physics::SetGravity").SetGravity(g); }
int Physics::solverIterations() { return PhysicsSystem::Require("Physics::solverIterations").solverIterations(); }
void Physics::SetSolverIterations(int n) {
  auto& s = PhysicsSystem::Require("Physics::SetSolverIterations");
  if (n < 1 || n > 100)
    throw std::invalid_argument("Physics::SetSolverIterations: " + std::to_string(n) + " passes; must be 1 to 100");
  s.SetSolverIterations(n);
}
bool Physics::queriesHitTriggers() { return PhysicsSystem::Require("Physics::queriesHitTriggers").queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsSystem::Require("Physics::SetQueriesHitTriggers").queriesHitTriggers = on; }

void Physics::SyncTransforms() {
  auto& s = PhysicsSystem::Require("Physics::SyncTransforms");
  s.PushTransforms();
}

}  // namespace engine
