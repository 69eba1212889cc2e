// Weapon hits: a weapon trigger strikes the tree it enters only while the player's animator holds
// "Attack", through the tree's own collider or a part's, with its damage and a normal that fells
// the tree away from the weapon.
#include "game/gameplay/attack_hit.h"

#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/tree_part.h"
#include "support/engine_fixture.h"

#include <string>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// The tree stands away from the origin, so positions in the tests are written relative to this
// point.
const Vec3 kTreeAt{0, 0, 6};

// The player's controller in small: an idle state and a swing that holds "Attack" while it plays.
AnimatorController PlayerController() {
  // Builds the smallest controller that can answer whether "Attack" is held. Idle comes first and
  // loops, so a contact made before any Play call finds the parameter false.
  AnimatorController c;
  AnimatorParameter attack;
  attack.name = "Attack";
  attack.kind = "bool";
  c.parameters = {attack};
  AnimatorLayer layer;
  layer.name = "Base";
  AnimatorState idle;
  idle.name = "Idle";
  idle.loop = true;
  AnimatorState swing;
  swing.name = "Swing";
  // Half a second is longer than the three frames the weapon spends in the tree, so the hold lasts
  // for the whole contact.
  swing.length = 0.5f;
  swing.holds = {{"Attack", true, 0, 0}};
  layer.states = {idle, swing};
  c.layers = {layer};
  return c;
}

// Switches for the parts of the world a test may want missing or different. The defaults give a
// player with an animator and a tree with the expected tag.
struct WorldOptions {
  bool player = true;
  bool playerAnimator = true;
  std::string treeObjectTag = "Tree";
};

class WeaponHits : public EngineTest {
 protected:
  void Build(const WorldOptions& o = {}) {
    auto scene = Stage();
    if (o.player) {
      GameObject& p = scene.Object("Player", {.tag = "Player"});
      if (o.playerAnimator) {
        animator = p.AddComponent<Animator>();
        animator->controller = PlayerController();
      }
    }
    GameObject& t = scene.Object("Tree", {.tag = o.treeObjectTag, .position = kTreeAt});
    t.AddComponent<BoxCollider>()->isTrigger = true;
    tree = t.AddComponent<TreeChoppable>();
    GameObject& cut = scene.Object("Cut", {.parent = &t});
    // The trunk with its rigid body hangs under the cut model, so its velocity can show which way
    // a felled tree was pushed.
    tree->cuttedModel = cut;
    GameObject& trunk = scene.Object("Trunk", {.parent = &cut, .position = {0, 1, 0}});
    trunk.AddComponent<BoxCollider>();
    trunk.AddComponent<Rigidbody>()->isKinematic = true;
    trunkBody = trunk.GetComponent<Rigidbody>();
    trunkBody->useGravity = false;
    // A branch with its own collider, reached through its TreePart.
    GameObject& branch = scene.Object("Branch", {.parent = &t, .tag = "Tree", .position = {0, 3, 0}});
    branch.AddComponent<BoxCollider>()->isTrigger = true;
    branch.AddComponent<TreePart>();
    GameObject& w = scene.Object("Blade", {.position = Away()});
    auto box = w.AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {0.2f, 0.2f, 0.2f};
    hit = w.AddComponent<AttackHit>();
    weapon = w;
    scene.Commit();
  }
  // Six units out on the +x side, clear of both the tree and its branch, so each Swing starts and
  // ends outside them.
  static Vec3 Away() { return kTreeAt + Vec3(6, 0, 0); }
  // Into the tree from its +x side (or onto the branch) and out again.
  void Swing(const Vec3& at = kTreeAt + Vec3(0.55f, 0, 0)) {
    weapon->transform().SetPosition(at);
    Frames(3);
    weapon->transform().SetPosition(Away());
    Frames(3);
  }
  // Sums the damage, not the contacts. The two agree as long as the weapon keeps its default
  // damage of 1.
  int hitsTaken() const { return tree->maxHealth - tree->currentHealth; }

  Ref<Animator> animator;
  Ref<TreeChoppable> tree;
  Ref<Rigidbody> trunkBody;
  Ref<AttackHit> hit;
  Ref<GameObject> weapon;
};

TEST_F(WeaponHits, TakesThePlayersAnimatorOnTheFirstFrame) {
  Build();
  EXPECT_TRUE(hit->playerAnimator == animator);
}

// One row: whether the weapon asks the animator, whether the animator is in the swing state, and
// whether the contact should cost health.
struct AttackCase {
  const char* name;
  bool onlyWhenAttacking;
  bool swinging;  // the animator is in the state that holds "Attack"
  bool hits;
};
class WhenAttacking : public WeaponHits, public testing::WithParamInterface<AttackCase> {};
TEST_P(WhenAttacking, AContactCountsOnlyWhileTheAnimatorHoldsAttack) {
  Build();
  const AttackCase& c = GetParam();
  hit->onlyWhenAttacking = c.onlyWhenAttacking;
  // The swing starts after Build, right before the weapon moves, because its hold on "Attack"
  // lasts just half a second.
  if (c.swinging) animator->Play("Swing");
  Swing();
  EXPECT_EQ(hitsTaken(), c.hits ? 1 : 0);
}
// With the test on, the swing decides the result; with it off, the contact counts in both states.
const AttackCase kAttacks[] = {
    {"Idle", true, false, false},
    {"Swinging", true, true, true},
    {"IdleWithTheTestOff", false, false, true},
    {"SwingingWithTheTestOff", false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Weapon, WhenAttacking, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<AttackCase>& i) { return std::string(i.param.name); });

