// Trees: a normal tree's three hits, its fall with the cut parts pushed and the wood thrown, its
// removal 20 s later; an apple tree's random stock, its apples per hit and its emptying; the chop
// and fall sounds, the camera shakes, and the "Axe" contact that costs the player health.
#include "game/gameplay/tree_choppable.h"

#include "game/gameplay/apple.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/wood.h"
#include "support/engine_fixture.h"

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Away from the origin, so an offset from the tree cannot pass for a world position.
const Vec3 kTreeAt{4, 0, 2};

// Counts over the whole log, so the numbers add up through a test: six hits and one more give 7.
int Plays(const std::string& clip) {
  int n = 0;
  for (const auto& r : AudioSystem::Get().log()) n += r.clip == clip;
  return n;
}

// Designated initializers must follow the order of these fields, so moving one breaks the calls
// that name several.
struct TreeOptions {
  TreeType type = TreeType::NormalTree;
  IntRange stock{5, 10};
  int applesPerHit = 1;
  bool withCamera = true;
  bool withPlayer = false;
};

// Build makes the tree and runs its first frame, Hit or ChopDown then acts on it directly, and
// wood(), apples(), `parts` and TakeShake read the results. Hits need no physics here; only
// AxeContact goes through a real contact.
class Trees : public EngineTest {
 protected:
  // A tree at kTreeAt with a standing and a cut model (two parts that float, so a push shows as
  // their velocity), three wood spawn points (the middle one empty), templates and sounds.
  void Build(const TreeOptions& o = {}) {
    auto scene = Stage();
    if (o.withCamera) {
      GameObject& target = scene.Object("CameraTarget");
      GameObject& cam = scene.Object("Camera", {.position = {0, 6, -7}});
      camera = cam.AddComponent<FollowCamera>();
      camera->target = target;
    }
    if (o.withPlayer) {
      GameObject& p = scene.Object("Player", {.tag = "Player"});
      health = p.AddComponent<PlayerHealth>();
      health->warning = p.AddComponent<AudioSource>();
      health->warning->playOnAwake = false;
      health->warningPanel = scene.Object("WarningPanel", {.active = false});
      health->hungerPanel = scene.Object("HungerPanel", {.active = false});
    }
    GameObject& woodTemplate = scene.Template("Wood");
    woodTemplate.AddComponent<BoxCollider>()->size = {0.9f, 0.25f, 0.25f};
    auto woodBody = woodTemplate.AddComponent<Rigidbody>();
    // Without gravity, the speed a piece has after the fall comes from the blast alone.
    woodBody->useGravity = false;
    woodTemplate.AddComponent<Wood>();
    GameObject& appleTemplate = scene.Template("Apple");
    appleTemplate.AddComponent<SphereCollider>()->radius = 0.1f;
    appleTemplate.AddComponent<Apple>();

    GameObject& t = scene.Object("Tree", {.tag = "Tree", .position = kTreeAt});
    t.AddComponent<BoxCollider>()->isTrigger = true;
    tree = t.AddComponent<TreeChoppable>();
    tree->treeType = o.type;
    tree->totalAppleRange = o.stock;
    tree->applesPerHit = o.applesPerHit;
    tree->chopSound = {"chop", 0.3f};
    tree->fallSound = {"fall", 1.2f};
    // The standing model starts off and the cut one on, the reverse of what the first frame has to
    // leave, so both switches show.
    tree->standingModel = scene.Object("Standing", {.parent = &t, .active = false});
    GameObject& cut = scene.Object("Cut", {.parent = &t});  // switched off on the first frame
    tree->cuttedModel = cut;
    for (const auto& [name, height] : {std::pair{"Trunk", 1.0f}, std::pair{"Crown", 4.0f}}) {
      GameObject& part = scene.Object(name, {.parent = &cut, .position = {0, height, 0}});
      part.AddComponent<BoxCollider>();
      auto body = part.AddComponent<Rigidbody>();
      // Held still until the fall; a push moves a part only once the fall has cleared this flag.
      body->isKinematic = true;
      body->useGravity = false;
      parts.push_back(body);
    }
    tree->appleMeshObject = scene.Object("Apples", {.parent = &t});
    GameObject& p1 = scene.Object("Spawn1", {.parent = &t, .position = {1, 0.2f, 0}, .rotation = {0, 90, 0}});
    GameObject& p2 = scene.Object("Spawn2", {.parent = &t, .position = {-1, 0.2f, 3}});
    tree->woodSpawnPoints = {p1, {}, p2};
    scene.Commit();
    // TakeShake reads through `camera`, so it runs only when Build made one, and the same holds
    // for tests that call it.
    if (camera) TakeShake();  // from the camera's own defaults to none
    // Looked up after Commit. That is early enough, because the tree uses its templates at a fall
    // or an apple drop and not on its first frame.
    tree->woodTemplate = engine().FindTemplate("Wood");
    tree->appleTemplate = engine().FindTemplate("Apple");
  }

