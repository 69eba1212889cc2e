// Find, copies of templates, random numbers, the math conventions and app services.
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <set>

using namespace engine;
using testing_support::EngineTest;

namespace {

// Carries the kinds of link that a copy has to treat differently: to a child inside the hierarchy,
// to the component itself, to an object outside, and a list that mixes inside and outside.
class Linker : public Behaviour {
  WH_COMPONENT(Linker, Component)
  static void Reflect(engine::TypeBuilder<Linker>& t);
 public:
  Ref<GameObject> child;
  Ref<Linker> self;
  Ref<GameObject> outside;
  std::vector<Ref<GameObject>> list;
  int health = 10;
  int awakes = 0;
  // Left out of WH_FIELDS, so a copy shows the initial 5 whatever the original holds.
  int unregistered = 5;
  void Awake() override { ++awakes; }
};
WH_REGISTER_COMPONENT(Linker)
void Linker::Reflect(TypeBuilder<Linker>& t) {
  // Instantiate carries over what is named here. A field added to the class starts at its initial
  // value in a copy until it is listed as well.
  WH_FIELDS(t, child, self, outside, list, health);
}

using World = EngineTest;

TEST_F(World, FindByNameTagAndTypeSeesActiveObjectsOnly) {
  GameObject& a = Make("Player");
  a.SetTag("Player");
  GameObject& b = Make("Hidden");
  b.SetTag("Player");
  b.SetActive(false);
  GameObject& c = Make("Hand");
  c.transform().SetParent(&a.transform());
  a.AddComponent<Linker>();
  b.AddComponent<Linker>();
  EXPECT_TRUE(engine().FindWithTag("Player") == Ref<GameObject>(&a));
  EXPECT_EQ(engine().FindGameObjectsWithTag("Player").size(), 1u);
  EXPECT_FALSE(engine().Find("Hidden"));
  EXPECT_TRUE(engine().Find("Player/Hand") == Ref<GameObject>(&c));
  // "Hand" exists, but under "Player". A path has to match its parent part too and must not fall
  // back to the last name.
  EXPECT_FALSE(engine().Find("Other/Hand"));
  EXPECT_EQ(FindObjectsOfType<Linker>().size(), 1u);
  b.SetActive(true);
  EXPECT_EQ(FindObjectsOfType<Linker>().size(), 2u);
}

TEST_F(World, InstantiateCopiesRegisteredFieldsAndMovesInternalLinksToTheCopy) {
  GameObject& outside = Make("Outside");
  // Inactive from the start, so Awake does not run on the original and its count can be checked
  // against 0 at the end.
  GameObject& proto = Make("Proto", false);
  GameObject& kid = Make("Kid");
  kid.transform().SetParent(&proto.transform());
  kid.transform().SetLocalPosition({0, 2, 0});
  auto l = proto.AddComponent<Linker>();
  l->child = Ref<GameObject>(&kid);
  l->self = l;
  l->outside = Ref<GameObject>(&outside);
  l->list = {Ref<GameObject>(&kid), Ref<GameObject>(&outside)};
  l->health = 3;
  l->unregistered = 99;

  auto copy = engine().Instantiate(proto, {10, 0, 0}, math::Euler(0, 90, 0));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->activeSelf()) << "the copy keeps the original's own flag";
  copy->SetActive(true);
  auto cl = copy->GetComponent<Linker>();
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->awakes, 1);
  EXPECT_EQ(cl->health, 3);
  EXPECT_EQ(cl->unregistered, 5) << "only registered fields are copied";
  EXPECT_TRUE(cl->self == cl);
  EXPECT_FALSE(cl->child == Ref<GameObject>(&kid));
  EXPECT_TRUE(cl->child->transform().parent() == &copy->transform());
  EXPECT_TRUE(cl->outside == Ref<GameObject>(&outside)) << "links leaving the hierarchy stay";
  // Both named the same child in the original, so both must name the same new object, not two
  // copies of it.
  EXPECT_TRUE(cl->list[0] == cl->child);
  // The child sits at local (0, 2, 0). A quarter turn about the vertical axis leaves that offset
  // unchanged, so the world position is (10, 0, 0) + (0, 2, 0) = (10, 2, 0).
  const Vec3 kidPos = cl->child->transform().position();
  EXPECT_NEAR(kidPos.x, 10, 1e-5);
  EXPECT_NEAR(kidPos.y, 2, 1e-5);
  EXPECT_EQ(l->awakes, 0) << "the inactive original was never created";
}

