// The animator's state machine: events, triggers, held values, layers, inactive writes, time, and
// lengths and speeds out of range.
#include "engine/anim/animator.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Writes the frame of every event it receives.
class EventProbe : public Behaviour {
  WH_COMPONENT(EventProbe, Component)
  static void Reflect(engine::TypeBuilder<EventProbe>& t);
 public:
  // Entries stay in call order, and a footstep's carries its frame number, so one comparison
  // checks how many events fired, in what order and when.
  std::vector<std::string> calls;
  void Footstep() { calls.push_back("Footstep@" + std::to_string(Time::frameCount())); }
  void Hit(int damage) { calls.push_back("Hit " + std::to_string(damage)); }
};
WH_REGISTER_COMPONENT(EventProbe)
void EventProbe::Reflect(TypeBuilder<EventProbe>& t) {
  // Controller events name their handler as a string, so both methods are listed by name here for
  // the lookup.
  WH_METHODS(t, Footstep, Hit);
}

// The kind is free text, which lets a test declare a parameter of a kind that does not exist.
AnimatorParameter Param(std::string name, std::string kind, bool defaultBool = false) {
  AnimatorParameter p;
  p.name = std::move(name);
  p.kind = std::move(kind);
  p.defaultBool = defaultBool;
  return p;
}

AnimatorState State(std::string name, float length, bool loop) {
  AnimatorState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  return s;
}

AnimatorTransition When(std::string from, std::string to, std::string parameter, std::string mode = "true",
                        float threshold = 0) {
  // An empty `from` makes the transition leave any state. The default mode "true" suits bools and
  // triggers; "greater" and "less" compare a number with the threshold.
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.conditions.push_back({std::move(parameter), std::move(mode), threshold});
  return t;
}

// The player's controller in small: a locomotion layer and an upper-body attack layer.
AnimatorController Controller() {
  AnimatorController c;
  // Grounded starts out true, the others at their zero values.
  c.parameters = {Param("InputMagnitude", "float"), Param("Attack", "bool"), Param("Jump", "trigger"),
                  Param("Grounded", "bool", true), Param("Weapon", "int")};
  AnimatorLayer base;
  base.name = "Base";
  base.states = {State("Idle", 1, true), State("Run", 0.5f, true), State("Jump", 0.5f, false)};
  base.transitions = {When("Idle", "Run", "InputMagnitude", "greater", 0.1f),
                      When("Run", "Idle", "InputMagnitude", "less", 0.1f), When("", "Jump", "Jump")};
  AnimatorTransition land;
  land.from = "Jump";
  land.to = "Idle";
  // The landing has no condition, so exit time alone ends a jump. Tests that look for Jump a few
  // frames after it starts count on its 0.5 s not being over.
  land.hasExitTime = true;
  land.exitTime = 1;
  base.transitions.push_back(land);

  AnimatorLayer upper;
  upper.name = "UpperBody";
  upper.weight = 0.5f;
  AnimatorState attack = State("Attack 0", 0.25f, false);
  // While this state plays, reads of Attack give true whatever the game wrote.
  attack.holds = {{"Attack", true, 0, 0}};
  upper.states = {State("Empty", 1, true), attack, State("Flinch", 0.25f, false)};
  // This waits on the same trigger as the base layer's jump, so the two layers compete for it.
  upper.transitions = {When("Empty", "Flinch", "Jump")};
  // The order matters: it gives Base index 0 and UpperBody index 1, and the base layer gets the
  // first chance at a trigger.
  c.layers = {base, upper};
  return c;
}

// Builds one object with an animator and a probe for each test. A test writes parameters or calls
// Play, steps whole frames of 1/60 s, then reads the state, its time, the probe's calls or the
// log.
class AnimatorTest : public EngineTest {
 protected:
  // Frame 1 is the first frame stepped after SetUp.
  std::pair<Ref<Animator>, Ref<EventProbe>> Rig(AnimatorController c, bool active = true) {
    auto& g = Make("Player", active);
    auto probe = g.AddComponent<EventProbe>();
    auto anim = g.AddComponent<Animator>();
    // The controller arrives after the component has been added, so the animator cannot have read
    // it while being added.
    anim->controller = std::move(c);
    return {anim, probe};
  }
};

