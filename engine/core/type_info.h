#pragma once
// One place per type says what scene data may set on it (fields) and what may be called on it by
// name (handlers for buttons, sliders, animation events, delayed calls and messages). A field's
// scene key and a handler's name are the member's own name.
//
//   class Fire : public ItemBase {
//     WH_COMPONENT(Fire, ItemBase)          // leaves the class body public
//     float burnTime = 0;
//     void OnClickAddWood();
//     static void Reflect(engine::TypeBuilder<Fire>& t);   // only a type that registers something
//   };
//   WH_REGISTER_COMPONENT(Fire)             // in fire.cpp
//   void Fire::Reflect(engine::TypeBuilder<Fire>& t) {
//     WH_FIELDS(t, burnTime);
//     WH_METHODS(t, OnClickAddWood);
//   }
//
// Where a scene key must differ from the member (a private member, a name taken by an accessor)
// or a handler is overloaded, write it out: t.Field("fillAmount", &Image::fillAmount_).
#include "engine/core/ref.h"
#include "engine/math/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class Component;
class GameObject;
struct TypeInfo;
struct RecordInfo;
struct Binding;

// ---- handler arguments -----------------------------------------------------------------

enum class ArgKind { None, String, Int, Float, Bool };
using Arg = std::variant<std::monostate, std::string, int, float, bool>;
ArgKind KindOf(const Arg& a);
const char* ArgKindName(ArgKind k);

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Arg&)> call;
};

// ---- field types ------------------------------------------------------------------------

enum class FieldKind { Bool, Int, Float, Double, String, Vec2, Vec3, Quat, Color, Enum, ObjectLink, ComponentLink, List, Record, Event };

struct FieldType {
  FieldKind kind;
  std::string cppName;
  const TypeInfo* (*linkType)() = nullptr;           // ComponentLink: the component type the link must name
  const FieldType* (*element)() = nullptr;          // List: the element type
  const RecordInfo* (*record)() = nullptr;           // Record
  size_t (*listSize)(const void*) = nullptr;
  void (*listResize)(void*, size_t) = nullptr;
  void* (*listAt)(void*, size_t) = nullptr;
  int64_t (*getEnum)(const void*) = nullptr;
  void (*setEnum)(void*, int64_t) = nullptr;
  void (*copy)(void* dst, const void* src) = nullptr;
  Handle (*getLink)(const void*) = nullptr;         // ObjectLink, ComponentLink
  void (*setLink)(void*, Handle) = nullptr;
  std::vector<Binding>* (*bindings)(void*) = nullptr;  // Event
};

struct FieldInfo {
  std::string name;
  const FieldType* type = nullptr;
  std::function<void*(void*)> address;  // owner (a Component* for components, the record for records) -> field
};

// A plain struct held by components (a mission, a settings record) and set from scene data.
struct RecordInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  const FieldInfo* FindField(std::string_view name) const;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  bool (*isInstance)(const Component&) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  bool IsA(const TypeInfo& other) const;
  const FieldInfo* FindField(std::string_view name) const;    // also in bases
  const MethodInfo* FindMethod(std::string_view name) const;  // also in bases
  // Every field of the type and its bases, bases first.
  std::vector<const FieldInfo*> AllFields() const;
};

class TypeRegistry {
 public:
  static void Add(const TypeInfo& type);
  static const TypeInfo* Find(std::string_view name);
  static const std::vector<const TypeInfo*>& All();
};

// ---- scene events (button clicks, slider changes) ------------------------------------------

// A call placed in scene data: object, component type, method and an optional argument.
struct Binding {
  Ref<GameObject> target;
  const TypeInfo* type = nullptr;
  std::string method;
  Arg arg;
};
// Runs one binding; a missing object, component or method is logged, never thrown.
void InvokeBinding(const Binding& b);