TEST_F(World, TemplatesAreNeverCreatedNorFoundOnlyCopied) {
  GameObject& t = engine().CreateStagedObject("Apple");
  auto l = t.AddComponent<Linker>();
  engine().AddTemplate("Apple", t);
  Frames(2);
  EXPECT_EQ(l->awakes, 0);
  // The name lookup passes over the template. The same lookup succeeds below only because an
  // active copy with that name exists by then.
  EXPECT_FALSE(engine().Find("Apple"));
  auto copy = Instantiate(*engine().FindTemplate("Apple"), {1, 2, 3}, math::Identity());
  EXPECT_EQ(copy->GetComponent<Linker>()->awakes, 1) << "the copy's components exist on return";
  EXPECT_TRUE(engine().Find("Apple"));
  // Destroying a template has to be without effect, since later copies still need it.
  Destroy(*engine().FindTemplate("Apple"));
  EXPECT_TRUE(engine().FindTemplate("Apple")) << "templates live for the run";
}

TEST(RandomTest, RangesAndSeeding) {
  Rng a(7), b(7);
  std::set<int> ints;
  bool sawTop = false, sawBottom = false;
  // If value() is spread evenly, about two of 20000 draws fall into each outer ten-thousandth that
  // sawTop and sawBottom look for. Another seed or fewer rounds may therefore miss one of them.
  for (int i = 0; i < 20000; ++i) {
    const int v = a.Range(0, 4);
    EXPECT_EQ(v, b.Range(0, 4)) << "same seed, same numbers";
    ints.insert(v);
    const float f = a.Range(5.0f, 10.0f);
    // The result is not needed, but the draw is: `b` has to make the same calls in the same order
    // as `a`, or its sequence would shift and the comparison in the next round would fail.
    b.Range(5.0f, 10.0f);
    ASSERT_GE(f, 5.0f);
    ASSERT_LE(f, 10.0f);
    const Vec3 p = a.insideUnitSphere();
    b.insideUnitSphere();
    ASSERT_LE(glm::length(p), 1.0f + 1e-6f);
    const float u = a.value();
    b.value();
    sawTop |= u > 0.9999f;
    sawBottom |= u < 0.0001f;
  }
  EXPECT_EQ(ints, (std::set<int>{0, 1, 2, 3})) << "the upper bound is excluded";
  EXPECT_TRUE(sawTop && sawBottom);
  // An empty range and a reversed one both give the lower argument back.
  EXPECT_EQ(a.Range(3, 3), 3);
  EXPECT_EQ(a.Range(5, 2), 5);
}

TEST(MathTest, Conventions) {
  auto near = [](Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; };
  EXPECT_TRUE(near(math::RotateAboutUp(math::kForward, 90), math::kRight)) << "positive yaw turns forward to right";
  EXPECT_TRUE(near(math::RotateAboutUp(math::kForward, 45), math::Normalize({1, 0, 1})));
  EXPECT_TRUE(near(math::Rotate(math::LookRotation({1, 0, 0}), math::kForward), {1, 0, 0}));
  // A zero vector has no direction to look in, so the result must be no turn at all.
  EXPECT_TRUE(near(math::Rotate(math::LookRotation({0, 0, 0}), math::kForward), math::kForward));
  // Angles have to come back in the range from 0 up to 360: 350 must return as 350 and not as -10,
  // which describes the same turn but would fail the comparison.
  const std::vector<Vec3> eulers = {{0, 30, 90}, {10, 20, 30}, {0, 0, 0}, {45, 300, 10}, {350, 5, 180}};
  for (const Vec3& e : eulers) EXPECT_TRUE(near(math::EulerAngles(math::Euler(e)), e)) << e.x << " " << e.y << " " << e.z;
  EXPECT_TRUE(near(math::Rotate(math::Euler(90, 0, 0), math::kForward), {0, -1, 0})) << "positive pitch looks down";

  // Halves go to the even neighbour: 25.5 gives 26 but 24.5 gives 24, and -0.5 gives 0. Rounding
  // halves away from zero, as std::round does, would give 25 and -1 for the last two.
  const std::vector<std::pair<float, int>> rounding = {{25.5f, 26}, {24.5f, 24}, {0.5f, 0}, {1.5f, 2}, {-0.5f, 0}, {2.49f, 2}};
  for (auto [v, want] : rounding) EXPECT_EQ(math::RoundToInt(v), want) << v;
  EXPECT_EQ(math::Clamp(5, 0, 3), 3);
  // A factor of 2 is held at 1, so the result stops at the end value instead of running on to 20.
  EXPECT_FLOAT_EQ(math::Lerp(0.0f, 10.0f, 2.0f), 10.0f);
  // A plain division by the length would give (0, 0, 1). Vectors this short have to give zero, so
  // that rounding noise does not turn into a direction.
  EXPECT_TRUE(near(math::Normalize({0, 0, 1e-7f}), {0, 0, 0}));
}