  std::vector<Ref<Wood>> wood() { return engine().FindObjectsOfType<Wood>(); }
  std::vector<Ref<Apple>> apples() { return engine().FindObjectsOfType<Apple>(); }
  // The default normal points along +x, so a felling hit pushes the cut parts towards -x.
  void Hit(int damage = 1, Vec3 normal = {1, 0, 0}) { tree->TakeHit(damage, kTreeAt, normal); }
  // The shake the last hit asked for, cleared for the next.
  std::pair<float, float> TakeShake() {
    // No frame may pass between a hit and this read if the full duration is expected, since the
    // timer runs down with the frames.
    const std::pair<float, float> s{camera->shakeTimer, camera->shakeMagnitude};
    camera->shakeTimer = 0;
    camera->shakeMagnitude = 0;
    return s;
  }

  Ref<FollowCamera> camera;
  Ref<PlayerHealth> health;
  Ref<TreeChoppable> tree;
  std::vector<Ref<Rigidbody>> parts;
};

using Shake = std::pair<float, float>;
// Compared exactly as floats: the tests take each shake right after the hit, before a frame has
// changed the timer.
const Shake kNoShake{0, 0};
const Shake kTreeShake{0.2f, 0.05f};
const Shake kAppleShake{0.15f, 0.02f};

TEST_F(Trees, FirstFrameStandsTheTreeUp) {
  Build();
  // The default health, which makes three hits of 1 the felling count used below.
  EXPECT_EQ(tree->currentHealth, 3);
  EXPECT_TRUE(tree->standingModel->activeSelf());
  EXPECT_FALSE(tree->cuttedModel->activeSelf());
  EXPECT_TRUE(tree->treeCollider);
  EXPECT_TRUE(tree->treeCollider->enabled());
  EXPECT_EQ(tree->applesRemaining, 0) << "a normal tree draws no apples";
}

TEST_F(Trees, NormalTreeFallsOnTheThirdHitWithWoodAtEachSpawnPointAndGoesTwentySecondsLater) {
  Build();
  Hit();
  EXPECT_EQ(TakeShake(), kTreeShake);
  Hit();
  EXPECT_EQ(TakeShake(), kTreeShake);
  EXPECT_FALSE(tree->isChopped);
  // Two hits leave 1 health: wood comes with the fall, not with each hit.
  EXPECT_TRUE(wood().empty());
  Hit();
  EXPECT_EQ(TakeShake(), kNoShake) << "the felling hit does not shake the camera";
  EXPECT_TRUE(tree->isChopped);
  EXPECT_FALSE(tree->standingModel->activeSelf());
  EXPECT_TRUE(tree->cuttedModel->activeSelf());
  EXPECT_FALSE(tree->treeCollider->enabled());
  // The felling hit sounds as a chop as well as a fall, so three hits give three chops.
  EXPECT_EQ(Plays("chop"), 3);
  EXPECT_EQ(Plays("fall"), 1);

  const auto pieces = wood();
  ASSERT_EQ(pieces.size(), 2u) << "one per spawn point that is set";
  // The checks by index rely on the pieces being found in the order of the spawn points; the unset
  // middle entry takes no place among them.
  EXPECT_EQ(pieces[0]->transform().position(), kTreeAt + Vec3(1, 0.2f, 0));
  EXPECT_NEAR(pieces[0]->transform().eulerAngles().y, 90, 1e-3);
  EXPECT_EQ(pieces[1]->transform().position(), kTreeAt + Vec3(-1, 0.2f, 3));

  Seconds(19.9);
  EXPECT_TRUE(tree);
  Seconds(0.1);
  // One more frame takes up rounding in the summed frame times, so the removal at 20 s has surely
  // happened.
  Frames(1);
  EXPECT_FALSE(tree) << "destroyed 20 s after the fall";
  EXPECT_EQ(wood().size(), 2u) << "the wood stays";
}

