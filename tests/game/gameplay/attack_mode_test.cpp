// Attack mode: the three keys, the first attack of a fresh install, the swing's cost and reset,
// tree and animal contacts and their exits, the unlock, footsteps by speed, and the held weapon
// cleared when the component goes.
#include "game/gameplay/enemy_manager.h"

#include "game/gameplay/player_health.h"
#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/weapons_manager.h"
#include "support/engine_fixture.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Character codes of the lower-case letters, as the component's keys use them. Q shows the held
// weapon, P attacks, and H ends the pose and hides the buttons.
constexpr int kQ = 113, kP = 112, kH = 104;
// TreeLines compares whole lines, so this text must equal the logged one exactly.
constexpr const char* kTreeLine = "Attack button unlocked on first tree trigger.";

AnimatorState State(std::string name, float length, bool loop) {
  AnimatorState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  return s;
}

// The player's controller in small: locomotion below, the arms layer with the swing above it.
AnimatorController PlayerController() {
  // Builds two layers in a fixed order, which the tests rely on: the arms layer is index 1 and
  // holds the state "Attack 0". InputMagnitude keeps the default parameter kind, and the tests
  // drive it as a float.
  AnimatorController c;
  AnimatorParameter attack, magnitude;
  attack.name = "Attack";
  attack.kind = "bool";
  magnitude.name = "InputMagnitude";
  c.parameters = {attack, magnitude};
  AnimatorLayer base;
  base.name = "Base";
  base.states = {State("Idle", 1, true)};
  AnimatorLayer arms;
  arms.name = "onlyarms";
  // The arms layer starts without influence, so a weight of 1 later can only come from a pose that
  // was struck.
  arms.weight = 0;
  arms.states = {State("Empty", 1, true), State("Attack 0", 0.5f, false)};
  c.layers = {base, arms};
  return c;
}

AudioClip Clip(std::string name) {
  AudioClip c;
  c.name = std::move(name);
  c.length = 0.2f;
  return c;
}

// Removes the animator or the health component from the player, or starts with the attack button
// shown. The defaults describe a complete player with the button still hidden.
struct WorldOptions {
  bool animator = true;
  bool health = true;
  bool attackButtonShown = false;
};

