// Calls by name: delayed calls, messages, scene bindings.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Writes each call down as text, so one list shows which handlers ran, in what order and with what
// argument.
class Receiver : public Behaviour {
  WH_COMPONENT(Receiver, Component)
  static void Reflect(engine::TypeBuilder<Receiver>& t);
 public:
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void Say(std::string s) { calls.push_back("Say " + s); }
  void Count(int n) { calls.push_back("Count " + std::to_string(n)); }
  void Level(float f) { calls.push_back("Level " + std::to_string(f)); }
  void Flag(bool b) { calls.push_back(b ? "Flag on" : "Flag off"); }

 private:
  void Hidden() { calls.push_back("Hidden"); }  // reachable by name only
};
WH_REGISTER_COMPONENT(Receiver)
void Receiver::Reflect(TypeBuilder<Receiver>& t) {
  // Calls by name find the handlers listed here. Reflect is a member of the class, so it can list
  // the private Hidden as well.
  WH_METHODS(t, Ping, Say, Count, Level, Flag, Hidden);
}

// Shares the name Ping with Receiver, so that one message has two components to reach. It also
// serves as the component type a binding asks for in vain.
class Other : public Behaviour {
  WH_COMPONENT(Other, Component)
  static void Reflect(engine::TypeBuilder<Other>& t);
 public:
  int pings = 0;
  void Ping() { ++pings; }
};
WH_REGISTER_COMPONENT(Other)
void Other::Reflect(TypeBuilder<Other>& t) {
  WH_METHODS(t, Ping);
}

using Calls = EngineTest;

TEST_F(Calls, DelayedCallsRunInScaledTimeAndSeveralMayBePendingForOneName) {
  auto r = Make("R").AddComponent<Receiver>();
  r->Invoke("Ping", 0.5f);
  r->Invoke("Ping", 1.0f);
  r->Invoke("Hidden", 0.5f);
  EXPECT_TRUE(r->IsInvoking("Ping"));
  // 29 frames are 0.483 s, so neither half-second call is due yet. Two more make 0.517 s, which is
  // past 0.5 but far from the call at 1.0.
  Frames(29);
  EXPECT_TRUE(r->calls.empty());
  Frames(2);
  EXPECT_THAT(r->calls, ElementsAre("Ping", "Hidden"));
  engine().SetTimeScale(0);
  // Two seconds of real time would be ample for the pending call if the delay were counted in
  // unscaled time.
  Frames(120);
  EXPECT_EQ(r->calls.size(), 2u) << "a paused game holds the second call";
  engine().SetTimeScale(1);
  // Together with the 31 frames before the pause this makes 62, or 1.033 s of scaled time, just
  // past the 1.0 s delay.
  Frames(31);
  EXPECT_THAT(r->calls, ElementsAre("Ping", "Hidden", "Ping"));
  EXPECT_FALSE(r->IsInvoking("Ping"));
}

TEST_F(Calls, DelayedCallsAreCancelledByDestroyOnlyNotByDisableOrDeactivation) {
  auto disabled = Make("D").AddComponent<Receiver>();
  auto inactive = Make("I").AddComponent<Receiver>();
  GameObject& doomed = Make("X");
  auto destroyed = doomed.AddComponent<Receiver>();
  // Kept as a raw pointer to ask the component itself after Destroy. It is used only until the
  // next Frames call.
  Receiver* destroyedRaw = destroyed.Get();
  for (auto* r : {disabled.Get(), inactive.Get(), destroyedRaw}) r->Invoke("Ping", 0.1f);
  disabled->SetEnabled(false);
  inactive->gameObject().SetActive(false);
  Destroy(doomed);
  // Checked before any frame runs: Destroy has to drop the pending call at once, not when it falls
  // due.
  EXPECT_FALSE(destroyedRaw->IsInvoking("Ping"));
  Frames(10);
  EXPECT_THAT(disabled->calls, ElementsAre("Ping"));
  EXPECT_THAT(inactive->calls, ElementsAre("Ping"));
}