TEST_F(Trees, FelledTreeIgnoresHitsAndASecondChopDownThrowsNoMoreWood) {
  Build();
  // Calls the fall without a hit, so there is no chop sound and no health is taken.
  tree->ChopDown(kTreeAt, {0, 0, 1});
  ASSERT_EQ(wood().size(), 2u);
  tree->ChopDown(kTreeAt, {0, 0, 1});
  tree->ChopDown();
  // More than the full health, yet a felled tree drops the hit before the sound, the shake and the
  // damage.
  Hit(5);
  EXPECT_EQ(wood().size(), 2u);
  EXPECT_EQ(Plays("fall"), 1);
  EXPECT_EQ(Plays("chop"), 0);
  EXPECT_EQ(TakeShake(), kNoShake);
  // Still the full 3: `isChopped` marks the fall, not the health.
  EXPECT_EQ(tree->currentHealth, 3);
}

struct Blows {
  const char* name;
  std::vector<int> damages;
  size_t fellingHit;  // 1-based; 0: still standing after all of them
};
class HitsToFell : public Trees, public testing::WithParamInterface<Blows> {};
TEST_P(HitsToFell, TheTreeFallsWhenItsHealthReachesZero) {
  Build();
  const Blows& b = GetParam();
  for (size_t i = 0; i < b.damages.size(); ++i) {
    Hit(b.damages[i]);
    // With fellingHit 0 the expected value is false after each hit; otherwise it turns true at
    // that hit and stays so for the rest.
    EXPECT_EQ(tree->isChopped, b.fellingHit && i + 1 >= b.fellingHit) << "after hit " << i + 1;
  }
}
// The negative hit raises the health past its start: 3 + 2 = 5, then 4, 3 and 2, so the tree still
// stands. Held at 3, it would fall on the fourth hit. The INT_MAX hit takes the health far below
// zero without overflowing, since 3 - INT_MAX fits an int.
const Blows kBlows[] = {
    {"ThreeOnes", {1, 1, 1}, 3},   {"OneOfThree", {3}, 1},      {"OneOfFive", {5}, 1},
    {"TwoAndOne", {2, 1}, 2},      {"NoHarm", {0, 0, 0, 0}, 0}, {"Outsized", {INT_MAX}, 1},
    {"NegativeHeals", {-2, 1, 1, 1}, 0},
};
INSTANTIATE_TEST_SUITE_P(Normal, HitsToFell, testing::ValuesIn(kBlows),
                         [](const testing::TestParamInfo<Blows>& i) { return std::string(i.param.name); });

struct Push {
  const char* name;
  bool plainChopDown;
  Vec3 normal;
  Vec3 velocity;  // of each cut part of mass 1 after the fall
};
class CutParts : public Trees, public testing::WithParamInterface<Push> {};
TEST_P(CutParts, AreFreedAndPushedAgainstTheHitNormal) {
  Build();
  const Push& p = GetParam();
  // The call without arguments takes its own default direction, so `normal` is unused in that
  // case.
  if (p.plainChopDown) tree->ChopDown();
  else tree->ChopDown(kTreeAt, p.normal);
  // The push shows as velocity once physics has stepped, so a few frames pass first.
  Frames(4);
  for (const auto& part : parts) {
    EXPECT_FALSE(part->isKinematic);
    const Vec3 v = part->velocity();
    EXPECT_NEAR(v.x, p.velocity.x, 1e-3) << part->gameObject().name();
    EXPECT_NEAR(v.y, p.velocity.y, 1e-3) << part->gameObject().name();
    EXPECT_NEAR(v.z, p.velocity.z, 1e-3) << part->gameObject().name();
  }
}
// The velocity is -1.5 times the normal at mass 1: (0, 0.6, -0.8) gives (0, -0.9, 1.2). A zero
// normal has to give no push; normalizing it blindly would divide by zero and spread NaN. The
// plain call acts like a normal pointing up.
const Push kPushes[] = {
    {"AlongX", false, {1, 0, 0}, {-1.5f, 0, 0}},
    {"Diagonal", false, {0, 0.6f, -0.8f}, {0, -0.9f, 1.2f}},
    {"NoDirection", false, {0, 0, 0}, {0, 0, 0}},
    {"PlainChopDownPushesStraightDown", true, {}, {0, -1.5f, 0}},
};
INSTANTIATE_TEST_SUITE_P(Fall, CutParts, testing::ValuesIn(kPushes),
                         [](const testing::TestParamInfo<Push>& i) { return std::string(i.param.name); });

