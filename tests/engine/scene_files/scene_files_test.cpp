/*
 * Drives the JSON scene reader from text to live objects: each test writes files into a temporary
 * assets folder, registers them as build entries, loads one through the engine and inspects the
 * result. The component types declared first give the reader fields, links and event handlers to
 * fill, and gProbeAwakes counts the probes that came alive. Templates have to be on disk before
 * the load that names them, and UseScenes has to run before Load. Refused inputs come from a table
 * that is run through the engine and then read directly, with both messages compared to the same
 * fragments. The closing test leaves the temporary folder and loads the game's own start scene.
 */
#include "engine/scene_files/scene_files.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "support/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

// ---- test component types: one field of every kind a scene may set ---------------------------

enum class ScMood { Calm = 0, Angry = 1, Sleepy = 2 };

// A plain value nested in a component, both alone and in a list. Its defaults are visible ones, so
// a test can tell a member the file left out from one that was set.
struct ScLoot {
  WH_RECORD(ScLoot)
  std::string item = "stick";
  int count = 1;
  std::vector<int> weights;
};
WH_REGISTER_RECORD(ScLoot)
void ScLoot::Reflect(RecordBuilder<ScLoot>& r) {
  // These names are the keys a scene file may use inside the record. A key that is not among them,
  // such as loot.itm, is refused as an unknown field of ScLoot.
  WH_FIELDS(r, item, count, weights);
}

// A component that carries nothing but an id, so that links to several markers on one object can
// be told apart.
class ScMarker : public Component {
  WH_COMPONENT(ScMarker, Component)
  static void Reflect(engine::TypeBuilder<ScMarker>& t);
 public:
  int id = 0;
};
WH_REGISTER_COMPONENT(ScMarker)
void ScMarker::Reflect(TypeBuilder<ScMarker>& t) {
  WH_FIELDS(t, id);
}

// Global because it must also count probes that a test holds no pointer to, such as ones created
// by mistake from a refused file. The fixture resets it before each test.
int gProbeAwakes = 0;

// Receives each kind of value and link from a file, and also serves as the target of event
// bindings, so one component can show both that a binding was read and that it calls the right
// handler.
class ScProbe : public Component {
  WH_COMPONENT(ScProbe, Component)
  static void Reflect(engine::TypeBuilder<ScProbe>& t);
 public:
  bool flag = false;
  // Non-zero defaults let a test tell a field that was left alone from one that was reset to zero.
  int count = 7;
  float speed = 1.5f;
  double weight = 2.25;
  std::string label = "probe";
  Vec2 size{1, 2};
  Vec3 offset{0, 0, 0};
  Quat turn{1, 0, 0, 0};
  Color tint{};
  ScMood mood = ScMood::Calm;
  Ref<GameObject> target;
  Ref<ScMarker> marker;
  std::vector<Ref<GameObject>> targets;
  std::vector<Ref<ScMarker>> markers;
  ScLoot loot;
  std::vector<ScLoot> drops;
  SceneEvent<> onUse;

  // The next three members are left out of the reflected fields, so no file can set them. They
  // change only when a handler below runs, which makes them a record of what an event called.
  std::vector<std::string> heard;
  float scaleSet = 0;
  int pokes = 0;
  void Awake() override { ++gProbeAwakes; }
  void Say(std::string s) { heard.push_back(std::move(s)); }
  void SetScale(float f) { scaleSet = f; }
  void Poke() { ++pokes; }
};
WH_REGISTER_COMPONENT(ScProbe)
void ScProbe::Reflect(TypeBuilder<ScProbe>& t) {
  // A member takes part in scene files only if it is listed here. A new one that is not added is
  // refused as an unknown field when a file names it.
  WH_FIELDS(t, flag, count, speed, weight, label, size, offset, turn, tint, mood, target, marker, targets, markers, loot, drops,
            onUse);
  // Bindings find their handlers by these names. The three differ in what they take, a string, a
  // float and nothing, so each form of "arg" has a target.
  WH_METHODS(t, Say, SetScale, Poke);
}

// Cannot be constructed because Use is pure virtual, yet it is registered so that its name is
// known. The reader then has to answer "abstract" and not "unknown component type".
class ScTool : public Component {
  WH_COMPONENT(ScTool, Component)
 public:
  virtual void Use() = 0;
};
WH_REGISTER_COMPONENT(ScTool)