TEST(TransformTest, WorldAndLocalThroughParents) {
  testing_support::QuietOptions();
  Engine e(testing_support::QuietOptions());
  GameObject& p = e.CreateObject("P");
  GameObject& c = e.CreateObject("C");
  p.transform().SetPosition({1, 0, 0});
  p.transform().SetRotation(math::Euler(0, 90, 0));
  p.transform().SetLocalScale({2, 2, 2});
  // With false the child keeps its local values and moves along with its new parent; with true,
  // further down, it keeps its place in the world and its local values change.
  c.transform().SetParent(&p.transform(), false);
  c.transform().SetLocalPosition({0, 0, 1});
  // The local (0, 0, 1) becomes (0, 0, 2) by the scale, (2, 0, 0) by the quarter turn and (3, 0,
  // 0) by the parent's position.
  const Vec3 w = c.transform().position();
  EXPECT_NEAR(w.x, 3, 1e-5);  // forward of a parent turned right, scaled by 2
  EXPECT_NEAR(w.z, 0, 1e-5);
  c.transform().SetPosition({0, 5, 0});
  EXPECT_NEAR(c.transform().position().y, 5, 1e-5);
  c.transform().SetParent(nullptr, true);
  EXPECT_NEAR(c.transform().position().y, 5, 1e-5) << "keeping the world position";
  // The child's own scale of 1 under a parent of 2 was 2 in the world, and it has to carry that
  // itself once the parent is gone.
  EXPECT_NEAR(c.transform().localScale().x, 2, 1e-5);
  // P now hangs under C, so the next line would close a ring. The refusal has to leave C without a
  // parent.
  p.transform().SetParent(&c.transform());
  c.transform().SetParent(&p.transform());
  EXPECT_EQ(c.transform().parent(), nullptr) << "a loop is refused";
}

using AppServices = EngineTest;

TEST_F(AppServices, OpenUrlTakesHttpAndHttpsOnly) {
  std::vector<std::string> opened;
  engine().SetUrlOpener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  // The scheme is accepted in capitals too. Refused are other schemes, a blank or line break
  // inside the address, characters before the scheme, a scheme with nothing after it and the empty
  // string.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/store/apps/details?id=x", true},
      {"HTTP://example.org", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"-https://x", false},
      {"https://", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(Application::OpenURL(url), ok) << url;
  // Counts calls to the opener: a refused address has to be turned away before it gets there, not
  // just answered with false.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_TRUE(Logged(LogLevel::Warning, "OpenURL refused 'file:///etc/passwd'"));
}

class FocusProbe : public Behaviour {
  WH_COMPONENT(FocusProbe, Component)
 public:
  std::vector<bool> seen;
  void OnApplicationFocus(bool f) override { seen.push_back(f); }
};
WH_REGISTER_COMPONENT(FocusProbe)

TEST_F(AppServices, FocusChangesReachEveryActiveComponentThroughTheQueueAndQuitStopsTheLoop) {
  auto on = Make("On").AddComponent<FocusProbe>();
  auto off = Make("Off").AddComponent<FocusProbe>();
  off->gameObject().SetActive(false);
  engine().SetFocus(false);
  EXPECT_TRUE(on->seen.empty()) << "delivered at the next frame's queue step";
  Frames(1);
  // The focus is already lost at this point, so this repeat must add nothing; the list below holds
  // one false and not two.
  engine().SetFocus(false);
  engine().SetFocus(true);
  Frames(1);
  EXPECT_EQ(on->seen, (std::vector<bool>{false, true}));
  EXPECT_TRUE(off->seen.empty());
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);

  Application::Quit();
  // Quit was asked for before the loop starts, so not one of the 100 frames runs and the count
  // stays at the two stepped above.
  engine().Run(100);
  EXPECT_EQ(Time::frameCount(), 2u);
}