TEST_F(Trees, WoodIsThrownByABlastHalfAUnitAboveItsPoint) {
  // The blast centre lies half a unit above each spawn point: the piece is pushed straight down.
  Build();
  tree->ChopDown();
  Frames(4);
  for (const auto& piece : wood()) {
    const Vec3 v = piece->GetComponent<Rigidbody>()->velocity();
    // Only the direction is checked, so the strength of the blast can change without breaking
    // this.
    EXPECT_LT(v.y, -1e-3) << "pushed away from the centre";
    EXPECT_NEAR(v.x, 0, 1e-5);
    EXPECT_NEAR(v.z, 0, 1e-5);
  }
}

TEST_F(Trees, APausedGameKeepsTheFelledTree) {
  Build();
  Hit(3);
  // Half of the 20 s pass before the pause. Afterwards one frame and 9.9 s bring the total to
  // about 19.92 s, and the last 0.2 s go past 20.
  Seconds(10);
  Time::SetTimeScale(0);
  RealSeconds(60);
  EXPECT_TRUE(tree) << "the 20 s are game time";
  Time::SetTimeScale(1);
  Frames(1);
  Seconds(9.9);
  EXPECT_TRUE(tree);
  Seconds(0.2);
  EXPECT_FALSE(tree);
}

TEST_F(Trees, ABareTreeStillTakesHitsAndFalls) {
  auto scene = Stage();
  tree = scene.Object("Bare").AddComponent<TreeChoppable>();
  // One unset point in the list, besides the missing collider, models, sounds, camera and
  // templates: the fall has to pass over each without an error.
  tree->woodSpawnPoints = {Ref<GameObject>{}};
  scene.Commit();
  EXPECT_FALSE(tree->treeCollider);
  Hit();
  Hit();
  Hit();
  EXPECT_TRUE(tree->isChopped);
  // Three hits and a fall leave the log empty, as no clip was given.
  EXPECT_EQ(AudioSystem::Get().log().size(), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  Seconds(20);
  Frames(1);
  EXPECT_FALSE(tree);
}

// ---- apple trees ----------------------------------------------------------------------------

struct StockCase {
  // The set is compared as a whole, so a stock outside the range fails the case as much as one
  // that never comes up.
  const char* name;
  IntRange range;
  std::set<int> stocks;  // every stock that must come up, and nothing else
};
class AppleStock : public Trees, public testing::WithParamInterface<StockCase> {};
TEST_P(AppleStock, IsDrawnFromTheRangeWithBothEndsIncluded) {
  std::set<int> seen;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    // Fixed seeds make the run repeatable. With 120 draws over at most six values, a value that
    // can come up is all but certain to do so.
    Random::InitState(seed);
    auto scene = Stage();
    GameObject& g = scene.Object("AppleTree");
    g.AddComponent<BoxCollider>()->isTrigger = true;
    auto t = g.AddComponent<TreeChoppable>();
    t->treeType = TreeType::AppleTree;
    // Set before Commit, because the stock is drawn on the first frame.
    t->totalAppleRange = GetParam().range;
    scene.Commit();
    seen.insert(t->applesRemaining);
    Destroy(g);
  }
  EXPECT_EQ(seen, GetParam().stocks);
}
// The swapped range gives the same six stocks as the ordered one. With INT_MAX as the included
// end, a draw that added 1 to get an excluded end would overflow; the bottom case checks that
// negative limits come back as drawn.
const StockCase kStocks[] = {
    {"Default", {5, 10}, {5, 6, 7, 8, 9, 10}},
    {"WrongWayRound", {10, 5}, {5, 6, 7, 8, 9, 10}},
    {"OneValue", {7, 7}, {7}},
    {"TopOfTheIntRange", {INT_MAX - 1, INT_MAX}, {INT_MAX - 1, INT_MAX}},
    {"BottomOfTheIntRange", {INT_MIN, INT_MIN + 1}, {INT_MIN, INT_MIN + 1}},
};
INSTANTIATE_TEST_SUITE_P(Apples, AppleStock, testing::ValuesIn(kStocks),
                         [](const testing::TestParamInfo<StockCase>& i) { return std::string(i.param.name); });