// Listeners bound in the scene plus listeners added by code. RemoveAllListeners removes only
// those that code added; the scene's stay.
template <typename... Args>
class SceneEvent {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener l) { listeners_.push_back(std::move(l)); }
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(Args... args) const {
    for (const auto& b : bindings_) InvokeBinding(b);
    // Copied so a listener may add or remove listeners while it runs.
    auto copy = listeners_;
    for (auto& l : copy) l(args...);
  }
  std::vector<Binding>& bindings() { return bindings_; }
  const std::vector<Binding>& bindings() const { return bindings_; }
  size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<Binding> bindings_;
  std::vector<Listener> listeners_;
};

// ---- field type descriptions ----------------------------------------------------------------

template <typename T, typename = void>
struct FieldTypeOf;  // specialised below for every type scene data may set

namespace detail {
template <typename T>
FieldType Basic(FieldKind k, const char* name) {
  FieldType t{k, name};
  t.copy = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };
  return t;
}
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type { using type = T; };
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type { using type = T; };
template <typename T>
struct IsSceneEvent : std::false_type {};
template <typename... A>
struct IsSceneEvent<SceneEvent<A...>> : std::true_type {};
template <typename T, typename = void>
struct HasRecordInfo : std::false_type {};
template <typename T>
struct HasRecordInfo<T, std::void_t<decltype(T::StaticRecord())>> : std::true_type {};
template <typename T, typename = void>
struct HasStaticType : std::false_type {};
template <typename T>
struct HasStaticType<T, std::void_t<decltype(T::StaticType())>> : std::true_type {};
}  // namespace detail

#define WH_BASIC_FIELD(T, K)                                 \
  template <>                                                \
  struct FieldTypeOf<T> {                                    \
    static const FieldType& Get() {                          \
      static const FieldType t = detail::Basic<T>(K, #T);     \
      return t;                                              \
    }                                                        \
  };
WH_BASIC_FIELD(bool, FieldKind::Bool)
WH_BASIC_FIELD(int, FieldKind::Int)
WH_BASIC_FIELD(float, FieldKind::Float)
WH_BASIC_FIELD(double, FieldKind::Double)
WH_BASIC_FIELD(std::string, FieldKind::String)
WH_BASIC_FIELD(Vec2, FieldKind::Vec2)
WH_BASIC_FIELD(Vec3, FieldKind::Vec3)
WH_BASIC_FIELD(Quat, FieldKind::Quat)
WH_BASIC_FIELD(Color, FieldKind::Color)
#undef WH_BASIC_FIELD

template <typename E>
struct FieldTypeOf<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const FieldType& Get() {
    static const FieldType t = [] {
      FieldType f = detail::Basic<E>(FieldKind::Enum, "enum");
      f.getEnum = [](const void* p) { return static_cast<int64_t>(*static_cast<const E*>(p)); };
      f.setEnum = [](void* p, int64_t v) { *static_cast<E*>(p) = static_cast<E>(v); };
      return f;
    }();
    return t;
  }
};

template <typename R>
struct FieldTypeOf<R, std::enable_if_t<detail::IsRef<R>::value>> {
  using T = typename detail::IsRef<R>::type;
  static const FieldType& Get() {
    static const FieldType t = [] {
      FieldType f = std::is_same_v<T, GameObject> ? detail::Basic<R>(FieldKind::ObjectLink, "Ref<GameObject>")
                                                   : detail::Basic<R>(FieldKind::ComponentLink, "Ref<component>");
      if constexpr (!std::is_same_v<T, GameObject>) f.linkType = [] { return &T::StaticType(); };
      f.getLink = [](const void* p) { return static_cast<const R*>(p)->handle(); };
      f.setLink = [](void* p, Handle h) { *static_cast<R*>(p) = R::FromHandle(h); };
      return f;
    }();
    return t;
  }
};

template <typename V>
struct FieldTypeOf<V, std::enable_if_t<detail::IsVector<V>::value>> {
  using T = typename detail::IsVector<V>::type;
  static const FieldType& Get() {
    static const FieldType t = [] {
      FieldType f = detail::Basic<V>(FieldKind::List, "list");
      f.element = [] { return &FieldTypeOf<T>::Get(); };
      f.listSize = [](const void* p) { return static_cast<const V*>(p)->size(); };
      f.listResize = [](void* p, size_t n) { static_cast<V*>(p)->resize(n); };
      f.listAt = [](void* p, size_t i) -> void* { return &(*static_cast<V*>(p))[i]; };
      return f;
    }();
    return t;
  }
};

