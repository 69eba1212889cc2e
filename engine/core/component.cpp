/*
 * Forwards a component's shortcuts to its owning object and to the running engine. The object
 * accessors need an owner, and the routine and invoke calls need a running engine, without which
 * they throw.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"

namespace engine {

// Asks whether an engine exists before using it, because an exception leaving a destructor would
// end the program.
Component::~Component() {
  // Freed without a destroy (a discarded staged copy): its routines must not outlive it.
  if ((hostedRoutines_ != detail::kNoRoutine || bodyRoutines_ != detail::kNoRoutine) && Engine::HasCurrent())
    Engine::Current().StopRoutinesOfComponent(*this);
}

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
const std::string& Component::tag() const { return owner_->tag(); }
bool Component::CompareTag(std::string_view t) const { return owner_->CompareTag(t); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // On a template, or before the object is in the world, only the flag changes; the engine is not
  // asked to refresh anything.
  if (owner_ && owner_->inWorld_ && !owner_->template_ && Engine::HasCurrent()) Engine::Current().RefreshComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) { return Engine::Current().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle& handle) { Engine::Current().StopRoutine(handle); }
void Component::StopAllRoutines() { Engine::Current().StopAllRoutines(*this); }
void Component::Invoke(std::string_view method, float delay) { Engine::Current().Invoke(*this, method, delay); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Current().IsInvoking(*this, method); }

}  // namespace engine
