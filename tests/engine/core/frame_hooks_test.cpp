// The per-frame hooks reach exactly the components whose type overrides them, however the
// component was made and wherever in its class chain the override sits, in creation order.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::EngineTest;

namespace {

// Shared by all components of a test, so entries of different objects can be compared in order.
// FrameHooks clears it in its constructor.
std::vector<std::string> g_log;  // "<object>.<hook>"

class Noted : public Behaviour {
  WH_COMPONENT(Noted, Component)
 public:
  std::vector<std::string> seen;

 protected:
  // Records the hook twice: in the component's own list, which the parameterised test reads, and
  // in g_log, which shows the order across objects.
  void Note(const char* hook) {
    seen.push_back(hook);
    g_log.push_back(name() + "." + hook);
  }
};
WH_REGISTER_COMPONENT(Noted)

class UpdateOnly : public Noted {
  WH_COMPONENT(UpdateOnly, Noted)
  void Update() override { Note("Update"); }
};
WH_REGISTER_COMPONENT(UpdateOnly)

class LateOnly : public Noted {
  WH_COMPONENT(LateOnly, Noted)
  void LateUpdate() override { Note("LateUpdate"); }
};
WH_REGISTER_COMPONENT(LateOnly)

// Overrides nothing itself: its base's override still counts.
class FromBase : public LateOnly {
  WH_COMPONENT(FromBase, LateOnly)
};
WH_REGISTER_COMPONENT(FromBase)

// Overrides out of reach of the type test.
class Hidden : public Noted {
  WH_COMPONENT(Hidden, Noted)
 private:
  // Virtual dispatch ignores access, so a call through the base still lands here, while code
  // outside the class cannot name these members.
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
};
WH_REGISTER_COMPONENT(Hidden)

class Every : public Noted {
  WH_COMPONENT(Every, Noted)
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
};
WH_REGISTER_COMPONENT(Every)

// Adds an object with every hook during its first Update.
class Spawner : public Noted {
  WH_COMPONENT(Spawner, Noted)
  void Update() override {
    Note("Update");
    // Without this guard another "E" would be added every frame.
    if (spawned_) return;
    spawned_ = true;
    engine::Engine::Current().CreateObject("E").AddComponent<Every>();
  }
  bool spawned_ = false;
};
WH_REGISTER_COMPONENT(Spawner)

class FrameHooks : public EngineTest {
 protected:
  FrameHooks() {
    g_log.clear();
    engine().SetFixedDeltaTime(engine().frameTime());  // one fixed step a frame
  }
};

struct HookCase {
  const char* name;
  // Puts the component on the given object, or on a copy that takes over its name, and returns it
  // as Noted so the test can read seen whatever the type.
  std::function<Noted&(GameObject&)> add;
  std::vector<std::string> hooks;  // one frame's hooks, in frame order
};
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

template <typename T>
Noted& ByType(GameObject& g) {
  return *g.AddComponent<T>();
}
// Goes from the static name back to the type at run time. The result of Find is dereferenced
// unchecked, so T must be registered, and the cast needs T to derive from Noted.
template <typename T>
Noted& ByRegistry(GameObject& g) {
  return static_cast<Noted&>(g.AddComponent(*TypeRegistry::Find(T::StaticType().name)));
}
// The object passed in only lends its name: the component is added to a separate original and
// reaches the returned object by Instantiate.
template <typename T>
Noted& ByCopy(GameObject& g) {
  GameObject& original = engine::Engine::Current().CreateObject("original");
  original.SetActive(false);  // only the copy runs
  original.AddComponent<T>();
  Ref<GameObject> copy = engine::Engine::Current().Instantiate(original);
  copy->SetName(g.name());
  copy->SetActive(true);
  // Finds the copied component through its base type, so one lookup serves every T.
  return *copy->GetComponent<Noted>();
}

const std::vector<std::string> kLate{"LateUpdate"};
const std::vector<std::string> kHidden{"FixedUpdate", "OnGUI"};
const std::vector<std::string> kEvery{"FixedUpdate", "Update", "LateUpdate", "OnGUI"};

class FrameHookCases : public FrameHooks, public testing::WithParamInterface<HookCase> {};

TEST_P(FrameHookCases, AComponentGetsTheHooksItsTypeOverridesEachFrame) {
  const HookCase& c = GetParam();
  Noted& n = c.add(Make("G"));
  Ref<Noted> ref(&n);
  Frames(1);
  EXPECT_THAT(ref->seen, ElementsAreArray(c.hooks));
  // The list keeps growing, so after 1 + 2 frames it must hold the hooks three times over. For
  // Hidden that is FixedUpdate, OnGUI, repeated to six entries.
  Frames(2);
  std::vector<std::string> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), c.hooks.begin(), c.hooks.end());
  EXPECT_THAT(ref->seen, ElementsAreArray(three));
}
INSTANTIATE_TEST_SUITE_P(Types, FrameHookCases,
                         testing::Values(HookCase{"UpdateByType", ByType<UpdateOnly>, {"Update"}},
                                         HookCase{"UpdateByRegistry", ByRegistry<UpdateOnly>, {"Update"}},
                                         HookCase{"LateByCopy", ByCopy<LateOnly>, kLate},
                                         HookCase{"BaseOverrideByType", ByType<FromBase>, kLate},
                                         HookCase{"BaseOverrideByRegistry", ByRegistry<FromBase>, kLate},
                                         HookCase{"PrivateOverridesByType", ByType<Hidden>, kHidden},
                                         HookCase{"PrivateOverridesByRegistry", ByRegistry<Hidden>, kHidden},
                                         HookCase{"EveryHookByType", ByType<Every>, kEvery},
                                         HookCase{"EveryHookByCopy", ByCopy<Every>, kEvery}),
                         [](const testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

// Each hook is a pass of its own over the objects, so all FixedUpdate entries come before the
// first Update. C creates E in the first frame's Update, yet E is missing even from that frame's
// LateUpdate and OnGUI. From the second frame on it comes last in each pass, because it was
// created last.
TEST_F(FrameHooks, EachHookRunsInCreationOrderAcrossTypesAndAComponentAddedMidFrameJoinsAfterItsStart) {
  Make("A").AddComponent<Every>();
  Make("B").AddComponent<LateOnly>();
  Make("C").AddComponent<Spawner>();
  Make("D").AddComponent<Hidden>();
  Frames(1);
  EXPECT_THAT(g_log, ElementsAre("A.FixedUpdate", "D.FixedUpdate", "A.Update", "C.Update", "A.LateUpdate",
                                 "B.LateUpdate", "A.OnGUI", "D.OnGUI"));
  // Emptied between steps so that each expected list covers a single frame.
  g_log.clear();
  Frames(1);
  EXPECT_THAT(g_log, ElementsAre("A.FixedUpdate", "D.FixedUpdate", "E.FixedUpdate", "A.Update", "C.Update", "E.Update",
                                 "A.LateUpdate", "B.LateUpdate", "E.LateUpdate", "A.OnGUI", "D.OnGUI", "E.OnGUI"));
  g_log.clear();
  // Destroyed between frames, B drops out of the very next one; the others keep their order.
  Destroy(*engine().Find("B"));
  Frames(1);
  EXPECT_THAT(g_log, ElementsAre("A.FixedUpdate", "D.FixedUpdate", "E.FixedUpdate", "A.Update", "C.Update", "E.Update",
                                 "A.LateUpdate", "E.LateUpdate", "A.OnGUI", "D.OnGUI", "E.OnGUI"));
}

}  // namespace
