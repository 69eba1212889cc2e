#pragma once
// A component lives on a scene object and is driven by the engine's lifecycle hooks, all virtual
// and empty by default. Order and timing of the hooks are the frame loop's (engine.h).
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_info.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Collider;
class GameObject;
class Transform;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  static const TypeInfo& StaticType();
  virtual const TypeInfo& type() const { return StaticType(); }
  template <typename B>
  static void ReflectType(B&) {}

  // ---- lifecycle hooks -------------------------------------------------------
  virtual void Awake() {}       // creation: once, when its object is first active
  virtual void OnEnable() {}    // each time it becomes active and enabled
  virtual void Start() {}       // first frame: once, before its first FixedUpdate/Update
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}  // after every frame's updates
  virtual void OnGUI() {}       // the immediate-mode GUI pass
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}

  // ---- object ------------------------------------------------------------
  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, on an object active in the scene, created and not destroyed.
  bool isActiveAndEnabled() const { return enabledCalled_; }
  bool started() const { return started_; }

  template <typename T>
  Ref<T> GetComponent() const;

  // ---- routines and calls by name --------------------------------------------
  // The routine's first step runs inside this call. It ends with its owner's object being
  // deactivated or destroyed; disabling only this component does not stop it.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle& handle);
  void StopAllRoutines();
  // Calls the named handler `delaySeconds` of scaled time from now. Several calls may be pending
  // for one name; they are cancelled only when this component is destroyed.
  void Invoke(std::string_view method, float delaySeconds);
  bool IsInvoking(std::string_view method) const;

 private:
  friend class Engine;
  friend class GameObject;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awakened_ = false;
  bool enabledCalled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool runnable_ = false;  // gets per-frame steps: active, enabled, started, not destroyed
  bool destroyed_ = false;
  bool disableDue_ = false;
  // Heads of the engine's lists of routines hosted here and routines whose body is a member of this.
  uint32_t hostedRoutines_ = detail::kNoRoutine;
  uint32_t bodyRoutines_ = detail::kNoRoutine;
};

// Scripts in the game derive from Behaviour, as they would in any engine; it is a Component.
using Behaviour = Component;

}  // namespace engine

#include "engine/core/game_object.h"

namespace engine {
template <typename T>
Ref<T> Component::GetComponent() const {
  return owner_->GetComponent<T>();
}
}  // namespace engine
