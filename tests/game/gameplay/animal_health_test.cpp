// Animals: axe contacts and the health they cost, death (the kill mission, the tip-over, the
// stop), and the removal after the death delay in scaled time.
#include "game/gameplay/animal_health.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/patrol_loop.h"
#include "game/gameplay/player_controller.h"
#include "mission_list.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Fixture with one deer at the origin and an axe and a stick parked out of reach. Tests move the
// axe or the stick into the deer's trigger and read the outcome from the health component, the
// sound logs and the captured log lines.
class Animal : public EngineTest {
 protected:
  // Without a mission list there is no mission manager at all.
  void Build(std::optional<std::vector<int>> missions = std::nullopt) {
    auto scene = Stage();
    scene.Object("Hud").AddComponent<UIManager>();
    GameObject& player = scene.Object("Player", {.position = {0, 0, -20}});
    player.AddComponent<LineRenderer>();
    player.AddComponent<PlayerController>();
    // The manager exists only when a list is passed, so a test can tell "no manager" apart from "a
    // manager with some other current mission".
    if (missions) scene.Object("Missions").AddComponent<MissionManager>()->missions = MissionsWithIds(*missions);
    // The yaw of 30 degrees is there for the death test: tipping over must change the roll and
    // keep the direction the animal was facing.
    GameObject& deer = scene.Object("Deer", {.tag = "Animal", .rotation = {0, 30, 0}});
    deer.AddComponent<BoxCollider>()->isTrigger = true;
    health = deer.AddComponent<AnimalHealth>();
    deer.AddComponent<NavMeshAgent>();
    deer.AddComponent<PatrolLoop>();
    health->healthSlider = scene.Object("Bar", {.parent = &deer}).AddComponent<Slider>();
    health->healthText = scene.Object("Label", {.parent = &deer}).AddComponent<Text>();
    // The two sounds are separate sources with their own play logs, so hits and deaths can be
    // counted independently.
    health->hitSound = Sound(deer, "grunt");
    health->deathSound = Sound(scene.Object("Voice", {.parent = &deer}), "bleat");
    GameObject& axe = scene.Object("Axe", {.tag = "Axe", .position = kAway});
    axe.AddComponent<BoxCollider>()->size = Vec3(0.2f);
    this->axe = axe;
    GameObject& stick = scene.Object("Stick", {.tag = "Untagged", .position = kAway});
    stick.AddComponent<BoxCollider>()->size = Vec3(0.2f);
    // The stick is the axe's twin in size and starting place and differs in its tag, so a contact
    // that costs no health can be put down to the tag.
    this->stick = stick;
    scene.Commit();
  }
  static Ref<AudioSource> Sound(GameObject& g, const char* clip) {
    auto s = g.AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip.name = clip;
    s->clip.length = 0.5f;
    return s;
  }
  // One touch: in and out again, each for long enough to span a physics step (frames are shorter).
  void Touch(Ref<GameObject> with) {
    with->transform().SetPosition({0, 0, 0});
    Frames(kSpan);
    with->transform().SetPosition(kAway);
    Frames(kSpan);
  }
  void TouchAxe(int times) {
    for (int i = 0; i < times; ++i) Touch(axe);
  }
  // Counts the plays recorded since the source was created, so the result grows over a test and is
  // not reset by a touch.
  static int Plays(const Ref<AudioSource>& s) { return static_cast<int>(s->playLog().size()); }
  // Returns the captured info lines that begin with the given name, in log order. Calling rfind
  // with position 0 can match only at the start, so lines that mention the name further on are
  // left out.
  static std::vector<std::string> InfoLinesAbout(const std::string& who) {
    std::vector<std::string> out;
    for (const LogLine& l : Log::Captured())
      if (l.level == LogLevel::Info && l.text.rfind(who, 0) == 0) out.push_back(l.text);
    return out;
  }
  GameObject& deer() { return health->gameObject(); }

  // Parking place on the z axis, ten units from the deer, where the axe and the stick touch
  // nothing.
  static constexpr Vec3 kAway{0, 0, 10};
  static constexpr int kSpan = 2;
  Ref<AnimalHealth> health;
  Ref<GameObject> axe;
  Ref<GameObject> stick;
};