TEST_F(AnimatorTest, EventCallsItsHandlerOnTheFrameItsTimeIsCrossedAndOnEveryLoop) {
  AnimatorController c = Controller();
  // Run loops every 0.5 s (30 frames); the footstep lies 0.11 s in, crossed during frame 7.
  c.events = {{"Run", "", 0.11f, "Footstep", "", "", 0, 0}, {"Idle", "", 0.0f, "Hit", "int", "", 7, 0}};
  auto [anim, probe] = Rig(c);
  // Leaving Idle before the first frame keeps its event at time 0 from firing.
  anim->Play("Run");
  // Without this write the magnitude stays 0, below 0.1, and Run would fall back to Idle.
  anim->SetFloat("InputMagnitude", 1);
  Frames(70);
  // Six frames reach 0.1 s and seven reach 0.117 s, so 0.11 s is crossed in frame 7; further loops
  // add 30 frames each, and the next footstep at frame 97 lies beyond the 70 stepped.
  EXPECT_THAT(probe->calls, ElementsAre("Footstep@7", "Footstep@37", "Footstep@67"));

  probe->calls.clear();
  anim->SetFloat("InputMagnitude", 0);
  Frames(2);  // back to Idle, whose event at its very start carries an int
  EXPECT_THAT(probe->calls, ElementsAre("Hit 7"));
}

TEST_F(AnimatorTest, TriggerSetOnceIsConsumedByExactlyOneTransition) {
  // Both the base layer's any-state transition and the upper layer's wait on Jump.
  auto [anim, probe] = Rig(Controller());
  Frames(1);
  anim->SetTrigger("Jump");
  Frames(1);
  EXPECT_EQ(anim->currentStateName(0), "Jump");
  EXPECT_EQ(anim->currentStateName(1), "Empty") << "the first layer used the trigger up";
  // GetBool reads a trigger as well as a bool, so false here means that the transition used it up.
  EXPECT_FALSE(anim->GetBool("Jump"));
  // These frames bring the jump to at most 0.1 s of its 0.5, well before landing.
  Frames(5);
  EXPECT_EQ(anim->currentStateName(0), "Jump") << "a consumed trigger does not fire again";
}

// Bools and triggers answer to the same calls: a declared trigger can be written with SetBool, and
// a declared bool set and cleared with the trigger calls.
TEST_F(AnimatorTest, TriggerWrittenAsBoolAndResetAsTriggerOnOneParameter) {
  auto [anim, probe] = Rig(Controller());
  anim->SetBool("Jump", true);
  EXPECT_TRUE(anim->GetBool("Jump"));
  anim->ResetTrigger("Jump");
  EXPECT_FALSE(anim->GetBool("Jump"));
  Frames(3);
  EXPECT_EQ(anim->currentStateName(0), "Idle") << "a reset trigger fires nothing";

  anim->SetBool("Jump", true);
  Frames(1);
  EXPECT_EQ(anim->currentStateName(0), "Jump") << "a trigger set as a bool is still consumed";
  EXPECT_FALSE(anim->GetBool("Jump"));

  // A declared bool set with SetTrigger is consumed like one; ResetTrigger clears it too.
  anim->SetTrigger("Grounded");
  EXPECT_TRUE(anim->GetBool("Grounded"));
  anim->ResetTrigger("Grounded");
  EXPECT_FALSE(anim->GetBool("Grounded"));
}

