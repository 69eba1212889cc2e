// The Bullet world behind colliders and bodies. Every enabled collider has a proxy holding its
// Bullet shape and a collision object (the probe). A static collider's probe is in the world
// itself; the solid colliders of an object with an enabled Rigidbody are instead children of that
// body's compound shape, and their probes stay outside the world, used only for exact pair tests.
// Triggers never join a body: they are always their own probe in the world.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace {

// Keeps a Bullet world in step with the engine's objects and answers spatial queries against it. A
// fixed step copies changed transforms and settings into Bullet, simulates once, copies the poses
// of awake dynamic bodies back, and then turns trigger overlaps into enter, stay and exit calls.
// Components create and drop their proxies as they are enabled and disabled, and the proxies own
// the Bullet objects. Newly added colliders are visible to queries at once, but objects that have
// merely moved keep their old place in the world until transforms are pushed again.
btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform ToBt(const Vec3& p, const Quat& r) { return btTransform(ToBt(r), ToBt(p)); }

// Stored as the user index of a Bullet object to tell which proxy type its user pointer holds. The
// index must be checked before the pointer is cast.
constexpr int kColliderEntry = 1;
constexpr int kBodyEntry = 2;
constexpr float kFriction = 0.6f;
constexpr float kRollingFriction = 0.05f;

// Equal within about 1e-5 units, since the squared distance is compared with 1e-10. The quaternion
// dot is taken as an absolute value because q and -q are the same rotation.
bool SamePose(const Vec3& p0, const Quat& r0, const Vec3& p1, const Quat& r1) {
  const Vec3 d = p0 - p1;
  return glm::dot(d, d) <= 1e-10f && std::fabs(glm::dot(r0, r1)) >= 1.0f - 1e-7f;
}

// The range test comes first because shifting by 32 or more, or by a negative count, is undefined.
// The cast keeps the shift unsigned, so a mask of -1 accepts layers 0 to 31; mask 5 accepts layers
// 0 and 2 only.
bool LayerIn(int layer, int mask) { return layer >= 0 && layer < 32 && (static_cast<uint32_t>(mask) >> layer & 1u); }

// Sizes are clamped to at least 1e-3, so a zero or negative extent still gives Bullet a usable
// volume. The result is owned by the proxy, while probes and compounds hold raw pointers to it.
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
      // Bullet takes the distance between the two cap centres, not the full height. Radius 0.5 and
      // height 2 give 1; a height below the diameter gives 0, which leaves a sphere.
      return std::make_unique<btCapsuleShape>(r, std::max(s.height - 2 * r, 0.0f));
    }
    case ColliderShape::Kind::Plane: return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
  }
  return nullptr;
}

// Overlap when any contact point lies at or below zero distance; near misses within the contact
// threshold are reported by Bullet with a positive distance and do not count.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self = nullptr;
  bool touching = false;
  float deepest = 0;
  // Direction that moves self out of the other object. It stays zero when the contact only touches
  // at distance zero, because only a negative distance replaces deepest.
  btVector3 push{0, 0, 0};
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const float d = cp.getDistance();
    if (d > 0) return 0;
    touching = true;
    if (d < deepest) {
      // Bullet may hand the pair over in either order, so the normal is flipped when self is the
      // second object.
      deepest = d;
      // The normal points from the second object to the first.
      push = a->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    }
    return 0;
  }
};

}  // namespace

struct ColliderProxy {
  Collider* collider = nullptr;
  uint64_t id = 0;  // fresh on every enable, so a re-enabled collider makes fresh contacts
  // The description the shape was built from. Reshape compares it with the collider's current one
  // to notice edits.
  ColliderShape desc;
  bool trigger = false;
  // The probe and, for a body member, the compound both point at this shape. It has to be taken
  // out of both before the proxy is freed.
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;   // the probe
  BodyProxy* body = nullptr;  // set while a solid child of a body
  bool inWorld = false;
  bool followsBody = false;   // a trigger on an object whose dynamic body moves it
  // Index of this proxy in colliders_, kept correct by the swap in RemoveCollider so removal needs
  // no search.
  size_t slot = 0;
  Vec3 center{0};  // the collider's offset when its body's compound was built
  // Pose last handed to the probe. PlaceProbe compares against it to skip colliders that have not
  // moved.
  Vec3 pos{0};
  Quat rot{1, 0, 0, 0};
};

struct BodyProxy {
  Rigidbody* rb = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  // Same order as the compound's children, which lets Raycast turn a child index into a collider.
  // After any change here the body must be rebuilt.
  std::vector<ColliderProxy*> members;
  size_t slot = 0;
  // From here to angularDrag are copies of the settings last applied. PushBody compares them with
  // the component's fields to find edits.
  bool kinematic = false;
  bool gravity = true;
  float mass = 1;
  float drag = 0, angularDrag = 0;
  Vec3 written{0};  // the pose last written to (or read from) the object
  Quat writtenRot{1, 0, 0, 0};
};