// Each contact costs 25, so 100 health falls to 75, 50, 25 and 0. The test pauses after the third
// contact to show that 25 health is still alive and that the fourth one makes the difference.
TEST_F(Animal, FourAxeContactsKillItWithTheFourHitLinesAndTheDeathLine) {
  Build();
  EXPECT_EQ(health->currentHealth, 100);
  EXPECT_EQ(health->healthText->text, "100 / 100");
  EXPECT_FLOAT_EQ(health->healthSlider->maxValue(), 100);
  EXPECT_FLOAT_EQ(health->healthSlider->value(), 100);

  TouchAxe(3);
  EXPECT_FALSE(health->isDead);
  EXPECT_EQ(health->healthText->text, "25 / 100");
  EXPECT_FLOAT_EQ(health->healthSlider->value(), 25);
  TouchAxe(1);
  // The killing contact logs its damage line with HP 0 first and the death line after it, so the
  // order of the list matters as well as its content.
  EXPECT_THAT(InfoLinesAbout("Deer"),
              testing::ElementsAre("Deer took 25 damage. HP: 75", "Deer took 25 damage. HP: 50",
                                   "Deer took 25 damage. HP: 25", "Deer took 25 damage. HP: 0", "Deer has died!"));
  EXPECT_TRUE(health->isDead);
  EXPECT_EQ(health->healthText->text, "0 / 100");
  EXPECT_FLOAT_EQ(health->healthSlider->value(), 0);
  EXPECT_EQ(Plays(health->hitSound), 4);
  EXPECT_EQ(Plays(health->deathSound), 1);
  EXPECT_FALSE(health->agent->enabled()) << "the animal stops where it is";
  EXPECT_FALSE(health->patrolScript->enabled());

  // A touch takes four frames, so this one comes long before the two-second removal. The animal is
  // still there to be touched, and the refusal comes from its being dead.
  TouchAxe(1);
  EXPECT_EQ(InfoLinesAbout("Deer").size(), 5u) << "a dead animal takes no further damage";
  EXPECT_EQ(Plays(health->hitSound), 4);
  EXPECT_EQ(Plays(health->deathSound), 1);
  EXPECT_EQ(health->currentHealth, 0);
}

TEST_F(Animal, OnlyTheAxeWoundsAndEveryContactCounts) {
  Build();
  Touch(stick);
  EXPECT_EQ(health->currentHealth, 100);
  // Two contacts in quick succession: there is no cooldown.
  axe->transform().SetPosition({0, 0, 0});
  Frames(kSpan);
  axe->transform().SetPosition(kAway);
  Frames(kSpan);
  // The axe goes in a second time and is left there. Two entries take 100 to 75 and then 50, and
  // the 30 frames that follow must not take any more.
  axe->transform().SetPosition({0, 0, 0});
  Frames(kSpan);
  EXPECT_EQ(health->currentHealth, 50);
  Frames(30);
  EXPECT_EQ(health->currentHealth, 50) << "staying in contact is not a new contact";
}

