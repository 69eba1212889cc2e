// Trigger contacts: every candidate pair with a trigger on either side is tested exactly after
// each step, and the sorted list of touching pairs is merged with the last one into enter, stay
// and exit callbacks.
//
// A pair whose two probes have not moved since the last pass gets the last pass's answer
// without a test: the exact test depends only on the two poses and shapes (a new shape is a new
// proxy), and a pair that touched then had overlapping boxes, so the broadphase held it and the
// last pass saw it.
#include "engine/physics/physics_world.h"

#include <algorithm>

namespace engine {

void PhysicsSystem::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (a->hasContactResponse() && b->hasContactResponse()) btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

void PhysicsSystem::FindTriggerContacts() {
  const uint64_t pass = ++pass_;
  found_.clear();
  btOverlappingPairCache* cache = world_->getPairCache();
  const int n = cache->getNumOverlappingPairs();
  btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
  for (int i = 0; i < n; ++i) {
    auto* oa = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    auto* ob = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    const bool ta = oa->getUserIndex() == kColliderEntry && static_cast<ColliderProxy*>(oa->getUserPointer())->trigger;
    const bool tb = ob->getUserIndex() == kColliderEntry && static_cast<ColliderProxy*>(ob->getUserPointer())->trigger;
    if (!ta && !tb) continue;
    ForEachCollider(oa, [&](ColliderProxy& pa) {
      ForEachCollider(ob, [&](ColliderProxy& pb) {
        if (!Usable(pa) || !Usable(pb) || &pa.collider->gameObject() == &pb.collider->gameObject()) return;
        ColliderProxy* lo = pa.id < pb.id ? &pa : &pb;
        ColliderProxy* hi = lo == &pa ? &pb : &pa;
        bool touching;
        if (pa.movedAt < pass && pb.movedAt < pass) {
          const Contact key{lo->id, hi->id, {}, {}};
          touching = std::binary_search(contacts_.begin(), contacts_.end(), key);
        } else {
          TouchCallback cb;
          world_->contactPairTest(&pa.object, &pb.object, cb);
          touching = cb.touching;
        }
        if (touching) found_.push_back({lo->id, hi->id, Ref<Collider>(lo->collider), Ref<Collider>(hi->collider)});
      });
    });
  }
  std::sort(found_.begin(), found_.end());
  found_.erase(std::unique(found_.begin(), found_.end(), [](const Contact& x, const Contact& y) { return x.Same(y); }),
               found_.end());

  // Merge the old and new sorted lists into events before any callback runs: handlers may
  // enable, disable and destroy, which edits contacts_.
  events_.clear();
  size_t i = 0, j = 0;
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
  contacts_.swap(found_);
  for (const auto& [c, e] : events_) Dispatch(c, e);
}

bool PhysicsSystem::Valid(const Contact& c) {
  Collider* a = c.ca.Get();
  Collider* b = c.cb.Get();
  return a && b && a->isActiveAndEnabled() && b->isActiveAndEnabled() && a->proxy_ && b->proxy_ &&
         a->proxy_->id == c.a && b->proxy_->id == c.b;
}

void PhysicsSystem::Dispatch(const Contact& c, Event e) {
  if (!Valid(c)) return;  // ended by a disable, deactivation or destroy: silently
  const char* name = e == Event::Enter ? "OnTriggerEnter" : e == Event::Stay ? "OnTriggerStay" : "OnTriggerExit";
  for (int side = 0; side < 2; ++side) {
    Collider* self = (side == 0 ? c.ca : c.cb).Get();
    if (!self) return;
    // Refs, since a handler may add or destroy components.
    targets_.clear();
    for (const auto& comp : self->gameObject().components()) targets_.emplace_back(comp.get());
    for (const auto& t : targets_) {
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

}  // namespace engine
