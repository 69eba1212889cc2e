#pragma once
// The Bullet world behind colliders and bodies; private to engine/physics. Every enabled collider
// has a proxy holding its Bullet shape and a collision object (the probe). A static collider's
// probe is in the world itself; the solid colliders of an object with an enabled Rigidbody are
// instead children of that body's compound shape, and their probes stay outside the world, used
// only for exact pair tests. Triggers never join a body: they are always their own probe in the
// world.
//
// Entering and leaving the world is deferred to ApplyChanges, which runs before every step and
// query (and a body's sleep test), at a scene unload and at the end: a collider enabled just
// before its object's body joins the body without ever entering the world as a static, and a
// whole scene leaves in one pass over the pairs instead of one pass per object. Everything a
// component can read (its body, velocities, settings) changes at once; only the Bullet world waits.
//
// Where the parts live: structure and the fixed step in physics_world.cpp, trigger contacts in
// triggers.cpp, queries in queries.cpp, bodies in rigidbody.cpp, collider components in
// colliders.cpp.
#include "engine/core/engine.h"
#include "engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vec3& p, const Quat& r) { return btTransform(ToBt(r), ToBt(p)); }

// What a collision object's user index says its user pointer is.
constexpr int kColliderEntry = 1;  // a ColliderProxy
constexpr int kBodyEntry = 2;      // a BodyProxy

// Broadphase groups. Two statics, a static and a kinematic body, or two kinematic bodies can
// never do anything together (the solver moves neither, and neither is a trigger), so they make
// no pair. Triggers pair with everything but the unbounded ground, which Bullet never finds
// touching a trigger: both sleep, and its plane test makes no contact between sleepers.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
constexpr int kPlaneMask = kStaticMask ^ btBroadphaseProxy::SensorTrigger;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kTriggerMask = btBroadphaseProxy::AllFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kDynamicMask = btBroadphaseProxy::AllFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter;
constexpr int kKinematicMask = kStaticMask ^ btBroadphaseProxy::KinematicFilter;
constexpr float kFriction = 0.6f;
constexpr float kRollingFriction = 0.05f;
// The share of a deep overlap the solver undoes per step. Bullet's 0.2 leaves a body that lands
// hard sunk in for so long that it falls asleep there once sleep comes after kSleepDelay.
constexpr float kPenetrationRecovery = 0.4f;

bool SamePose(const Vec3& p0, const Quat& r0, const Vec3& p1, const Quat& r1);
inline bool LayerIn(int layer, int mask) {
  return layer >= 0 && layer < 32 && (static_cast<uint32_t>(mask) >> layer & 1u);
}
std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s);

// Overlap when any contact point lies at or below zero distance; near misses within the contact
// threshold are reported by Bullet with a positive distance and do not count.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self = nullptr;
  bool touching = false;
  float deepest = 0;
  btVector3 push{0, 0, 0};
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override;
};

// Bullet's cache finds the pairs of a removed proxy by scanning every pair, twice. ApplyChanges
// takes the pairs of all leaving proxies out in one scan and then removes the proxies with
// pairsGone set, which skips those scans.
class PairCache : public btHashedOverlappingPairCache {
 public:
  bool pairsGone = false;
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    if (!pairsGone) btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    if (!pairsGone) btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
  }
};

// What every step reads comes first, so that polling thousands of statics touches little memory.
struct ColliderProxy {
  // What the shape and pose were made from when last polled, kept only for an object at the
  // root: a step that finds the same values has nothing to compute.
  struct Inputs {
    Vec3 position{0}, scale{0}, center{0}, fields{0};
    Quat rotation{1, 0, 0, 0};
    bool valid = false;
  };
  Inputs polled;
  Collider* collider = nullptr;  // null once its collider has left
  BodyProxy* body = nullptr;     // set while a solid child of a body
  Vec3 pos{0};                   // the probe's pose
  Quat rot{1, 0, 0, 0};
  bool trigger = false;
  bool inWorld = false;       // its probe, as a static or a trigger
  bool followsBody = false;   // a trigger on an object whose dynamic body moves it
  ColliderShape desc;
  Vec3 center{0};  // the collider's offset when its body's compound was built
  // The first trigger pass that sees the probe where it is now (moved, entered the world or a
  // body); passes before it may reuse the pair results of the pass before.
  uint64_t movedAt = 0;
  uint64_t id = 0;  // fresh on every enable, so a re-enabled collider makes fresh contacts
  size_t slot = 0;
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;  // the probe
};

struct BodyProxy {
  Rigidbody* rb = nullptr;  // null once its component has left
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderProxy*> members;
  size_t slot = 0;
  bool kinematic = false;
  bool gravity = true;
  float mass = 1;
  float drag = 0, angularDrag = 0;
  Vec3 written{0};  // the pose last written to (or read from) the object
  Quat writtenRot{1, 0, 0, 0};
  bool queued = false;  // (re-)enters the world at ApplyChanges
};

class PhysicsSystem : public EngineSystem {
 public:
  explicit PhysicsSystem(Engine& e);
  ~PhysicsSystem() override;

  static PhysicsSystem* Get() { return Engine::HasCurrent() ? Engine::Current().system<PhysicsSystem>() : nullptr; }
  static PhysicsSystem& Require(const char* what) {
    PhysicsSystem* s = Get();
    if (!s) throw std::logic_error(std::string(what) + ": no physics world is running");
    return *s;
  }

  // ---- structure (physics_world.cpp, bodies in rigidbody.cpp) ---------------------------
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  // A body whose kind, gravity or mass changed since the last step takes the change now, so that
  // a force given in the same frame (a kinematic body just set free) acts on what it has become.
  void SyncBodySettings(Rigidbody& rb);
  // Brings the Bullet world in line with the colliders and bodies: everything that left goes in
  // one batch, then everything new enters.
  void ApplyChanges();
  void OnSceneUnloaded() override { ApplyChanges(); }