class AttackMode : public EngineTest {
 protected:
  void Build(WorldOptions o = {}) {
    auto scene = Stage();
    GameObject& p = scene.Object("Player", {.tag = "Player"});
    if (o.animator) {
      animator = p.AddComponent<Animator>();
      animator->controller = PlayerController();
    }
    if (o.health) {
      health = p.AddComponent<PlayerHealth>();
      health->warning = p.AddComponent<AudioSource>();
      health->warning->playOnAwake = false;
      health->warningPanel = scene.Object("WarningPanel", {.active = false});
      health->hungerPanel = scene.Object("HungerPanel", {.active = false});
    }
    arsenal = p.AddComponent<WeaponsManager>();
    // Eight models, indices 0 to 7, all switched off. Index 8 is therefore the first one past the
    // list.
    for (int i = 0; i < 8; ++i)
      arsenal->weapons.push_back(scene.Object("Weapon" + std::to_string(i), {.parent = &p, .active = false}));

    GameObject& hud = scene.Object("Hud");
    GameObject& attackButton = scene.Object("AttackButton", {.parent = &hud, .active = o.attackButtonShown});
    GameObject& handButton = scene.Object("HandButton", {.parent = &hud});

    GameObject& reach = scene.Object("Reach");
    reach.AddComponent<SphereCollider>()->isTrigger = true;
    manager = reach.AddComponent<EnemyManager>();
    manager->player = p;
    manager->attackButton = attackButton;
    manager->handButton = handButton;
    manager->BaseBat = scene.Object("BaseBat", {.active = false});
    manager->triggerObject = scene.Object("Target");
    manager->batSound = Clip("swoosh");
    manager->footstepClips = {Clip("step-a"), Clip("step-b")};
    // Footsteps play through this source and the bat swing through soundSource, so each can be
    // counted from its own log without filtering out the other.
    manager->audioSource = reach.AddComponent<AudioSource>();
    manager->audioSource->playOnAwake = false;
    manager->soundSource = scene.Object("Voice").AddComponent<AudioSource>();
    manager->soundSource->playOnAwake = false;

    // Four kinds of contact that the exit rules tell apart: a normal tree, an apple tree,
    // something tagged as a tree but without a TreeChoppable, and an animal.
    oak = Contact(scene, "Oak", "Tree", TreeType::NormalTree);
    Contact(scene, "AppleTree", "Tree", TreeType::AppleTree);
    Contact(scene, "Stump", "Tree", std::nullopt);
    deer = Contact(scene, "Deer", "Animal", std::nullopt);
    scene.Commit();
  }
  // A solid box far out of reach; Touch brings it into the reach sphere.
  Ref<GameObject> Contact(testing_support::SceneBuilder& scene, const std::string& name, const std::string& tag,
                          std::optional<TreeType> tree) {
    GameObject& g = scene.Object(name, {.tag = tag, .position = {50, 0, 0}});
    g.AddComponent<BoxCollider>();
    if (tree) g.AddComponent<TreeChoppable>()->treeType = *tree;
    return g;
  }
  // Brings the object into the reach sphere and runs three frames, so that a physics step falls
  // within them and reports the contact. The object stays in place until Leave moves it out.
  void Touch(const Ref<GameObject>& g) {
    g->transform().SetPosition({0.6f, 0, 0});
    Frames(3);
  }
  void Leave(const Ref<GameObject>& g) {
    g->transform().SetPosition({50, 0, 0});
    Frames(3);
  }
  // The tap is read during the frame that follows, so the effects of the key can be checked as
  // soon as this returns.
  void Press(int key) {
    Input::TapKey(key);
    Frames(1);
  }
  // Holding weapon `i`, shown, as a reward leaves it.
  void Hold(int i) {
    // An attack needs both halves: the stored index and the model switched on. This sets the two
    // together; tests of a refused attack set one without the other.
    Prefs::SetInt("weapon", i);
    arsenal->weapons[static_cast<size_t>(i)]->SetActive(true);
  }
  // Lists the indices of the models that are switched on, in ascending order, so a test can
  // compare the whole set at once and notice an extra model as well as a missing one.
  std::vector<int> shownModels() const {
    std::vector<int> on;
    for (size_t i = 0; i < arsenal->weapons.size(); ++i)
      if (arsenal->weapons[i]->activeSelf()) on.push_back(static_cast<int>(i));
    return on;
  }
  float armsWeight() { return animator->GetLayerWeight(1); }
  bool attackButtonUp() const { return manager->attackButton->activeSelf(); }
  bool handButtonUp() const { return manager->handButton->activeSelf(); }
  int batSounds() const {
    int n = 0;
    // Counts a play only if it is the bat's clip and was played as a one-shot; the comparison adds
    // 1 or 0.
    for (const auto& r : manager->soundSource->playLog()) n += r.clip == "swoosh" && r.oneShot;
    return n;
  }
  size_t footsteps() const { return manager->audioSource->playLog().size(); }
  static int TreeLines() {
    int n = 0;
    for (const auto& l : Log::Captured()) n += l.level == LogLevel::Info && l.text == kTreeLine;
    return n;
  }
  // Derives the number of physics steps so far from the fixed clock. The quotient is rounded,
  // because floating-point division may land just below a whole number.
  long physicsSteps() { return std::lround(engine().time().fixedTime / engine().time().fixedDeltaTime); }

  Ref<Animator> animator;
  Ref<PlayerHealth> health;
  Ref<WeaponsManager> arsenal;
  Ref<EnemyManager> manager;
  Ref<GameObject> oak, deer;
};