// One row: the starting health, the damages applied in order, and the expected health, death state
// and exact log lines.
struct DamageCase {
  const char* name;
  int maxHealth;
  std::vector<int> damages;
  int health;
  bool dead;
  std::vector<std::string> lines;
};
// Uses the Animal fixture for its health ref and log helper but does not call its Build. The test
// stages a bare animal without display parts, sounds, agent or patrol.
class Damage : public Animal, public testing::WithParamInterface<DamageCase> {};
TEST_P(Damage, HealthFallsAndClampsAtZero) {
  const DamageCase& c = GetParam();
  auto scene = Stage();
  GameObject& g = scene.Object("Boar");
  health = g.AddComponent<AnimalHealth>();
  // The maximum must be set before Commit, because the current health starts from it: with a
  // maximum of 50, a first hit of 20 leaves 30.
  health->maxHealth = c.maxHealth;
  scene.Commit();
  for (int d : c.damages) health->TakeDamage(d);
  EXPECT_EQ(health->currentHealth, c.health);
  EXPECT_EQ(health->isDead, c.dead);
  EXPECT_EQ(InfoLinesAbout("Boar"), c.lines);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u) << "missing display parts, sounds, agent and patrol are skipped";
}
// In the last row 90 leaves 10, then 500 would give -490 and is clamped to 0. The final 5 meets a
// dead animal, so it adds no line and no second death.
const DamageCase kDamages[] = {
    {"BelowTheRemainingHealth", 100, {30}, 70, false, {"Boar took 30 damage. HP: 70"}},
    {"ExactlyTheRemainingHealth", 50, {20, 30}, 0, true,
     {"Boar took 20 damage. HP: 30", "Boar took 30 damage. HP: 0", "Boar has died!"}},
    {"BeyondTheRemainingHealth", 100, {90, 500, 5}, 0, true,
     {"Boar took 90 damage. HP: 10", "Boar took 500 damage. HP: 0", "Boar has died!"}},
};
INSTANTIATE_TEST_SUITE_P(Animal, Damage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

struct MissionCase {
  const char* name;
  std::vector<int> missions;
  int currentAfter;  // the current mission's id after the death and a further contact
  int completions;
};
class KillMission : public Animal, public testing::WithParamInterface<MissionCase> {};
TEST_P(KillMission, DeathCompletesMission21OnlyWhenItIsCurrentAndOnlyOnce) {
  const MissionCase& c = GetParam();
  Build(c.missions);
  // Four contacts kill the animal and the fifth falls on the dead one, which must not report the
  // death again.
  TouchAxe(5);
  ASSERT_TRUE(health->isDead);
  EXPECT_EQ(MissionManager::Instance->GetCurrentMissionId(), c.currentAfter);
  int completions = 0;
  // Each comparison adds 1 or 0. The space before "Mission" belongs to the logged text, and
  // without it the prefix would not match.
  for (const LogLine& l : Log::Captured()) completions += l.text.rfind(" Mission complete:", 0) == 0;
  EXPECT_EQ(completions, c.completions);
}
// With {21, 21, 4} one death moves on to the second 21, so the current id is still 21 and the
// count of completions is what shows the step. In the other row 21 is in the list but not yet
// current, so the death leaves the mission at 20.
const MissionCase kMissions[] = {
    // A second 21 in a row would be completed by a second death notice.
    {"Current", {21, 21, 4}, 21, 1},
    {"AnotherIsCurrent", {20, 21}, 20, 0},
};
INSTANTIATE_TEST_SUITE_P(Animal, KillMission, testing::ValuesIn(kMissions),
                         [](const testing::TestParamInfo<MissionCase>& i) { return std::string(i.param.name); });

TEST_F(Animal, WithoutAMissionManagerDeathCompletesNothing) {
  Build();
  TouchAxe(4);
  EXPECT_TRUE(health->isDead);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Animal, TheDeadAnimalTipsOntoItsSideAndIsSwitchedOffTwoScaledSecondsLater) {
  Build();
  TouchAxe(4);
  const Vec3 e = deer().transform().eulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.y, 30, 1e-3);
  EXPECT_NEAR(e.z, 90, 1e-3);

  Seconds(1);
  Time::SetTimeScale(0);
  // Real seconds are needed here, because scaled time stands still at a scale of 0 and would never
  // add up to ten.
  RealSeconds(10);
  EXPECT_TRUE(deer().activeSelf()) << "a paused game keeps the dead animal in sight";
  Time::SetTimeScale(1);
  // Death came within the last four-frame touch, less than 0.07 s before the first wait. The
  // scaled total is now under 1.97 s, just short of the delay of 2, and the next 0.15 s carries it
  // past.
  Seconds(0.9);
  EXPECT_TRUE(deer().activeSelf());
  Seconds(0.15);
  EXPECT_FALSE(deer().activeSelf());
}

TEST_F(Animal, ReadFromASceneFileWithItsOwnRollAndDelay) {
  // The agent and the patrol script are components of the fox but are not named in the
  // AnimalHealth entry, so the component has to find them on its own object. The label is named by
  // path.
  const char* json = R"({ "objects": [
    { "name": "Fox", "tag": "Animal", "components": [
        { "component": "BoxCollider", "isTrigger": true },
        { "component": "NavMeshAgent" },
        { "component": "PatrolLoop" },
        { "component": "AnimalHealth", "maxHealth": 40, "deathRotationZ": -90, "deathDelay": 0.5,
          "healthText": "Fox/Label" } ] },
    { "name": "Label", "parent": "Fox", "components": [ { "component": "Text" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  Ref<GameObject> fox = engine().Find("Fox");
  ASSERT_TRUE(fox);
  health = fox->GetComponent<AnimalHealth>();
  EXPECT_EQ(health->healthText->text, "40 / 40");
  EXPECT_TRUE(health->agent == fox->GetComponent<NavMeshAgent>()) << "the own agent, taken on the first frame";
  EXPECT_TRUE(health->patrolScript == fox->GetComponent<PatrolLoop>());
  // The first 25 leaves 15 of 40, and the second would give -10, which is clamped to 0 and kills
  // the fox.
  health->TakeDamage(25);
  health->TakeDamage(25);
  EXPECT_TRUE(Logged(LogLevel::Info, "Fox took 25 damage. HP: 0"));
  EXPECT_NEAR(fox->transform().eulerAngles().z, 270, 1e-3) << "a roll of -90 reads back as 270";
  // The delay from the file is 0.5 s, so the fox is still there after 0.45 s and gone after 0.55
  // s. The two-second delay seen on the deer would fail the last check.
  Seconds(0.45);
  EXPECT_TRUE(fox->activeSelf());
  Seconds(0.1);
  EXPECT_FALSE(fox->activeSelf());
}

}  // namespace
