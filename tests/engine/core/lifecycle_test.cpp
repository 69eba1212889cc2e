// Lifecycle order, activation through the hierarchy, destroy and absent references.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::SceneBuilder;

namespace {

// One list for all probes, so the order between objects can be checked. The fixture empties it
// before each test.
std::vector<std::string> g_events;

// Writes every hook it gets to g_events as "<object>.<hook>".
class Probe : public Behaviour {
  WH_COMPONENT(Probe, Component)
 public:
  // The two switches must be set before the object is first activated, since only Awake reads
  // them.
  bool destroyInAwake = false;
  bool deactivateInAwake = false;
  // Stays false if Awake is cut short after destroying or switching off its own object.
  bool awakeFinished = false;
  void Awake() override {
    Note("Awake");
    if (destroyInAwake) engine::Destroy(gameObject());
    if (deactivateInAwake) gameObject().SetActive(false);
    awakeFinished = true;
  }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* hook) { g_events.push_back(name() + "." + hook); }
};
WH_REGISTER_COMPONENT(Probe)

std::vector<std::string> Only(const std::string& hook) {
  std::vector<std::string> out;
  // Matches the end of each entry: for "A.Awake" and "Awake" the comparison starts at 7 - 5 = 2.
  // The strict size check comes first, so the unsigned subtraction cannot wrap.
  for (const auto& e : g_events)
    if (e.size() > hook.size() && e.compare(e.size() - hook.size(), hook.size(), hook) == 0) out.push_back(e);
  return out;
}

class Lifecycle : public EngineTest {
 protected:
  Lifecycle() { g_events.clear(); }
  // A build list whose scenes are made in code: scene i holds the objects named in scenes[i].
  void UseScenes(std::vector<std::vector<std::pair<std::string, bool>>> scenes) {
    std::vector<SceneEntry> list;
    for (auto& objects : scenes) {
      // Runs when the scene is built, after this function has returned, so it holds its own copy
      // of the object list. It reaches made_ by reference and so must not run once the fixture is
      // gone.
      list.push_back({"scene", [objects, &made = made_](Engine& e, StagedScene& s, std::string&) {
                        SceneBuilder scene(e);
                        for (auto& [name, active] : objects) {
                          GameObject& g = scene.Object(name, {.active = active});
                          g.AddComponent<Probe>();
                          // Kept by name so tests can reach inactive objects, which Find does not
                          // return. Building the scene again points the name at the new object.
                          made[name] = Ref<GameObject>(&g);
                        }
                        scene.MoveTo(s);
                        return true;
                      }});
    }
    engine().SetBuildList(std::move(list));
  }
  std::map<std::string, Ref<GameObject>> made_;
};

// Awake and OnEnable come as a pair for each object, A before C, and only then the Starts. B is
// inactive and gets nothing.
TEST_F(Lifecycle, SceneLoadCreatesAndEnablesEveryActiveObjectInFileOrderBeforeAnyStart) {
  UseScenes({{{"A", true}, {"B", false}, {"C", true}}});
  ASSERT_TRUE(engine().LoadScene(0));
  EXPECT_TRUE(g_events.empty()) << "a load takes effect at the next frame";
  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("A.Awake", "A.OnEnable", "C.Awake", "C.OnEnable", "A.Start", "C.Start", "A.Update",
                                    "C.Update"));
}

TEST_F(Lifecycle, InactiveObjectIsCreatedAtItsFirstActivationAndStartsNextFrame) {
  UseScenes({{{"Off", false}}});
  engine().LoadScene(0);
  Frames(3);
  EXPECT_TRUE(g_events.empty());
  EXPECT_FALSE(engine().Find("Off")) << "Find sees active objects only";
  EXPECT_TRUE(engine().FindObjectsOfType<Probe>().empty());
  Ref<GameObject> off = made_["Off"];
  ASSERT_TRUE(off);
  off->SetActive(true);
  EXPECT_THAT(g_events, ElementsAre("Off.Awake", "Off.OnEnable"));
  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("Off.Awake", "Off.OnEnable", "Off.Start", "Off.Update"));
  // Switching off and on again must not add a second Awake.
  off->SetActive(false);
  off->SetActive(true);
  EXPECT_EQ(Only("Awake").size(), 1u) << "created once";
}

TEST_F(Lifecycle, ActivationRunsEnableAndDisableAtOnceThroughTheHierarchy) {
  GameObject& parent = Make("P");
  GameObject& child = Make("C", false);
  child.transform().SetParent(&parent.transform());
  child.AddComponent<Probe>();
  child.SetActive(true);
  EXPECT_THAT(g_events, ElementsAre("C.Awake", "C.OnEnable")) << "created at its first activation, inside the call";
  g_events.clear();

  // The child's own flag stays true while its state in the hierarchy turns false, which is what
  // triggers OnDisable.
  parent.SetActive(false);
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_THAT(g_events, ElementsAre("C.OnDisable"));
  g_events.clear();
  child.SetActive(false);  // own flag changes, hierarchy state does not
  EXPECT_TRUE(g_events.empty());
  // The parent is still off, so this call logs nothing; the single OnEnable below comes from
  // switching the parent on.
  child.SetActive(true);
  parent.SetActive(true);
  EXPECT_THAT(g_events, ElementsAre("C.OnEnable"));
  Frames(1);
  // Enabled twice before its first frame, the probe still starts once.
  EXPECT_THAT(Only("Start"), ElementsAre("C.Start"));
}