class PhysicsSystem : public EngineSystem {
 public:
  explicit PhysicsSystem(Engine& e) : engine_(e) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    // Installed before any object exists, so a trigger pair never reaches the solver.
    dispatcher_->setNearCallback(&NearCallback);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(ToBt(gravity_));
    // Static probes are moved by hand and refresh their own boxes.
    world_->setForceUpdateAllAabbs(false);
  }
  // Objects leave the world before their proxies are freed, since the world holds raw pointers to
  // them. Clearing proxy_ lets components that outlive the system run their destructors without
  // touching freed memory.
  ~PhysicsSystem() override {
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

  // Null when no engine is current, which lets component callbacks do nothing in that case.
  // Require is for calls that cannot give an answer without a world, and throws with the caller's
  // name.
  static PhysicsSystem* Get() { return Engine::HasCurrent() ? Engine::Current().system<PhysicsSystem>() : nullptr; }
  static PhysicsSystem& Require(const char* what) {
    PhysicsSystem* s = Get();
    if (!s) throw std::logic_error(std::string(what) + ": no physics world is running");
    return *s;
  }

  // ---- structure -----------------------------------------------------------------------

  void AddCollider(Collider& c) {
    // A second enable is harmless: an existing proxy is kept as it is.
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
    // Must be set before BodyFor, which reads the proxy through the collider.
    c.proxy_ = raw;
    recent_.emplace_back(&c);
    // Placed before it enters the world, because Bullet computes the broadphase box from the
    // transform at insertion.
    PlaceProbe(*raw);
    if (BodyProxy* b = BodyFor(c)) {
      b->members.push_back(raw);
      raw->body = b;
      RebuildBody(*b);
    } else {
      AddStandalone(*raw);
    }
  }

  void RemoveCollider(Collider& c) {
    ColliderProxy* p = c.proxy_;
    if (!p) return;
    // Forgetting the contacts here means that disabling a collider gives no exit event.
    DropContacts(p->id);
    if (BodyProxy* b = p->body) {
      std::erase(b->members, p);
      p->body = nullptr;
      // The rebuild takes this shape out of the compound while the shape is still alive; the proxy
      // is freed at the end of the method.
      RebuildBody(*b);
    } else if (p->inWorld) {
      // Bodies resting on this collider are woken, or they would stay asleep with nothing beneath
      // them.
      WakeAround(p->object);
      world_->removeCollisionObject(&p->object);
      p->inWorld = false;
    }
    c.proxy_ = nullptr;
    p->collider = nullptr;
    const size_t slot = p->slot;
    // Swap with the last entry and pop, so removal takes constant time. The moved proxy's slot is
    // corrected; order in colliders_ carries no meaning.
    if (slot + 1 != colliders_.size()) {
      std::swap(colliders_[slot], colliders_.back());
      colliders_[slot]->slot = slot;
    }
    colliders_.pop_back();
  }

  void AddBody(Rigidbody& rb) {
    if (rb.proxy_) return;
    auto b = std::make_unique<BodyProxy>();
    b->rb = &rb;
    b->slot = bodies_.size();
    b->compound = std::make_unique<btCompoundShape>();
    b->written = rb.transform().position();
    b->writtenRot = rb.transform().rotation();
    // Mass 1 is a placeholder until RebuildBody applies the real settings. There is no motion
    // state, so poses are read from and written to the body's world transform directly.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->compound.get());
    info.m_startWorldTransform = ToBt(b->written, b->writtenRot);
    info.m_friction = kFriction;
    info.m_rollingFriction = kRollingFriction;
    info.m_spinningFriction = kRollingFriction;
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setUserPointer(b.get());
    b->body->setUserIndex(kBodyEntry);
    BodyProxy* raw = b.get();
    bodies_.push_back(std::move(b));
    rb.proxy_ = raw;
    // Solid colliders already on the object move into the body.
    for (const auto& comp : rb.gameObject().components()) {
      auto* c = dynamic_cast<Collider*>(comp.get());
      if (!c || !c->proxy_ || !Joins(*c->proxy_)) continue;
      ColliderProxy* p = c->proxy_;
      // A solid probe leaves the world as it joins, otherwise the body would collide with a static
      // copy of its own shape.
      if (p->inWorld) {
        world_->removeCollisionObject(&p->object);
        p->inWorld = false;
      }
      p->body = raw;
      raw->members.push_back(p);
    }
    // Triggers stay separate objects in the world, so they are flagged to be moved after each step
    // along with the body.
    for (const auto& comp : rb.gameObject().components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->proxy_ && c->proxy_->trigger)
        c->proxy_->followsBody = true;
    // The body has not been added to the world yet, so there is nothing to take out first.
    RebuildBody(*raw, false);
    // Carries over velocity that was set before the body existed or saved when it was last
    // disabled.
    raw->body->setLinearVelocity(ToBt(rb.pendingVelocity_));
    raw->body->setAngularVelocity(ToBt(rb.pendingAngularVelocity_));
  }

  void RemoveBody(Rigidbody& rb) {
    BodyProxy* b = rb.proxy_;
    if (!b) return;
    // Saved so that disabling and re-enabling a body resumes with the same motion.
    rb.pendingVelocity_ = FromBt(b->body->getLinearVelocity());
    rb.pendingAngularVelocity_ = FromBt(b->body->getAngularVelocity());
    if (b->body->isInWorld()) world_->removeRigidBody(b->body.get());
    // The solid colliders outlive the body and go back to being static objects of their own. Each
    // probe is placed first so that it enters the world at its current pose.
    for (ColliderProxy* p : b->members) {
      p->body = nullptr;
      PlaceProbe(*p);
      AddStandalone(*p);
    }
    // All flags are cleared and then set again from the remaining bodies, so a trigger is followed
    // only while a body still exists for it.
    for (auto& p : colliders_) p->followsBody = false;
    for (auto& o : bodies_)
      if (o.get() != b) MarkFollowers(*o);
    rb.proxy_ = nullptr;
    const size_t slot = b->slot;
    if (slot + 1 != bodies_.size()) {
      std::swap(bodies_[slot], bodies_.back());
      bodies_[slot]->slot = slot;
    }
    bodies_.pop_back();
  }

  // ---- the fixed step ------------------------------------------------------------------

  void FixedStep(float dt) override {
    PushTransforms();
    // Zero substeps makes Bullet advance exactly once by dt, with no internal time accumulator or
    // interpolation.
    world_->stepSimulation(dt, 0);
    PullTransforms();
    FindTriggerContacts();
  }

  void PushTransforms() {
    PurgeDestroyed();
    // The loop below checks every collider, so the list of recent ones is no longer needed.
    recent_.clear();
    for (size_t i = 0; i < colliders_.size(); ++i) {
      ColliderProxy& p = *colliders_[i];
      if (Reshape(p)) {
        // When the rebuilt collider was the last one, its new proxy is in this slot and passes the
        // check on the second look. At index 0 the unsigned value wraps and the loop's increment
        // brings it back to 0.
        --i;  // another proxy was swapped into this slot
        continue;
      }
      // Members are placed along with their body, in PushBody and PullTransforms.
      if (!p.body) SyncProbe(p);
    }
    // Bodies come after the colliders, so they are updated with their final set of members.
    for (auto& b : bodies_) PushBody(*b);
  }

  // A collider whose kind, size or scale changed is rebuilt from scratch (its contacts end
  // silently); true when it was.
  bool Reshape(ColliderProxy& p) {
    // The centre matters only for body members, whose offset is baked into the compound. A
    // standalone probe reads its world centre afresh each time it is placed.
    if (p.collider->isTrigger == p.trigger && p.collider->shape() == p.desc && (!p.body || p.collider->center == p.center))
      return false;
    // Taken out first because RemoveCollider frees p. After a true result the caller must not
    // touch the old proxy and has to go through the collider's proxy_ again.
    Collider& c = *p.collider;
    RemoveCollider(c);
    AddCollider(c);
    return true;
  }

  // Code that adds a collider sets its size after the enable; queries must see that at once.
  void RefreshRecent() {
    if (recent_.empty()) return;
    std::vector<Ref<Collider>> recent;
    // Swapped out before the loop because Reshape adds a rebuilt collider to recent_ again. One
    // that needs no rebuild drops off the list, and later edits to it are picked up by
    // PushTransforms.
    recent.swap(recent_);
    for (const auto& r : recent) {
      Collider* c = r.Get();
      if (!c || !c->proxy_) continue;
      if (!Reshape(*c->proxy_) && !c->proxy_->body) SyncProbe(*c->proxy_);
    }
  }

  void PullTransforms() {
    for (auto& b : bodies_) {
      // A kinematic body is driven by its object, so nothing is read back. A sleeping body has not
      // moved.
      if (b->kinematic || !b->body->isActive()) continue;
      const btTransform& t = b->body->getWorldTransform();
      const Vec3 pos = FromBt(t.getOrigin());
      const Quat rot = FromBt(t.getRotation());
      Transform& tr = b->rb->transform();
      tr.SetPositionAndRotation(pos, rot);
      // Read back from the transform instead of using pos and rot, so rounding on the way through
      // the transform is not taken by PushBody for a move made by game code.
      b->written = tr.position();
      b->writtenRot = tr.rotation();
      for (ColliderProxy* p : b->members) PlaceProbe(*p);
    }
    // The bodies have written their objects' transforms by now, so the triggers riding on them can
    // take up the new pose.
    for (auto& p : colliders_)
      if (p->followsBody) SyncProbe(*p);
    // The step finds its pairs before it moves the bodies. Boxes and pairs are refreshed so that
    // the trigger search sees where things ended up.
    world_->updateAabbs();
    world_->computeOverlappingPairs();
  }

  // ---- triggers ----------------------------------------------------------------------------

  struct Contact {
    // Lower id first gives a pair the same key whichever way round Bullet reports it, which the
    // merge of old and new contacts depends on.
    uint64_t a, b;  // proxy ids, a < b
    Ref<Collider> ca, cb;
    bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool Same(const Contact& o) const { return a == o.a && b == o.b; }
  };
  enum class Event { Enter, Stay, Exit };

  void FindTriggerContacts() {
    found_.clear();
    btOverlappingPairCache* cache = world_->getPairCache();
    const int n = cache->getNumOverlappingPairs();
    btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
    for (int i = 0; i < n; ++i) {
      auto* oa = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
      auto* ob = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
      // The index test must come first: a body's user pointer is a BodyProxy and cannot be read as
      // a ColliderProxy.
      const bool ta = oa->getUserIndex() == kColliderEntry && static_cast<ColliderProxy*>(oa->getUserPointer())->trigger;
      const bool tb = ob->getUserIndex() == kColliderEntry && static_cast<ColliderProxy*>(ob->getUserPointer())->trigger;
      if (!ta && !tb) continue;
      // Overlapping boxes only make a candidate. A body is expanded into its members and each pair
      // gets an exact test, so a trigger inside the body's box but clear of its shapes gives no
      // contact.
      ForEachCollider(oa, [&](ColliderProxy& pa) {
        ForEachCollider(ob, [&](ColliderProxy& pb) {
          // Colliders on the same object never trigger each other.
          if (!Usable(pa) || !Usable(pb) || &pa.collider->gameObject() == &pb.collider->gameObject()) return;
          TouchCallback cb;
          world_->contactPairTest(&pa.object, &pb.object, cb);
          if (!cb.touching) return;
          ColliderProxy* lo = pa.id < pb.id ? &pa : &pb;
          ColliderProxy* hi = lo == &pa ? &pb : &pa;
          found_.push_back({lo->id, hi->id, Ref<Collider>(lo->collider), Ref<Collider>(hi->collider)});
        });
      });
    }
    // Sorted and without duplicates, as the merge below needs.
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end(), [](const Contact& x, const Contact& y) { return x.Same(y); }),
                 found_.end());

    // Merge the old and new sorted lists into events before any callback runs: handlers may
    // enable, disable and destroy, which edits contacts_.
    events_.clear();
    size_t i = 0, j = 0;
    // Walks both lists in step. With old contacts (1,4), (2,5) and new ones (2,5), (3,6), the
    // first exists only in the old list and exits, the second is in both and stays, and the third
    // is only in the new list and enters.
    while (i < contacts_.size() || j < found_.size()) {
      if (j == found_.size() || (i < contacts_.size() && contacts_[i] < found_[j])) {
        events_.push_back({contacts_[i++], Event::Exit});
      } else if (i == contacts_.size() || found_[j] < contacts_[i]) {
        events_.push_back({found_[j++], Event::Enter});
      } else {
        events_.push_back({found_[j++], Event::Stay});
        ++i;
      }
    }
    // Done before the callbacks, so a handler that disables a collider removes its contacts from
    // the current list through DropContacts.
    contacts_.swap(found_);
    for (const auto& [c, e] : events_) Dispatch(c, e);
  }

  // Both colliders still enabled, on active objects, with the proxies the contact was made with.
  static bool Valid(const Contact& c) {
    Collider* a = c.ca.Get();
    Collider* b = c.cb.Get();
    return a && b && a->isActiveAndEnabled() && b->isActiveAndEnabled() && a->proxy_ && b->proxy_ &&
           a->proxy_->id == c.a && b->proxy_->id == c.b;
  }

  void Dispatch(const Contact& c, Event e) {
    if (!Valid(c)) return;  // ended by a disable, deactivation or destroy: silently
    const char* name = e == Event::Enter ? "OnTriggerEnter" : e == Event::Stay ? "OnTriggerStay" : "OnTriggerExit";
    // Both objects are told, the one with the lower id first, and each handler receives the
    // opposite collider.
    for (int side = 0; side < 2; ++side) {
      Collider* self = (side == 0 ? c.ca : c.cb).Get();
      if (!self) return;
      // Refs, since a handler may add or destroy components.
      targets_.clear();
      for (const auto& comp : self->gameObject().components()) targets_.emplace_back(comp.get());
      for (const auto& t : targets_) {
        // Checked again before each handler, because the previous one may have disabled or
        // destroyed either side. It also guarantees that the Get below is not null.
        if (!Valid(c)) return;
        Component* comp = t.Get();
        if (!comp) continue;
        Collider& other = *(side == 0 ? c.cb : c.ca).Get();
        engine_.Guard(*comp, name, [&] {
          if (e == Event::Enter) comp->OnTriggerEnter(other);
          else if (e == Event::Stay) comp->OnTriggerStay(other);
          else comp->OnTriggerExit(other);
        });
      }
    }
  }

  void DropContacts(uint64_t id) {
    std::erase_if(contacts_, [id](const Contact& c) { return c.a == id || c.b == id; });
  }

  // ---- queries -------------------------------------------------------------------------

  size_t OverlapSphere(const Vec3& centre, float radius, std::vector<Ref<Collider>>& out, int mask,
                       QueryTriggerInteraction qti) {
    out.clear();
    // Written so that NaN is rejected along with negative values. A radius of zero is allowed and
    // tests a single point.
    if (!(radius >= 0)) return 0;
    RefreshRecent();
    const bool hitTriggers = HitsTriggers(qti);
    hits_.clear();
    struct Collect : btBroadphaseAabbCallback {
      std::vector<btCollisionObject*>* out;
      bool process(const btBroadphaseProxy* p) override {
        out->push_back(static_cast<btCollisionObject*>(p->m_clientObject));
        return true;
      }
    } collect;
    collect.out = &candidates_;
    candidates_.clear();
    // Gathers whatever overlaps the box around the sphere, which may include objects near its
    // corners that the distance test below then rejects.
    broadphase_->aabbTest(ToBt(centre - Vec3(radius)), ToBt(centre + Vec3(radius)), collect);
    const float r2 = radius * radius;
    for (btCollisionObject* o : candidates_) {
      ForEachCollider(o, [&](ColliderProxy& p) {
        if (!Usable(p) || (p.trigger && !hitTriggers) || !LayerIn(p.collider->gameObject().layer(), mask)) return;
        // A collider counts when its closest point lies within the radius, edge included. With
        // radius 2 and a closest point 1.5 away, 2.25 is at most 4 and it is a hit.
        const Vec3 d = p.collider->ClosestPoint(centre) - centre;
        if (glm::dot(d, d) <= r2) hits_.push_back(p.collider);
      });
    }
    // Sorting by order makes the result independent of how the broadphase tree happens to be
    // walked.
    std::sort(hits_.begin(), hits_.end(), [](const Collider* a, const Collider* b) { return a->order() < b->order(); });
    for (Collider* c : hits_) out.emplace_back(c);
    return out.size();
  }

  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int mask,
               QueryTriggerInteraction qti, const GameObject* ignore = nullptr) {
    const float len = glm::length(direction);
    // Rejects a zero or NaN direction before the division below, and a distance that is zero,
    // negative or NaN.
    if (!(len > 1e-9f) || !(maxDistance > 0)) return false;
    RefreshRecent();
    // The direction need not be unit length. The cap at 1e7 keeps the end point finite when the
    // caller passes an infinite distance.
    const Vec3 to = origin + direction / len * std::min(maxDistance, 1e7f);
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
      Closest(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
      int mask = -1;
      bool triggers = true;
      const GameObject* ignore = nullptr;
      ColliderProxy* proxy = nullptr;
      bool needsCollision(btBroadphaseProxy* bp) const override {
        auto* o = static_cast<const btCollisionObject*>(bp->m_clientObject);
        if (o->getUserIndex() == kBodyEntry)  // members are checked one by one
          return &static_cast<const BodyProxy*>(o->getUserPointer())->rb->gameObject() != ignore;
        auto* p = static_cast<const ColliderProxy*>(o->getUserPointer());
        // Filtering before the shape test means that a rejected collider does not hide what lies
        // behind it. With ignore null no object matches, so none is skipped.
        return Usable(*p) && (triggers || !p->trigger) && LayerIn(p->collider->gameObject().layer(), mask) &&
               &p->collider->gameObject() != ignore;
      }
      btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        ColliderProxy* p = nullptr;
        const btCollisionObject* o = r.m_collisionObject;
        if (o->getUserIndex() == kBodyEntry) {
          auto* b = static_cast<const BodyProxy*>(o->getUserPointer());
          // For a compound Bullet reports the child's index in the triangle index field. It equals
          // the index in members because RebuildBody adds the children in that order.
          const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
          // Returning the current fraction without storing anything discards this hit, and the ray
          // goes on looking for others.
          if (child < 0 || child >= static_cast<int>(b->members.size())) return m_closestHitFraction;
          p = b->members[static_cast<size_t>(child)];
          if (!Usable(*p) || !LayerIn(p->collider->gameObject().layer(), mask)) return m_closestHitFraction;
        } else {
          p = static_cast<ColliderProxy*>(o->getUserPointer());
        }
        // Bullet reports a hit only when it is nearer than the best so far, so the last proxy
        // stored belongs to the closest hit.
        proxy = p;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
      }
    } cb(ToBt(origin), ToBt(to));
    cb.mask = mask;
    cb.ignore = ignore;
    // Selects Bullet's GJK convex cast for the ray in place of its default simplex caster.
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

  // Tests the collider's shape at a pose it need not be in, without moving the collider or its
  // proxy. Each solid collider overlapped gives one entry with its deepest contact: the direction
  // that pushes the shape out, and the depth.
  size_t ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                             std::vector<Penetration>& out, int mask) {
    out.clear();
    RefreshRecent();
    // Read after RefreshRecent, which may have replaced the proxy.
    ColliderProxy* self = shape.proxy_;
    if (!self) {
      Log::Error("Physics::ComputePenetrations: the collider on '" + shape.gameObject().name() +
                 "' is not enabled in the physics world");
      return 0;
    }
    const Vec3 scaled = shape.center * shape.transform().lossyScale();
    // A temporary object that borrows the proxy's shape and is never added to the world.
    btCollisionObject probe;
    probe.setCollisionShape(self->shape.get());
    // The centre is scaled and then rotated with the shape. At position (1,0,0), unrotated, with
    // centre (0,1,0), scale 2 and no shape offset, the probe lands at (1,2,0).
    probe.setWorldTransform(ToBt(position + rotation * (scaled + self->desc.offset), rotation));
    btVector3 lo, hi;
    self->shape->getAabb(probe.getWorldTransform(), lo, hi);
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
    const GameObject* own = &shape.gameObject();
    for (btCollisionObject* o : candidates_) {
      ForEachCollider(o, [&](ColliderProxy& p) {
        if (!Usable(p) || p.trigger || &p.collider->gameObject() == own ||
            !LayerIn(p.collider->gameObject().layer(), mask))
          return;
        TouchCallback cb;
        cb.self = &probe;
        world_->contactPairTest(&probe, &p.object, cb);
        // Surfaces that merely touch have depth zero and no push direction, so they are left out.
        if (!cb.touching || cb.deepest >= 0) return;
        // Penetration is a negative distance in Bullet; a deepest value of -0.2 is returned as a
        // depth of 0.2.
        out.push_back({Ref<Collider>(p.collider), math::Normalize(FromBt(cb.push)), -cb.deepest});
      });
    }
    return out.size();
  }

  // ---- settings ----------------------------------------------------------------------------

  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g) {
    gravity_ = g;
    world_->setGravity(ToBt(g));
    // Each body is set and woken here as well, so sleeping bodies react to the new gravity and
    // those with gravity off keep none.
    for (auto& b : bodies_) {
      b->body->setGravity(b->gravity ? ToBt(g) : btVector3(0, 0, 0));
      b->body->activate(true);
    }
  }
  bool queriesHitTriggers = true;
  bool HitsTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  }

 private:
  // Trigger pairs are found by exact tests after the step; the solver never sees them.
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // A skipped pair still stays in the pair cache, where FindTriggerContacts finds it after the
    // step.
    if (a->hasContactResponse() && b->hasContactResponse()) btCollisionDispatcher::defaultNearCallback(pair, d, info);
  }

  // A destroyed collider keeps its memory (and its enabled state) to the end of the frame.
  static bool Usable(const ColliderProxy& p) { return p.collider && p.collider->IsLive() && p.collider->isActiveAndEnabled(); }

  // A Bullet static plane is infinite and cannot be part of a moving mass, so a plane stays a
  // static object even beside a Rigidbody.
  static bool Joins(const ColliderProxy& p) {
    return !p.trigger && p.desc.kind != ColliderShape::Kind::Plane;
  }

  // The collider's proxy must already be set. Besides finding the body to join, this marks a
  // trigger that has to follow it. A disabled Rigidbody has no proxy and counts as absent.
  BodyProxy* BodyFor(Collider& c) {
    ColliderProxy& p = *c.proxy_;
    auto rb = c.gameObject().GetComponent<Rigidbody>();
    BodyProxy* b = rb ? rb->proxy_ : nullptr;
    p.followsBody = b && p.trigger;
    return b && Joins(p) ? b : nullptr;
  }

  void MarkFollowers(BodyProxy& b) {
    for (const auto& comp : b.rb->gameObject().components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->proxy_ && c->proxy_->trigger) c->proxy_->followsBody = true;
  }

  // Hides the difference between a lone probe and a body: the callback gets one collider for a
  // probe and each member for a body. It must not add or remove members while the loop runs.
  template <typename F>
  static void ForEachCollider(btCollisionObject* o, F&& f) {
    if (o->getUserIndex() == kColliderEntry) {
      f(*static_cast<ColliderProxy*>(o->getUserPointer()));
    } else if (o->getUserIndex() == kBodyEntry) {
      for (ColliderProxy* p : static_cast<BodyProxy*>(o->getUserPointer())->members) f(*p);
    }
  }

  // The probe's pose from its collider; true when it moved.
  bool PlaceProbe(ColliderProxy& p) {
    // The shape's own offset is in the collider's local frame, so it is rotated before being added
    // to the world centre.
    const Vec3 pos = p.collider->worldCenter() + p.collider->worldRotation() * p.desc.offset;
    const Quat rot = p.collider->worldRotation();
    if (SamePose(pos, rot, p.pos, p.rot)) return false;
    p.pos = pos;
    p.rot = rot;
    p.object.setWorldTransform(ToBt(pos, rot));
    return true;
  }

  void AddStandalone(ColliderProxy& p) {
    p.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                               (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    // Bullet's default filter for static objects keeps them from pairing with each other. These
    // masks allow it, so a trigger on a static object can detect another static collider.
    world_->addCollisionObject(&p.object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // With the force flag off, updateAabbs refreshes only active objects. Sleeping keeps idle
    // probes out of that work, and SyncProbe updates the box of one that moved.
    p.object.forceActivationState(ISLAND_SLEEPING);
    p.inWorld = true;
    WakeAround(p.object);
  }

  void SyncProbe(ColliderProxy& p) {
    btVector3 lo0, hi0;
    // The old box has to be taken before PlaceProbe overwrites the transform.
    p.object.getCollisionShape()->getAabb(p.object.getWorldTransform(), lo0, hi0);
    if (!PlaceProbe(p) || !p.inWorld) return;
    world_->updateSingleAabb(&p.object);
    btVector3 lo1, hi1;
    p.object.getCollisionShape()->getAabb(p.object.getWorldTransform(), lo1, hi1);
    // The union covers where the probe was and where it is now, which wakes bodies that lost their
    // support as well as bodies it has moved into.
    lo0.setMin(lo1);
    hi0.setMax(hi1);
    WakeIn(lo0, hi0);
  }

  void WakeAround(btCollisionObject& o) {
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    WakeIn(lo, hi);
  }
  // Bodies resting on something that moved or vanished must not sleep in the air.
  void WakeIn(const btVector3& lo, const btVector3& hi) {
    if (bodies_.empty()) return;
    struct Wake : btBroadphaseAabbCallback {
      bool process(const btBroadphaseProxy* p) override {
        auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
        if (o->getUserIndex() == kBodyEntry && !o->isActive()) o->activate(true);
        return true;
      }
    } wake;
    // A resting body may sit a small gap away from its support, so the box is widened by 0.05 on
    // each side.
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase_->aabbTest(lo - pad, hi + pad, wake);
  }

  // Rebuilds the compound and mass from the members and the body's settings.
  void RebuildBody(BodyProxy& b, bool inWorld = true) {
    btRigidBody& body = *b.body;
    // Taken out and added again so that the world registers the body with its new box, mass and
    // flags.
    if (inWorld && body.isInWorld()) world_->removeRigidBody(&body);
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    const Vec3 scale = b.rb->transform().lossyScale();
    for (ColliderProxy* p : b.members) {
      // Remembered so that Reshape can notice a later change of the centre.
      p->center = p->collider->center;
      // A member shares the body's rotation, so only its offset is stored. Centre (0,1,0) at scale
      // 2 puts the child at y = 2, plus the shape's own offset.
      b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(p->collider->center * scale + p->desc.offset)),
                                p->shape.get());
    }
    b.compound->recalculateLocalAabb();
    // Before addRigidBody, which looks at the mass and flags to decide how the body takes part in
    // the world.
    ApplySettings(b);
    world_->addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // addRigidBody puts world gravity on every dynamic body.
    body.setGravity(b.gravity ? ToBt(gravity_) : btVector3(0, 0, 0));
    body.activate(true);
  }

  void ApplySettings(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    b.kinematic = rb.isKinematic;
    b.gravity = rb.useGravity;
    // The component's raw value is kept, not the corrected one below. Otherwise PushBody would see
    // a difference in each step and rebuild the body again.
    b.mass = rb.mass;
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    float mass = rb.mass;
    if (!b.kinematic && !(mass > 0)) {
      Log::Warning("Rigidbody on '" + rb.gameObject().name() + "': mass " + std::to_string(mass) +
                   " must be above 0; using 0.001");
      mass = 0.001f;
    }
    // Bullet marks a body static when its mass is set to zero, so both bits are cleared before the
    // new kind is chosen.
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) {
      body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      body.setMassProps(0, btVector3(0, 0, 0));
      // A kinematic body must not fall asleep, or its object's movement would stop affecting what
      // it touches.
      body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
      body.setCollisionFlags(flags);
      btVector3 inertia(0, 0, 0);
      // Without children the inertia stays zero, which Bullet treats as unable to rotate; the body
      // still falls and moves.
      if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
      body.setMassProps(mass, inertia);
      body.forceActivationState(ACTIVE_TAG);
      // Small fast items would pass through thin things in one step.
      btVector3 lo, hi;
      b.compound->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 half = (hi - lo) * 0.5f;
      // Half of the thinnest side. A compound of 1 by 0.2 by 2 gives 0.1, so moving further than
      // that in one step is swept, with a sphere of radius 0.08 that fits inside the body. Without
      // children it is 0, which turns the sweep off.
      const float smallest = std::max(0.0f, std::min({half.x(), half.y(), half.z()}));
      body.setCcdMotionThreshold(smallest);
      body.setCcdSweptSphereRadius(smallest * 0.8f);
    }
    // The flag stops the world's own setGravity from giving gravity back to a body that has it
    // switched off.
    body.setFlags(b.gravity ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Bullet's damping is a fraction from 0 to 1, so larger drag values have no further effect.
    body.setDamping(math::Clamp01(b.drag), math::Clamp01(b.angularDrag));
    body.updateInertiaTensor();
  }

  void PushBody(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    // These settings change how the body is registered in the world, so they need a full rebuild.
    // Drag alone can be applied in place.
    bool rebuild = rb.isKinematic != b.kinematic || rb.useGravity != b.gravity || rb.mass != b.mass;
    if (rebuild) RebuildBody(b);
    else if (rb.drag != b.drag || rb.angularDrag != b.angularDrag) ApplySettings(b);
    const Transform& t = rb.transform();
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    // An unchanged pose means that nothing but the simulation has moved the object, and Bullet's
    // own transform is left alone.
    if (SamePose(pos, rot, b.written, b.writtenRot)) return;
    b.written = pos;
    b.writtenRot = rot;
    if (b.kinematic) {
      // Only the current pose: Bullet derives the kinematic velocity from the previous one.
      body.setWorldTransform(ToBt(pos, rot));
    } else {
      body.setWorldTransform(ToBt(pos, rot));
      // Set together with the world transform so that the jump is a teleport and leaves no old
      // pose to interpolate from. The velocity is kept.
      body.setInterpolationWorldTransform(ToBt(pos, rot));
      body.activate(true);
    }
    // Queries use the broadphase boxes, so the new place has to be visible before the next step.
    world_->updateSingleAabb(&body);
    for (ColliderProxy* p : b.members) PlaceProbe(*p);
  }

  void PurgeDestroyed() {
    // Bodies go first: their members become standalone again, so a dead collider is then removed
    // without rebuilding a dead body. Going backwards is right for swap removal, because the entry
    // moved into the slot has already been checked.
    for (size_t i = bodies_.size(); i-- > 0;)
      if (i < bodies_.size() && !bodies_[i]->rb->IsLive()) RemoveBody(*bodies_[i]->rb);
    for (size_t i = colliders_.size(); i-- > 0;)
      if (i < colliders_.size() && !colliders_[i]->collider->IsLive()) RemoveCollider(*colliders_[i]->collider);
  }

  Engine& engine_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  // Declared after the parts it points to, so it is destroyed before them.
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<ColliderProxy>> colliders_;
  std::vector<std::unique_ptr<BodyProxy>> bodies_;
  uint64_t nextId_ = 1;
  Vec3 gravity_{0, -9.81f, 0};
  // contacts_ holds the sorted contacts of the last step, and found_ those being gathered in the
  // current one.
  std::vector<Contact> contacts_, found_;
  std::vector<std::pair<Contact, Event>> events_;
  // This and the next two are scratch buffers kept between calls to avoid allocating. Each use
  // clears them first, so their contents do not outlast one call.
  std::vector<Ref<Component>> targets_;
  std::vector<btCollisionObject*> candidates_;
  std::vector<Collider*> hits_;
  std::vector<Ref<Collider>> recent_;  // added since the last step
};