TEST_F(Calls, InvokingAnUnknownOrArgumentTakingHandlerIsAnError) {
  auto r = Make("R").AddComponent<Receiver>();
  r->Invoke("Nope", 0.1f);
  // Invoke carries no argument, so a handler that takes a string cannot be called this way, though
  // its name is known.
  r->Invoke("Say", 0.1f);
  Frames(10);
  EXPECT_TRUE(r->calls.empty());
  EXPECT_TRUE(Logged(LogLevel::Error, "Receiver.Nope couldn't be called"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Receiver.Say couldn't be called"));
}

TEST_F(Calls, MessagesReachEveryComponentWithTheHandlerAtOnce) {
  GameObject& g = Make("G");
  auto r = g.AddComponent<Receiver>();
  auto o = g.AddComponent<Other>();
  g.SendMessage("Ping", {}, false);
  // No frame has run since SendMessage, so the handlers must have been called before it returned.
  EXPECT_THAT(r->calls, ElementsAre("Ping"));
  EXPECT_EQ(o->pings, 1);
  // Other has no Say. One component with the handler is enough, and the one without it is passed
  // over with no error.
  g.SendMessage("Say", std::string("hi"));
  EXPECT_THAT(r->calls, ElementsAre("Ping", "Say hi"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);

  g.SendMessage("Missing", {}, false);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u) << "no receiver is fine when none is required";
  g.SendMessage("Missing", {}, true);
  EXPECT_TRUE(Logged(LogLevel::Error, "SendMessage Missing has no receiver"));
}

TEST_F(Calls, BindingsCallTheNamedHandlerWithTheirArgument) {
  GameObject& g = Make("Target");
  auto r = g.AddComponent<Receiver>();
  struct Case {
    std::string method;
    Arg arg;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"Ping", {}, "Ping"},           {"Say", std::string("menu"), "Say menu"}, {"Count", 3, "Count 3"},
      {"Level", 0.5f, "Level 0.500000"}, {"Flag", true, "Flag on"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that ElementsAre also proves the handler ran exactly once.
    r->calls.clear();
    // The argument's type has to fit the handler: 3 goes to the int of Count, 0.5f to the float of
    // Level. The six decimals in the text wanted from Level come from std::to_string.
    InvokeBinding({Ref<GameObject>(&g), &Receiver::StaticType(), c.method, c.arg});
    EXPECT_THAT(r->calls, ElementsAre(c.expect)) << c.method;
  }
}

TEST_F(Calls, BrokenBindingsAreLoggedNotThrown) {
  GameObject& g = Make("Target");
  g.AddComponent<Receiver>();
  GameObject& gone = Make("Gone");
  // Taken before Destroy, so the binding holds a reference to an object that has gone rather than
  // one that was never set.
  Ref<GameObject> goneRef(&gone);
  Destroy(gone);
  // Three separate breaks: the object is destroyed, the object lacks the component, and the
  // handler exists but takes a string where an int is given. Each must leave its own error and let
  // the next call run.
  InvokeBinding({goneRef, &Receiver::StaticType(), "Ping", {}});
  InvokeBinding({Ref<GameObject>(&g), &Other::StaticType(), "Ping", {}});
  InvokeBinding({Ref<GameObject>(&g), &Receiver::StaticType(), "Say", 3});
  EXPECT_TRUE(Logged(LogLevel::Error, "its object is missing"));
  EXPECT_TRUE(Logged(LogLevel::Error, "'Target' has no Other"));
  EXPECT_TRUE(Logged(LogLevel::Error, "no handler Say taking int"));
}

TEST_F(Calls, SceneEventRemovesOnlyCodeListeners) {
  GameObject& g = Make("Target");
  auto r = g.AddComponent<Receiver>();
  SceneEvent<> click;
  // Bindings are stored as data on the event, apart from the listeners added by code, which is why
  // RemoveAllListeners can leave them in place.
  click.bindings().push_back({Ref<GameObject>(&g), &Receiver::StaticType(), "Ping", {}});
  int codeCalls = 0;
  click.AddListener([&] { ++codeCalls; });
  click.Invoke();
  click.RemoveAllListeners();
  // Only the binding is left for this second Invoke, so Ping has run twice in the end and the code
  // listener once.
  click.Invoke();
  EXPECT_EQ(codeCalls, 1);
  EXPECT_THAT(r->calls, ElementsAre("Ping", "Ping"));
}

}  // namespace