TEST_F(AnimatorTest, StateHoldsItsBoolWhileItPlaysAndReleasesItAfter) {
  auto [anim, probe] = Rig(Controller());
  anim->SetBool("Attack", false);
  anim->Play("Attack 0");
  // The hold applies as soon as Play returns, with no frame stepped.
  EXPECT_TRUE(anim->GetBool("Attack"));
  anim->SetBool("Attack", false);  // the game's write stays underneath
  Frames(14);                      // 0.233 s of 0.25
  EXPECT_TRUE(anim->GetBool("Attack"));
  // The fifteenth frame reaches 0.25 s, the whole length.
  Frames(1);
  EXPECT_FALSE(anim->GetBool("Attack")) << "released when the state has run its length";
  // No transition leaves this state and it does not loop, so it stays current with its time
  // stopped at the end, and the hold must end by length and not by exit.
  EXPECT_FLOAT_EQ(anim->normalizedTime(1), 1.0f);

  // True is written under the hold this time, so a release that merely set the parameter to false
  // would be caught.
  anim->SetBool("Attack", true);
  anim->Play("Attack 0");
  anim->Play("Empty");
  EXPECT_TRUE(anim->GetBool("Attack")) << "after a hold, reads give what the game last wrote";
}

// Asking again for the state that plays leaves it playing: a swing asked for on every physics
// step of a contact must still run through. A time given, or another state, enters afresh.
TEST_F(AnimatorTest, PlayingTheCurrentStateAgainLetsItPlayOn) {
  auto [anim, probe] = Rig(Controller());
  struct Step {
    const char* what;
    const char* state;
    float time;  // Animator::kPlayOn: none given
    float stateTimeAfter;
  };
  const float f = 1.0f / 60;
  // The rows build on one another, since five frames pass after each. Row two expects 5/60 s,
  // about 0.083, because the swing from row one was left running. A given time is a fraction of
  // the state's length: 0.5 of 0.25 s is 0.125 s.
  const Step steps[] = {
      {"a state not playing starts at 0", "Attack 0", Animator::kPlayOn, 0},
      {"asked again while it plays: on", "Attack 0", Animator::kPlayOn, 5 * f},
      {"with a time of 0: from its start", "Attack 0", 0, 0},
      {"with a time given: there", "Attack 0", 0.5f, 0.125f},
      {"another state: its start", "Flinch", Animator::kPlayOn, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    anim->Play(s.state, 1, s.time);
    EXPECT_EQ(anim->currentStateName(1), s.state);
    // Checked before any frame is stepped, so this is the time Play itself left.
    EXPECT_NEAR(anim->stateTime(1), s.stateTimeAfter, 1e-4);
    Frames(5);
  }
}

TEST_F(AnimatorTest, LayersByNameAndWeightsHeldWithinRange) {
  auto [anim, probe] = Rig(Controller());
  EXPECT_EQ(anim->GetLayerIndex("Base"), 0);
  EXPECT_EQ(anim->GetLayerIndex("UpperBody"), 1);
  EXPECT_EQ(anim->GetLayerIndex("Legs"), -1);
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(1), 0.5f);
  anim->SetLayerWeight(1, 0.8f);
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(1), 0.8f);
  anim->SetLayerWeight(1, 3.0f);
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(1), 1.0f);

  // A layer index out of range is a warning for the write and an empty name for the read, and
  // neither stops the run.
  anim->SetLayerWeight(5, 1.0f);
  EXPECT_TRUE(Logged(LogLevel::Warning, "no layer 5"));
  EXPECT_EQ(anim->currentStateName(9), "");
  anim->Play("Flinch");
  EXPECT_EQ(anim->currentStateName(1), "Flinch") << "Play finds the layer holding the state";
}

