/*
 * Looks up types, fields and methods by name and runs calls that scene data describes. Types enter
 * one shared list as their registrars run, and lookups on a type follow its base pointers until
 * one is null. InvokeBinding ties this together: it finds the component of the named type on the
 * target object and hands the method name and argument to the current engine.
 */
#include "engine/core/type_info.h"

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <algorithm>

namespace engine {

// Works because ArgKind lists its values in the order of Arg's alternatives: an int has index 2,
// which is ArgKind::Int. Change both together.
ArgKind KindOf(const Arg& a) { return static_cast<ArgKind>(a.index()); }

const char* ArgKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::String: return "string";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::Bool: return "bool";
  }
  return "?";
}

const FieldInfo* RecordInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

// Starts at the most derived type, so a field there hides one of the same name in a base.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

// Collects the chain upwards and reads it backwards: for C derived from B derived from A, the
// fields come as A, B, C. A name declared at two levels appears twice.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

namespace {
// Built on first use, because registrars in other source files may run before this file's statics
// are set up.
std::vector<const TypeInfo*>& Types() {
  static std::vector<const TypeInfo*> types;
  return types;
}
}  // namespace

// Keeps the address, so the type must outlive the registry. Duplicates are found by address, not
// by name; Find returns the first one added under a name.
void TypeRegistry::Add(const TypeInfo& type) {
  auto& t = Types();
  if (std::find(t.begin(), t.end(), &type) == t.end()) t.push_back(&type);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  for (const TypeInfo* t : Types())
    if (t->name == name) return t;
  return nullptr;
}

const std::vector<const TypeInfo*>& TypeRegistry::All() { return Types(); }

// Written by hand because the root has no Super for the macro to use. Its base stays null, which
// ends the walks, and create stays empty.
const TypeInfo& Component::StaticType() {
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = "Component";
    t.isInstance = [](const Component&) { return true; };
    return t;
  }();
  return info;
}
static const detail::Registrar wh_registrar_Component(Component::StaticType());

void InvokeBinding(const Binding& b) {
  GameObject* target = b.target.Get();
  const std::string typeName = b.type ? b.type->name : "?";
  if (!target) {
    Log::Error("scene binding " + typeName + "." + b.method + ": its object is missing");
    return;
  }
  // A binding without a type takes the same path as a missing component and is logged with "?" as
  // its type.
  Component* c = b.type ? target->FindComponent(*b.type) : nullptr;
  if (!c) {
    Log::Error("scene binding " + typeName + "." + b.method + ": '" + target->name() + "' has no " + typeName);
    return;
  }
  Engine::Current().CallMethod(*c, b.method, b.arg);
}

}  // namespace engine
