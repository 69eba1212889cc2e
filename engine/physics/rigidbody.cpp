// Rigid bodies: the component, and its side of the world (a compound of the object's solid
// colliders, its mass and settings, poses pushed in before each step).
#include "engine/physics/physics_world.h"

#include "engine/core/log.h"

#include <algorithm>

namespace engine {

// ---- the world's side --------------------------------------------------------------------

void PhysicsSystem::AddBody(Rigidbody& rb) {
  // A component that already has a proxy is left alone, so enabling twice cannot create a second
  // body.
  if (rb.proxy_) return;
  auto b = std::make_unique<BodyProxy>();
  b->rb = &rb;
  // The body's index in bodies_, which lets RemoveBody take it out without a search.
  b->slot = bodies_.size();
  // A body has a few colliders: testing each child beats keeping a tree of them.
  b->compound = std::make_unique<btCompoundShape>(false);
  // The pose last handed to Bullet. PushPose compares the transform with it to tell whether the
  // object was moved.
  b->written = rb.transform().position();
  b->writtenRot = rb.transform().rotation();
  // The mass of 1 is a placeholder until RebuildBody applies the real settings. There is no motion
  // state: poses are set directly on the body.
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->compound.get());
  info.m_startWorldTransform = ToBt(b->written, b->writtenRot);
  info.m_friction = kFriction;
  info.m_rollingFriction = kRollingFriction;
  info.m_spinningFriction = kRollingFriction;
  info.m_linearSleepingThreshold = Physics::kSleepLinearSpeed;
  info.m_angularSleepingThreshold = Physics::kSleepAngularSpeed;
  b->body = std::make_unique<btRigidBody>(info);
  // Queries get from a Bullet object back to its proxy through this pointer, and the index tells
  // them which proxy type to cast to. The proxy is on the heap, so the pointer survives growth of
  // bodies_.
  b->body->setUserPointer(b.get());
  b->body->setUserIndex(kBodyEntry);
  BodyProxy* raw = b.get();
  bodies_.push_back(std::move(b));
  rb.proxy_ = raw;
  // Solid colliders already on the object move into the body; those enabled just before it
  // (a scene's order) have not entered the world yet.
  for (const auto& comp : rb.gameObject().components()) {
    auto* c = dynamic_cast<Collider*>(comp.get());
    if (!c || !c->proxy_ || !Joins(*c->proxy_)) continue;
    ColliderProxy* p = c->proxy_;
    if (p->inWorld) evicted_.push_back(p);
    p->body = raw;
    p->polled.valid = false;
    // Forces an exact trigger test in the next pass. If pass_ is 7, this stores 8; the next pass
    // is number 8, and 8 < 8 fails, so the old answer is not reused. Pass 9 may reuse it.
    p->movedAt = pass_ + 1;
    raw->members.push_back(p);
  }
  MarkFollowers(rb.gameObject(), nullptr);
  RebuildBody(*raw);
  // Velocities set or saved while there was no body take effect now.
  raw->body->setLinearVelocity(ToBt(rb.pendingVelocity_));
  raw->body->setAngularVelocity(ToBt(rb.pendingAngularVelocity_));
}

void PhysicsSystem::RemoveBody(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b) return;
  // Saved before the proxy goes, so that disabling and enabling again resumes the motion.
  rb.pendingVelocity_ = FromBt(b->body->getLinearVelocity());
  rb.pendingAngularVelocity_ = FromBt(b->body->getAngularVelocity());
  for (ColliderProxy* p : b->members) {
    p->body = nullptr;
    p->polled.valid = false;
    PlaceProbe(*p);
    QueueStandalone(*p);
  }
  b->members.clear();
  MarkFollowers(rb.gameObject(), b);
  rb.proxy_ = nullptr;
  b->rb = nullptr;
  const size_t slot = b->slot;
  // Removes in constant time by swapping with the last entry. With five bodies and slot 1, body 4
  // moves to slot 1 and its slot field must follow, or its own removal would take out the wrong
  // body.
  if (slot + 1 != bodies_.size()) {
    std::swap(bodies_[slot], bodies_.back());
    bodies_[slot]->slot = slot;
  }
  // The proxy is parked, not destroyed, because the Bullet world may still hold a pointer to its
  // body.
  retiredBodies_.push_back(std::move(bodies_.back()));
  bodies_.pop_back();
  changed_ = true;
}