  // ---- the fixed step ------------------------------------------------------------------
  void FixedStep(float dt) override;
  void PushTransforms();
  // A collider whose kind, size or scale changed is rebuilt from scratch (its contacts end
  // silently); true when it was.
  bool Reshape(ColliderProxy& p);
  // Whether the collider and its object are as they were at the last poll, and a note of them.
  static bool Unchanged(const ColliderProxy& p);
  static void Remember(ColliderProxy& p);
  // Code that adds a collider sets its size after the enable; queries must see that at once.
  // Also applies pending changes: queries read the world.
  void RefreshRecent();
  void PullTransforms();

  // ---- triggers (triggers.cpp) -----------------------------------------------------------
  struct Contact {
    uint64_t a, b;  // proxy ids, a < b
    Ref<Collider> ca, cb;
    bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool Same(const Contact& o) const { return a == o.a && b == o.b; }
  };
  enum class Event { Enter, Stay, Exit };

  void FindTriggerContacts();
  // Both colliders still enabled, on active objects, with the proxies the contact was made with.
  static bool Valid(const Contact& c);
  void Dispatch(const Contact& c, Event e);

  // ---- queries (queries.cpp) ---------------------------------------------------------------
  size_t OverlapSphere(const Vec3& centre, float radius, std::vector<Ref<Collider>>& out, int mask,
                       QueryTriggerInteraction qti);
  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int mask,
               QueryTriggerInteraction qti, const GameObject* ignore = nullptr);
  size_t ComputePenetrations(const Collider& shape, const Vec3& position, const Quat& rotation,
                             std::vector<Penetration>& out, int mask);

  // ---- settings ----------------------------------------------------------------------------
  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g);
  int solverIterations() const { return world_->getSolverInfo().m_numIterations; }
  void SetSolverIterations(int n) { world_->getSolverInfo().m_numIterations = n; }
  bool queriesHitTriggers = true;
  bool HitsTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  }

 private:
  // Fills candidates_ with the broadphase's objects whose boxes meet [lo, hi].
  void FindCandidates(const btVector3& lo, const btVector3& hi);
  // Trigger pairs are found by exact tests after the step; the solver never sees them.
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);

  // A destroyed collider keeps its memory (and its enabled state) to the end of the frame.
  static bool Usable(const ColliderProxy& p) { return p.collider && p.collider->IsLive() && p.collider->isActiveAndEnabled(); }

  static bool Joins(const ColliderProxy& p) {
    return !p.trigger && p.desc.kind != ColliderShape::Kind::Plane;
  }

  BodyProxy* BodyFor(Collider& c);

  template <typename F>
  static void ForEachCollider(btCollisionObject* o, F&& f) {
    if (o->getUserIndex() == kColliderEntry) {
      f(*static_cast<ColliderProxy*>(o->getUserPointer()));
    } else if (o->getUserIndex() == kBodyEntry) {
      for (ColliderProxy* p : static_cast<BodyProxy*>(o->getUserPointer())->members) f(*p);
    }
  }

  // The probe's pose from its collider; true when it moved.
  bool PlaceProbe(ColliderProxy& p);
  void SyncProbe(ColliderProxy& p);
  // The probe enters the world at ApplyChanges, unless it has joined a body or left by then.
  void QueueStandalone(ColliderProxy& p);
  void AddStandalone(ColliderProxy& p);
  void WakeAround(btCollisionObject& o);
  // Bodies resting on something that moved or vanished must not sleep in the air.
  void WakeIn(const btVector3& lo, const btVector3& hi);
  bool AnyBodyAsleep() const;
  // Takes objects out of the world in one pass over the pairs.
  void RemoveFromWorld(std::vector<btCollisionObject*>& objects);

  // Rebuilds the compound and mass from the members and the body's settings, and queues the body
  // to (re-)enter the world.
  void RebuildBody(BodyProxy& b);
  void ApplySettings(BodyProxy& b);
  void AddBodyToWorld(BodyProxy& b);
  void PushBody(BodyProxy& b);
  // The object's pose to the body; true when it moved.
  bool PushPose(BodyProxy& b);
  // Whether the triggers on `go` follow a body: one other than `leaving` is on it.
  void MarkFollowers(GameObject& go, const BodyProxy* leaving);

  void PurgeDestroyedBodies();

  Engine& engine_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<PairCache> pairs_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<ColliderProxy>> colliders_;
  std::vector<std::unique_ptr<BodyProxy>> bodies_;
  uint64_t nextId_ = 1;
  Vec3 gravity_{0, -9.81f, 0};
  // Waiting for ApplyChanges: proxies whose component left (freed there), live probes that must
  // leave the world for a body, probes and bodies to enter it.
  std::vector<std::unique_ptr<ColliderProxy>> retiredColliders_;
  std::vector<std::unique_ptr<BodyProxy>> retiredBodies_;
  std::vector<ColliderProxy*> evicted_;
  std::vector<ColliderProxy*> joining_;
  std::vector<BodyProxy*> joiningBodies_;
  bool changed_ = false;
  std::vector<btCollisionObject*> leaving_;
  std::vector<ColliderProxy*> followers_;  // the proxies with followsBody
  bool followersStale_ = false;
  uint64_t pass_ = 0;  // trigger passes begun
  std::vector<Contact> contacts_, found_;
  std::vector<std::pair<Contact, Event>> events_;
  std::vector<Ref<Component>> targets_;
  std::vector<btCollisionObject*> candidates_;
  std::vector<Collider*> hits_;
  std::vector<Ref<Collider>> recent_;  // added since the last step
};

}  // namespace engine
