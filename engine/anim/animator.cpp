/*
 * Runs layered state machines that track time, hold parameter values, send timed events and follow
 * transitions. Build turns the authored controller into params_ and layers_, with names resolved
 * to indices, and reports bad entries as it goes. Each Update scales the frame time and hands it
 * to Advance, which takes the layers in order: move the time, send the events passed, then take at
 * most one transition. The parameters are shared by all layers, so a trigger used up by one layer
 * is gone for the next. Rebuilding replaces both vectors, and generation_ lets an Advance in
 * progress notice that.
 */
#include "engine/anim/animator.h"

#include "engine/core/facades.h"
#include "engine/core/log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {

WH_REGISTER_RECORD(AnimatorParameter)
void AnimatorParameter::Reflect(RecordBuilder<AnimatorParameter>& r) {
  WH_FIELDS(r, name, kind, defaultBool, defaultFloat, defaultInt);
}

WH_REGISTER_RECORD(AnimatorHeldValue)
void AnimatorHeldValue::Reflect(RecordBuilder<AnimatorHeldValue>& r) {
  WH_FIELDS(r, parameter, boolValue, floatValue, intValue);
}

WH_REGISTER_RECORD(AnimatorCondition)
void AnimatorCondition::Reflect(RecordBuilder<AnimatorCondition>& r) {
  WH_FIELDS(r, parameter, mode, threshold);
}

WH_REGISTER_RECORD(AnimatorTransition)
void AnimatorTransition::Reflect(RecordBuilder<AnimatorTransition>& r) {
  WH_FIELDS(r, from, to, conditions, hasExitTime, exitTime);
}

WH_REGISTER_RECORD(AnimatorState)
void AnimatorState::Reflect(RecordBuilder<AnimatorState>& r) {
  WH_FIELDS(r, name, length, loop, speed, holds);
}

WH_REGISTER_RECORD(AnimatorLayer)
void AnimatorLayer::Reflect(RecordBuilder<AnimatorLayer>& r) {
  WH_FIELDS(r, name, weight, defaultState, states, transitions);
}

WH_REGISTER_RECORD(AnimationEvent)
void AnimationEvent::Reflect(RecordBuilder<AnimationEvent>& r) {
  WH_FIELDS(r, state, layer, time, handler, argType, stringArg, intArg, floatArg);
}

WH_REGISTER_RECORD(AnimatorController)
void AnimatorController::Reflect(RecordBuilder<AnimatorController>& r) {
  WH_FIELDS(r, parameters, layers, events);
}

WH_REGISTER_COMPONENT(Animator)
void Animator::Reflect(TypeBuilder<Animator>& t) {
  // Only the authored data is listed here; the runtime parameters and layers are derived from the
  // controller by Build.
  WH_FIELDS(t, controller, speed);
}