// Writes a preference in its disable step. At shutdown a save made before the disable steps would
// miss that value.
class PrefWriter : public Behaviour {
  WH_COMPONENT(PrefWriter, Component)
 public:
  void OnDisable() override { Prefs::SetInt("weapon", -1); }
};
WH_REGISTER_COMPONENT(PrefWriter)

// Leaves a successor behind when it ends, `generations` times over (-1: for ever).
class Heir : public Behaviour {
  WH_COMPONENT(Heir, Component)
 public:
  int generation = 0;
  int generations = 0;
  void OnDestroy() override {
    // Written before the check that ends the chain, so the last heir to be destroyed leaves its
    // own number too.
    Prefs::SetInt("LastHeir", generation);
    // With generations = 3, heirs 0, 1 and 2 each make a successor and heir 3 returns here,
    // leaving LastHeir at 3. With -1 the first condition fails each time, so the chain has no end
    // of its own.
    if (generations >= 0 && generation >= generations) return;
    Ref<Heir> next = Engine::Current().CreateObject("Heir").AddComponent<Heir>();
    next->generation = generation + 1;
    next->generations = generations;
  }
};
WH_REGISTER_COMPONENT(Heir)

TEST(PreferenceMoments, ObjectsMadeByDestroyStepsAtShutdownEndBeforeTheSave) {
  Log::SetConsole(false);
  Log::ClearCapture();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "wh_pref_heirs";
  for (int generations : {3, -1}) {
    SCOPED_TRACE(generations);
    // Both rounds use the same directory. A file left by the first would let the second read a
    // number that it never wrote.
    std::filesystem::remove_all(dir);
    auto o = testing_support::QuietOptions();
    o.dataDir = dir;
    Engine e(std::move(o));
    e.CreateObject("Heir").AddComponent<Heir>()->generations = generations;
    e.Step();
    EXPECT_TRUE(e.Shutdown());
    // A second Preferences object loads the file from disk, so the check sees what was saved and
    // not what the engine held in memory.
    const int last = Preferences(dir / "prefs.json").GetInt("LastHeir", -1);
    if (generations >= 0) {
      EXPECT_EQ(last, generations) << "every heir's destroy step ran before the save";
      EXPECT_EQ(e.objectCount(), 0u);
    } else {
      // Only a lower limit, so the test does not depend on the exact number of rounds after which
      // the engine gives up.
      EXPECT_GT(last, 10);
      EXPECT_TRUE(Log::Contains(LogLevel::Error, "destroy steps kept creating objects")) << "an endless chain is cut off";
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PreferenceMoments, LosingFocusAndShuttingDownSaveWhatWasWritten) {
  Log::SetConsole(false);
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "wh_pref_moments";
  std::filesystem::remove_all(dir);
  {
    auto o = testing_support::QuietOptions();
    o.dataDir = dir;
    Engine e(std::move(o));
    e.CreateObject("W").AddComponent<PrefWriter>();
    Prefs::SetInt("DayCount", 3);
    e.SetFocus(false);
    // SetFocus only queues the change; this frame delivers it, and the save that goes with it has
    // to be done before the file is read below.
    e.Step();
    EXPECT_EQ(Preferences(dir / "prefs.json").GetInt("DayCount"), 3) << "saved when the app lost focus";
    Prefs::SetInt("DayCount", 4);
    e.Shutdown();
  }
  // Loaded after the engine's scope has closed. "weapon" is written nowhere but in the disable
  // step, so finding it shows that the save came after that step.
  Preferences back(dir / "prefs.json");
  EXPECT_EQ(back.GetInt("DayCount"), 4);
  EXPECT_EQ(back.GetInt("weapon"), -1) << "writes made in disable steps at quit reach the file";
  std::filesystem::remove_all(dir);
}

}  // namespace