namespace {

// A fresh engine over a temporary assets folder per test.
class SceneFilesTest : public ::testing::Test {
 protected:
  SceneFilesTest() : dir_(MakeDir()), engine_(Options(dir_)) { gProbeAwakes = 0; }
  ~SceneFilesTest() override {
    // The error_code overload reports a failed delete without throwing, which must not happen
    // inside a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Takes a path relative to the assets folder and creates the folders on the way. Binary mode
  // keeps the bytes exactly as given, with no newline translation.
  void Write(const std::string& rel, const std::string& text) {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Each text becomes scenes/<name>.json and one build entry, in order.
  void UseScenes(const std::vector<std::pair<std::string, std::string>>& scenes) {
    std::vector<SceneEntry> list;
    for (const auto& [name, text] : scenes) {
      // Empty text writes nothing but still adds the entry. That lets a test register a file it
      // wrote itself, or one that is meant to be missing.
      if (!text.empty()) Write("scenes/" + name + ".json", text);
      const fs::path file = dir_ / "scenes" / (name + ".json");
      // The path is captured by value because the engine keeps the callback after this loop ends.
      // The file is opened when the scene loads, not when it is registered.
      list.push_back({name, [file](Engine& e, StagedScene& s, std::string& err) {
                        return SceneFiles::ReadSceneFile(e, file, s, err);
                      }});
    }
    engine_.SetBuildList(std::move(list));
  }
  // LoadScene only accepts the request, and the checks are made after the Step that follows. A
  // scene whose file is refused still passes the assertion here, so callers must check
  // activeSceneIndex to know whether the load took effect.
  void Load(int index) {
    ASSERT_TRUE(engine_.LoadScene(index));
    engine_.Step();
  }
  // Gives null when the path finds no object, so callers assert on the pointer before using it.
  // With several components of the type on one object, it yields the first.
  template <typename T>
  T* On(const std::string& path) {
    Ref<GameObject> g = engine_.Find(path);
    if (!g) return nullptr;
    return g->GetComponent<T>().Get();
  }
  // Messages quote file text in a printable form: nothing in them may reach a terminal raw.
  static bool AllPrintable(const std::string& s) {
    // Bytes from 0x80 up fail on either kind of char: signed ones are negative and miss the lower
    // bound, unsigned ones miss the upper. A newline fails as well, so a message has to stay on
    // one line.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  }
  // Searches from the newest entry back and returns an empty string when no error was captured.
  // Tests also stream it into assertions to show why a load failed.
  static std::string LastError() {
    for (auto it = Log::Captured().rbegin(); it != Log::Captured().rend(); ++it)
      if (it->level == LogLevel::Error) return it->text;
    return "";
  }

  // Must stay declared before engine_. Members are initialized in declaration order, and
  // Options(dir_) needs the folder to exist when the engine is built.
  fs::path dir_;
  Engine engine_;

 private:
  // Runs before the engine is constructed, so the console is already silent and the capture empty
  // when the engine first has a chance to log.
  static fs::path MakeDir() {
    Log::SetConsole(false);
    Log::ClearCapture();
    return testing_support::MakeTempDir("wh_scene");
  }
  static EngineOptions Options(const fs::path& dir) {
    EngineOptions o = testing_support::QuietOptions();
    o.assetsDir = dir;
    return o;
  }
};

// Player links to Fire and Sleeper, which are listed after it, while each parent comes before its
// children. The null sits in the middle of the list to show that it keeps its place. Sleeper
// combines an inactive object with a disabled component, two states the test takes apart one by
// one.
const char* kWorld = R"({ "objects": [
  { "name": "World", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
  { "name": "Actors", "parent": "World" },
  { "name": "Player", "parent": "World/Actors", "tag": "Player", "layer": 8, "position": [0, 1, 0],
    "components": [ { "component": "ScProbe", "target": "World/Fire", "marker": "World/Fire",
                      "targets": ["World", null, "World/Actors/Player", "World/Fire", "Sleeper"] } ] },
  { "name": "Fire", "parent": "World",
    "components": [ { "component": "ScMarker", "id": 1 }, { "component": "ScMarker", "id": 2 } ] },
  { "name": "Sleeper", "active": false, "components": [ { "component": "ScProbe", "enabled": false, "target": "World" } ] }
] })";

TEST_F(SceneFilesTest, CommitsHierarchyTransformsAndLinksThroughTheBuildList) {
  UseScenes({{"world", kWorld}});
  Load(0);
  // A refused file would leave another index active, and the captured error then says why.
  ASSERT_EQ(engine_.activeSceneIndex(), 0) << LastError();

  Ref<GameObject> player = engine_.Find("World/Actors/Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->tag(), "Player");
  EXPECT_EQ(player->layer(), 8);
  // Local values under a turned, scaled parent: (0,1,0) lands 2 up from the world's origin.
  const Vec3 p = player->transform().position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 2, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);
  // The file's rotation is in degrees: [0, 90, 0] is a quarter turn about up, which brings forward
  // onto +x. The tolerance covers rounding in the trigonometry.
  const Vec3 fwd = engine_.Find("World")->transform().forward();
  EXPECT_NEAR(fwd.x, 1, 1e-4);

  // Forward links name the live objects of the scene; a component link takes the first match.
  auto* probe = On<ScProbe>("World/Actors/Player");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->target.Get(), engine_.Find("World/Fire").Get());
  ASSERT_TRUE(probe->marker);
  EXPECT_EQ(probe->marker->id, 1);
  EXPECT_EQ(&probe->marker->gameObject(), engine_.Find("World/Fire").Get());
  ASSERT_EQ(probe->targets.size(), 5u);
  EXPECT_EQ(probe->targets[0].Get(), engine_.Find("World").Get());
  // The null entry fills its slot with an empty link instead of being dropped, so the entries
  // after it keep their indices.
  EXPECT_FALSE(probe->targets[1].HoldsReference());
  EXPECT_EQ(probe->targets[2].Get(), player.Get());
  EXPECT_EQ(probe->targets[3].Get(), engine_.Find("World/Fire").Get());

