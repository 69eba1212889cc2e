#include "engine/core/routine.h"

#include "engine/core/engine.h"

namespace engine {

namespace {
RoutineWait Make(RoutineWait::Kind kind, double until = 0) {
  RoutineWait w;
  w.kind = kind;
  w.until = until;
  return w;
}
}  // namespace

void RoutineAwaiter::await_suspend(Routine::Handle h) {
  wait.frame = Engine::Current().time().frameCount;
  if (RoutineState* s = h.promise().state) s->wait = std::move(wait);
}

void RoutineHandle::await_suspend(Routine::Handle h) const {
  RoutineWait w = Make(RoutineWait::Kind::Routine);
  w.other = ref_.handle();
  w.frame = Engine::Current().time().frameCount;
  if (RoutineState* s = h.promise().state) s->wait = std::move(w);
}

RoutineAwaiter NextFrame() { return {Make(RoutineWait::Kind::NextFrame)}; }

RoutineAwaiter WaitForSeconds(float seconds) {
  return {Make(RoutineWait::Kind::Scaled, Engine::Current().time().time + seconds)};
}

RoutineAwaiter WaitForSecondsRealtime(float seconds) {
  return {Make(RoutineWait::Kind::Realtime, Engine::Current().time().realtimeSinceStartup + seconds)};
}

RoutineAwaiter WaitUntil(std::function<bool()> predicate) {
  RoutineWait w = Make(RoutineWait::Kind::Until);
  w.predicate = std::move(predicate);
  return {std::move(w)};
}

RoutineAwaiter WaitWhile(std::function<bool()> predicate) {
  return WaitUntil([p = std::move(predicate)] { return !p(); });
}

}  // namespace engine