TEST_F(Trees, AppleTreeDropsAnAppleAHitUntilEmptyThenHidesItsApplesAndCollider) {
  // Equal ends leave the draw one result, so the counts below are exact.
  Build({.type = TreeType::AppleTree, .stock = {6, 6}});
  ASSERT_EQ(tree->applesRemaining, 6);
  EXPECT_TRUE(tree->appleMeshObject->activeSelf());
  EXPECT_TRUE(tree->treeCollider->enabled());
  for (int left = 5; left >= 0; --left) {
    // The damage plays no part for an apple tree: 100 still drops one apple, as applesPerHit sets
    // the number.
    Hit(100);
    EXPECT_EQ(tree->applesRemaining, left);
    EXPECT_EQ(apples().size(), static_cast<size_t>(6 - left));
    EXPECT_TRUE(Logged(LogLevel::Info, "[AppleTree] Dropped 1 apples, " + std::to_string(left) + " left."));
    EXPECT_EQ(TakeShake(), kAppleShake);
  }
  // The sixth hit itself empties the tree; no further hit is needed to hide the apples.
  EXPECT_FALSE(tree->appleMeshObject->activeSelf());
  EXPECT_FALSE(tree->treeCollider->enabled());
  for (const auto& apple : apples()) {
    // The apples appear within 0.5 of a point 1.5 above the tree. No frame has run since the hits,
    // so these are still the places where they were made.
    const Vec3 off = apple->transform().position() - (kTreeAt + Vec3(0, 1.5f, 0));
    EXPECT_LE(glm::length(off), 0.5f + 1e-5f);
    EXPECT_EQ(apple->transform().rotation(), math::Identity());
  }

  // Cleared so that the message found next can only come from the hit on the empty tree.
  Log::ClearCapture();
  // Reaches the tree although its collider is off, because the call does not go through a contact.
  Hit();
  EXPECT_TRUE(Logged(LogLevel::Info, "[AppleTree] No more apples left!"));
  EXPECT_EQ(apples().size(), 6u);
  EXPECT_EQ(Plays("chop"), 7) << "an empty tree still sounds";
  EXPECT_EQ(TakeShake(), kAppleShake) << "and still shakes the camera";
  EXPECT_FALSE(tree->isChopped) << "an apple tree never falls";
  // Longer than the 20 s after which a felled tree is removed.
  Seconds(25);
  EXPECT_TRUE(tree);
  EXPECT_EQ(Plays("fall"), 0);
}

TEST_F(Trees, MoreApplesPerHitThanLeftDropsOnlyTheStock) {
  Build({.type = TreeType::AppleTree, .stock = {6, 6}, .applesPerHit = 4});
  Hit();
  EXPECT_TRUE(Logged(LogLevel::Info, "[AppleTree] Dropped 4 apples, 2 left."));
  // Asks for 4 with 2 left, so the smaller number is dropped and logged, and the stock ends at 0
  // instead of -2.
  Hit();
  EXPECT_TRUE(Logged(LogLevel::Info, "[AppleTree] Dropped 2 apples, 0 left."));
  EXPECT_EQ(apples().size(), 6u);
  EXPECT_EQ(tree->applesRemaining, 0);
}

