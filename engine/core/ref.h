#pragma once
// Weak handles. Game code never holds a raw pointer to an engine object: it holds a Ref<T>, an id
// plus a generation. "Absent" has one meaning: a Ref that names no live object (never set,
// destroyed, or unloaded with its scene) is false, equals nullptr and equals every other absent
// Ref. HoldsReference() is the rarer test of whether it was set at all. Dereferencing an absent Ref
// throws MissingReference, which the frame loop catches at the callback boundary, so a missing
// scene link ends one step instead of the game.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Object;

class MissingReference : public std::runtime_error {
 public:
  explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

struct Handle {
  uint32_t index = 0;  // 0: no reference
  uint32_t generation = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};

namespace detail {
// A slot of a table whose freed slots are reused before it grows.
template <typename Slot>
uint32_t TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freed) {
  if (!freed.empty()) {
    const uint32_t i = freed.back();
    freed.pop_back();
    return i;
  }
  slots.emplace_back();
  return static_cast<uint32_t>(slots.size() - 1);
}
}  // namespace detail

// The one table every handle is looked up in. Slots are reused with a new generation, so a stale
// handle can never reach a newer object.
class HandleTable {
 public:
  static Handle Add(Object* object);
  // From now on the handle names nothing; the slot is not reused until Release.
  static void Invalidate(Handle h);
  static void Release(Handle h);
  static Object* Find(Handle h) {
    auto& s = slots();
    if (h.index == 0 || h.index >= s.size()) return nullptr;
    const Slot& slot = s[h.index];
    return slot.generation == h.generation ? slot.object : nullptr;
  }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
    bool inUse = false;
  };
  static std::vector<Slot>& slots();
  static std::vector<uint32_t>& freeList();
};

std::string DemangledName(const char* mangled);
[[noreturn]] void ThrowMissing(const char* typeName, bool held);

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object);  // defined below, once Object is complete
  Ref(T& object) : Ref(&object) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : handle_(other.handle()) {}

  bool HoldsReference() const { return handle_.index != 0; }
  bool IsLive() const { return Lookup() != nullptr; }
  explicit operator bool() const { return IsLive(); }

  // nullptr when absent.
  T* Get() const { return Lookup(); }
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }

  // The same object seen as a derived type, or an empty Ref when it is not one.
  template <typename U>
  Ref<U> As() const {
    T* t = Lookup();
    return Ref<U>(t ? dynamic_cast<U*>(t) : nullptr);
  }

  void Reset() { handle_ = {}; }
  Handle handle() const { return handle_; }
  static Ref FromHandle(Handle h) {
    Ref r;
    r.handle_ = h;
    return r;
  }

  // Two Refs are equal when they name the same live object, or when both are absent.
  template <typename U>
  bool operator==(const Ref<U>& o) const {
    return handle_ == o.handle() || (!IsLive() && !o.IsLive());
  }
  bool operator==(const T* o) const;
  bool operator==(std::nullptr_t) const { return !IsLive(); }

 private:
  T* Lookup() const { return static_cast<T*>(HandleTable::Find(handle_)); }
  T* Checked() const {
    T* t = Lookup();
    if (!t) ThrowMissing(typeid(T).name(), HoldsReference());
    return t;
  }
  Handle handle_;
};

}  // namespace engine