namespace {
const SystemRegistrar<PhysicsSystem> g_physicsRegistrar;
}  // namespace

// ---- components ----------------------------------------------------------------------------

Collider::~Collider() {
  // Null if the collider was already disabled or the physics system has been destroyed, since both
  // clear it.
  if (proxy_)
    if (auto* s = PhysicsSystem::Get()) s->RemoveCollider(*this);
}

void Collider::OnEnable() {
  if (auto* s = PhysicsSystem::Get()) s->AddCollider(*this);
}

void Collider::OnDisable() {
  if (auto* s = PhysicsSystem::Get()) s->RemoveCollider(*this);
}

// Set only for solid members of a body. A trigger or plane on the same object as a Rigidbody gives
// an empty reference.
Ref<Rigidbody> Collider::attachedRigidbody() const {
  if (proxy_ && proxy_->body) return Ref<Rigidbody>(proxy_->body->rb);
  return {};
}

WH_REGISTER_COMPONENT(Rigidbody)
void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  // These are plain fields with no setters involved; PushBody notices a new value at the next push
  // of transforms.
  WH_FIELDS(t, mass, isKinematic, useGravity, drag, angularDrag);
}

Rigidbody::~Rigidbody() {
  if (proxy_)
    if (auto* s = PhysicsSystem::Get()) s->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (auto* s = PhysicsSystem::Get()) s->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (auto* s = PhysicsSystem::Get()) s->RemoveBody(*this);
}