TEST_F(WeaponHits, TheSwingEndsAndTheWeaponNoLongerHits) {
  Build();
  animator->Play("Swing");
  // Waiting 0.6 s outlasts the swing of 0.5 s, so the weapon enters the tree after the hold has
  // gone.
  Seconds(0.6);
  Swing();
  EXPECT_EQ(hitsTaken(), 0) << "the swing's hold ended with it";
  // A value written to the parameter does not run out with a state, so this contact counts
  // although no swing is playing.
  animator->SetBool("Attack", true);
  Swing();
  EXPECT_EQ(hitsTaken(), 1) << "a bool written true counts too";
}

struct NoAnimatorCase {
  const char* name;
  WorldOptions world;
};
class WithoutAnAnimator : public WeaponHits, public testing::WithParamInterface<NoAnimatorCase> {};
// The weapon still has its attack test switched on here. Without an animator to ask it lets the
// contact through, and it logs no error.
TEST_P(WithoutAnAnimator, EveryContactHits) {
  Build(GetParam().world);
  Swing();
  EXPECT_EQ(hitsTaken(), 1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
const NoAnimatorCase kNoAnimators[] = {
    {"NoPlayer", {.player = false}},
    {"PlayerWithoutAnimator", {.playerAnimator = false}},
};
INSTANTIATE_TEST_SUITE_P(Weapon, WithoutAnAnimator, testing::ValuesIn(kNoAnimators),
                         [](const testing::TestParamInfo<NoAnimatorCase>& i) { return std::string(i.param.name); });

TEST_F(WeaponHits, APlayerAnimatorDestroyedLaterLetsEveryContactHit) {
  Build();
  // The weapon took its reference on the first frame, so it now holds one to a destroyed
  // component. That has to count the same as never having found an animator.
  Destroy(*animator);
  Frames(1);
  Swing();
  EXPECT_EQ(hitsTaken(), 1);
}

TEST_F(WeaponHits, OnlyCollidersWithTheTreeTagAreStruck) {
  // The branch keeps its "Tree" tag in this world, but it sits three units up and the default
  // swing passes below it.
  Build({.treeObjectTag = "Untagged"});
  hit->onlyWhenAttacking = false;
  Swing();
  EXPECT_EQ(hitsTaken(), 0);
  // Changing the weapon's own tag makes the same tree a target, so the tag is read from this field
  // at the time of contact.
  hit->treeTag = "Untagged";
  Swing();
  EXPECT_EQ(hitsTaken(), 1);
}

TEST_F(WeaponHits, ABranchPassesTheHitToItsTree) {
  Build();
  hit->onlyWhenAttacking = false;
  // The height of 3 brings the blade to the branch and above the trunk-level collider, so the one
  // point of damage can have reached the tree only through the TreePart.
  Swing(kTreeAt + Vec3(0.55f, 3, 0));
  EXPECT_EQ(hitsTaken(), 1);
}

TEST_F(WeaponHits, ATreePartWithoutOwnerIsNotStruck) {
  Build();
  hit->onlyWhenAttacking = false;
  GameObject& log = Make("Log");
  log.SetTag("Tree");
  // The log lies far from the tree, so a hit on the tree could not be mistaken for one passed on
  // by the log.
  log.transform().SetPosition({-10, 0, 0});
  log.AddComponent<BoxCollider>()->isTrigger = true;
  // States the precondition: a part added outside a tree finds no owner, so the weapon has nothing
  // to pass the hit to and must do without.
  EXPECT_FALSE(log.AddComponent<TreePart>()->owner);
  Swing({-10, 0, 0});
  EXPECT_EQ(hitsTaken(), 0);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(WeaponHits, ItsDamageFellsTheTreeAwayFromTheWeapon) {
  Build();
  hit->onlyWhenAttacking = false;
  // The tree starts with 3 health, so this one contact takes it all and fells the tree.
  hit->damage = 3;
  Swing();
  EXPECT_TRUE(tree->isChopped);
  EXPECT_NEAR(trunkBody->velocity().x, -1.5f, 1e-3) << "the weapon stood on the +x side";
  EXPECT_NEAR(trunkBody->velocity().z, 0, 1e-3);
}

TEST_F(WeaponHits, LoadsFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "Oak", "tag": "Tree", "position": [0, 0, 6], "components": [
        { "component": "BoxCollider", "isTrigger": true }, { "component": "TreeChoppable" } ] },
    { "name": "Blade", "position": [6, 0, 6], "components": [
        { "component": "BoxCollider", "isTrigger": true, "size": [0.2, 0.2, 0.2] },
        { "component": "AttackHit", "damage": 2, "treeTag": "Tree", "onlyWhenAttacking": true } ] }
  ] })";
  LoadSceneText(json);
  auto blade = engine().Find("Blade");
  EXPECT_EQ(blade->GetComponent<AttackHit>()->damage, 2);
  blade->transform().SetPosition({0.55f, 0, 6});
  Frames(3);
  // The tree's 3 health comes from its default, as the file sets none, and the damage of 2 from
  // the file leaves 1.
  EXPECT_EQ(engine().Find("Oak")->GetComponent<TreeChoppable>()->currentHealth, 1) << "no player animator: it counts";
}

}  // namespace