  // Only the active object's probe was created; the sleeper's waits for its object.
  EXPECT_EQ(gProbeAwakes, 1);
  GameObject* sleeper = probe->targets[4].Get();
  ASSERT_NE(sleeper, nullptr);
  EXPECT_FALSE(sleeper->activeInHierarchy());
  auto* dozing = sleeper->GetComponent<ScProbe>().Get();
  ASSERT_NE(dozing, nullptr);
  // Links are resolved for inactive objects too: this one is already in place though the probe has
  // not had its Awake yet.
  EXPECT_EQ(dozing->target.Get(), engine_.Find("World").Get());
  sleeper->SetActive(true);
  // Awake follows the object's activation, not the component's own enabled flag: the count goes
  // from 1 to 2 although this probe was placed disabled and stays so.
  EXPECT_EQ(gProbeAwakes, 2);
  EXPECT_FALSE(dozing->isActiveAndEnabled());  // placed disabled
}

TEST_F(SceneFilesTest, SetsEveryValueKindAndKeepsDefaultsForTheRest) {
  UseScenes({{"values", R"({ "objects": [
    { "name": "Box", "components": [ { "component": "ScMarker", "id": 4 } ] },
    { "name": "All", "components": [ { "component": "ScProbe",
        "flag": true, "count": -12, "speed": 3, "weight": 0.125, "label": "ember",
        "size": [3, 4], "offset": [1, 2, 3], "turn": [0, 90, 0],
        "tint": "#FF800040", "mood": 2,
        "loot": { "item": "flint", "weights": [5, 6] },
        "drops": [ { "count": 3 }, { "item": "bone" } ],
        "onUse": [ { "object": "All", "component": "ScProbe", "method": "Say", "arg": "hi" },
                   { "object": "All", "component": "ScProbe", "method": "SetScale", "arg": 3 },
                   { "object": "All", "component": "ScProbe", "method": "Poke" } ] } ] },
    { "name": "Plain", "components": [ { "component": "ScProbe", "tint": [0.5, 0.25, 1] } ] }
  ] })"}});
  Load(0);
  auto* all = On<ScProbe>("All");
  ASSERT_NE(all, nullptr) << LastError();
  EXPECT_TRUE(all->flag);
  EXPECT_EQ(all->count, -12);
  // The file writes 3 without a decimal point, and a float field accepts it. The reverse is
  // refused: 1.5 for an int is an error in the table below.
  EXPECT_FLOAT_EQ(all->speed, 3);
  EXPECT_DOUBLE_EQ(all->weight, 0.125);
  EXPECT_EQ(all->label, "ember");
  EXPECT_EQ(all->size, Vec2(3, 4));
  EXPECT_EQ(all->offset, Vec3(1, 2, 3));
  const Vec3 turned = all->turn * math::kForward;  // a quarter turn about up faces +x
  EXPECT_NEAR(turned.x, 1, 1e-5);
  // Eight hex digits are read as red, green, blue, alpha: FF is 255, 80 is 128, 00 is 0 and 40 is
  // 64.
  EXPECT_EQ(all->tint, Color::FromBytes(255, 128, 0, 64));
  // An enum field takes the number of its value, here 2.
  EXPECT_EQ(all->mood, ScMood::Sleepy);
  EXPECT_EQ(all->loot.item, "flint");
  EXPECT_EQ(all->loot.count, 1);  // not in the file
  EXPECT_EQ(all->loot.weights, (std::vector<int>{5, 6}));
  // Each element starts from a new ScLoot and not from the one before it, so the first keeps the
  // default item although it sets the count.
  ASSERT_EQ(all->drops.size(), 2u);
  EXPECT_EQ(all->drops[0].count, 3);
  EXPECT_EQ(all->drops[0].item, "stick");
  EXPECT_EQ(all->drops[1].item, "bone");

  // Runs the three bindings read from the file. They name the object that holds the event, so all
  // their effects land on this same probe.
  all->onUse.Invoke();
  EXPECT_EQ(all->heard, (std::vector<std::string>{"hi"}));
  EXPECT_FLOAT_EQ(all->scaleSet, 3);  // an integer literal feeds a float handler
  EXPECT_EQ(all->pokes, 1);

  // Construction defaults stay for every field the file leaves out.
  auto* plain = On<ScProbe>("Plain");
  ASSERT_NE(plain, nullptr);
  // Defaults are compared with a newly built probe instead of literals, so changing one in the
  // class needs no edit here. This one never belongs to an object and does not count as an Awake.
  const ScProbe fresh;
  // Three numbers set the colour and leave alpha at 1.
  EXPECT_EQ(plain->tint, (Color{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(plain->flag, fresh.flag);
  EXPECT_EQ(plain->count, fresh.count);
  EXPECT_EQ(plain->speed, fresh.speed);
  EXPECT_EQ(plain->weight, fresh.weight);
  EXPECT_EQ(plain->label, fresh.label);
  EXPECT_EQ(plain->size, fresh.size);
  EXPECT_EQ(plain->turn, fresh.turn);
  EXPECT_EQ(plain->mood, fresh.mood);
  EXPECT_FALSE(plain->target.HoldsReference());
  EXPECT_EQ(plain->loot.item, "stick");
  EXPECT_TRUE(plain->onUse.bindings().empty());
  EXPECT_TRUE(plain->enabled());
}

// The links and the binding use paths that start at the template's own root. Each copy has to turn
// them into links to its own objects, whatever the copy is called. Ids 1 and 2 on the root and 9
// on the child show which marker a link reached.
const char* kCampfire = R"({ "objects": [
  { "name": "Campfire", "tag": "Fire", "components": [
      { "component": "ScProbe", "count": 3, "label": "template", "target": "Campfire/Flame", "marker": "Campfire/Flame",
        "onUse": [ { "object": "Campfire", "component": "ScProbe", "method": "Poke" } ] },
      { "component": "ScMarker", "id": 1 }, { "component": "ScMarker", "id": 2 } ] },
  { "name": "Flame", "parent": "Campfire", "position": [0, 1, 0], "components": [ { "component": "ScMarker", "id": 9 } ] }
] })";

TEST_F(SceneFilesTest, PlacesTemplatesWithOverridesAndCopiesThemAtRuntime) {
  Write("templates/Campfire.json", kCampfire);
  // The js delimiter is required: the name Fire (2) is followed by a quote, and a plain raw string
  // would end at that parenthesis and quote.
  UseScenes({{"camp", R"js({ "objects": [
    { "name": "Camp" },
    { "template": "Campfire", "name": "Fire (2)", "parent": "Camp", "position": [4, 0, 9], "active": true,
      "components": [ { "component": "ScProbe", "count": 5, "targets": ["Camp", "Camp/Fire (2)/Flame"] },
                      { "component": "ScMarker" }, { "component": "ScMarker", "id": 20 } ] },
    { "name": "Spawner", "components": [ { "component": "ScProbe", "target": "template:Campfire" } ] }
  ] })js"}});
  Load(0);
  Ref<GameObject> placed = engine_.Find("Camp/Fire (2)");
  ASSERT_TRUE(placed) << LastError();
  // The placement gives no tag, so the template's stays.
  EXPECT_EQ(placed->tag(), "Fire");
  EXPECT_EQ(placed->transform().localPosition(), Vec3(4, 0, 9));
  auto* probe = placed->GetComponent<ScProbe>().Get();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->count, 5);             // overridden
  EXPECT_EQ(probe->label, "template");    // from the template
  Ref<GameObject> flame = engine_.Find("Camp/Fire (2)/Flame");
  ASSERT_TRUE(flame);
  // Written as Campfire/Flame in the template, the link now names the Flame under this copy,
  // although the copy's root has another name.
  EXPECT_EQ(probe->target.Get(), flame.Get());
  EXPECT_EQ(probe->marker->id, 9);
  // Links given in an override use the paths of the scene and may reach into the copy being
  // placed.
  EXPECT_EQ(probe->targets[1].Get(), flame.Get());
  // Override entries match components by type and order. The scene's first ScMarker entry sets
  // nothing and is there only to step past the first marker, so that id 20 reaches the second.
  auto markers = placed->GetComponents<ScMarker>();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0]->id, 1);   // the first entry of a type overrides the first such component
  EXPECT_EQ(markers[1]->id, 20);  // the second entry the second
  probe->onUse.Invoke();
  EXPECT_EQ(probe->pokes, 1);  // the binding moved to the copy along with the links

  // The template stays out of the scene and is read once per run.
  auto* spawner = On<ScProbe>("Spawner");
  ASSERT_NE(spawner, nullptr);
  // A "template:" link yields the template object itself, not a copy, so a component can hold it
  // and make copies later.
  GameObject* tmpl = spawner->target.Get();
  ASSERT_NE(tmpl, nullptr);
  EXPECT_TRUE(tmpl->isTemplate());
  EXPECT_FALSE(engine_.Find("Campfire"));
  EXPECT_EQ(SceneFiles::GetTemplate(engine_, "Campfire").Get(), tmpl);
  EXPECT_EQ(gProbeAwakes, 2);  // the placed copy and the spawner, never the template

  Ref<GameObject> copy = engine_.Instantiate(*tmpl, Vec3(1, 0, 1), math::Identity());
  ASSERT_TRUE(copy);
  auto* copied = copy->GetComponent<ScProbe>().Get();
  // The template's own 3, not the 5 that the placement gave: overrides change the placed copy and
  // leave the template as it was read.
  EXPECT_EQ(copied->count, 3);
  ASSERT_TRUE(copied->target);
  // Flame is the only child of the new copy. Both links must lead to it and not to the template's
  // Flame or the one placed in the scene.
  EXPECT_EQ(copied->target.Get(), &copy->transform().children()[0]->gameObject());
  EXPECT_EQ(&copied->marker->gameObject(), copied->target.Get());
  EXPECT_EQ(gProbeAwakes, 3);
}

