#pragma once
// A component lives on a scene object and is driven by the engine's lifecycle hooks, all virtual
// and empty by default. Order and timing of the hooks are the frame loop's (engine.h). The
// per-frame hooks (FixedUpdate, Update, LateUpdate, OnGUI) are called only where the type
// overrides them, as seen from the concrete type the component was made as (AddComponent<T>, the
// registry's create); the calls keep creation order.
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Collider;
class GameObject;
class Transform;

namespace detail {
// The per-frame hooks; the frame loop calls each only on components whose type overrides it.
enum FrameHook : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kOnGUI = 8, kEveryFrameHook = 15 };
template <typename C>
std::unique_ptr<C> NewComponent();
}  // namespace detail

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

  // Defined in game_object.h, which every user of a component's object includes.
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
  template <typename C>
  friend std::unique_ptr<C> detail::NewComponent();
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awakened_ = false;
  bool enabledCalled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool runnable_ = false;  // gets per-frame steps: active, enabled, started, not destroyed
  bool destroyed_ = false;
  bool disableDue_ = false;
  // Made some other way than through its concrete type, a component gets every hook.
  uint8_t frameHooks_ = detail::kEveryFrameHook;
  // Heads of the engine's lists of routines hosted here and routines whose body is a member of this.
  uint32_t hostedRoutines_ = detail::kNoRoutine;
  uint32_t bodyRoutines_ = detail::kNoRoutine;
};

// Scripts in the game derive from Behaviour, as they would in any engine; it is a Component.
using Behaviour = Component;

namespace detail {
// &C::Update has Component's member type only when no class down to C overrides it. A hook C
// hides (private, protected, overloaded) counts as overridden.
#define WH_DETAIL_INHERITS(C, hook) requires { requires std::is_same_v<decltype(&C::hook), void (Component::*)()>; }
template <typename C>
constexpr uint8_t FrameHooksOf() {
  uint8_t m = 0;
  if constexpr (!WH_DETAIL_INHERITS(C, FixedUpdate)) m |= kFixedUpdate;
  if constexpr (!WH_DETAIL_INHERITS(C, Update)) m |= kUpdate;
  if constexpr (!WH_DETAIL_INHERITS(C, LateUpdate)) m |= kLateUpdate;
  if constexpr (!WH_DETAIL_INHERITS(C, OnGUI)) m |= kOnGUI;
  return m;
}
#undef WH_DETAIL_INHERITS

// Every component made from its concrete type comes from here, so the frame loop knows its hooks.
template <typename C>
std::unique_ptr<C> NewComponent() {
  auto c = std::make_unique<C>();
  c->frameHooks_ = FrameHooksOf<C>();
  return c;
}
}  // namespace detail

}  // namespace engine
