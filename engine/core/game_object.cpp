/*
 * A scene object keeps its components in its own list and passes work that depends on the scene to
 * the current Engine. A new component is stored here first, and the engine then runs its creation
 * steps, but only if the object is already in the world. Destroyed components can stay in the list
 * for a while, so lookups and messages skip them by their flag.
 */
#include "engine/core/game_object.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
  // Children are owned by the engine's lists, not by their parent; only unlink here.
  for (Transform* c : transform_.children_) c->parent_ = nullptr;
  // The parent's list holds a plain pointer to this transform, which dies with this object, so it
  // has to come out here.
  if (transform_.parent_) {
    auto& sib = transform_.parent_->children_;
    std::erase(sib, &transform_);
  }
}

void GameObject::SetActive(bool active) { Engine::Current().SetActive(*this, active); }

std::string GameObject::path() const {
  std::string p = name_;
  for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
  return p;
}

bool GameObject::persistent() const {
  // Only the root's flag counts, and Engine::DontDestroyOnLoad sets it there; an object moved
  // under another root takes that root's answer.
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject().persistent_;
}

Component& GameObject::AddComponent(const TypeInfo& type) {
  if (!type.create) throw std::invalid_argument(type.name + " cannot be created (abstract)");
  auto c = type.create();
  Component& ref = *c;
  Attach(std::move(c));
  return ref;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  c->owner_ = this;
  Component& added = *c;
  components_.push_back(std::move(c));
  // A staged object only stores the component; Engine::Commit runs its creation step later. owner_
  // must be set by now because RefreshComponent reads it.
  if (inWorld_ && !template_ && !destroyed_ && Engine::HasCurrent()) Engine::Current().Attach(*this, added);
}

Component* GameObject::FindComponent(const TypeInfo& type) const {
  for (const auto& c : components_)
    if (!c->destroyed_ && type.isInstance(*c)) return c.get();
  return nullptr;
}

void GameObject::SendMessage(std::string_view method, const Arg& arg, bool requireReceiver) {
  bool received = false;
  if (activeInHierarchy_ && !destroyed_) {
    Engine& e = Engine::Current();
    // Index loop: a handler may add components.
    for (size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_) continue;
      const MethodInfo* m = c->type().FindMethod(method);
      // A handler of the right name but another argument kind is skipped and does not count as a
      // receiver.
      if (!m || m->arg != KindOf(arg)) continue;
      received = true;
      e.Guard(*c, m->name.c_str(), [&] { m->call(*c, arg); });
    }
  }
  if (!received && requireReceiver)
    Log::Error("SendMessage " + std::string(method) + " has no receiver on '" + name_ + "'");
}

void GameObject::OnParentChanged() {
  if (inWorld_ && !template_ && Engine::HasCurrent()) Engine::Current().RefreshHierarchy(*this);
}

Ref<GameObject> GameObject::Find(std::string_view n) { return Engine::Current().Find(n); }
Ref<GameObject> GameObject::FindWithTag(std::string_view t) { return Engine::Current().FindWithTag(t); }
std::vector<Ref<GameObject>> GameObject::FindGameObjectsWithTag(std::string_view t) {
  return Engine::Current().FindGameObjectsWithTag(t);
}

}  // namespace engine