// A link to a component may end in "#N", counted from 0. Without it the first match is taken, so
// "Sfx" and "Sfx#0" name the same marker.
TEST_F(SceneFilesTest, ComponentLinksPickTheNthComponentOfTheirType) {
  Write("templates/Campfire.json", kCampfire);
  UseScenes({{"sfx", R"({ "objects": [
    { "name": "Sfx", "components": [ { "component": "ScMarker", "id": 1 }, { "component": "ScProbe" },
                                     { "component": "ScMarker", "id": 2 }, { "component": "ScMarker", "id": 3 } ] },
    { "name": "Player", "components": [ { "component": "ScProbe",
        "markers": ["Sfx", "Sfx#1", "Sfx#0", "Sfx#2", null, "template:Campfire#1", "Sfx/Ember#0"] } ] },
    { "name": "Ember", "parent": "Sfx", "components": [ { "component": "ScMarker", "id": 9 } ] }
  ] })"}});
  Load(0);
  auto* player = On<ScProbe>("Player");
  ASSERT_NE(player, nullptr) << LastError();
  std::vector<int> ids;
  // An empty link becomes -1, an id no marker here uses, so the null entry shows up in its place
  // in the list.
  for (const Ref<ScMarker>& m : player->markers) ids.push_back(m ? m->id : -1);
  // The probe between the markers does not count: the index runs over the link's type only.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 1, 3, -1, 2, 9}));
  // Id 2 exists both on Sfx and in the Campfire template, so the id alone does not prove which
  // marker slot 5 holds.
  EXPECT_TRUE(player->markers[5]->gameObject().isTemplate());
}

// ---- refused files -------------------------------------------------------------------

struct BadFile {
  // Also becomes the last part of the generated test's name, so it must be unique in the table and
  // made of letters and digits.
  const char* name;
  const char* text;  // nullptr: the file is missing
  // Fragments that must all appear in the single error message, which lets a row pin down the
  // place and the reason without fixing the full wording.
  std::vector<std::string> mentions;
  // Template name to file text, written before the load. The empty default lets rows without
  // templates leave it out.
  std::map<std::string, std::string> templates = {};
};

