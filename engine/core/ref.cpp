/*
 * Keeps the table that turns handles into object pointers, and words the errors for absent ones.
 * Add takes a slot, Invalidate stops its handle from resolving, and Release puts the slot up for
 * reuse; the generation has moved on by then, so the old handle misses the next occupant.
 */
#include "engine/core/ref.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

std::vector<HandleTable::Slot>& HandleTable::slots() {
  static std::vector<Slot> s(1);  // slot 0 stands for "no reference"
  return s;
}
std::vector<uint32_t>& HandleTable::freeList() {
  static std::vector<uint32_t> f;
  return f;
}

Handle HandleTable::Add(Object* object) {
  auto& s = slots();
  // TakeSlot may grow the vector, so the reference to the slot is taken only afterwards.
  const uint32_t index = detail::TakeSlot(s, freeList());
  Slot& slot = s[index];
  slot.object = object;
  slot.inUse = true;
  return {index, slot.generation};
}

void HandleTable::Invalidate(Handle h) {
  auto& s = slots();
  if (h.index == 0 || h.index >= s.size() || s[h.index].generation != h.generation) return;
  s[h.index].object = nullptr;
  ++s[h.index].generation;
}

void HandleTable::Release(Handle h) {
  auto& s = slots();
  if (h.index == 0 || h.index >= s.size() || !s[h.index].inUse) return;
  Slot& slot = s[h.index];
  // The owner releases its own handle once, invalidated or not; anything else is a stale call.
  if (slot.generation == h.generation) ++slot.generation;
  else if (slot.generation != h.generation + 1) return;
  slot.object = nullptr;
  slot.inUse = false;
  freeList().push_back(h.index);
}

std::string DemangledName(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns malloc'd memory, so free must release it.
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && d ? d.get() : mangled;
  // Engine and game namespaces add nothing to a log line.
  for (const char* ns : {"engine::", "game::"}) {
    // Erases every occurrence, so template arguments lose the prefix too.
    for (size_t p; (p = name.find(ns)) != std::string::npos;) name.erase(p, std::char_traits<char>::length(ns));
  }
  return name;
}

void ThrowMissing(const char* typeName, bool held) {
  const std::string type = DemangledName(typeName);
  if (held) throw MissingReference("the " + type + " this refers to has been destroyed");
  throw MissingReference("a reference to " + type + " is not set");
}

}  // namespace engine