TEST_F(Lifecycle, DisablingAComponentRunsItsDisableStepAndStopsItsUpdates) {
  GameObject& g = Make("G");
  auto p = g.AddComponent<Probe>();
  Frames(1);
  // The two frames that follow add no Update, and enabling again brings OnEnable but no second
  // Start.
  p->SetEnabled(false);
  Frames(2);
  p->SetEnabled(true);
  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("G.Awake", "G.OnEnable", "G.Start", "G.Update", "G.OnDisable", "G.OnEnable", "G.Update"));
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButStartsOnlyWhenFirstEnabled) {
  GameObject& g = Make("G", false);
  auto p = g.AddComponent<Probe>();
  // Activating the object runs Awake even on a disabled component; OnEnable and Start wait until
  // it is enabled.
  p->SetEnabled(false);
  g.SetActive(true);
  Frames(2);
  EXPECT_THAT(g_events, ElementsAre("G.Awake"));
  p->SetEnabled(true);
  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("G.Awake", "G.OnEnable", "G.Start", "G.Update"));
}

TEST_F(Lifecycle, DestroyMakesRefsAbsentAtOnceAndRunsDisableAndDestroyAtTheEndOfTheFrame) {
  GameObject& g = Make("G");
  GameObject& kid = Make("K");
  kid.transform().SetParent(&g.transform());
  auto p = g.AddComponent<Probe>();
  Ref<GameObject> ref(&g), kidRef(&kid);
  Frames(1);
  ASSERT_TRUE(ref && p && kidRef);
  g_events.clear();

  // Called between frames, so the references change at once while the hooks wait for the end of
  // the next frame.
  Destroy(g);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(p);
  EXPECT_FALSE(kidRef) << "children go with their parent";
  EXPECT_TRUE(ref.HoldsReference()) << "it still holds a reference; it just names nothing live";
  EXPECT_TRUE(g_events.empty()) << "disable and destroy steps come at the end of the frame";
  // The arrow throws on an absent reference, while Get gives null.
  EXPECT_THROW(ref->name(), MissingReference);
  EXPECT_EQ(ref.Get(), nullptr);

  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("G.OnDisable", "G.OnDestroy")) << "no Update after the destroy";
  EXPECT_FALSE(engine().Find("G"));
}

TEST_F(Lifecycle, ADelayedDestroyRunsInScaledTime) {
  GameObject& g = Make("Tree");
  Ref<GameObject> ref(&g);
  // Only unpaused frames count towards the delay. The 20 before the pause and 9 after it make 29,
  // and the object is still there; 2 more make 31, and it is gone. The 100 paused frames add
  // nothing.
  Destroy(g, 0.5f);
  Frames(20);
  engine().SetTimeScale(0);
  Frames(100);
  EXPECT_TRUE(ref) << "a paused game keeps it";
  engine().SetTimeScale(1);
  Frames(9);
  EXPECT_TRUE(ref);
  Frames(2);
  EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, ComponentDestroyedInItsCreationGetsNoStartButFinishesItsCreationAndIsDisabled) {
  GameObject& g = Make("Dup", false);
  auto p = g.AddComponent<Probe>();
  p->destroyInAwake = true;
  // The reference tests absent once the object is destroyed, so the flag is read through a plain
  // pointer, and before the next frame, whose end runs the teardown.
  Probe* raw = p.Get();
  g.SetActive(true);
  EXPECT_TRUE(raw->awakeFinished) << "the rest of the creation step still runs";
  EXPECT_FALSE(p);
  Frames(2);
  // OnDisable comes although OnEnable never ran.
  EXPECT_THAT(g_events, ElementsAre("Dup.Awake", "Dup.OnDisable", "Dup.OnDestroy"));
}

TEST_F(Lifecycle, ObjectSwitchedOffInItsCreationStepIsNotEnabled) {
  GameObject& g = Make("G", false);
  g.AddComponent<Probe>()->deactivateInAwake = true;
  g.SetActive(true);
  Frames(1);
  EXPECT_THAT(g_events, ElementsAre("G.Awake"));
}

TEST_F(Lifecycle, SceneLoadReplacesAllButKeptObjectsAndRefsToTheOldSceneTestAbsent) {
  UseScenes({{{"Old", true}, {"Keeper", true}}, {{"New", true}}});
  engine().LoadScene(0);
  Frames(1);
  auto oldRef = engine().Find("Old");
  auto keeper = engine().Find("Keeper");
  ASSERT_TRUE(oldRef && keeper);
  // The kept object goes through the load without any disable, enable or start. Its Update comes
  // before New's because it is older.
  DontDestroyOnLoad(*keeper);
  g_events.clear();

  engine().LoadScene(1);
  EXPECT_TRUE(oldRef) << "the load waits for the next frame";
  Frames(1);
  EXPECT_FALSE(oldRef);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(engine().activeSceneIndex(), 1);
  EXPECT_THAT(g_events, ElementsAre("Old.OnDisable", "Old.OnDestroy", "New.Awake", "New.OnEnable", "New.Start",
                                    "Keeper.Update", "New.Update"));
}