// Googletest finds this overload by the argument's type and prints the row's name in reports.
// Without it the struct would be dumped as raw bytes, so it must stay in the same namespace as
// BadFile.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class RefusedFiles : public SceneFilesTest, public ::testing::WithParamInterface<BadFile> {};

// Each row starts from a good scene, because the rule under test is all or nothing: a refused file
// leaves the running scene as it was and adds nothing to it.
TEST_P(RefusedFiles, AreRefusedWithOneMessageAndThePreviousSceneStays) {
  const BadFile& bad = GetParam();
  for (const auto& [name, text] : bad.templates) Write("templates/" + name + ".json", text);
  // The bad file is written here, and UseScenes gets empty text for it. A row with null text
  // therefore leaves an entry whose file does not exist.
  if (bad.text) Write("scenes/bad.json", bad.text);
  UseScenes({{"good", R"({ "objects": [ { "name": "Keeper", "components": [ { "component": "ScProbe" } ] } ] })"},
             {"bad", ""}});
  Load(0);
  ASSERT_TRUE(engine_.Find("Keeper"));
  const size_t before = engine_.objectCount();
  // Cleared after the good scene is up, so the count of one error below belongs to the bad load
  // alone.
  Log::ClearCapture();

  Load(1);
  EXPECT_EQ(engine_.activeSceneIndex(), 0);
  EXPECT_TRUE(engine_.Find("Keeper"));
  // An equal count shows that objects staged before the error was met did not stay in the engine.
  EXPECT_EQ(engine_.objectCount(), before);
  EXPECT_EQ(gProbeAwakes, 1);  // nothing of the bad file was created
  // One fault gives one message, even when it lies in a template: the inner error becomes part of
  // the outer one and is not logged separately.
  ASSERT_EQ(Log::Count(LogLevel::Error), 1u);
  const std::string error = LastError();
  EXPECT_NE(error.find("assets/scenes/bad.json"), std::string::npos) << error;
  EXPECT_TRUE(AllPrintable(error)) << error;
  for (const std::string& m : bad.mentions) EXPECT_NE(error.find(m), std::string::npos) << "no \"" << m << "\" in: " << error;

  // The same text read directly gives the same one message.
  if (bad.text) {
    StagedScene staged;
    std::string direct;
    EXPECT_FALSE(SceneFiles::ReadScene(engine_, bad.text, "bad.json", staged, direct));
    // A refused read may already have staged objects, and they remain the caller's to discard.
    engine_.DiscardStaged(staged.objects);
    for (const std::string& m : bad.mentions) EXPECT_NE(direct.find(m), std::string::npos) << direct;
  }
}

// Templates T01..Tn, each placing `copies` copies of the next under its root.
std::map<std::string, std::string> TemplateChain(int n, int copies) {
  // Pads to two digits, so 9 gives T09 and 10 gives T10. That fits chains of up to 99 templates.
  auto name = [](int i) { return std::string(i < 10 ? "T0" : "T") + std::to_string(i); };
  std::map<std::string, std::string> files;
  for (int i = 1; i <= n; ++i) {
    std::string text = R"({ "objects": [ { "name": ")" + name(i) + "\" }";
    // The last template places nothing, which ends the chain. TemplateChain(2, 1) gives T01 a root
    // and one placement of T02 with parent T01, and T02 just a root. With two copies each level
    // doubles: a chain of 20 would put 2^20 - 1 = 1048575 objects under T01, far past the cap of
    // 100000.
    for (int c = 0; c < copies && i < n; ++c) text += R"(, { "template": ")" + name(i + 1) + R"(", "parent": ")" + name(i) + "\" }";
    files[name(i)] = text + " ] }";
  }
  return files;
}

// These two templates form a cycle through links alone, with no placement. Following a "template:"
// link loads that template as well, so links have to take part in the cycle check.
const char* kCycleA = R"({ "objects": [ { "name": "A", "components": [ { "component": "ScProbe", "target": "template:B" } ] } ] })";
const char* kCycleB = R"({ "objects": [ { "name": "B", "components": [ { "component": "ScProbe", "target": "template:A" } ] } ] })";
// Here the cycle comes from placement. The inner entry has a parent, so the file still has a
// single root and is refused for the cycle only.
const char* kSelfPlacing = R"({ "objects": [ { "name": "Nest" }, { "template": "Nest", "parent": "Nest" } ] })";