namespace {

// An unknown name leaves out untouched, so the caller keeps the kind it already had.
bool ParseKind(const std::string& s, AnimatorParameterKind& out) {
  if (s == "bool") out = AnimatorParameterKind::Bool;
  else if (s == "float") out = AnimatorParameterKind::Float;
  else if (s == "int" || s == "integer") out = AnimatorParameterKind::Int;
  else if (s == "trigger") out = AnimatorParameterKind::Trigger;
  else return false;
  return true;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// %g, so 1e-30 reads as itself rather than as 0.000000.
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Negative speeds pass this check, but Advance ignores a step that is not positive, so they hold
// the animator still.
bool SaneAnimatorSpeed(float v) { return std::isfinite(v) && std::abs(v) <= Animator::kMaxSpeed; }

}  // namespace

std::string Animator::Where() const { return "Animator on " + Quoted(gameObject().path()); }

// Logs a given key once for this animator, since lookups by a wrong name tend to repeat every
// frame. Build does not clear warned_, so a key stays silent after a controller change too.
void Animator::Warn(const std::string& key, const std::string& text) {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  Log::Warning(Where() + ": " + text);
}

// The order matters: holds and conditions need the parameter indices, transitions need their
// layer's states, and events need finished layers. Bad entries are reported and then dropped or
// corrected, so the rest of the controller still runs. Any reference into params_ or layers_ is
// stale after this call, which the new generation_ signals.
void Animator::Build() {
  built_ = true;
  ++generation_;
  params_.clear();
  layers_.clear();
  const std::string where = Where();
  auto error = [&](const std::string& text) { Log::Error(where + ": " + text); };

  for (const auto& p : controller.parameters) {
    if (p.name.empty()) {
      error("a parameter has no name");
      continue;
    }
    // Searches only the parameters accepted so far, which is why the first of two equal names
    // wins.
    if (FindParam(p.name, false) >= 0) {
      error("parameter " + Quoted(p.name) + " is declared twice; the first is kept");
      continue;
    }
    Param q;
    q.name = p.name;
    if (!ParseKind(p.kind, q.kind))
      error("parameter " + Quoted(p.name) + " has unknown kind " + Quoted(p.kind) + " (bool, float, int, trigger); read as float");
    switch (q.kind) {
      case AnimatorParameterKind::Bool: q.value = p.defaultBool ? 1.0f : 0.0f; break;
      // All kinds share one float for their value. A consumable parameter is set back to 0 when a
      // transition that tests it for true fires.
      case AnimatorParameterKind::Trigger: q.value = p.defaultBool ? 1.0f : 0.0f; q.consumable = true; break;
      case AnimatorParameterKind::Int: q.value = static_cast<float>(p.defaultInt); break;
      case AnimatorParameterKind::Float: q.value = p.defaultFloat; break;
    }
    params_.push_back(std::move(q));
  }

  for (const auto& ld : controller.layers) {
    Layer l;
    l.name = ld.name;
    l.weight = math::Clamp01(ld.weight);
    const std::string layerName = "layer " + Quoted(ld.name);
    for (const auto& sd : ld.states) {
      State s;
      s.name = sd.name;
      s.length = sd.length;
      s.loop = sd.loop;
      s.speed = sd.speed;
      const std::string state = "state " + Quoted(sd.name) + " in " + layerName;
      // A loop shorter than a frame would be passed many times in one; time would stop moving
      // once the loop count outgrew a double.
      if (!(sd.length >= 0)) {
        error(state + " has length " + Number(sd.length) + "; read as 0");
        s.length = 0;
      } else if (sd.length != 0 && (sd.length < kMinStateLength || sd.length > kMaxStateLength)) {
        s.length = std::clamp(sd.length, kMinStateLength, kMaxStateLength);
        error(state + " has length " + Number(sd.length) + " s, outside " + Number(kMinStateLength) + " to " +
              Number(kMaxStateLength) + "; read as " + Number(s.length));
      }
      // The negated range also catches NaN. A speed of 0 is valid and freezes the state's time,
      // though its transitions are still tested.
      if (!(sd.speed >= 0 && sd.speed <= kMaxSpeed)) {
        error(state + " has speed " + Number(sd.speed) + ", outside 0 to " + Number(kMaxSpeed) + "; read as 1");
        s.speed = 1;
      }
      // Comes after the length is corrected, so a looping state with a negative length lands here
      // too. From here on a looping state has a length above 0, which the divisions and fmod calls
      // by length rely on.
      if (s.loop && s.length <= 0) {
        error(state + " loops with no length; it is played once");
        s.loop = false;
      }
      for (const auto& h : sd.holds) {
        const int p = FindParam(h.parameter, false);
        if (p < 0) {
          error("state " + Quoted(sd.name) + " holds unknown parameter " + Quoted(h.parameter));
          continue;
        }
        float v = h.floatValue;
        // The parameter's kind picks which of the authored values counts; the others are ignored.
        switch (params_[p].kind) {
          case AnimatorParameterKind::Bool:
          case AnimatorParameterKind::Trigger: v = h.boolValue ? 1.0f : 0.0f; break;
          case AnimatorParameterKind::Int: v = static_cast<float>(h.intValue); break;
          case AnimatorParameterKind::Float: break;
        }
        s.holds.push_back({p, v});
      }
      l.states.push_back(std::move(s));
    }
    // With duplicate state names the first one is found, so transitions and the default state
    // refer to that one.
    auto stateIndex = [&](const std::string& name) {
      for (size_t i = 0; i < l.states.size(); ++i)
        if (l.states[i].name == name) return static_cast<int>(i);
      return -1;
    };
    l.defaultState = l.states.empty() ? -1 : 0;
    if (!ld.defaultState.empty()) {
      const int d = stateIndex(ld.defaultState);
      if (d < 0) error(layerName + " has no default state " + Quoted(ld.defaultState) + "; it starts in its first state");
      else l.defaultState = d;
    }
    if (l.states.empty()) error(layerName + " has no states");

    for (const auto& td : ld.transitions) {
      const std::string what = "transition " + Quoted(td.from.empty() ? "any state" : td.from) + " -> " + Quoted(td.to) + " in " + layerName;
      Transition t;
      // -1 stands both for any state and for a name that was not found. The check on
      // td.from.empty() below tells them apart, and a transition with an unknown source is
      // dropped.
      t.from = td.from.empty() ? -1 : stateIndex(td.from);
      t.to = stateIndex(td.to);
      t.hasExitTime = td.hasExitTime;
      t.exitTime = td.exitTime;
      // Collected in a flag rather than skipping at the first problem, so one build reports
      // everything wrong with the transition.
      bool ok = true;
      if (!td.from.empty() && t.from < 0) {
        error(what + " comes from no state of the layer; ignored");
        ok = false;
      }
      if (t.to < 0) {
        error(what + " goes to no state of the layer; ignored");
        ok = false;
      }
      for (const auto& cd : td.conditions) {
        Condition c{FindParam(cd.parameter, false), Condition::True, cd.threshold};
        if (c.param < 0) {
          error(what + " tests unknown parameter " + Quoted(cd.parameter) + "; ignored");
          ok = false;
        }
        if (cd.mode == "true") c.mode = Condition::True;
        else if (cd.mode == "false") c.mode = Condition::False;
        else if (cd.mode == "greater") c.mode = Condition::Greater;
        else if (cd.mode == "less") c.mode = Condition::Less;
        else if (cd.mode == "equals") c.mode = Condition::Equals;
        else if (cd.mode == "notEqual") c.mode = Condition::NotEqual;
        else {
          error(what + " has unknown condition mode " + Quoted(cd.mode) + " (true, false, greater, less, equals, notEqual); ignored");
          ok = false;
        }
        t.conditions.push_back(c);
      }
      if (ok && t.conditions.empty() && !t.hasExitTime && t.from < 0) {
        // It would fire every frame and pin the layer to one state.
        error(what + " has neither conditions nor an exit time; ignored");
        ok = false;
      }
      if (ok) l.transitions.push_back(std::move(t));
    }
    layers_.push_back(std::move(l));
  }

  for (const auto& ed : controller.events) {
    const std::string what = "event " + Quoted(ed.handler) + " of state " + Quoted(ed.state);
    Event e{ed.time, ed.handler, {}};
    if (ed.handler.empty()) {
      error(what + " names no handler; ignored");
      continue;
    }
    // NaN fails this test as well and is rejected.
    if (!(ed.time >= 0)) {
      error(what + " has a negative time; ignored");
      continue;
    }
    if (ed.argType.empty() || ed.argType == "none") e.arg = std::monostate{};
    else if (ed.argType == "string") e.arg = ed.stringArg;
    else if (ed.argType == "int") e.arg = ed.intArg;
    else if (ed.argType == "float") e.arg = ed.floatArg;
    else {
      error(what + " has unknown argType " + Quoted(ed.argType) + " (string, int, float or none); ignored");
      continue;
    }
    // An event without a layer goes to every layer that has a state of that name, so layerFound
    // starts out true for it.
    bool placed = false, layerFound = ed.layer.empty();
    for (auto& l : layers_) {
      if (!ed.layer.empty() && l.name != ed.layer) continue;
      layerFound = true;
      for (auto& s : l.states) {
        if (s.name != ed.state) continue;
        // Each state gets its own copy because the time is folded by that state's length: an event
        // at 2.5 s in a 1 s loop is stored at 0.5 s, while a state that plays once keeps 2.5 s.
        Event copy = e;
        if (s.loop) copy.time = static_cast<float>(std::fmod(copy.time, s.length));
        else if (copy.time > s.length) Log::Warning(where + ": " + what + " lies after the state's end and never fires");
        s.events.push_back(std::move(copy));
        placed = true;
      }
    }
    if (!layerFound) error(what + " names unknown layer " + Quoted(ed.layer) + "; ignored");
    else if (!placed) error(what + ": no such state; ignored");
  }

  // Called only for its error message, so a bad speed is reported at build time.
  CheckedSpeed();
  for (auto& l : layers_) Enter(l, l.defaultState, 0);
}

// Returns the speed to use without changing the field. A refused value is reported once, and again
// if a valid or different speed came in between.
float Animator::CheckedSpeed() {
  if (SaneAnimatorSpeed(speed)) {
    speedRefused_ = false;
    return speed;
  }
  // Compared by bits because NaN never equals itself, and a float comparison would log it every
  // frame.
  const uint32_t bits = std::bit_cast<uint32_t>(speed);
  if (!speedRefused_ || bits != refusedSpeedBits_) {
    speedRefused_ = true;
    refusedSpeedBits_ = bits;
    Log::Error(Where() + ": speed " + Number(speed) + " is outside -" + Number(kMaxSpeed) + " to " + Number(kMaxSpeed) +
               "; read as 1");
  }
  return 1;
}

// Parameter values carry over by name and replace the new defaults. Layers do not: each starts
// again in its default state with its authored weight.
void Animator::SetController(AnimatorController c) {
  // Taken out first, because Build clears params_.
  std::vector<Param> before = std::move(params_);
  controller = std::move(c);
  Build();
  for (const auto& old : before) {
    const int p = FindParam(old.name, false);
    if (p < 0) continue;
    // The raw float is kept even if the kind changed: 2.6 carried into an int parameter is read by
    // GetInteger as 3.
    params_[p].value = old.value;
    params_[p].consumable = old.consumable || params_[p].kind == AnimatorParameterKind::Trigger;
  }
}

int Animator::FindParam(std::string_view name, bool warn) {
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == name) return static_cast<int>(i);
  if (warn) Warn("param:" + std::string(name), "no parameter " + Quoted(name));
  return -1;
}

