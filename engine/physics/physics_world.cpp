// The world's structure and its fixed step: colliders entering and leaving, transforms pushed
// before the step and pulled after it, and the settings facade.
#include "engine/physics/physics_world.h"

#include "engine/core/log.h"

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
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(ToBt(gravity_));
  // Static probes are moved by hand and refresh their own boxes.
  world_->setForceUpdateAllAabbs(false);
}

PhysicsSystem::~PhysicsSystem() {
  for (auto& b : bodies_) {
    world_->removeRigidBody(b->body.get());
    if (b->rb) b->rb->proxy_ = nullptr;
  }
  for (auto& c : colliders_) {
    if (c->inWorld) world_->removeCollisionObject(&c->object);
    if (c->collider) c->collider->proxy_ = nullptr;
  }
  bodies_.clear();
  colliders_.clear();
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
    AddStandalone(*raw);
  }
}

void PhysicsSystem::RemoveCollider(Collider& c) {
  ColliderProxy* p = c.proxy_;
  if (!p) return;
  DropContacts(p->id);
  if (BodyProxy* b = p->body) {
    std::erase(b->members, p);
    p->body = nullptr;
    RebuildBody(*b);
  } else if (p->inWorld) {
    WakeAround(p->object);
    world_->removeCollisionObject(&p->object);
    p->inWorld = false;
  }
  c.proxy_ = nullptr;
  p->collider = nullptr;
  const size_t slot = p->slot;
  if (slot + 1 != colliders_.size()) {
    std::swap(colliders_[slot], colliders_.back());
    colliders_[slot]->slot = slot;
  }
  colliders_.pop_back();
}

BodyProxy* PhysicsSystem::BodyFor(Collider& c) {
  ColliderProxy& p = *c.proxy_;
  auto rb = c.gameObject().GetComponent<Rigidbody>();
  BodyProxy* b = rb ? rb->proxy_ : nullptr;
  p.followsBody = b && p.trigger;
  return b && Joins(p) ? b : nullptr;
}

void PhysicsSystem::MarkFollowers(BodyProxy& b) {
  for (const auto& comp : b.rb->gameObject().components())
    if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->proxy_ && c->proxy_->trigger) c->proxy_->followsBody = true;
}

bool PhysicsSystem::PlaceProbe(ColliderProxy& p) {
  const Vec3 pos = p.collider->worldCenter() + p.collider->worldRotation() * p.desc.offset;
  const Quat rot = p.collider->worldRotation();
  if (SamePose(pos, rot, p.pos, p.rot)) return false;
  p.pos = pos;
  p.rot = rot;
  p.object.setWorldTransform(ToBt(pos, rot));
  return true;
}

void PhysicsSystem::AddStandalone(ColliderProxy& p) {
  p.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  world_->addCollisionObject(&p.object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  p.object.forceActivationState(ISLAND_SLEEPING);
  p.inWorld = true;
  WakeAround(p.object);
}

void PhysicsSystem::SyncProbe(ColliderProxy& p) {
  btVector3 lo0, hi0;
  p.object.getCollisionShape()->getAabb(p.object.getWorldTransform(), lo0, hi0);
  if (!PlaceProbe(p) || !p.inWorld) return;
  world_->updateSingleAabb(&p.object);
  btVector3 lo1, hi1;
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

// ---- the fixed step ------------------------------------------------------------------

void PhysicsSystem::FixedStep(float dt) {
  PushTransforms();
  world_->stepSimulation(dt, 0);
  PullTransforms();
  FindTriggerContacts();
}

void PhysicsSystem::PushTransforms() {
  PurgeDestroyed();
  recent_.clear();
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderProxy& p = *colliders_[i];
    if (Reshape(p)) {
      --i;  // another proxy was swapped into this slot
      continue;
    }
    if (!p.body) SyncProbe(p);
  }
  for (auto& b : bodies_) PushBody(*b);
}

bool PhysicsSystem::Reshape(ColliderProxy& p) {
  if (p.collider->isTrigger == p.trigger && p.collider->shape() == p.desc && (!p.body || p.collider->center == p.center))
    return false;
  Collider& c = *p.collider;
  RemoveCollider(c);
  AddCollider(c);
  return true;
}

void PhysicsSystem::RefreshRecent() {
  if (recent_.empty()) return;
  std::vector<Ref<Collider>> recent;
  recent.swap(recent_);
  for (const auto& r : recent) {
    Collider* c = r.Get();
    if (!c || !c->proxy_) continue;
    if (!Reshape(*c->proxy_) && !c->proxy_->body) SyncProbe(*c->proxy_);
  }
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
  for (auto& p : colliders_)
    if (p->followsBody) SyncProbe(*p);
  world_->updateAabbs();
  world_->computeOverlappingPairs();
}

void PhysicsSystem::PurgeDestroyed() {
  for (size_t i = bodies_.size(); i-- > 0;)
    if (i < bodies_.size() && !bodies_[i]->rb->IsLive()) RemoveBody(*bodies_[i]->rb);
  for (size_t i = colliders_.size(); i-- > 0;)
    if (i < colliders_.size() && !colliders_[i]->collider->IsLive()) RemoveCollider(*colliders_[i]->collider);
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
bool Physics::queriesHitTriggers() { return PhysicsSystem::Require("Physics::queriesHitTriggers").queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsSystem::Require("Physics::SetQueriesHitTriggers").queriesHitTriggers = on; }

void Physics::SyncTransforms() {
  auto& s = PhysicsSystem::Require("Physics::SyncTransforms");
  s.PushTransforms();
}

}  // namespace engine
