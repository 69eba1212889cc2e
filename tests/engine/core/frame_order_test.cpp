// The frame order of engine.h, pinned as one log: a small world whose components record every
// callback they get, and spawn, destroy, switch objects on and off, load a scene and pause from
// inside them. A change to the order shows up as a diff of this log.
#include "support/engine_fixture.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;
using testing_support::SceneBuilder;

namespace {

std::vector<std::string> g_log;
std::map<std::string, Ref<GameObject>> g_objects;  // by name, inactive ones too
// What a component does in one callback of one frame, keyed "A.Update@2"; each runs once.
std::map<std::string, std::pair<std::string, std::function<void(Component&)>>> g_acts;

class Actor : public Behaviour {
  WH_COMPONENT(Actor, Component)
  static void Reflect(TypeBuilder<Actor>& t);

 public:
  void Awake() override { Hook("Awake"); }
  void OnEnable() override { Hook("OnEnable"); }
  void Start() override { Hook("Start"); }
  void FixedUpdate() override { Hook("FixedUpdate"); }
  void Update() override { Hook("Update"); }
  void LateUpdate() override { Hook("LateUpdate"); }
  void OnGUI() override { Hook("OnGUI"); }
  void OnDisable() override { Hook("OnDisable"); }
  void OnDestroy() override { Hook("OnDestroy"); }
  void OnApplicationFocus(bool focused) override {
    Hook(focused ? "OnApplicationFocus(true)" : "OnApplicationFocus(false)");
  }
  void Ping() { Hook("Ping"); }
  Routine Steps() {
    Hook("routine step 1");
    co_await NextFrame();
    Hook("routine step 2");
  }

 private:
  void Hook(const std::string& callback) {
    g_log.push_back(name() + "." + callback);
    auto it = g_acts.find(name() + "." + callback + "@" + std::to_string(Time::frameCount()));
    if (it == g_acts.end()) return;
    auto [note, act] = std::move(it->second);
    g_acts.erase(it);
    g_log.push_back("  " + note);
    act(*this);
  }
};
WH_REGISTER_COMPONENT(Actor)
void Actor::Reflect(TypeBuilder<Actor>& t) { WH_METHODS(t, Ping); }

class FrameOrder : public EngineTest {
 protected:
  FrameOrder() {
    g_log.clear();
    g_acts.clear();
    g_objects.clear();
    engine().SetFixedDeltaTime(engine().frameTime());  // one fixed step a frame, while the game runs
  }
  static void When(const std::string& key, std::string note, std::function<void(Component&)> act) {
    g_acts[key] = {std::move(note), std::move(act)};
  }
  static GameObject& Obj(const std::string& name) { return *g_objects.at(name); }
  static void Spawn(const std::string& name) {
    GameObject& g = engine::Engine::Current().CreateObject(name);
    g_objects[name] = Ref<GameObject>(&g);
    g.AddComponent<Actor>();
  }
  static std::string Lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& line : v) s += line + "\n";
    return s;
  }
};

