/*
 * Looks handlers up by name in the target's type information and either runs them at once or
 * queues them for the frame loop. A name that is unknown, or whose argument kind does not match,
 * is logged and nothing is called.
 */
#include "engine/core/engine.h"

#include "engine/core/log.h"

namespace engine {

// ---- calls by name -----------------------------------------------------------------------

void Engine::Invoke(Component& target, std::string_view method, float delay) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m || m->arg != ArgKind::None) {
    Log::Error("Trying to Invoke method: " + target.type().name + "." + std::string(method) + " couldn't be called.");
    return;
  }
  if (target.destroyed_) return;
  // The method is resolved now, while the target is held by reference and looked up again when
  // due. The time is scaled, so a time scale of zero holds the call back.
  delayed_.push_back({Ref<Component>(&target), m, time_.time + delay});
}

bool Engine::IsInvoking(const Component& target, std::string_view method) const {
  // Finished entries stay listed until the frame's pass ends, so they are skipped: a handler
  // asking about its own call while it runs gets false.
  for (const auto& d : delayed_)
    if (!d.done && d.target.IsLive() && d.target.handle() == target.handle() && d.method->name == method) return true;
  return false;
}

bool Engine::CallMethod(Component& target, std::string_view method, const Arg& arg) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m || m->arg != KindOf(arg)) {
    Log::Error(target.type().name + " has no handler " + std::string(method) + " taking " + ArgKindName(KindOf(arg)));
    return false;
  }
  Guard(target, m->name.c_str(), [&] { m->call(target, arg); });
  return true;
}

}  // namespace engine