// Applies a change of mass, gravity or kinematic state at once, for callers that cannot wait for
// PushBody. Drag is left to PushBody.
void PhysicsSystem::SyncBodySettings(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (b && (rb.isKinematic != b->kinematic || rb.useGravity != b->gravity || rb.mass != b->mass)) RebuildBody(*b);
}

void PhysicsSystem::RebuildBody(BodyProxy& b) {
  while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  const Vec3 scale = b.rb->transform().lossyScale();
  for (ColliderProxy* p : b.members) {
    p->center = p->collider->center;
    // Children sit in the object's unrotated space, since the body's own transform carries the
    // rotation. A centre of (0,1,0) at scale 2 goes to (0,2,0).
    b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(p->collider->center * scale + p->desc.offset)),
                              p->shape.get());
  }
  // Adding a child only grows the local box, so it is recomputed once the old children are gone.
  // ApplySettings then reads it for inertia and sweep size.
  b.compound->recalculateLocalAabb();
  ApplySettings(b);
  b.body->activate(true);
  // The flag keeps a body from being queued twice when it is rebuilt again before the queue is
  // handled.
  if (!b.queued) {
    b.queued = true;
    joiningBodies_.push_back(&b);
  }
  changed_ = true;
}

void PhysicsSystem::AddBodyToWorld(BodyProxy& b) {
  btRigidBody& body = *b.body;
  // Where the object is now, not where it was enabled: a scene that places bodies after
  // enabling them would otherwise start with all of them overlapping at the origin.
  PushPose(b);
  // Bullet fixes the group and mask when a body is added, which is why a kinematic change goes
  // through RebuildBody and its queue.
  if (b.kinematic) world_->addRigidBody(&body, kKinematicGroup, kKinematicMask);
  else world_->addRigidBody(&body, kDynamicGroup, kDynamicMask);
  // addRigidBody puts world gravity on every dynamic body.
  body.setGravity(b.gravity ? ToBt(gravity_) : btVector3(0, 0, 0));
  body.activate(true);
  for (ColliderProxy* p : b.members) p->movedAt = pass_ + 1;
}

// Copies the component's settings into the proxy, for later comparison, and into Bullet. The
// compound must be up to date first, since inertia and sweep size come from it.
void PhysicsSystem::ApplySettings(BodyProxy& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  b.kinematic = rb.isKinematic;
  b.gravity = rb.useGravity;
  b.mass = rb.mass;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  float mass = rb.mass;
  // Only the local copy is corrected. b.mass keeps the component's value, so a mass of -1 still
  // compares equal on the next push and does not cause a rebuild and a warning every time.
  if (!b.kinematic && !(mass > 0)) {
    Log::Warning("Rigidbody on '" + rb.gameObject().name() + "': mass " + std::to_string(mass) +
                 " must be above 0; using 0.001");
    mass = 0.001f;
  }
  // Both bits are cleared first so that a body turned from kinematic to dynamic keeps neither.
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0, btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    // Without children the inertia stays zero, which Bullet treats as a body that cannot be
    // turned.
    if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
    // Forced, because the plain setter does not leave DISABLE_DEACTIVATION, the state a kinematic
    // body was in.
    body.forceActivationState(ACTIVE_TAG);
    // Small fast items would pass through thin things in one step.
    btVector3 lo, hi;
    b.compound->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * 0.5f;
    // For a box of 1 by 0.2 by 0.4 the smallest half is 0.1: moving more than 0.1 in one step
    // triggers a sweep with a sphere of radius 0.08. Zero switches sweeping off.
    const float smallest = std::max(0.0f, std::min({half.x(), half.y(), half.z()}));
    body.setCcdMotionThreshold(smallest);
    body.setCcdSweptSphereRadius(smallest * 0.8f);
  }
  body.setFlags(b.gravity ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // Bullet's damping runs from 0 to 1, so a drag of 3 acts as 1.
  body.setDamping(math::Clamp01(b.drag), math::Clamp01(b.angularDrag));
  body.updateInertiaTensor();
}

// Settings go before the pose. A rebuild applies drag too, so the lighter path is only for a
// change of drag alone.
void PhysicsSystem::PushBody(BodyProxy& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  bool rebuild = rb.isKinematic != b.kinematic || rb.useGravity != b.gravity || rb.mass != b.mass;
  if (rebuild) RebuildBody(b);
  else if (rb.drag != b.drag || rb.angularDrag != b.angularDrag) ApplySettings(b);
  // Refreshes the broadphase box at once, so queries find the body in its new place. A body still
  // waiting to join has no box to refresh.
  if (PushPose(b) && body.isInWorld()) world_->updateSingleAabb(&body);
}