// Without a body this is the stored value, which AddBody applies and RemoveBody saves, so reads
// stay consistent across a disable.
Vec3 Rigidbody::velocity() const { return proxy_ ? FromBt(proxy_->body->getLinearVelocity()) : pendingVelocity_; }

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!proxy_) {
    pendingVelocity_ = v;
    return;
  }
  proxy_->body->setLinearVelocity(ToBt(v));
  // A sleeping body would otherwise not move despite its new velocity.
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

bool Rigidbody::IsSleeping() const { return proxy_ && !proxy_->body->isActive(); }

void Rigidbody::WakeUp() {
  if (proxy_) proxy_->body->activate(true);
}

// Kinematic bodies ignore forces. Force and Acceleration build up in Bullet and act over the next
// step, while Impulse and VelocityChange alter the velocity at once.
void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
  if (isKinematic) return;
  if (!proxy_) {
    // Not simulated yet: only the instant modes can be kept.
    if (mode == ForceMode::VelocityChange) pendingVelocity_ += f;
    else if (mode == ForceMode::Impulse && mass > 0) pendingVelocity_ += f / mass;
    // Force and Acceleration need a step to act over and are dropped. An impulse of 10 on mass 2
    // adds 5 to the stored velocity.
    return;
  }
  btRigidBody& body = *proxy_->body;
  switch (mode) {
    case ForceMode::Force: body.applyCentralForce(ToBt(f)); break;
    // Multiplied by the mass last applied, so that the mass cancels out: 10 on mass 2 becomes a
    // force of 20 and still accelerates by 10.
    case ForceMode::Acceleration: body.applyCentralForce(ToBt(f * proxy_->mass)); break;
    case ForceMode::Impulse: body.applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + ToBt(f)); break;
  }
  body.activate(true);
}