TEST_F(AnimatorTest, WritesWhileInactiveAreInForceWhenItWakes) {
  auto [anim, probe] = Rig(Controller(), false);
  anim->SetFloat("InputMagnitude", 0.7f);
  anim->SetInteger("Weapon", 2);
  // Play also takes effect at once on an inactive object; it is only time that waits.
  anim->Play("Flinch");
  Frames(3);
  EXPECT_EQ(anim->currentStateName(1), "Flinch");
  EXPECT_FLOAT_EQ(anim->stateTime(1), 0.0f) << "an inactive animator does not advance";

  // Waking must not put parameters back to their defaults or layers back to their first states.
  anim->gameObject().SetActive(true);
  EXPECT_FLOAT_EQ(anim->GetFloat("InputMagnitude"), 0.7f);
  EXPECT_EQ(anim->GetInteger("Weapon"), 2);
  EXPECT_EQ(anim->currentStateName(1), "Flinch");
  // 0.7 is above the 0.1 that Idle needs to go to Run, but the transition waits for frames to be
  // stepped.
  Frames(2);
  EXPECT_EQ(anim->currentStateName(0), "Run") << "the float written while asleep drives a transition";
}

TEST_F(AnimatorTest, TimeScaleZeroFreezesTheState) {
  auto [anim, probe] = Rig(Controller());
  anim->Play("Jump");
  Frames(6);
  const float t = anim->stateTime(0);
  EXPECT_NEAR(t, 0.1f, 1e-4);
  Time::SetTimeScale(0);
  // The trigger is set while time stands still and has to stay pending through all 60 frames.
  anim->SetTrigger("Jump");
  Frames(60);
  EXPECT_FLOAT_EQ(anim->stateTime(0), t);
  EXPECT_EQ(anim->currentStateName(0), "Jump");
  EXPECT_EQ(anim->currentStateName(1), "Empty") << "no transition while time stands still";
  Time::SetTimeScale(1);
  Frames(1);
  // The base layer is already in Jump and does not enter it again, so it leaves the trigger for
  // the upper layer.
  EXPECT_EQ(anim->currentStateName(1), "Flinch");
}

TEST_F(AnimatorTest, UnknownNamesWarnOnceAndChangeNothing) {
  auto [anim, probe] = Rig(Controller());
  anim->SetBool("Crouch", true);
  EXPECT_FALSE(anim->GetBool("Crouch"));
  anim->SetTrigger("Crouch");
  anim->Play("Swim");
  EXPECT_TRUE(Logged(LogLevel::Warning, "Animator on 'Player': no parameter 'Crouch'"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "no state 'Swim'"));
  // Crouch is used three times and warned about once; Swim accounts for the second warning.
  EXPECT_EQ(Log::Count(LogLevel::Warning), 2u);
  EXPECT_EQ(anim->currentStateName(0), "Idle");
}

TEST_F(AnimatorTest, DamagedControllerIsReportedByNameAndTheRestWorks) {
  AnimatorController c = Controller();
  // Each damaged entry is appended to a working controller or replaces its events, so the reports
  // can be told apart and the sound parts remain to be tested.
  c.parameters.push_back(Param("Speed", "double"));
  c.layers[0].transitions.push_back(When("Idle", "Swim", "Attack"));
  c.layers[0].transitions.push_back(When("Idle", "Run", "Sprint"));
  c.events = {{"Fly", "", 0, "Footstep", "", "", 0, 0}, {"Run", "", 0, "Footstep", "vector", "", 0, 0}};
  auto [anim, probe] = Rig(c);
  // One frame is enough for all five reports, including those on entries that no playing state has
  // reached.
  Frames(1);
  EXPECT_TRUE(Logged(LogLevel::Error, "parameter 'Speed' has unknown kind 'double'"));
  EXPECT_TRUE(Logged(LogLevel::Error, "transition 'Idle' -> 'Swim' in layer 'Base' goes to no state"));
  EXPECT_TRUE(Logged(LogLevel::Error, "tests unknown parameter 'Sprint'"));
  EXPECT_TRUE(Logged(LogLevel::Error, "event 'Footstep' of state 'Fly': no such state"));
  EXPECT_TRUE(Logged(LogLevel::Error, "unknown argType 'vector'"));
  anim->SetFloat("InputMagnitude", 1);
  Frames(1);
  // The original Idle to Run transition still works beside the refused one that tests Sprint.
  EXPECT_EQ(anim->currentStateName(0), "Run");
}