bool PhysicsSystem::PushPose(BodyProxy& b) {
  btRigidBody& body = *b.body;
  const Transform& t = b.rb->transform();
  const Vec3 pos = t.position();
  const Quat rot = t.rotation();
  // An unchanged pose is not written again, which lets a sleeping body stay asleep.
  if (SamePose(pos, rot, b.written, b.writtenRot)) return false;
  b.written = pos;
  b.writtenRot = rot;
  if (b.kinematic) {
    // Only the current pose: Bullet derives the kinematic velocity from the previous one.
    body.setWorldTransform(ToBt(pos, rot));
  } else {
    body.setWorldTransform(ToBt(pos, rot));
    // Bullet keeps a separate transform for interpolation; without this it would still hold the
    // old place after a teleport.
    body.setInterpolationWorldTransform(ToBt(pos, rot));
    body.activate(true);
  }
  for (ColliderProxy* p : b.members) PlaceProbe(*p);
  return true;
}

// ---- the component -------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Rigidbody)
void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  WH_FIELDS(t, mass, isKinematic, useGravity, drag, angularDrag);
}

Rigidbody::~Rigidbody() {
  // RemoveBody clears proxy_, so nothing is left to do here if the component was disabled first.
  // The system may already be gone.
  if (proxy_)
    if (auto* s = PhysicsSystem::Get()) s->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (auto* s = PhysicsSystem::Get()) s->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (auto* s = PhysicsSystem::Get()) s->RemoveBody(*this);
}

Vec3 Rigidbody::velocity() const { return proxy_ ? FromBt(proxy_->body->getLinearVelocity()) : pendingVelocity_; }

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!proxy_) {
    pendingVelocity_ = v;
    return;
  }
  proxy_->body->setLinearVelocity(ToBt(v));
  // Bullet does not move a sleeping body, so a new velocity needs the wake-up to show.
  proxy_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return proxy_ ? FromBt(proxy_->body->getAngularVelocity()) : pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (!proxy_) {
    pendingAngularVelocity_ = w;
    return;
  }
  proxy_->body->setAngularVelocity(ToBt(w));
  proxy_->body->activate(true);
}

bool Rigidbody::IsSleeping() const {
  if (!proxy_) return false;
  // A static that left wakes the bodies it held up once the world hears of it.
  if (auto* s = PhysicsSystem::Get()) s->ApplyChanges();
  return !proxy_->body->isActive();
}

void Rigidbody::WakeUp() {
  if (proxy_) proxy_->body->activate(true);
}

// Without a body, an impulse of 10 on mass 2 adds 5 to the pending velocity, while Force and
// Acceleration, which need a step to act over, are dropped.
void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
  if (isKinematic) return;
  if (!proxy_) {
    // Not simulated yet: only the instant modes can be kept.
    if (mode == ForceMode::VelocityChange) pendingVelocity_ += f;
    else if (mode == ForceMode::Impulse && mass > 0) pendingVelocity_ += f / mass;
    return;
  }
  // Brings the body's mass up to date first, so a mass changed just before this call already
  // counts.
  if (auto* s = PhysicsSystem::Get()) s->SyncBodySettings(*this);
  btRigidBody& body = *proxy_->body;
  switch (mode) {
    case ForceMode::Force: body.applyCentralForce(ToBt(f)); break;
    // Bullet divides by mass again: 3 on a mass of 4 becomes a force of 12 and an acceleration of
    // 3.
    case ForceMode::Acceleration: body.applyCentralForce(ToBt(f * proxy_->mass)); break;
    case ForceMode::Impulse: body.applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + ToBt(f)); break;
  }
  body.activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier, ForceMode mode) {
  if (!(radius > 0)) return;
  const Vec3 com = transform().position();
  const float d = glm::length(com - centre);
  if (d >= radius) return;
  // The modifier lowers the source for the direction only; the strength uses the true distance.
  // Force 100, radius 10 and distance 4 give 60.
  Vec3 dir = math::Normalize(com - (centre - Vec3(0, upwardsModifier, 0)));
  // An object exactly at the lowered source has no direction away from it, so it is pushed up.
  if (dir == Vec3(0)) dir = math::kUp;
  AddForce(dir * (force * (1.0f - d / radius)), mode);
}

}  // namespace engine