TEST_F(Trees, WithTheDefaultsAnAppleTreeGivesFiveToTenApplesOverAsManyHits) {
  Build({.type = TreeType::AppleTree});
  const int stock = tree->applesRemaining;
  ASSERT_GE(stock, 5);
  ASSERT_LE(stock, 10);
  // At one apple a hit, 12 hits outlast the largest stock of 10, so the extra ones must add
  // nothing.
  for (int i = 0; i < 12; ++i) Hit();
  EXPECT_EQ(apples().size(), static_cast<size_t>(stock));
}

TEST_F(Trees, ASecondShakeReplacesTheFirst) {
  Build();
  Hit();
  camera->ShakeCamera(0.15f, 0.02f);
  // Three frames bring the timer from 0.15 to about 0.1. Adding the tree's 0.2 to that would give
  // about 0.3, so the exact 0.2 below shows a restart.
  Frames(3);
  const float left = camera->shakeTimer;
  EXPECT_LT(left, 0.15f);
  Hit();
  EXPECT_EQ(camera->shakeTimer, 0.2f) << "restarted with its own duration, not added";
  EXPECT_EQ(camera->shakeMagnitude, 0.05f);
}

TEST_F(Trees, WithoutACameraHitsGoOn) {
  Build({.withCamera = false});
  Hit();
  Hit();
  // 3 - 2: both hits counted, so the missing camera did not cut them short.
  EXPECT_EQ(tree->currentHealth, 1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// ---- the "Axe" contact ------------------------------------------------------------------------

class AxeContact : public Trees {
 protected:
  // An axe blade just off the tree on the +x side, tagged as given.
  Ref<GameObject> MakeAxe(const std::string& tag = "Axe") {
    GameObject& axe = Make("Blade");
    axe.SetTag(tag);
    // Parked 5 units off, clear of the tree, until Swing brings it in.
    axe.transform().SetPosition(kTreeAt + Vec3(5, 0, 0));
    auto box = axe.AddComponent<BoxCollider>();
    box->size = {0.3f, 0.3f, 0.3f};
    box->isTrigger = true;
    return axe;
  }
  void Swing(const Ref<GameObject>& axe) {
    // The blade is 0.3 wide, so here it reaches from 0.4 to 0.7 beside the tree's centre. It stays
    // for a few frames so that physics sees the contact, then moves away, because a further hit
    // needs a new contact.
    axe->transform().SetPosition(kTreeAt + Vec3(0.55f, 0, 0));
    Frames(3);
    axe->transform().SetPosition(kTreeAt + Vec3(5, 0, 0));
    Frames(3);
  }
};

TEST_F(AxeContact, HitsTheTreeAndCostsThePlayerOneHealthEachTime) {
  Build({.withPlayer = true});
  auto axe = MakeAxe();
  Swing(axe);
  // The blade overlaps the tree for several frames but counts as one hit: 3 - 1.
  EXPECT_EQ(tree->currentHealth, 2);
  EXPECT_EQ(health->CurrentHealth(), 99);
  // Only the magnitude is compared, as the timer has run down during the frames in Swing.
  EXPECT_EQ(camera->shakeMagnitude, 0.05f) << "a normal tree's shake";
  Swing(axe);
  Swing(axe);
  EXPECT_TRUE(tree->isChopped);
  EXPECT_EQ(health->CurrentHealth(), 97);
  Frames(3);
  // The contact's normal points from the axe to the tree, along -x, and the push goes against it:
  // close to 1.5 along +x.
  for (const auto& part : parts)
    EXPECT_GT(part->velocity().x, 1.4f) << "the cut parts tip towards the axe";
}

TEST_F(AxeContact, AnAppleTreeCostsHealthToo) {
  // A fixed stock of 5 makes the one apple lost to the swing exact.
  Build({.type = TreeType::AppleTree, .stock = {5, 5}, .withPlayer = true});
  auto axe = MakeAxe();
  Swing(axe);
  EXPECT_EQ(tree->applesRemaining, 4);
  EXPECT_EQ(health->CurrentHealth(), 99);
}

TEST_F(AxeContact, OtherTagsDoNothingAndNoPlayerCostsNothing) {
  Build();
  // The same blade and the same swing with another tag, so only the tag can explain the missing
  // hit.
  auto stick = MakeAxe("Stick");
  Swing(stick);
  EXPECT_EQ(tree->currentHealth, 3);
  auto axe = MakeAxe();
  Swing(axe);
  EXPECT_EQ(tree->currentHealth, 2) << "with no player health the axe still hits";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// ---- scene data -------------------------------------------------------------------------------

TEST_F(Trees, LoadsFromASceneFileWithTheGamesTemplates) {
  // The models and spawn points stand further down than the tree that names them, so the paths can
  // be resolved only once the objects exist. The apple range is given with its larger end first
  // and still means 3 to 8.
  const char* json = R"({ "objects": [
    { "name": "Camera", "components": [ { "component": "FollowCamera", "target": "Oak" } ] },
    { "name": "Oak", "tag": "Tree", "position": [3, 0, 3], "components": [
        { "component": "BoxCollider", "isTrigger": true, "size": [1, 4, 1] },
        { "component": "TreeChoppable", "treeType": 0, "maxHealth": 2, "standingModel": "Oak/Standing",
          "cuttedModel": "Oak/Cut", "woodTemplate": "template:Wood", "woodSpawnPoints": ["Oak/P1", "Oak/P2"],
          "spawnImpulse": 1.5, "chopSound": { "name": "chop", "length": 0.4 },
          "fallSound": { "name": "fall", "length": 1 } } ] },
    { "name": "Standing", "parent": "Oak" },
    { "name": "Cut", "parent": "Oak", "active": false },
    { "name": "P1", "parent": "Oak", "position": [1, 0.3, 0] },
    { "name": "P2", "parent": "Oak", "position": [0, 0.3, 1] },
    { "name": "AppleTree", "tag": "Tree", "position": [-3, 0, 3], "components": [
        { "component": "BoxCollider", "isTrigger": true },
        { "component": "TreeChoppable", "treeType": 1, "appleTemplate": "template:Apple", "applesPerHit": 2,
          "totalAppleRange": { "x": 8, "y": 3 }, "appleSpawnRadius": 0.25, "appleMeshObject": "AppleTree/Fruit" } ] },
    { "name": "Fruit", "parent": "AppleTree" }
  ] })";
  LoadSceneText(json, "game.json");
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  auto oak = engine().Find("Oak")->GetComponent<TreeChoppable>();
  auto appleTree = engine().Find("AppleTree")->GetComponent<TreeChoppable>();
  // A stock of at least 3 also ensures that the hit below can drop its full 2 apples.
  EXPECT_GE(appleTree->applesRemaining, 3);
  EXPECT_LE(appleTree->applesRemaining, 8);
  oak->TakeHit(1, {}, {1, 0, 0});
  // maxHealth is 2, so the first hit leaves the tree standing and shakes the camera, and the
  // second fells it.
  EXPECT_EQ(engine().FindObjectOfType<FollowCamera>()->shakeTimer, 0.2f);
  oak->TakeHit(1, {}, {1, 0, 0});
  EXPECT_TRUE(oak->isChopped);
  // One piece for each of the two spawn points, made from the template that the file names.
  EXPECT_EQ(engine().FindObjectsOfType<Wood>().size(), 2u);
  appleTree->TakeHit(1, {}, {});
  EXPECT_EQ(engine().FindObjectsOfType<Apple>().size(), 2u);
}

TEST_F(Trees, ASceneFileCanFellATreeThroughABinding) {
  // The binding names the method as text and gives no arguments, so it runs the plain ChopDown;
  // renaming that method would break such scene files.
  const char* json = R"({ "objects": [
    { "name": "Pine", "components": [ { "component": "TreeChoppable" } ] },
    { "name": "Lever", "components": [ { "component": "Button",
        "onClick": [ { "object": "Pine", "component": "TreeChoppable", "method": "ChopDown" } ] } ] }
  ] })";
  LoadSceneText(json);
  // Fires the event itself, so the test needs no pointer input.
  engine().Find("Lever")->GetComponent<Button>()->onClick.Invoke();
  EXPECT_TRUE(engine().Find("Pine")->GetComponent<TreeChoppable>()->isChopped);
}

}  // namespace