// The first press finds no held weapon, so the attack is refused and costs nothing, yet the same
// press stores index 0, shows model 0 and plays the sound. The second press finds that weapon and
// swings it, which takes health from 100 to 98.
TEST_F(AttackMode, FreshInstallFirstAttackKeyArmsModelZeroThenTheNextOneSwingsIt) {
  Build();
  ASSERT_FALSE(Prefs::HasKey("weapon"));
  Press(kP);
  // The fallback of -7 is a value the game does not store, so a missing key could not be mistaken
  // for index 0.
  EXPECT_EQ(Prefs::GetInt("weapon", -7), 0);
  EXPECT_EQ(shownModels(), std::vector<int>{0});
  EXPECT_EQ(batSounds(), 1);
  EXPECT_EQ(health->CurrentHealth(), 100) << "no weapon was held: no attack";
  EXPECT_FALSE(manager->BaseBat->activeSelf());
  EXPECT_FLOAT_EQ(armsWeight(), 0);

  Press(kP);
  EXPECT_EQ(health->CurrentHealth(), 98);
  EXPECT_EQ(batSounds(), 2);
  EXPECT_TRUE(manager->BaseBat->activeSelf());
  EXPECT_FLOAT_EQ(armsWeight(), 1);
  EXPECT_TRUE(animator->IsInState("Attack 0", 1));
  // Set by hand so that the reset has something to clear. It must return the parameter to false as
  // well as take the layer's weight down.
  animator->SetBool("Attack", true);
  // At 0.9 s the pose is still up; another 0.15 s makes 1.05 s, just past the reset at one second.
  Seconds(0.9);
  EXPECT_FLOAT_EQ(armsWeight(), 1);
  Seconds(0.15);
  EXPECT_FLOAT_EQ(armsWeight(), 0) << "the pose ends 1 s after the swing";
  EXPECT_FALSE(animator->GetBool("Attack"));
  EXPECT_TRUE(manager->BaseBat->activeSelf()) << "nothing puts the bat away";
}

// Two swings start at 0 s and 0.5 s, and each brings its own reset one second later. Both cost 2
// health, so 100 becomes 96.
TEST_F(AttackMode, EverySwingEndsThePoseOneSecondAfterItBegan) {
  Build();
  Hold(0);
  manager->PerformAttack();
  Seconds(0.5);
  manager->PerformAttack();
  EXPECT_EQ(health->CurrentHealth(), 96);
  Seconds(0.55);
  EXPECT_FLOAT_EQ(armsWeight(), 0) << "the first swing's reset is not pushed back by the second";
  // At about 1.05 s the first reset has already run, so the weight is raised again by hand. It
  // falls back to 0 by 1.55 s only because the second reset, due at 1.5 s, is still waiting.
  animator->SetLayerWeight(1, 1);
  Seconds(0.5);
  EXPECT_FLOAT_EQ(armsWeight(), 0) << "and the second swing's reset comes in its turn";
}

// The attack key swings the held weapon first and then stores index 0 and shows model 0. It does
// not hide the model that was held, so models 0 and 3 end up visible together.
TEST_F(AttackMode, RewardedWeaponSwingsThenTheAttackKeyShowsModelZeroBesideIt) {
  Build();
  Hold(3);
  Press(kP);
  EXPECT_EQ(health->CurrentHealth(), 98) << "the swing used model 3";
  EXPECT_EQ(Prefs::GetInt("weapon"), 0);
  EXPECT_EQ(shownModels(), (std::vector<int>{0, 3}));
}