// A looping state holds for as long as it is current. One that plays once lets go on reaching its
// end, even if the layer stays in it.
bool Animator::Holding(const Layer& l) const {
  if (l.current < 0) return false;
  const State& s = l.states[l.current];
  return s.loop || l.time < s.length;
}

// The value that getters and conditions see: a hold if a layer has one, otherwise the stored
// value. Setters write the stored value, so a write made during a hold shows once the hold ends.
// Layer weight plays no part.
float Animator::Effective(int param) const {
  // A later layer's hold wins, as a later layer overrides the ones below it.
  for (auto l = layers_.rbegin(); l != layers_.rend(); ++l) {
    if (!Holding(*l)) continue;
    for (const Hold& h : l->states[l->current].holds)
      if (h.param == param) return h.value;
  }
  return params_[param].value;
}

void Animator::SetBool(std::string_view name, bool value) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p < 0) return;
  params_[p].value = value ? 1.0f : 0.0f;
  // A plain bool written as a bool is no longer a pending trigger.
  if (params_[p].kind != AnimatorParameterKind::Trigger) params_[p].consumable = false;
}

bool Animator::GetBool(std::string_view name) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  return p >= 0 && Effective(p) != 0;
}

void Animator::SetFloat(std::string_view name, float value) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p >= 0) params_[p].value = value;
}