TEST_F(FrameOrder, CallbacksAndWhatTheyDoInsideAFrame) {
  engine().SetBuildList({{"next", [](Engine& e, StagedScene& s, std::string&) {
                            SceneBuilder scene(e);
                            scene.Object("N").AddComponent<Actor>();
                            scene.MoveTo(s);
                            return true;
                          }}});
  SceneBuilder scene = Stage();
  scene.Object("A").AddComponent<Actor>();
  GameObject& c = scene.Object("C", {.active = false});
  c.AddComponent<Actor>();
  g_objects["C"] = Ref<GameObject>(&c);
  scene.Object("D").AddComponent<Actor>();
  scene.Template("Spark").AddComponent<Actor>();

  // Frame 1: the world is created (as a scene load creates it) and spawns more.
  When("A.Awake@1", "A creates B", [](Component&) { Spawn("B"); });
  When("A.Start@1", "A instantiates Spark, starts a routine", [](Component& a) {
    g_objects["Spark"] = Instantiate(*engine::Engine::Current().FindTemplate("Spark"), {}, math::Identity());
    a.StartRoutine(static_cast<Actor&>(a).Steps());
  });
  When("A.Update@1", "A activates C, invokes Ping", [](Component& a) {
    Obj("C").SetActive(true);
    a.Invoke("Ping", 0);
  });
  // Frame 2: destroy and switch off and on in mid-pass.
  When("A.Update@2", "A destroys B", [](Component&) { engine::Destroy(Obj("B")); });
  When("D.Update@2", "D deactivates Spark", [](Component&) { Obj("Spark").SetActive(false); });
  When("A.LateUpdate@2", "A activates Spark", [](Component&) { Obj("Spark").SetActive(true); });
  When("B.OnDestroy@2", "B creates E", [](Component&) { Spawn("E"); });
  // Frame 3: focus is lost before it; a pause and a scene load are asked for.
  When("A.OnApplicationFocus(false)@3", "A creates F", [](Component&) { Spawn("F"); });
  When("D.Update@3", "D pauses", [](Component&) { Time::SetTimeScale(0); });
  When("C.Update@3", "C loads scene 0", [](Component&) { SceneManager::LoadScene(0); });
  // Frame 4: the load; frame 5: the game goes on.
  When("A.OnDestroy@4", "A starts a routine", [](Component& a) {
    if (!a.StartRoutine(static_cast<Actor&>(a).Steps())) g_log.push_back("  refused");
  });
  When("N.Start@4", "N resumes", [](Component&) { Time::SetTimeScale(1); });

  g_log.push_back("-- frame 1");
  scene.Commit();
  for (int frame = 2; frame <= 5; ++frame) {
    if (frame == 3) engine().SetFocus(false);
    g_log.push_back("-- frame " + std::to_string(frame));
    Frames(1);
  }

  const std::vector<std::string> expected = {
      "-- frame 1",  // Commit: created at the frame's start in staging order; C is staged inactive
      "A.Awake",
      "  A creates B", "B.Awake", "B.OnEnable",  // inside the call
      "A.OnEnable",
      "D.Awake", "D.OnEnable",
      "B.Start", "A.Start",  // in the order they were enabled
      "  A instantiates Spark, starts a routine", "Spark.Awake", "Spark.OnEnable", "A.routine step 1",
      "D.Start",
      "Spark.Start",  // made in the Start step: it starts in it
      "A.FixedUpdate", "B.FixedUpdate", "D.FixedUpdate", "Spark.FixedUpdate",  // creation order
      "A.Update",
      "  A activates C, invokes Ping", "C.Awake", "C.OnEnable",  // C has not started: no updates yet
      "B.Update", "D.Update", "Spark.Update",
      "A.Ping",  // due calls run after the updates; the routine waits for a later frame
      "A.LateUpdate", "B.LateUpdate", "D.LateUpdate", "Spark.LateUpdate",
      "A.OnGUI", "B.OnGUI", "D.OnGUI", "Spark.OnGUI",

      "-- frame 2",
      "C.Start",
      "A.FixedUpdate", "B.FixedUpdate", "D.FixedUpdate", "Spark.FixedUpdate", "C.FixedUpdate",
      "A.Update",
      "  A destroys B",  // absent at once, no more updates; its disable and destroy come last
      "D.Update",
      "  D deactivates Spark", "Spark.OnDisable",
      "C.Update",
      "A.routine step 2",
      "A.LateUpdate",
      "  A activates Spark", "Spark.OnEnable",  // started before: it gets the rest of the pass
      "D.LateUpdate", "Spark.LateUpdate", "C.LateUpdate",
      "A.OnGUI", "D.OnGUI", "Spark.OnGUI", "C.OnGUI",
      "B.OnDisable", "B.OnDestroy",
      "  B creates E", "E.Awake", "E.OnEnable",  // lives on; starts next frame

      "-- frame 3",  // focus was lost between frames: the queue step tells every enabled component
      "A.OnApplicationFocus(false)",
      "  A creates F", "F.Awake", "F.OnEnable",  // made after the focus change: not told of it
      "D.OnApplicationFocus(false)", "Spark.OnApplicationFocus(false)", "C.OnApplicationFocus(false)",
      "E.OnApplicationFocus(false)",
      "E.Start", "F.Start",  // F was made before this frame's Start step
      "A.FixedUpdate", "D.FixedUpdate", "Spark.FixedUpdate", "C.FixedUpdate", "E.FixedUpdate", "F.FixedUpdate",
      "A.Update", "D.Update",
      "  D pauses",  // this frame keeps its time scale
      "Spark.Update", "C.Update",
      "  C loads scene 0",  // at the start of the next frame
      "E.Update", "F.Update",
      "A.LateUpdate", "D.LateUpdate", "Spark.LateUpdate", "C.LateUpdate", "E.LateUpdate", "F.LateUpdate",
      "A.OnGUI", "D.OnGUI", "Spark.OnGUI", "C.OnGUI", "E.OnGUI", "F.OnGUI",

      "-- frame 4",  // the load: the old scene ends in creation order, then the new one is made
      "A.OnDisable", "A.OnDestroy",
      "  A starts a routine", "  refused",  // a destroyed object runs no routines
      "C.OnDisable", "C.OnDestroy",
      "D.OnDisable", "D.OnDestroy",
      "Spark.OnDisable", "Spark.OnDestroy",
      "E.OnDisable", "E.OnDestroy",
      "F.OnDisable", "F.OnDestroy",
      "N.Awake", "N.OnEnable",
      "N.Start",
      "  N resumes",
      "N.Update", "N.LateUpdate", "N.OnGUI",  // paused: no fixed step

      "-- frame 5",
      "N.FixedUpdate", "N.Update", "N.LateUpdate", "N.OnGUI",
  };
  EXPECT_EQ(Lines(g_log), Lines(expected));
}

}  // namespace