struct ModeCase {
  const char* name;
  std::optional<int> weapon;  // nullopt: the key is absent
  std::vector<int> shown;
};
class AttackModeKey : public AttackMode, public testing::WithParamInterface<ModeCase> {};
TEST_P(AttackModeKey, ShowsOnlyTheHeldModel) {
  Build();
  if (GetParam().weapon) Prefs::SetInt("weapon", *GetParam().weapon);
  // Two other models are switched on beforehand, so the key has to hide them and not merely show
  // the right one.
  arsenal->weapons[2]->SetActive(true);
  arsenal->weapons[6]->SetActive(true);
  Press(kQ);
  EXPECT_EQ(shownModels(), GetParam().shown);
  EXPECT_EQ(health->CurrentHealth(), 100);
}
// An absent key reads as index 0, which differs from a stored -1, the value left behind when the
// component is disabled. Index 8 is one past the last model and must hide the rest without
// reaching outside the list.
const ModeCase kModes[] = {
    {"FreshInstallShowsTheFirst", std::nullopt, {0}},
    {"HeldWeaponFive", 5, {5}},
    {"AfterAGameSceneWasLeftShowsNone", -1, {}},
    {"PastTheListShowsNone", 8, {}},
};
INSTANTIATE_TEST_SUITE_P(Weapons, AttackModeKey, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// One row: the stored index, whether model 0 is switched on, and whether the player has an
// animator. Each case breaks a single condition of an attack.
struct RefusedCase {
  const char* name;
  int weapon;
  bool modelOn;
  bool animator;
};
class RefusedAttack : public AttackMode, public testing::WithParamInterface<RefusedCase> {};
TEST_P(RefusedAttack, CostsNothingAndStrikesNoPose) {
  const RefusedCase& c = GetParam();
  Build({.animator = c.animator});
  Prefs::SetInt("weapon", c.weapon);
  if (c.modelOn) arsenal->weapons[0]->SetActive(true);
  manager->PerformAttack();
  // Both ways to attack share the same refusal, so they are called one after the other and nothing
  // may have changed after the pair.
  manager->PerformAttackLoop();
  EXPECT_EQ(health->CurrentHealth(), 100);
  EXPECT_FALSE(manager->BaseBat->activeSelf());
  // Without an animator the ref is unset, and armsWeight would go through it.
  if (c.animator) {
    EXPECT_FLOAT_EQ(armsWeight(), 0);
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
const RefusedCase kRefused[] = {
    {"NoWeaponHeld", -1, true, true},
    {"IndexPastTheList", 8, true, true},
    {"HeldModelSwitchedOff", 0, false, true},
    {"NoPlayerAnimator", 0, true, false},
};
INSTANTIATE_TEST_SUITE_P(Checks, RefusedAttack, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST_F(AttackMode, WithoutPlayerHealthTheSwingStillRunsAndResets) {
  // The cost is optional: with no health component to charge, the swing and its one-second reset
  // must still run.
  Build({.health = false});
  Hold(0);
  manager->PerformAttack();
  EXPECT_FLOAT_EQ(armsWeight(), 1);
  Seconds(1.05);
  EXPECT_FLOAT_EQ(armsWeight(), 0);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// Q and P depend on the animator and do nothing without it. H has a part that does not, hiding the
// two buttons, and that part must not be skipped along with the pose.
TEST_F(AttackMode, WithoutAnAnimatorTheKeysDoNoPoseButTheHandKeyStillHidesTheButtons) {
  Build({.animator = false, .attackButtonShown = true});
  Hold(4);
  Press(kQ);
  EXPECT_EQ(shownModels(), std::vector<int>{4}) << "attack mode needs the animator";
  Press(kP);
  EXPECT_EQ(health->CurrentHealth(), 100);
  EXPECT_EQ(footsteps(), 0u);
  Press(kH);
  EXPECT_FALSE(attackButtonUp());
  EXPECT_FALSE(handButtonUp());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(AttackMode, HandKeyEndsThePoseAndHidesBothButtons) {
  Build({.attackButtonShown = true});
  Hold(0);
  // The check comes one frame after the key, long before a reset after one second could be due, so
  // it is the key that ended the pose.
  manager->PerformAttackLoop();
  animator->SetBool("Attack", true);
  Press(kH);
  EXPECT_FLOAT_EQ(armsWeight(), 0);
  EXPECT_FALSE(animator->GetBool("Attack"));
  EXPECT_FALSE(attackButtonUp());
  EXPECT_FALSE(handButtonUp());
}

// One row: the stored unlock value, or none, and whether the attack button should be visible after
// the first frame.
struct FirstFrameCase {
  const char* name;
  std::optional<int> unlocked;
  bool shown;
};
class FirstFrameButton : public AttackMode, public testing::WithParamInterface<FirstFrameCase> {};
TEST_P(FirstFrameButton, ShowsOnlyWhenTheUnlockReadsOne) {
  if (GetParam().unlocked) Prefs::SetInt("AttackUnlocked", *GetParam().unlocked);
  // The button starts in the opposite state, so the first frame has to change it and a row cannot
  // pass by leaving it alone.
  Build({.attackButtonShown = !GetParam().shown});
  EXPECT_EQ(attackButtonUp(), GetParam().shown);
}
// The value 2 shows that the comparison is with exactly 1 and that a nonzero value is not enough.
const FirstFrameCase kFirstFrames[] = {
    {"FreshInstallHidden", std::nullopt, false},
    {"UnlockedShown", 1, true},
    {"AnyOtherValueHidden", 2, false},
};
INSTANTIATE_TEST_SUITE_P(Unlock, FirstFrameButton, testing::ValuesIn(kFirstFrames),
                         [](const testing::TestParamInfo<FirstFrameCase>& i) { return std::string(i.param.name); });

// A tree shows the button but does not store the unlock, so the game stays locked and the same
// contact is handled as a first one on each physics step. Storing the unlock is left to an animal
// contact.
TEST_F(AttackMode, TreeContactWhileLockedShowsTheButtonAndLogsEveryPhysicsStepStoringNothing) {
  Build();
  Hold(0);
  Touch(oak);
  EXPECT_TRUE(attackButtonUp());
  EXPECT_FLOAT_EQ(armsWeight(), 1) << "the pose plays while the tree is touched";
  ASSERT_GT(TreeLines(), 0);
  const int lines = TreeLines();
  // Lines and steps are both taken as differences over the same second. The number of physics
  // steps does not follow the number of frames, so a fixed count would tie the test to the clock
  // settings.
  const long steps = physicsSteps();
  Seconds(1);
  EXPECT_EQ(TreeLines() - lines, physicsSteps() - steps) << "one line each physics step in contact";
  EXPECT_FALSE(Prefs::HasKey("AttackUnlocked"));
  EXPECT_FLOAT_EQ(armsWeight(), 1) << "a contact strikes the pose with no reset";
  EXPECT_EQ(health->CurrentHealth(), 100) << "and no cost";
}

TEST_F(AttackMode, AHeldContactLetsTheSwingPlayOnRatherThanRestartItEachStep) {
  // Unlocked beforehand, so the contact goes straight to the pose and does not pass through the
  // locked tree handling.
  Prefs::SetInt("AttackUnlocked", 1);
  Build();
  Hold(0);
  Touch(oak);
  ASSERT_TRUE(animator->IsInState("Attack 0", 1));
  // A quarter second is half of the 0.5 s swing, so its normalized time is at least about 0.5. If
  // the contact restarted the state on each physics step, it would stay near 0.
  Seconds(0.25);
  EXPECT_GT(animator->normalizedTime(1), 0.4f) << "the swing runs on under a contact of every physics step";
  // The deer's touch adds three frames, 0.05 s, and the swing is still under way. A restart at
  // this point would leave the normalized time at 0.1 or less, well under the 0.4 asked for.
  Touch(deer);
  EXPECT_GT(animator->normalizedTime(1), 0.4f) << "a second contact joins the swing under way";
}

TEST_F(AttackMode, FirstAnimalContactStoresTheUnlockAndSavesAtOnce) {
  Build();
  Touch(deer);
  EXPECT_TRUE(attackButtonUp());
  EXPECT_EQ(Prefs::GetInt("AttackUnlocked"), 1);
  // No unsaved changes means that the unlock was written out during the contact itself and does
  // not depend on a later save.
  EXPECT_FALSE(engine().prefs().HasUnsavedChanges());
  Leave(deer);
  // Leaving an animal hides the attack button, so it is shown again before the oak is touched.
  manager->attackButton->SetActive(true);
  Touch(oak);
  EXPECT_EQ(TreeLines(), 0) << "once unlocked, a tree logs nothing";
}

struct ExitCase {
  const char* name;
  const char* object;
  bool poseEnds;
};
class ContactExit : public AttackMode, public testing::WithParamInterface<ExitCase> {};
// Leaving a normal tree or an animal takes down the pose and both buttons. Other trees leave them
// as they are, including a tagged object with no TreeChoppable, whose type cannot be read.
TEST_P(ContactExit, EndsThePoseOnlyForANormalTreeOrAnAnimal) {
  const ExitCase& c = GetParam();
  // With the unlock stored, the attack button is up from the first frame, so its state after the
  // exit depends on the exit alone.
  Prefs::SetInt("AttackUnlocked", 1);
  Build();
  Hold(0);
  const Ref<GameObject> other = engine().Find(c.object);
  Touch(other);
  // Confirms that the contact struck the pose in the first place; without it, the rows that expect
  // a weight of 0 would pass with no contact at all.
  ASSERT_FLOAT_EQ(armsWeight(), 1);
  Leave(other);
  EXPECT_FLOAT_EQ(armsWeight(), c.poseEnds ? 0 : 1);
  EXPECT_EQ(attackButtonUp(), !c.poseEnds);
  EXPECT_EQ(handButtonUp(), !c.poseEnds);
}
const ExitCase kExits[] = {
    {"NormalTreeEndsIt", "Oak", true},
    {"AnimalEndsIt", "Deer", true},
    {"AppleTreeKeepsIt", "AppleTree", false},
    {"TreeWithoutChoppableKeepsIt", "Stump", false},
};
INSTANTIATE_TEST_SUITE_P(Exits, ContactExit, testing::ValuesIn(kExits),
                         [](const testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// One row: the movement magnitude given to the animator and the expected seconds between two
// footsteps.
struct PaceCase {
  const char* name;
  float magnitude;
  float interval;
};
class FootstepPace : public AttackMode, public testing::WithParamInterface<PaceCase> {};
TEST_P(FootstepPace, FirstStepAtOnceThenOneEachInterval) {
  Build();
  animator->SetFloat("InputMagnitude", GetParam().magnitude);
  Frames(1);
  EXPECT_EQ(footsteps(), 1u) << "the first step sounds on the first frame of movement";
  // Right after a step the timer holds the whole interval, and it counts down from there.
  EXPECT_FLOAT_EQ(manager->stepTimer, GetParam().interval);
  const int frames = FramesUntil([&] { return footsteps() == 2; }, 100);
  // Steps can fall only on frame boundaries, so the measured time may exceed the interval by up to
  // one frame. At 0.425 s, for example, the 60 frames per second give 25.5 frames and the step
  // sounds on the 26th.
  EXPECT_GE(frames / 60.0, GetParam().interval - 1e-4);
  EXPECT_LE(frames / 60.0, GetParam().interval + 1 / 60.0 + 1e-4);
}
// The expected intervals fit 0.6 - 0.35 x magnitude: 0.25 at 1, 0.425 at 0.5 and 0.5615 at 0.11. A
// magnitude of 1.8 is first limited to 1, or the result would be negative.
const PaceCase kPaces[] = {
    {"FullSpeed", 1, 0.25f},
    {"HalfSpeed", 0.5f, 0.425f},
    {"BarelyMoving", 0.11f, 0.5615f},
    {"AboveOneCountsAsOne", 1.8f, 0.25f},
};
INSTANTIATE_TEST_SUITE_P(Speeds, FootstepPace, testing::ValuesIn(kPaces),
                         [](const testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

TEST_F(AttackMode, StandingStillResetsTheStepTimer) {
  Build();
  animator->SetFloat("InputMagnitude", 1);
  Frames(5);
  ASSERT_GT(manager->stepTimer, 0);
  const size_t steps = footsteps();
  // A magnitude of exactly 0.1 counts as standing still, while the 0.11 of the pace cases counts
  // as moving. The timer drops to 0 so that the next movement sounds at once and does not wait out
  // an old interval.
  animator->SetFloat("InputMagnitude", 0.1f);
  Frames(30);
  EXPECT_EQ(manager->stepTimer, 0);
  EXPECT_EQ(footsteps(), steps);
  animator->SetFloat("InputMagnitude", 1);
  Frames(1);
  EXPECT_EQ(footsteps(), steps + 1);
}

TEST_F(AttackMode, FootstepDrawsThatLandOnAnUnsetClipPlayNothing) {
  Build();
  manager->footstepClips = {AudioClip{}, Clip("gravel")};
  // Half of the draws should land on the unset clip and play nothing, so about 100 of the 200 are
  // heard. The bounds of 60 and 140 lie more than five standard deviations away, which keeps a
  // random draw from failing the test.
  for (int i = 0; i < 200; ++i) manager->PlayFootstep();
  const auto& log = manager->audioSource->playLog();
  EXPECT_GT(log.size(), 60u);
  EXPECT_LT(log.size(), 140u);
  for (const auto& r : log) EXPECT_EQ(r.clip, "gravel");
  // An empty list is a separate case from an unset entry: there is nothing to draw from, and the
  // call must return without a warning.
  manager->footstepClips.clear();
  manager->PlayFootstep();
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

TEST_F(AttackMode, DisablingClearsTheHeldWeaponWithoutASave) {
  Build();
  Hold(3);
  // Saving here clears the unsaved state, so the unsaved change found below must come from
  // disabling the component.
  Prefs::Save();
  manager->SetEnabled(false);
  EXPECT_EQ(Prefs::GetInt("weapon"), -1);
  EXPECT_TRUE(engine().prefs().HasUnsavedChanges());
  manager->SetEnabled(true);
  // Enabled again and given a new weapon, so the -1 read after the destruction is a fresh write
  // and not the one left by the first disable.
  Hold(2);
  Destroy(manager->gameObject());
  Frames(1);
  EXPECT_EQ(Prefs::GetInt("weapon"), -1) << "also when the object goes, as at a scene unload";
  EXPECT_TRUE(EnemyManager::ins.HoldsReference()) << "the static is never cleared";
}

class StoredTarget : public AttackMode, public testing::WithParamInterface<bool> {};
TEST_P(StoredTarget, HidesTheTriggerObjectAtCreation) {
  const bool stored = GetParam();
  // The stored value is 0 on purpose: a check that read the number as a flag would leave the
  // object visible. It is written before Build because creation is when the key is looked up.
  if (stored) Prefs::SetInt("HasReceivedTarget", 0);
  Build();
  EXPECT_EQ(manager->triggerObject->activeSelf(), !stored) << "the key's presence counts, not its value";
  EXPECT_TRUE(EnemyManager::ins == manager);
}
INSTANTIATE_TEST_SUITE_P(Key, StoredTarget, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Stored" : "Absent"; });

TEST_F(AttackMode, FirstFrameFindsThePlayerByNameAndItsArmsLayer) {
  Build();
  // The fixture sets neither of these fields, so both values were looked up by the component
  // itself on the first frame.
  EXPECT_EQ(manager->playerAnimator, animator);
  EXPECT_EQ(manager->armsLayerIndex, 1);
}

TEST_F(AttackMode, LoadsFromASceneFileAndTheTouchButtonsDriveIt) {
  // The player starts inactive to show that the component switches it on. The file moves just the
  // attack key, to 122, and leaves the other two at their defaults. The attack button is inactive
  // too and has to be shown by the stored unlock.
  const char* json = R"({ "objects": [
    { "name": "Player", "active": false, "components": [
      { "component": "Animator", "controller": {
          "parameters": [ { "name": "Attack", "kind": "bool" }, { "name": "InputMagnitude" } ],
          "layers": [ { "name": "Base", "states": [ { "name": "Idle", "loop": true } ] },
                      { "name": "onlyarms", "weight": 0, "states": [ { "name": "Empty", "loop": true },
                                                                    { "name": "Attack 0", "length": 0.5 } ] } ] } },
      { "component": "WeaponsManager", "weapons": ["Axe-1"] } ] },
    { "name": "Axe-1", "active": false },
    { "name": "AttackButton", "active": false, "components": [ { "component": "TouchButton", "keyCode": 112 } ] },
    { "name": "ModeButton", "components": [ { "component": "TouchButton", "keyCode": 113 } ] },
    { "name": "Fists", "active": false },
    { "name": "Voice", "components": [ { "component": "AudioSource", "playOnAwake": false } ] },
    { "name": "Reach", "components": [ { "component": "EnemyManager", "player": "Player",
        "attackButton": "AttackButton", "BaseBat": "Fists", "soundSource": "Voice",
        "batSound": { "name": "swoosh", "length": 0.3 }, "attackKey": 122,
        "footstepClips": [ { "name": "step", "length": 0.2 } ] } ] }
  ] })";
  Prefs::SetInt("AttackUnlocked", 1);
  LoadSceneText(json, "game.json");
  auto em = EnemyManager::ins;
  ASSERT_TRUE(em);
  // Through this test a successful Find stands for the object being active, which is how the
  // player, the attack button and the weapon model are checked.
  EXPECT_TRUE(engine().Find("Player")) << "switched on when the component is enabled";
  ASSERT_TRUE(em->playerAnimator);
  EXPECT_TRUE(engine().Find("AttackButton"));
  EXPECT_EQ(em->attackModeKey, 113);
  EXPECT_EQ(em->handKey, 104);
  Input::TapKey(122);
  Frames(1);
  EXPECT_EQ(Prefs::GetInt("weapon"), 0) << "the scene moved the attack key to Z";
  EXPECT_TRUE(engine().Find("Axe-1"));
  // Hidden again, so that its return can be credited to the on-screen button. The stored index is
  // 0 by now, which is the model attack mode should show.
  engine().Find("Axe-1")->SetActive(false);
  engine().Find("ModeButton")->GetComponent<TouchButton>()->Tap();
  Frames(2);
  EXPECT_TRUE(engine().Find("Axe-1")) << "Q through the on-screen button";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