// The push weakens linearly from the centre to nothing at the radius: force 100 with radius 10 at
// distance 4 gives 60. It acts on the object's position, so it adds no spin.
void Rigidbody::AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier, ForceMode mode) {
  if (!(radius > 0)) return;
  const Vec3 com = transform().position();
  const float d = glm::length(com - centre);
  if (d >= radius) return;
  // The modifier lowers the centre for the direction only, which tilts the push upwards; the
  // distance still uses the real centre.
  Vec3 dir = math::Normalize(com - (centre - Vec3(0, upwardsModifier, 0)));
  // An object exactly at the lowered centre has no direction of its own, so it is pushed straight
  // up.
  if (dir == Vec3(0)) dir = math::kUp;
  AddForce(dir * (force * (1.0f - d / radius)), mode);
}

// ---- the facade ----------------------------------------------------------------------------

Vec3 Physics::gravity() { return PhysicsSystem::Require("Physics::gravity").gravity(); }
void Physics::SetGravity(const Vec3& g) { PhysicsSystem::Require("Physics::SetGravity").SetGravity(g); }
bool Physics::queriesHitTriggers() { return PhysicsSystem::Require("Physics::queriesHitTriggers").queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsSystem::Require("Physics::SetQueriesHitTriggers").queriesHitTriggers = on; }

std::vector<Ref<Collider>> Physics::OverlapSphere(const Vec3& centre, float radius, int mask, QueryTriggerInteraction q) {
  std::vector<Ref<Collider>> out;
  PhysicsSystem::Require("Physics::OverlapSphere").OverlapSphere(centre, radius, out, mask, q);
  return out;
}

// Clears and refills the caller's vector, so repeated calls can reuse its storage.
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

// For callers that only need to know whether something is in the way; the hit details are
// discarded.
bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int mask, QueryTriggerInteraction q) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, mask, q);
}

size_t Physics::ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                                    std::vector<Penetration>& results, int mask) {
  return PhysicsSystem::Require("Physics::ComputePenetrations").ComputePenetrations(shape, position, rotation, results, mask);
}

// Moves pending transform and setting changes into Bullet without simulating. Call it when a query
// must see objects moved since the last step, as queries by themselves refresh only recently added
// colliders.
void Physics::SyncTransforms() {
  auto& s = PhysicsSystem::Require("Physics::SyncTransforms");
  s.PushTransforms();
}

}  // namespace engine