// Moves the stored value towards the target by an exponential share of the gap. From 0 to 10 with
// dampTime and deltaTime both 0.1, the share is 1 - e^-1, about 0.632, giving 6.32; two steps of
// 0.05 end at the same place. A dampTime of 0, below 0 or NaN sets the value at once, and a
// negative deltaTime changes nothing.
void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p < 0) return;
  float& v = params_[p].value;
  if (!(dampTime > 0)) v = value;
  else v += (value - v) * (1.0f - std::exp(-std::max(deltaTime, 0.0f) / dampTime));
}

float Animator::GetFloat(std::string_view name) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  return p >= 0 ? Effective(p) : 0.0f;
}

void Animator::SetInteger(std::string_view name, int value) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p >= 0) params_[p].value = static_cast<float>(value);
}

int Animator::GetInteger(std::string_view name) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  // Rounds to the nearest integer, as a hold, SetFloat or damping can leave a fraction in the
  // shared float.
  return p >= 0 ? static_cast<int>(std::lround(Effective(p))) : 0;
}

void Animator::SetTrigger(std::string_view name) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p < 0) return;
  params_[p].value = 1;
  // Works on any kind: a plain bool set this way is also used up by the transition it fires, until
  // SetBool or ResetTrigger makes it plain again.
  params_[p].consumable = true;
}

void Animator::ResetTrigger(std::string_view name) {
  EnsureBuilt();
  const int p = FindParam(name, true);
  if (p < 0) return;
  params_[p].value = 0;
  params_[p].consumable = params_[p].kind == AnimatorParameterKind::Trigger;
}