template <typename E>
struct FieldTypeOf<E, std::enable_if_t<detail::IsSceneEvent<E>::value>> {
  static const FieldType& Get() {
    static const FieldType t = [] {
      FieldType f{FieldKind::Event, "event"};
      // A copy keeps the scene's bindings; listeners added by code belong to the original.
      f.copy = [](void* d, const void* s) { static_cast<E*>(d)->bindings() = static_cast<const E*>(s)->bindings(); };
      f.bindings = [](void* p) { return &static_cast<E*>(p)->bindings(); };
      return f;
    }();
    return t;
  }
};

template <typename R>
struct FieldTypeOf<R, std::enable_if_t<detail::HasRecordInfo<R>::value>> {
  static const FieldType& Get() {
    static const FieldType t = [] {
      FieldType f = detail::Basic<R>(FieldKind::Record, "record");
      f.record = [] { return &R::StaticRecord(); };
      return f;
    }();
    return t;
  }
};

// ---- builders ---------------------------------------------------------------------------

namespace detail {
template <typename C, typename M>
MethodInfo MakeMethod(std::string name, M method);

template <typename C, typename R>
MethodInfo MakeMethod(std::string name, R (C::*m)()) {
  return {std::move(name), ArgKind::None, [m](Component& c, const Arg&) { (static_cast<C&>(c).*m)(); }};
}
template <typename C, typename R, typename A>
MethodInfo MakeMethod(std::string name, R (C::*m)(A)) {
  using P = std::remove_cvref_t<A>;
  ArgKind kind;
  if constexpr (std::is_same_v<P, std::string>) kind = ArgKind::String;
  else if constexpr (std::is_same_v<P, int>) kind = ArgKind::Int;
  else if constexpr (std::is_same_v<P, float>) kind = ArgKind::Float;
  else if constexpr (std::is_same_v<P, bool>) kind = ArgKind::Bool;
  else static_assert(sizeof(P) == 0, "handlers take no argument or one string, int, float or bool");
  return {std::move(name), kind, [m](Component& c, const Arg& a) { (static_cast<C&>(c).*m)(std::get<P>(a)); }};
}
}  // namespace detail