// Some rows form pairs that mark a boundary. 1e999 does not fit a double and is already a JSON
// error, while 1e300 fits a double but not a float and is blamed on the field. 3000000000 is a
// whole number above the int limit of 2147483647. A parent must be listed before its child,
// although links may point forward. The chain of 40 stops at T33, the first template past 32
// levels, and its message shortens the path to the first four names, a count of 25 and the last
// four, 33 in all.
INSTANTIATE_TEST_SUITE_P(
    SceneFilesTest, RefusedFiles,
    ::testing::Values(
        BadFile{"InvalidJson", R"({ "objects": [ { "name": "Hut",, } ] })", {"invalid JSON", "line 1, column"}},
        BadFile{"MissingFile", nullptr, {"no such file"}},
        BadFile{"NumberTooLarge", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "weight": 1e999 } ] } ] })",
                {"invalid JSON", "1e999"}},
        BadFile{"TopLevelNotAnObject", "[1, 2]", {"expected an object"}},
        BadFile{"UnknownType", R"({ "objects": [ { "name": "World" }, { "name": "Hut", "parent": "World", "components": [ { "component": "ScNope" } ] } ] })",
                {"object 'World/Hut'", "component 'ScNope'", "unknown component type"}},
        BadFile{"AbstractType", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScTool" } ] } ] })",
                {"object 'Hut'", "component 'ScTool'", "abstract"}},
        BadFile{"UnknownField", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "speeed": 2 } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'speeed'", "unknown field"}},
        BadFile{"WrongValueType", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "speed": "fast" } ] } ] })",
                {R"(object 'Hut', component 'ScProbe', field 'speed': expected a number, got "fast")"}},
        BadFile{"FractionForInt", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "count": 1.5 } ] } ] })",
                {"field 'count'", "expected an integer, got 1.5"}},
        BadFile{"IntOutOfRange", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "count": 3000000000 } ] } ] })",
                {"field 'count'", "3000000000 is outside the int range"}},
        BadFile{"FloatOutOfRange", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "speed": 1e300 } ] } ] })",
                {"field 'speed'", "outside the float range"}},
        BadFile{"BadColor", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "tint": "#12345G" } ] } ] })",
                {"field 'tint'", "#RRGGBB"}},
        BadFile{"BadListElement", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "targets": ["Hut", 5] } ] } ] })",
                {"field 'targets[1]'", "got 5"}},
        BadFile{"UnknownRecordField", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "loot": { "itm": "x" } } ] } ] })",
                {"field 'loot.itm'", "unknown field of ScLoot"}},
        BadFile{"LinkToMissingObject", R"({ "objects": [ { "name": "World" }, { "name": "Hut", "parent": "World", "components": [ { "component": "ScProbe", "target": "World/Nowhere" } ] } ] })",
                {"object 'World/Hut', component 'ScProbe', field 'target'", "no object 'World/Nowhere'"}},
        BadFile{"MissingParent", R"({ "objects": [ { "name": "Hut", "parent": "Later" }, { "name": "Later" } ] })",
                {"object 'Later/Hut', field 'parent'", "no object 'Later'"}},
        BadFile{"AmbiguousPath", R"({ "objects": [ { "name": "Twin" }, { "name": "Twin" }, { "name": "Hut", "components": [ { "component": "ScProbe", "target": "Twin" } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'target'", "more than one object"}},
        BadFile{"ComponentLinkWithoutComponent", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "marker": "Hut" } ] } ] })",
                {"field 'marker'", "'Hut' has no ScMarker"}},
        BadFile{"ComponentIndexOutOfRange", R"({ "objects": [ { "name": "Sfx", "components": [ { "component": "ScMarker" }, { "component": "ScMarker" } ] },
                                                  { "name": "Hut", "components": [ { "component": "ScProbe", "markers": ["Sfx#1", "Sfx#5"] } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'markers[1]'", "'Sfx#5': 'Sfx' has 2 ScMarker component(s)"}},
        BadFile{"ComponentIndexNotANumber", R"({ "objects": [ { "name": "Sfx", "components": [ { "component": "ScMarker" } ] },
                                                  { "name": "Hut", "components": [ { "component": "ScProbe", "marker": "Sfx#x" } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'marker'", "'Sfx#x': after '#' comes the index", "not 'x'"}},
        BadFile{"ComponentIndexWithASign", R"({ "objects": [ { "name": "Sfx", "components": [ { "component": "ScMarker" } ] },
                                                 { "name": "Hut", "components": [ { "component": "ScProbe", "marker": "Sfx#-1" } ] } ] })",
                {"field 'marker'", "not '-1'"}},
        BadFile{"ObjectLinkWithComponentIndex", R"({ "objects": [ { "name": "Sfx" },
                                                      { "name": "Hut", "components": [ { "component": "ScProbe", "target": "Sfx#1" } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'target'", "'Sfx#1': \"#N\" picks a component, but this field links to an object"}},
        BadFile{"BindingToMissingMethod", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "onUse": [ { "object": "Hut", "component": "ScProbe", "method": "Shout" } ] } ] } ] })",
                {"field 'onUse[0]'", "ScProbe has no handler 'Shout'"}},
        BadFile{"BindingArgOfWrongKind", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "onUse": [ { "object": "Hut", "component": "ScProbe", "method": "Say", "arg": 3 } ] } ] } ] })",
                {"field 'onUse[0].arg'", "ScProbe.Say takes a string"}},
        BadFile{"BindingToObjectWithoutComponent", R"({ "objects": [ { "name": "Box" }, { "name": "Hut", "components": [ { "component": "ScProbe", "onUse": [ { "object": "Box", "component": "ScProbe", "method": "Poke" } ] } ] } ] })",
                {"field 'onUse[0]'", "'Box' has no ScProbe"}},
        BadFile{"UnknownObjectKey", R"({ "objects": [ { "name": "Hut", "positon": [1, 2, 3] } ] })", {"object 'Hut'", "unknown key 'positon'"}},
        BadFile{"ControlBytesInNamesAndKeys", R"({ "objects": [ { "name": "Hut\u0000x", "colour\u001b[31m": 1 } ] })",
                {"object 'Hut\\x00x'", "unknown key 'colour\\x1b[31m'"}},
        BadFile{"ControlBytesInAValue", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "speed": "a\u0000\u0007b" } ] } ] })",
                {"field 'speed'", "got \"a\\x00\\x07b\""}},
        BadFile{"UnknownTopLevelKey", R"({ "objects": [], "object": [] })", {"unknown key 'object'"}},
        BadFile{"LayerOutOfRange", R"({ "objects": [ { "name": "Hut", "layer": 32 } ] })", {"object 'Hut', field 'layer'"}},
        BadFile{"ShortPosition", R"({ "objects": [ { "name": "Hut", "position": [1, 2] } ] })", {"object 'Hut', field 'position'", "[x, y, z]"}},
        BadFile{"TemplateCycle", R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "target": "template:A" } ] } ] })",
                {"object 'Hut', component 'ScProbe', field 'target'", "template cycle: A -> B -> A"}, {{"A", kCycleA}, {"B", kCycleB}}},
        BadFile{"TemplatePlacingItself", R"({ "objects": [ { "template": "Nest" } ] })", {"field 'template'", "template cycle: Nest -> Nest"},
                {{"Nest", kSelfPlacing}}},
        BadFile{"TemplatesNestedTooDeep", R"({ "objects": [ { "template": "T01", "name": "Hut" } ] })",
                {"object 'Hut', field 'template': templates nest more than 32 deep: "
                 "T01 -> T02 -> T03 -> T04 -> ... (25 more) -> T30 -> T31 -> T32 -> T33"},
                TemplateChain(40, 1)},
        BadFile{"TemplatesDoublingPastTheCap", R"({ "objects": [ { "template": "T01", "name": "Hut" } ] })",
                {"object 'Hut', field 'template': assets/templates/T0", "field 'template': placing template 'T0",
                 "would take this load past 100000 staged objects"},
                TemplateChain(20, 2)},
        BadFile{"BadTemplateName", R"({ "objects": [ { "template": "../secret", "name": "Hut" } ] })",
                {"object 'Hut', field 'template'", "'../secret' is not a template name"}},
        BadFile{"MissingTemplate", R"({ "objects": [ { "template": "Ghost", "name": "Hut" } ] })",
                {"object 'Hut', field 'template'", "assets/templates/Ghost.json: no such file"}},
        BadFile{"BrokenTemplate", R"({ "objects": [ { "template": "Broken", "name": "Hut" } ] })",
                {"object 'Hut', field 'template'", "assets/templates/Broken.json: object 'Broken', component 'ScProbe', field 'count'"},
                {{"Broken", R"({ "objects": [ { "name": "Broken", "components": [ { "component": "ScProbe", "count": "x" } ] } ] })"}}},
        BadFile{"OverrideOfComponentTheTemplateLacks", R"({ "objects": [ { "template": "Bare", "name": "Hut", "components": [ { "component": "ScProbe" } ] } ] })",
                {"object 'Hut', component 'ScProbe'", "has no such component"}, {{"Bare", R"({ "objects": [ { "name": "Bare" } ] })"}}}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// ---- inputs that must not crash ------------------------------------------------------------

