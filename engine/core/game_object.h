#pragma once
// A scene object: name, tag, layer, its own active flag, a transform and components. It is active
// in the scene only when it and all its parents are.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  // The object's own flag; activeInHierarchy also counts the parents.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the enable or disable steps of the affected components at once, inside this call.
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // Slash-separated names from the scene root, for logs and scene links.
  std::string path() const;
  bool isTemplate() const { return template_; }
  bool persistent() const;

  // The new component is created (and enabled) at once when the object is active.
  template <typename T>
  Ref<T> AddComponent() {
    auto c = detail::NewComponent<T>();
    T* raw = c.get();
    Attach(std::move(c));
    return Ref<T>(raw);
  }
  Component& AddComponent(const TypeInfo& type);

  template <typename T>
  Ref<T> GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = Cast<T>(c.get())) return Ref<T>(t);
    return {};
  }
  template <typename T>
  std::vector<Ref<T>> GetComponents() const {
    std::vector<Ref<T>> out;
    for (const auto& c : components_)
      if (auto* t = Cast<T>(c.get())) out.emplace_back(t);
    return out;
  }
  // This object first, then its parents.
  template <typename T>
  Ref<T> GetComponentInParent(bool includeInactive = false) const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
      const GameObject& g = t->gameObject();
      if (!includeInactive && !g.activeInHierarchy_) continue;
      if (auto r = g.GetComponent<T>()) return r;
    }
    return {};
  }
  // This object and its descendants, depth first.
  template <typename T>
  std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<Ref<T>> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* FindComponent(const TypeInfo& type) const;

  // Calls the named handler on every component of this object that has one, at once. With
  // requireReceiver, finding none is logged as an error.
  void SendMessage(std::string_view method, const Arg& arg = {}, bool requireReceiver = true);

  // Active objects only; a name may be a slash-separated path.
  static Ref<GameObject> Find(std::string_view nameOrPath);
  static Ref<GameObject> FindWithTag(std::string_view tag);
  static std::vector<Ref<GameObject>> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  template <typename T>
  static T* Cast(Component* c);
  template <typename T>
  void CollectInChildren(std::vector<Ref<T>>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (auto* t = Cast<T>(c.get())) out.emplace_back(t);
    for (const Transform* child : transform_.children()) child->gameObject().CollectInChildren<T>(out, includeInactive);
  }
  void Attach(std::unique_ptr<Component> c);
  void OnParentChanged();

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool inWorld_ = false;    // staged objects (a scene being read, a copy being made) are not yet
  bool template_ = false;   // templates stay out of the scene; they are only copied
  bool persistent_ = false;
  bool destroyed_ = false;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

namespace engine {
template <typename T>
Ref<T> Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

template <typename T>
T* GameObject::Cast(Component* c) {
  if (!c || c->destroyed_) return nullptr;
  if constexpr (std::is_same_v<T, Component>) return c;
  else return dynamic_cast<T*>(c);
}
}  // namespace engine