bool Animator::HasParameter(std::string_view name) {
  EnsureBuilt();
  return FindParam(name, false) >= 0;
}

// Starts a state without sending the events that lie before the start point. A state of -1 leaves
// the layer with nothing playing.
void Animator::Enter(Layer& l, int state, float normalizedTime) {
  l.current = state;
  l.time = 0;
  if (state < 0) return;
  const State& s = l.states[state];
  // With 0.0f as the first argument, std::max turns NaN into 0 as well as negatives.
  const double t = std::max(0.0f, normalizedTime) * static_cast<double>(s.length);
  // A loop keeps whole turns: 2.25 in a 2 s loop starts at 4.5 s, with two loops counted as done.
  // A state that plays once stops at its length.
  l.time = s.loop ? t : std::min(t, static_cast<double>(s.length));
}

// Switches at once, without testing any transition. With layer -1 the first layer that has the
// state is used and the others are left alone.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  EnsureBuilt();
  if (layer != -1 && !ValidLayer(layer, "Play")) return;
  for (size_t li = 0; li < layers_.size(); ++li) {
    if (layer != -1 && static_cast<int>(li) != layer) continue;
    Layer& l = layers_[li];
    for (size_t si = 0; si < l.states.size(); ++si) {
      if (l.states[si].name != stateName) continue;
      // kPlayOn leaves a state that is already current running from where it is, and otherwise
      // starts it from 0.
      if (normalizedTime == kPlayOn) {
        if (l.current == static_cast<int>(si)) return;
        normalizedTime = 0;
      }
      Enter(l, static_cast<int>(si), normalizedTime);
      return;
    }
  }
  Warn("state:" + std::string(stateName) + "@" + std::to_string(layer),
       "no state " + Quoted(stateName) + (layer == -1 ? std::string() : " in layer " + std::to_string(layer)));
}

// Calls EnsureBuilt itself, so methods that start with this check need no call of their own. The
// method's name is part of the key, so each method warns about a bad index separately.
bool Animator::ValidLayer(int layer, const char* what) {
  EnsureBuilt();
  if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
  Warn(std::string("layer:") + what + std::to_string(layer),
       std::string(what) + ": no layer " + std::to_string(layer) + " (there are " + std::to_string(layers_.size()) + ")");
  return false;
}

int Animator::layerCount() {
  EnsureBuilt();
  return static_cast<int>(layers_.size());
}

int Animator::GetLayerIndex(std::string_view layerName) {
  EnsureBuilt();
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == layerName) return static_cast<int>(i);
  // Gives no warning. Play would take this -1 as any layer, so callers should test it first.
  return -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (!ValidLayer(layer, "SetLayerWeight")) return;
  layers_[layer].weight = std::isfinite(weight) ? math::Clamp01(weight) : 0.0f;
}

float Animator::GetLayerWeight(int layer) { return ValidLayer(layer, "GetLayerWeight") ? layers_[layer].weight : 0.0f; }

const std::string& Animator::currentStateName(int layer) {
  // Static, so the reference returned for no state stays valid. A real state's name lives in
  // layers_ and is gone after the next Build.
  static const std::string none;
  if (!ValidLayer(layer, "currentStateName")) return none;
  const Layer& l = layers_[layer];
  return l.current < 0 ? none : l.states[l.current].name;
}

bool Animator::IsInState(std::string_view stateName, int layer) { return currentStateName(layer) == stateName; }

// Counts whole loops: 5 s into a 2 s loop gives 2.5. A state without length counts as finished and
// gives 1.
float Animator::normalizedTime(int layer) {
  if (!ValidLayer(layer, "normalizedTime")) return 0;
  const Layer& l = layers_[layer];
  if (l.current < 0) return 0;
  const State& s = l.states[l.current];
  if (s.length <= 0) return 1;
  const double n = l.time / s.length;
  return static_cast<float>(s.loop ? n : std::min(n, 1.0));
}

float Animator::stateTime(int layer) {
  if (!ValidLayer(layer, "stateTime")) return 0;
  const Layer& l = layers_[layer];
  if (l.current < 0) return 0;
  const State& s = l.states[l.current];
  // Unlike normalizedTime this folds loops away: 5 s into a 2 s loop gives 1 s.
  return static_cast<float>(s.loop ? std::fmod(l.time, static_cast<double>(s.length)) : l.time);
}