TEST_F(SceneFilesTest, SurvivesHostileInput) {
  // Brackets that never close: a parser that recurses once per bracket could run out of stack long
  // before it reaches the end of the text.
  const std::string deep(200000, '[');
  // Unlike the text above, these brackets are balanced, so the file is well-formed JSON and must
  // be refused without its depth causing a crash.
  const std::string deepField = R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "targets": )" +
                                std::string(100000, '[') + std::string(100000, ']') + "} ] } ] }";
  const std::vector<std::string> inputs = {
      "",
      "null",
      "\"objects\"",
      deep,
      "{\"objects\": " + deep,
      deepField,
      R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "weight": 1e999 } ] } ] })",
      R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "count": 123456789012345678901234567890 } ] } ] })",
      R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "mood": -99999999999 } ] } ] })",
      R"({ "objects": [ 7, { "name": 5 } ] })",
      R"({ "objects": [ { "name": "Hut", "components": [ 1 ] } ] })",
      R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "target": "template:" } ] } ] })",
      R"({ "objects": [ { "name": "Hut", "components": [ { "component": "ScProbe", "target": "/" } ] } ] })",
      std::string("{\"objects\": [ { \"name\": \"\xff\xfe\" } ] }"),
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Failures are marked with the input's index, since some of the texts are far too long to
    // print.
    SCOPED_TRACE(i);
    StagedScene staged;
    std::string error;
    EXPECT_FALSE(SceneFiles::ReadScene(engine_, inputs[i], "hostile.json", staged, error));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the name passed to ReadScene.
    EXPECT_EQ(error.rfind("hostile.json: ", 0), 0u) << error;
    engine_.DiscardStaged(staged.objects);
  }
  // Checked once after all inputs, so an object left behind by any of them fails the test.
  EXPECT_EQ(engine_.objectCount(), 0u);
}

// The accepted side of the depth limit: 32 levels load, while the table above shows the 33rd being
// refused.
TEST_F(SceneFilesTest, TemplatesNestUpToTheLimit) {
  for (const auto& [name, text] : TemplateChain(32, 1)) Write("templates/" + name + ".json", text);
  UseScenes({{"deep", R"({ "objects": [ { "template": "T01" } ] })"}});
  Load(0);
  ASSERT_EQ(engine_.activeSceneIndex(), 0) << LastError();
  // Each of the 32 templates adds one object to the placed copy. The templates themselves are held
  // in memory too but are not part of this count.
  EXPECT_EQ(engine_.objectCount(), 32u);
  Ref<GameObject> last = engine_.Find("T32");
  ASSERT_TRUE(last);
  // T32 was found by its bare name, so the root is checked to prove that it hangs in the placed
  // chain. The placement gives no name, and the root keeps T01.
  EXPECT_EQ(last->transform().root().gameObject().name(), "T01");
}