// A looping state with a footstep at its start, on its own layer, playing from frame 1.
AnimatorController Spinner(float length, float speed) {
  AnimatorController c;
  AnimatorLayer base;
  base.name = "Base";
  AnimatorState spin = State("Spin", length, true);
  spin.speed = speed;
  base.states = {spin};
  c.layers = {base};
  // An event at time 0 is passed once per loop, which makes the footsteps a measure of how loops
  // are handled.
  c.events = {{"Spin", "", 0.0f, "Footstep", "", "", 0, 0}};
  return c;
}

struct FastLoopCase {
  const char* name;
  float length, stateSpeed, animatorSpeed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const FastLoopCase& c, std::ostream* os) { *os << c.name; }

// AnimatorTest is already a test fixture, so only the parameter interface is added.
class FastLoops : public AnimatorTest, public testing::WithParamInterface<FastLoopCase> {};

// However many loops fit in a frame, the event fires once. The name's first half matters too:
// walking through 1.7e8 loops one by one would stall each frame.
TEST_P(FastLoops, FrameEndsAndFiresTheEventOncePerFrame) {
  const FastLoopCase& c = GetParam();
  auto [anim, probe] = Rig(Spinner(c.length, c.stateSpeed));
  anim->speed = c.animatorSpeed;
  Frames(3);
  EXPECT_THAT(probe->calls, ElementsAre("Footstep@1", "Footstep@2", "Footstep@3"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u) << "the values are within range";
  // Normalized time counts whole loops, and 3 is what a single loop per frame would give. With the
  // 1 ms state, three frames make 50.
  EXPECT_GT(anim->normalizedTime(), 3.0f) << "the state still runs at its speed";
}

// The generator's names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Loops, FastLoops,
    testing::Values(
        // 16.7 loops a frame.
        FastLoopCase{"SeveralLoopsAFrame", 1e-3f, 1, 1},
        // 1.7e8 loops a frame, the most the range lets through.
        FastLoopCase{"FastestAllowed", Animator::kMinStateLength, Animator::kMaxSpeed, Animator::kMaxSpeed}),
    [](const testing::TestParamInfo<FastLoopCase>& i) { return i.param.name; });

struct OutOfRangeCase {
  const char* name;
  // Spoils one value of an otherwise valid setup: either a field of the state or the animator's
  // own speed, which is passed separately because it is not part of the controller.
  std::function<void(AnimatorState&, float& animatorSpeed)> spoil;
  const char* error;  // the line after "Animator on 'Player': "
  // The total of error lines expected over the whole run.
  size_t errors = 1;
};

void PrintTo(const OutOfRangeCase& c, std::ostream* os) { *os << c.name; }

class OutOfRange : public AnimatorTest, public testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(OutOfRange, IsAnErrorNamingAnimatorStateAndValueAndTheFrameEnds) {
  const OutOfRangeCase& c = GetParam();
  AnimatorController ctl = Spinner(0.5f, 1);
  float speed = 1;
  // The state must be spoiled before the controller is handed to the rig; the speed is set on the
  // animator afterwards.
  c.spoil(ctl.layers[0].states[0], speed);
  auto [anim, probe] = Rig(ctl);
  anim->speed = speed;
  Frames(3);
  EXPECT_TRUE(Logged(LogLevel::Error, std::string("Animator on 'Player': ") + c.error));
  EXPECT_EQ(Log::Count(LogLevel::Error), c.errors) << "a bad value is reported once, not every frame";
  // An upper bound and not a count, since a loop lasting 1e6 s passes its start once while the
  // shortest one does so every frame.
  EXPECT_LE(probe->calls.size(), 3u) << "at most one footstep a frame";
}