TEST_F(Lifecycle, LastLoadRequestOfAFrameWinsAndABadIndexIsRefused) {
  UseScenes({{{"S0", true}}, {{"S1", true}}, {{"S2", true}}});
  engine().LoadScene(0);
  Frames(1);
  // Three scenes make 0 to 2 the valid indices, so 3 is the first one past the end.
  EXPECT_FALSE(engine().LoadScene(3));
  EXPECT_FALSE(engine().LoadScene(-1));
  EXPECT_TRUE(Logged(LogLevel::Error, "build index 3"));
  Frames(1);
  EXPECT_EQ(engine().activeSceneIndex(), 0) << "the current scene stays";
  engine().LoadScene(1);
  // Replaces the request for scene 1, which is still waiting for the next frame.
  engine().LoadScene(2);
  Frames(1);
  EXPECT_EQ(engine().activeSceneIndex(), 2);
  EXPECT_FALSE(engine().Find("S1"));
}

TEST_F(Lifecycle, ReloadingTheCurrentSceneGivesFreshObjects) {
  UseScenes({{{"A", true}}});
  engine().LoadScene(0);
  Frames(1);
  auto first = engine().Find("A");
  engine().LoadScene(0);
  Frames(1);
  auto second = engine().Find("A");
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  // References compare by the object they name, so the two differ although both objects are called
  // "A".
  EXPECT_FALSE(first == second);
}

TEST_F(Lifecycle, FailedSceneBuildKeepsTheCurrentScene) {
  std::vector<SceneEntry> list{
      {"good", [](Engine& e, StagedScene& s, std::string&) {
         SceneBuilder scene(e);
         scene.Object("Good");
         scene.MoveTo(s);
         return true;
       }},
      {"bad", [](Engine& e, StagedScene& s, std::string& err) {
         SceneBuilder scene(e);
         scene.Object("Half").AddComponent<Probe>();
         // The objects are handed over before the failure is returned, so the engine itself has to
         // drop them. "Good" carries no probe, so any event would come from "Half".
         scene.MoveTo(s);
         err = "broken on purpose";
         return false;
       }}};
  engine().SetBuildList(std::move(list));
  engine().LoadScene(0);
  Frames(1);
  engine().LoadScene(1);
  Frames(1);
  EXPECT_EQ(engine().activeSceneIndex(), 0);
  EXPECT_TRUE(engine().Find("Good"));
  EXPECT_FALSE(engine().Find("Half"));
  EXPECT_TRUE(g_events.empty()) << "nothing of a refused scene runs";
  EXPECT_TRUE(Logged(LogLevel::Error, "broken on purpose"));
}

// One component's failure ends its own step only.
class Thrower : public Behaviour {
  WH_COMPONENT(Thrower, Component)
 public:
  // Left unset, so each Update throws at the arrow before any name is changed.
  Ref<GameObject> target;
  void Update() override { target->SetName("never"); }
};
WH_REGISTER_COMPONENT(Thrower)

TEST_F(Lifecycle, AThrownDereferenceIsLoggedWithTypeObjectAndCallbackAndTheNextUpdateRuns) {
  // Created first, so its failure comes before the other object's Update in each pass.
  Make("Bad").AddComponent<Thrower>();
  Make("Next").AddComponent<Probe>();
  Frames(2);
  EXPECT_TRUE(Logged(LogLevel::Error, "Thrower.Update on 'Bad'"));
  EXPECT_THAT(Only("Update"), ElementsAre("Next.Update", "Next.Update"));
}

TEST_F(Lifecycle, ComponentLookupsByBaseTypeAndInParentsAndChildren) {
  GameObject& root = Make("Root");
  GameObject& mid = Make("Mid");
  GameObject& leaf = Make("Leaf");
  mid.transform().SetParent(&root.transform());
  leaf.transform().SetParent(&mid.transform());
  auto rootProbe = root.AddComponent<Probe>();
  auto leafProbe = leaf.AddComponent<Probe>();
  EXPECT_TRUE(root.GetComponent<Component>() == rootProbe) << "lookup by base type";
  EXPECT_TRUE(leaf.GetComponentInParent<Probe>() == leafProbe) << "own object first";
  EXPECT_TRUE(mid.GetComponentInParent<Probe>() == rootProbe);
  EXPECT_EQ(root.GetComponentsInChildren<Probe>().size(), 2u);
  // This takes the leaf out of the active hierarchy as well, so the default search finds only the
  // root's own probe, 1 instead of 2. Passing true counts it again.
  mid.SetActive(false);
  EXPECT_EQ(root.GetComponentsInChildren<Probe>().size(), 1u) << "inactive children are skipped";
  EXPECT_EQ(root.GetComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_FALSE(mid.GetComponent<Thrower>());
}

}  // namespace