TEST_F(SceneFilesTest, TemplateNamesThatCouldLeaveTheFolderAreRefused) {
  // This file really exists one level above the templates folder, so "../secret" has to be turned
  // down for its name and not because nothing was found.
  Write("secret.json", R"({ "objects": [ { "name": "Secret" } ] })");
  // Separators of both kinds are refused, and so are two dots in a row anywhere in the name, even
  // in "x..y", which would not leave the folder.
  for (const std::string name : {"", "../secret", "a/b", "a\\b", "..", "x..y"}) {
    std::string error;
    EXPECT_FALSE(SceneFiles::GetTemplate(engine_, name, &error)) << name;
    EXPECT_NE(error.find("is not a template name"), std::string::npos) << error;
  }
  std::string error;
  // The explicit length keeps the zero byte and the b after it; built from the literal alone, the
  // string would end at a. The message then shows that byte as \x00.
  EXPECT_FALSE(SceneFiles::GetTemplate(engine_, std::string("a\0b", 3), &error));
  EXPECT_EQ(error.rfind("'a\\x00b' is not a template name", 0), 0u) << error;
  // Without an error slot the refusal is logged.
  EXPECT_FALSE(SceneFiles::GetTemplate(engine_, "../secret"));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "'../secret' is not a template name"));

  // A template stands for one object and its children, so a file with two roots is refused even
  // though it would be a valid scene.
  Write("templates/Pair.json", R"({ "objects": [ { "name": "One" }, { "name": "Two" } ] })");
  EXPECT_FALSE(SceneFiles::GetTemplate(engine_, "Pair", &error));
  EXPECT_NE(error.find("one root object, the file has 2"), std::string::npos) << error;
}

// ---- the build list ---------------------------------------------------------------------------

TEST_F(SceneFilesTest, LoadBuildListNamesScenesByStemAndLoadsThem) {
  // An empty object list is a valid scene.
  Write("scenes/start.json", R"({ "objects": [] })");
  Write("scenes/levels/forest.json", R"({ "objects": [ { "name": "Oak" } ] })");
  // The scene's name is the file name without folders or extension, so scenes/levels/forest.json
  // becomes forest. Its index is its place in this list.
  Write("build.json", R"({ "scenes": ["scenes/start.json", "scenes/levels/forest.json"] })");
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine_)) << LastError();
  ASSERT_EQ(engine_.buildList().size(), 2u);
  EXPECT_EQ(engine_.buildList()[0].name, "start");
  EXPECT_EQ(engine_.buildList()[1].name, "forest");
  Load(1);
  EXPECT_EQ(engine_.activeSceneIndex(), 1);
  EXPECT_TRUE(engine_.Find("Oak"));
}

TEST_F(SceneFilesTest, LoadBuildListRefusesBadListsAndKeepsTheOldOne) {
  // A real scene file, so that rows which name it fail for the fault they are about and not for a
  // missing file.
  Write("scenes/start.json", R"({ "objects": [] })");
  // Pairs the text of build.json with a fragment of the expected error. A null text stands for no
  // file at all.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {nullptr, "no such file"},
      {R"({ "scenes": ["scenes/start.json", })", "invalid JSON: parse error at line 1"},
      {R"(["scenes/start.json"])", "expected an object"},
      {R"({ "scenes": "scenes/start.json" })", "expected a list of scene paths"},
      {R"({ "scenes": [] })", "lists no scene"},
      {R"({ "scenes": [3] })", "'scenes'[0]: expected a path, got 3"},
      {R"({ "scenes": ["scenes/start.json", "scenes/missing.json"] })", "'scenes'[1]: no file assets/scenes/missing.json"},
      {R"({ "scenes": ["../outside.json"] })", "not a path inside the assets folder"},
      {R"({ "scenes": ["/etc/passwd"] })", "not a path inside the assets folder"},
      {R"({ "scene": ["scenes/start.json"] })", "unknown key 'scene'"},
      {R"({ "scenes": ["scenes/a\u0000b.json"] })", "'scenes'[0]: 'scenes/a\\x00b.json' is not a path inside the assets folder"},
      {R"({ "scenes": ["scenes/\u001b[2Jgone.json"] })", "'scenes'[0]: no file assets/scenes/\\x1b[2Jgone.json"},
  };
  for (const auto& [text, mention] : cases) {
    SCOPED_TRACE(mention);
    std::error_code ec;
    // Removes the previous row's file, so a null row really finds none. In the first round there
    // is nothing to delete, and the error_code overload lets that pass without an exception.
    fs::remove(dir_ / "build.json", ec);
    if (text) Write("build.json", text);
    Log::ClearCapture();
    EXPECT_FALSE(SceneFiles::LoadBuildList(engine_));
    const std::string error = LastError();
    // Messages name files relative to "assets/", so the same prefix is expected although the
    // folder here is a temporary one with another path.
    EXPECT_EQ(error.rfind("assets/build.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(mention), std::string::npos) << error;
    EXPECT_TRUE(AllPrintable(error)) << error;
    // The list is taken whole or not at all: the row whose first scene exists and whose second is
    // missing must not leave the first one behind.
    EXPECT_TRUE(engine_.buildList().empty());
  }
}

// The game's own build list and start scene.
TEST(GameAssets, BuildListStartsWithTheStartScene) {
  Log::SetConsole(false);
  Engine e(testing_support::QuietOptions());
  ASSERT_TRUE(SceneFiles::LoadBuildList(e));
  ASSERT_FALSE(e.buildList().empty());
  EXPECT_EQ(e.buildList()[0].name, "start");
  ASSERT_TRUE(e.LoadScene(0));
  e.Step();
  // The index becomes 0 only if the start scene's file was accepted, which means every component
  // type and field it names is known to this test program.
  EXPECT_EQ(e.activeSceneIndex(), 0);
}

}  // namespace