// NaN compares false with every number, so a check written as "below the minimum or above the
// maximum" would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A positive length out of range is read as the nearer limit, but a bad speed is read as 1. NaN
// and negative lengths are read as 0, itself below the shortest length allowed, and these two
// cases expect two errors. A state's speed may not be negative, while the animator's may go down
// to -1000.
INSTANTIATE_TEST_SUITE_P(
    Values, OutOfRange,
    testing::Values(
        OutOfRangeCase{"TinyLength", [](AnimatorState& s, float&) { s.length = 1e-30f; },
                       "state 'Spin' in layer 'Base' has length 1e-30 s, outside 0.0001 to 1e+06; read as 0.0001"},
        OutOfRangeCase{"HugeLength", [](AnimatorState& s, float&) { s.length = 1e7f; },
                       "state 'Spin' in layer 'Base' has length 1e+07 s, outside 0.0001 to 1e+06; read as 1e+06"},
        OutOfRangeCase{"InfiniteLength", [](AnimatorState& s, float&) { s.length = kInf; },
                       "state 'Spin' in layer 'Base' has length inf s"},
        OutOfRangeCase{"NotANumberLength", [](AnimatorState& s, float&) { s.length = kNaN; },
                       "state 'Spin' in layer 'Base' has length nan; read as 0", 2},
        OutOfRangeCase{"NegativeLength", [](AnimatorState& s, float&) { s.length = -1; },
                       "state 'Spin' in layer 'Base' has length -1; read as 0", 2},
        OutOfRangeCase{"HugeStateSpeed", [](AnimatorState& s, float&) { s.speed = 1e30f; },
                       "state 'Spin' in layer 'Base' has speed 1e+30, outside 0 to 1000; read as 1"},
        OutOfRangeCase{"NegativeStateSpeed", [](AnimatorState& s, float&) { s.speed = -2; },
                       "state 'Spin' in layer 'Base' has speed -2"},
        OutOfRangeCase{"InfiniteStateSpeed", [](AnimatorState& s, float&) { s.speed = kInf; },
                       "state 'Spin' in layer 'Base' has speed inf"},
        OutOfRangeCase{"HugeAnimatorSpeed", [](AnimatorState&, float& speed) { speed = 1e30f; },
                       "speed 1e+30 is outside -1000 to 1000; read as 1"},
        OutOfRangeCase{"HugeBackwardAnimatorSpeed", [](AnimatorState&, float& speed) { speed = -1e4f; },
                       "speed -10000 is outside"},
        OutOfRangeCase{"NotANumberAnimatorSpeed", [](AnimatorState&, float& speed) { speed = kNaN; },
                       "speed nan is outside"}),
    [](const testing::TestParamInfo<OutOfRangeCase>& i) { return i.param.name; });

TEST_F(AnimatorTest, RefusedStateStillPlaysWithTheValueItIsReadAs) {
  // The scene's 1e-30 s loop plays as a 0.1 ms one: the footstep fires once a frame.
  auto [anim, probe] = Rig(Spinner(1e-30f, 1));
  Frames(2);
  EXPECT_THAT(probe->calls, ElementsAre("Footstep@1", "Footstep@2"));
  // Two frames are 0.0333 s, or about 333 loops of 0.1 ms; the tolerance is one loop.
  EXPECT_NEAR(anim->normalizedTime(), 2.0f / 60.0f / Animator::kMinStateLength, 1.0f);

  // A bad speed written from code later is caught at the frame it is used in, and read as 1.
  anim->speed = 1e30f;
  // Taken before the step so that the check covers the one frame run with the bad speed: about 167
  // loops at speed 1.
  const float before = anim->normalizedTime();
  Frames(1);
  EXPECT_TRUE(Logged(LogLevel::Error, "Animator on 'Player': speed 1e+30 is outside"));
  EXPECT_NEAR(anim->normalizedTime() - before, 1.0f / 60.0f / Animator::kMinStateLength, 1.0f);
}

}  // namespace