template <typename C>
class TypeBuilder {
 public:
  using Owner = C;
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <typename F, typename Owner>
  TypeBuilder& Field(std::string name, F Owner::*member) {
    static_assert(std::is_base_of_v<Owner, C>);
    info_.fields.push_back({std::move(name), &FieldTypeOf<F>::Get(), [member](void* o) -> void* {
                              return &(static_cast<C*>(static_cast<Component*>(o))->*member);
                            }});
    return *this;
  }
  template <typename M>
  TypeBuilder& Method(std::string name, M method) {
    info_.methods.push_back(detail::MakeMethod<C>(std::move(name), method));
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <typename R>
class RecordBuilder {
 public:
  using Owner = R;
  explicit RecordBuilder(RecordInfo& info) : info_(info) {}
  template <typename F>
  RecordBuilder& Field(std::string name, F R::*member) {
    info_.fields.push_back(
        {std::move(name), &FieldTypeOf<F>::Get(), [member](void* o) -> void* { return &(static_cast<R*>(o)->*member); }});
    return *this;
  }

 private:
  RecordInfo& info_;
};

namespace detail {
template <typename C>
std::unique_ptr<C> NewComponent();  // component.h: also notes which frame hooks C overrides
template <typename C>
TypeInfo BuildType(const char* name, const TypeInfo* base) {
  TypeInfo t;
  t.name = name;
  t.base = base;
  if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
    t.create = []() -> std::unique_ptr<Component> { return NewComponent<C>(); };
  t.isInstance = [](const Component& c) { return dynamic_cast<const C*>(&c) != nullptr; };
  TypeBuilder<C> b(t);
  C::ReflectType(b);
  return t;
}
struct Registrar {
  explicit Registrar(const TypeInfo& t) { TypeRegistry::Add(t); }
};
}  // namespace detail

}  // namespace engine

// Inside a component class: its type and its base. Reflect is called when the type declares its
// own (a base's Reflect takes the base's builder, so it is not picked up).
#define WH_COMPONENT(Type, Base)                                                \
 public:                                                                        \
  using Super = Base;                                                           \
  static const ::engine::TypeInfo& StaticType();                                \
  const ::engine::TypeInfo& type() const override { return StaticType(); }      \
  template <typename B, typename T = Type>                                      \
  static void ReflectType(B& b) {                                               \
    if constexpr (requires { T::Reflect(b); }) T::Reflect(b);                   \
  }

// In the component's source file.
#define WH_REGISTER_COMPONENT(Type)                                                                      \
  const ::engine::TypeInfo& Type::StaticType() {                                                         \
    static const ::engine::TypeInfo info = ::engine::detail::BuildType<Type>(#Type, &Super::StaticType()); \
    return info;                                                                                         \
  }                                                                                                      \
  static const ::engine::detail::Registrar wh_registrar_##Type(Type::StaticType());

// Inside a record struct, and in its source file.
#define WH_RECORD(Type)                                 \
  static const ::engine::RecordInfo& StaticRecord();    \
  static void Reflect(::engine::RecordBuilder<Type>& r);

#define WH_REGISTER_RECORD(Type)                            \
  const ::engine::RecordInfo& Type::StaticRecord() {        \
    static const ::engine::RecordInfo info = [] {           \
      ::engine::RecordInfo r;                               \
      r.name = #Type;                                       \
      ::engine::RecordBuilder<Type> b(r);                   \
      Type::Reflect(b);                                     \
      return r;                                             \
    }();                                                    \
    return info;                                            \
  }

// Field and handler lists whose names are the members' names:
//   WH_FIELDS(t, player, FireButton, PickupButton);  WH_METHODS(t, Pause, Resume);
#define WH_FIELDS(builder, ...) WH_FOR_EACH(WH_DETAIL_FIELD, builder, __VA_ARGS__)
#define WH_METHODS(builder, ...) WH_FOR_EACH(WH_DETAIL_METHOD, builder, __VA_ARGS__)

#define WH_DETAIL_FIELD(builder, member) \
  (builder).Field(#member, &std::remove_reference_t<decltype(builder)>::Owner::member);
#define WH_DETAIL_METHOD(builder, member) \
  (builder).Method(#member, &std::remove_reference_t<decltype(builder)>::Owner::member);

// Applies macro(arg, x) to each x of up to 256 names.
#define WH_FOR_EACH(macro, arg, ...) __VA_OPT__(WH_DETAIL_EXPAND(WH_DETAIL_FOR_EACH(macro, arg, __VA_ARGS__)))
#define WH_DETAIL_FOR_EACH(macro, arg, x, ...) \
  macro(arg, x) __VA_OPT__(WH_DETAIL_FOR_EACH_AGAIN WH_DETAIL_PARENS(macro, arg, __VA_ARGS__))
#define WH_DETAIL_FOR_EACH_AGAIN() WH_DETAIL_FOR_EACH
#define WH_DETAIL_PARENS ()
#define WH_DETAIL_EXPAND(...) WH_DETAIL_EXPAND3(WH_DETAIL_EXPAND3(WH_DETAIL_EXPAND3(WH_DETAIL_EXPAND3(__VA_ARGS__))))
#define WH_DETAIL_EXPAND3(...) WH_DETAIL_EXPAND2(WH_DETAIL_EXPAND2(WH_DETAIL_EXPAND2(WH_DETAIL_EXPAND2(__VA_ARGS__))))
#define WH_DETAIL_EXPAND2(...) WH_DETAIL_EXPAND1(WH_DETAIL_EXPAND1(WH_DETAIL_EXPAND1(WH_DETAIL_EXPAND1(__VA_ARGS__))))
#define WH_DETAIL_EXPAND1(...) __VA_ARGS__