// Needs a current state, which Advance checks beforehand. Every condition must hold, and a
// transition without conditions passes once its exit time, if it has one, is reached.
bool Animator::Passes(const Layer& l, const Transition& t) const {
  if (t.hasExitTime) {
    const State& s = l.states[l.current];
    // Not folded by loop, so an exit time of 0.9 stays reached in all later loops, and one of 2
    // waits for two full loops.
    const double n = s.length > 0 ? l.time / s.length : 1.0;
    if (n < t.exitTime) return false;
  }
  for (const Condition& c : t.conditions) {
    const float v = Effective(c.param);
    bool ok = false;
    switch (c.mode) {
      case Condition::True: ok = v != 0; break;
      case Condition::False: ok = v == 0; break;
      case Condition::Greater: ok = v > c.threshold; break;
      case Condition::Less: ok = v < c.threshold; break;
      case Condition::Equals: ok = v == c.threshold; break;
      case Condition::NotEqual: ok = v != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Sends a layer's events before testing its transitions, so a trigger set by a handler can fire a
// transition in the same frame. Time left over when a state ends or is left is not passed on to
// the next state.
void Animator::Advance(float dt) {
  EnsureBuilt();
  if (!(dt > 0)) return;
  const uint64_t generation = generation_;
  for (size_t li = 0; li < layers_.size(); ++li) {
    Layer& l = layers_[li];
    if (l.current < 0) continue;

    const State& s = l.states[l.current];
    const double from = l.time;
    double to = from + static_cast<double>(dt) * s.speed;
    bool reachedEnd = false;
    if (!s.loop && to >= s.length) {
      to = s.length;
      // True only on the frame that arrives at the end. Later frames start at the end, so an event
      // placed there does not repeat while the state rests.
      reachedEnd = from < s.length;
    }
    l.time = to;

    // Half-open [from, to) so an event on a loop's seam belongs to one frame only; the end of a state
    // that does not loop is closed so an event placed right at its end still fires.
    std::vector<std::pair<double, const Event*>> due;
    for (const Event& e : s.events) {
      if (s.loop) {
        // Its first crossing only: a frame that passes several loops fires it once.
        const double L = s.length;
        // The first occurrence at or after from. For an event at 0.5 s in a 2 s loop with from =
        // 3, ceil(1.25) = 2 loops give 4.5 s, which fires if to is beyond that.
        const double at = e.time + std::max(0.0, std::ceil((from - e.time) / L)) * L;
        if (at < to) due.emplace_back(at, &e);
      } else if (e.time >= from && (e.time < to || (reachedEnd && e.time <= to))) {
        due.emplace_back(e.time, &e);
      }
    }
    if (!due.empty()) {
      std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      // Handlers may rebuild the controller or switch states, so they get copies.
      std::vector<Event> calls;
      for (const auto& d : due) calls.push_back(*d.second);
      for (const Event& e : calls) {
        // Tested before each call, since the previous handler may have ended this component or
        // rebuilt its layers. All remaining work for the frame is then dropped, later layers
        // included.
        if (!IsLive() || generation != generation_) return;
        gameObject().SendMessage(e.handler, e.arg, false);
      }
      if (!IsLive() || generation != generation_) return;
    }

    // A handler may have called Play, so the transitions are tested from whatever state is current
    // now.
    Layer& layer = layers_[li];
    if (layer.current < 0) continue;
    // Transitions from any state are tried first, then those of the current state, each in
    // authored order. The first pass skips a target that is already current, so a condition that
    // stays true does not restart it; a state's own transition to itself is allowed.
    for (int pass = 0; pass < 2; ++pass) {
      bool fired = false;
      for (const Transition& t : layer.transitions) {
        const bool candidate = pass == 0 ? (t.from < 0 && t.to != layer.current) : t.from == layer.current;
        if (!candidate || !Passes(layer, t)) continue;
        // Only the transition that fires uses up its triggers, and only those it tests for true. A
        // pending trigger that fires nothing waits for a later frame.
        for (const Condition& c : t.conditions)
          if (c.mode == Condition::True && params_[c.param].consumable) params_[c.param].value = 0;
        Enter(layer, t.to, 0);
        fired = true;
        break;
      }
      if (fired) break;
    }
  }
}

void Animator::Update() { Advance(Time::deltaTime() * CheckedSpeed()); }

}  // namespace engine
