#pragma once
// The animator: a state machine per layer, defined as data (AnimatorController) that a scene or
// template sets in full. Headless there are no poses; what it keeps is what game code reads: the
// state each layer is in, its time, parameter values and the events it fires.
//
// Each frame (Update, scaled time times `speed`) every layer, in order: its state time grows
// (wrapping when the state loops, held at the end when not), events whose time was crossed are
// sent to the object (GameObject::SendMessage, no receiver needed), then at most one transition
// fires: the layer's any-state transitions first, then those of its current state, each in list
// order. A frame fires each event at most once, even when it passes several loops of its state.
// A transition whose conditions name a trigger consumes it, so one trigger set once fires one
// transition in all.
//
// A state's `holds` are parameter values in force while it plays: from entering it until it is
// left or, when it does not loop, until it has run its length. The value the game last wrote is
// kept underneath and is what reads return afterwards.
//
// Scene names: kinds are "bool", "float", "int", "trigger"; condition modes are "true", "false"
// (bools and triggers: "true" is a set trigger), "greater", "less", "equals", "notEqual"; event
// arguments are "" (none), "string", "int", "float". A transition with an empty `from` is an
// any-state transition. A layer with an empty `defaultState` starts in its first state.
//
// Lengths and speeds are held to a sane range, so no scene value can make a frame run away: a
// state's length is 0 (a state that does not loop ends on entry) or from kMinStateLength to
// kMaxStateLength seconds; a state's speed is from 0 to kMaxSpeed; the Animator's `speed` is
// within +-kMaxSpeed (at or below 0 the animator stands still). Anything else is an error naming
// the Animator, the state and the value: a bad length is read as the nearest bound (a negative or
// non-number one as 0), a bad speed as 1.
#include "engine/core/component.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterKind { Bool, Float, Int, Trigger };

struct AnimatorParameter {
  WH_RECORD(AnimatorParameter)
  std::string name;
  std::string kind = "float";
  bool defaultBool = false;
  float defaultFloat = 0;
  int defaultInt = 0;
};

// One value a state holds; the field used is the one of the parameter's kind.
struct AnimatorHeldValue {
  WH_RECORD(AnimatorHeldValue)
  std::string parameter;
  bool boolValue = true;
  float floatValue = 0;
  int intValue = 0;
};

struct AnimatorCondition {
  WH_RECORD(AnimatorCondition)
  std::string parameter;
  std::string mode = "true";
  float threshold = 0;
};

struct AnimatorTransition {
  WH_RECORD(AnimatorTransition)
  std::string from;  // empty: any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;  // in state lengths (normalized time)
};

struct AnimatorState {
  WH_RECORD(AnimatorState)
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  float speed = 1;
  std::vector<AnimatorHeldValue> holds;
};

struct AnimatorLayer {
  WH_RECORD(AnimatorLayer)
  std::string name;
  float weight = 1;
  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
};

struct AnimationEvent {
  WH_RECORD(AnimationEvent)
  std::string state;
  std::string layer;  // empty: that state on any layer
  float time = 0;     // seconds into the state
  std::string handler;
  std::string argType;  // "", "string", "int", "float"
  std::string stringArg;
  int intArg = 0;
  float floatArg = 0;
};

struct AnimatorController {
  WH_RECORD(AnimatorController)
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<AnimationEvent> events;
};

class Animator : public Component {
  WH_COMPONENT(Animator, Component)
  static void Reflect(TypeBuilder<Animator>& t);
 public:
  static constexpr float kMinStateLength = 1e-4f;  // seconds
  static constexpr float kMaxStateLength = 1e6f;   // seconds, about 11.5 days
  static constexpr float kMaxSpeed = 1e3f;

  // Scene fields: "controller", "speed".
  AnimatorController controller;
  float speed = 1;

  // Replaces the controller; parameter values written so far are kept where the new controller
  // has a parameter of that name, and every layer starts again in its default state.
  void SetController(AnimatorController c);

  // Unknown names are a warning, once per name, and otherwise do nothing (reads give 0/false).
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name);
  void SetFloat(std::string_view name, float value);
  // Moves towards `value` with a smoothing time, as a stick-driven parameter wants.
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
  float GetFloat(std::string_view name);
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool HasParameter(std::string_view name);

  // Enters the state at once, at `normalizedTime` (0: its start). layer -1: the first layer that
  // has such a state. With no time given, a state that is already its layer's current one plays
  // on (a swing under way is not restarted by asking for it again); any other starts from 0.
  static constexpr float kPlayOn = -std::numeric_limits<float>::infinity();
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = kPlayOn);

  int layerCount();
  int GetLayerIndex(std::string_view layerName);  // -1 when missing
  void SetLayerWeight(int layer, float weight);    // held within 0..1
  float GetLayerWeight(int layer);
  // Empty for a layer that does not exist (with a warning).
  const std::string& currentStateName(int layer = 0);
  bool IsInState(std::string_view stateName, int layer = 0);
  // State time over its length: counts loops for a looping state, held at 1 for one that is not.
  float normalizedTime(int layer = 0);
  // Seconds into the current state (within one loop).
  float stateTime(int layer = 0);

  // Advances by `dt` seconds of animation time; Update calls it with the frame's scaled time.
  void Advance(float dt);

  void Update() override;

 private:
  struct Param {
    std::string name;
    AnimatorParameterKind kind = AnimatorParameterKind::Float;
    float value = 0;          // what the game wrote (bools and triggers: 0 or 1)
    bool consumable = false;  // a transition clears it: declared a trigger, or set by SetTrigger
  };
  struct Hold {
    int param;
    float value;
  };
  struct Condition {
    int param;
    enum Mode { True, False, Greater, Less, Equals, NotEqual } mode;
    float threshold;
  };
  struct Transition {
    int from;  // -1: any state
    int to;
    std::vector<Condition> conditions;
    bool hasExitTime;
    float exitTime;
  };
  struct Event {
    float time;
    std::string handler;
    Arg arg;
  };
  struct State {
    std::string name;
    float length;
    bool loop;
    float speed;
    std::vector<Hold> holds;
    std::vector<Event> events;
  };
  struct Layer {
    std::string name;
    float weight;
    int defaultState;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int current = -1;
    double time = 0;  // seconds in the current state, unwrapped for loops
  };

  void Build();
  void EnsureBuilt() {
    if (!built_) Build();
  }
  std::string Where() const;
  int FindParam(std::string_view name, bool warn);
  float Effective(int param) const;
  bool Holding(const Layer& l) const;
  bool Passes(const Layer& l, const Transition& t) const;
  void Enter(Layer& l, int state, float normalizedTime);
  bool ValidLayer(int layer, const char* what);
  void Warn(const std::string& key, const std::string& text);
  // `speed` when it is in range, else 1, with an error the first time each bad value is seen.
  float CheckedSpeed();

  bool built_ = false;
  uint64_t generation_ = 0;  // bumped by every rebuild, so Advance notices one made by a handler
  std::vector<Param> params_;
  std::vector<Layer> layers_;
  std::vector<std::string> warned_;
  bool speedRefused_ = false;
  uint32_t refusedSpeedBits_ = 0;  // the last refused `speed`, bit for bit, so a NaN compares equal
};

}  // namespace engine
