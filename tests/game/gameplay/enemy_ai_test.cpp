// The night enemies: home on nights 1 and 2, the player from night 3, the campfire's circle, idling
// out of range, the sidestep when no path leads to the target, and the attack with its cooldown.
#include "game/gameplay/enemy_ai.h"

#include "night_world.h"

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace night_world;
using game::DayNightCycle;
using game::EnemyAI;

namespace {

// Plays the enemies' behaviour in a simulated world with a navigation surface, a day/night cycle,
// a fire and a player, all arranged through WorldOptions. A test sets the options, calls Build,
// then advances time with Step, Play or PlayUntil and compares positions, agent destinations,
// animator flags and the recorded times of attacks and roars. The night number decides the target,
// the fire and the cycle decide whether the circle holds, and distance decides between idling,
// chasing and attacking. The last test loads the same parts from scene text instead.
class Enemies : public NightWorld {};

// ---- targets by night ----------------------------------------------------------------------

class EarlyNight : public Enemies, public testing::WithParamInterface<int> {};
TEST_P(EarlyNight, KeepsTheEnemyAtHomeWhereItsAttacksHurtNoOne) {
  WorldOptions o;
  o.night = GetParam();
  // The player stands 10 units from the enemy's home and 25 from where the enemy starts. An enemy
  // that chased the player would leave its home, and the distance check below would show it.
  o.player = {50, 0, 0};
  o.enemies = {{{75, 0, 0}, {60, 0, 0}}};
  Build(o);
  // This enemy was never on before, so nightfall does not put it at home and it has to walk the 15
  // units from x = 75 to x = 60.
  ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 1));
  EXPECT_EQ(cycle->nightCount, GetParam());
  EXPECT_EQ(ai(0)->player, homes[0]);
  Play(15);
  EXPECT_LE(math::Distance(pos(0), homes[0]->transform().position()), 2.0f) << "walked home and stayed there";
  // Attacks do happen on these nights, so the unchanged health below comes from the choice of
  // target and not from the enemy standing idle.
  EXPECT_FALSE(attacks[0].empty()) << "it attacks its own start point";
  EXPECT_EQ(health->currentHealth(), 100);
  EXPECT_EQ(screams(), 0);
  EXPECT_FALSE(ui->FailPanel->activeSelf());
}
INSTANTIATE_TEST_SUITE_P(Nights, EarlyNight, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& i) { return "Night" + std::to_string(i.param); });

struct AttackCase {
  const char* name;
  int maxHealth;
  // One hit takes 1000: a maximum of 5000 leaves 4000, while 100 stops at 0 and does not go
  // negative.
  int left;           // health after the hit
  bool panelAtOnce;   // an empty health bar opens the fail panel by itself
};
class NightThreeAttack : public Enemies, public testing::WithParamInterface<AttackCase> {};
TEST_P(NightThreeAttack, ChasesThePlayerAndHitsThreeSecondsIntoTheAttack) {
  const AttackCase& c = GetParam();
  WorldOptions o;
  o.maxHealth = c.maxHealth;
  o.enemies = {{{60, 0, 0}, {60, 0, 0}}};
  Build(o);
  ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 1));
  Play(0.5);
  EXPECT_EQ(ai(0)->player, player);
  EXPECT_TRUE(anim(0)->GetBool("isMoving"));
  EXPECT_FALSE(agent(0)->isStopped());
  EXPECT_LT(pos(0).x, 59.5f) << "walking towards the player";

  ASSERT_TRUE(PlayUntil([&] { return !attacks[0].empty(); }, 20));
  // The extra 0.1 leaves room for the distance at which the agent comes to rest around the attack
  // range of 2.
  EXPECT_LE(math::Distance(pos(0), player->transform().position()), 2.0f + 0.1f);
  EXPECT_TRUE(agent(0)->isStopped());
  EXPECT_FALSE(anim(0)->GetBool("isMoving"));
  const Vec3 stoppedAt = pos(0);

  // Times from the start of the attack: nothing at 2.9 s, the hit and scream by 3.1 s, still no
  // delayed panel at 3.9 s, and the panel by 4.2 s. Each pair of checks encloses one event, at 3 s
  // and at 4 s.
  Play(2.9);
  EXPECT_EQ(health->currentHealth(), c.maxHealth);
  EXPECT_EQ(screams(), 0);
  Play(0.2);
  EXPECT_EQ(health->currentHealth(), c.left);
  EXPECT_EQ(screams(), 1);
  EXPECT_EQ(ui->FailPanel->activeSelf(), c.panelAtOnce);
  Play(0.8);
  // A player killed by the hit has the panel open already; for a survivor it must still be closed
  // at this point.
  EXPECT_EQ(ui->FailPanel->activeSelf(), c.panelAtOnce);
  Play(0.3);
  EXPECT_TRUE(ui->FailPanel->activeSelf()) << "1 s after the hit";
  EXPECT_LT(math::Distance(pos(0), stoppedAt), 0.01f) << "stood still through the attack";
}
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the bytes of the struct.
void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }
const AttackCase kAttacks[] = {{"KillsAtFullHealth", 100, 0, true}, {"StrongPlayerSurvivesTheHit", 5000, 4000, false}};
INSTANTIATE_TEST_SUITE_P(Hits, NightThreeAttack, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<AttackCase>& i) { return std::string(i.param.name); });

TEST_F(Enemies, WithoutACycleTheTargetIsHome) {
  WorldOptions o;
  o.cycle = false;
  o.enemies = {{{30, 0, 30}, {60, 0, 0}}};
  Build(o);
  // With no cycle in the scene nothing switches the enemy on at nightfall, so the test does it.
  enemies[0]->SetActive(true);
  EXPECT_EQ(ai(0)->player, homes[0]);
  Play(1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Enemies, AResumedNightThreeTargetsThePlayerWithoutSendingAnyoneHome) {
  WorldOptions o;
  o.resumeNight = true;
  o.enemies = {{{30, 0, 30}, {60, 0, 0}}};
  Build(o);
  EXPECT_TRUE(enemies[0]->activeSelf());
  EXPECT_EQ(ai(0)->player, player);
  // Home is at (60, 0, 0), far from here, so being sent home would show at once. The half unit
  // allows for the first steps towards the player.
  EXPECT_LT(math::Distance(pos(0), {30, 0, 30}), 0.5f);
}

// ---- nightfall -------------------------------------------------------------------------------

TEST_F(Enemies, NightfallSendsEveryEnemySwitchedOnBeforeHomeWhileItIsStillOff) {
  WorldOptions o;
  // The first nightfall is night 2 and switches on only the first two enemies. The one under test
  // comes after a full day and is night 3, so both the move home and the new target are checked in
  // one pass.
  o.night = 2;
  o.dayDuration = 5;
  o.nightDuration = 5;
  o.enemies = {{{30, 0, 30}, {60, 0, 0}}, {{-30, 0, 30}, {0, 0, -60}}, {{20, 0, -20}, {-60, 0, 0}}};
  Build(o);
  // The third enemy is listed only from night 3 on: created then, it is not moved by that nightfall.
  cycle->enemies.pop_back();
  ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 1));
  ASSERT_TRUE(PlayUntil([&] { return !cycle->IsNight(); }, 6));
  EXPECT_FALSE(enemies[0]->activeSelf());
  // They are off by now and cannot walk back, so only the nightfall itself can bring them home.
  enemies[0]->transform().SetPosition({-20, 0, 50});  // wherever the night left them
  enemies[1]->transform().SetPosition({10, 0, -30});
  // Back in the list, the third enemy is switched on by the coming nightfall like the others.
  cycle->enemies.push_back(enemies[2]);

  std::vector<bool> homeAndOff;
  // This runs inside the nightfall event, before the cycle switches the enemies on. The results
  // are collected here because a check after the frame could not tell whether the move came before
  // or after the switch.
  DayNightCycle::OnNightStarted.Subscribe([&] {
    for (size_t i = 0; i < 2; ++i)
      homeAndOff.push_back(!enemies[i]->activeSelf() && Flat(pos(i), homes[i]->transform().position()) < 0.01f);
    homeAndOff.push_back(Flat(pos(2), {20, 0, -20}) < 0.01f);
  });
  ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 6));
  // Exactly three entries also mean that the event was raised once since the subscription.
  EXPECT_EQ(homeAndOff, std::vector<bool>({true, true, true}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(enemies[i]->activeSelf());
    EXPECT_EQ(ai(i)->player, player) << "night 3 is the first with the player as target";
    EXPECT_FALSE(anim(i)->GetBool("isAttacking"));
  }
}

// ---- the campfire's circle -------------------------------------------------------------------

TEST_F(Enemies, WaitAtTheEdgeOfABurningFireRoaringEveryEightSecondsAndChaseWhenItGoesOut) {
  WorldOptions o;
  // The player stands inside the circle, 10 units from the fire, so the direct way to the target
  // leads across the edge where the enemies have to stop.
  o.player = {10, 0, 0};
  o.burning = true;
  o.enemies = {{{40, 0, 0}, {40, 0, 0}}, {{0, 0, -40}, {0, 0, -40}}};
  Build(o);
  // Each edge point is the enemy's direction from the centre, scaled to 15.5: (40, 0, 0) gives
  // (15.5, 0, 0) and (0, 0, -40) gives (0, 0, -15.5).
  const Vec3 edges[] = {{15.5f, 0, 0}, {0, 0, -15.5f}};
  ASSERT_TRUE(PlayUntil([&] { return agent(0)->isStopped() && agent(1)->isStopped(); }, 20));
  Step();  // the animator takes up the roar on its next step
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_LT(Flat(agent(i)->destination(), edges[i]), 0.01f) << "the point 15.5 from the centre on its own side";
    EXPECT_NEAR(Flat(pos(i), {0, 0, 0}), 15.5f, 0.55f);
    EXPECT_FALSE(anim(i)->GetBool("isMoving"));
    ASSERT_EQ(roars[i].size(), 1u) << "a roar on arrival";
  }
  Play(2);
  for (size_t i = 0; i < 2; ++i) {
    // Height is left out so that only the turn about the vertical axis counts. A dot product above
    // 0.95 means less than about 18 degrees off.
    const Vec3 toPlayer = math::Normalize(Vec3(10, 0, 0) - Vec3(pos(i).x, 0, pos(i).z));
    EXPECT_GT(math::Dot(enemies[i]->transform().forward(), toPlayer), 0.95f) << "turned towards the player";
  }
  // With the 2 s before, this makes 17 s since the arrival: roars at about 0, 8 and 16 s, and the
  // fourth not before 24 s.
  Play(15);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(roars[i].size(), 3u);
    EXPECT_NEAR(roars[i][1] - roars[i][0], 8, 1.5 / 60);
    EXPECT_NEAR(roars[i][2] - roars[i][1], 8, 1.5 / 60);
    EXPECT_NEAR(Flat(pos(i), {0, 0, 0}), 15.5f, 0.55f) << "still waiting";
  }
  EXPECT_EQ(health->currentHealth(), 100);

  // The fire burns out in the next step. The enemies need not notice within that same frame, so a
  // second step comes before their state is checked.
  fire->burnTimer = 0.001f;
  Step();
  ASSERT_FALSE(fire->IsBurning());
  Step();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(agent(i)->isStopped()) << "the frame after the fire goes out";
    EXPECT_TRUE(anim(i)->GetBool("isMoving"));
    EXPECT_LT(Flat(agent(i)->destination(), {10, 0, 0}), 0.01f);
  }
  ASSERT_TRUE(PlayUntil([&] { return !attacks[0].empty(); }, 10)) << "into the circle and at the player";
}

enum class Sky { NoCycle, Day, Night };
enum class Flame { None, Unlit, Burning };
struct ZoneCase {
  const char* name;
  Sky sky;
  Flame flame;
  bool waitsAtEdge;
};
class SafeZone : public Enemies, public testing::WithParamInterface<ZoneCase> {};
TEST_P(SafeZone, AppliesByDayOrWithoutACycleAndAtNightOnlyWhileTheFireBurns) {
  const ZoneCase& c = GetParam();
  WorldOptions o;
  // The three skies come from three ways of starting: no cycle at all, a fresh run that begins
  // with day one, or a resumed night.
  o.cycle = c.sky != Sky::NoCycle;
  o.resumeNight = c.sky == Sky::Night;
  o.freshStart = c.sky == Sky::Day;
  o.player = {10, 0, 0};
  o.fire = c.flame != Flame::None;
  o.burning = c.flame == Flame::Burning;
  o.enemies = {{{40, 0, 0}, {60, 0, 0}}};
  Build(o);
  // By day, and without a cycle, nothing has switched the enemy on. Its target may then be its
  // home as well, so the player is set as target by hand and all rows differ only in sky and fire.
  enemies[0]->SetActive(true);
  ai(0)->player = player;
  // Long enough for a destination to be chosen, too short to reach it. The destination alone tells
  // the outcome: 15.5 for waiting at the edge, 10 for going to the player.
  Play(0.1);
  EXPECT_LT(Flat(agent(0)->destination(), c.waitsAtEdge ? Vec3(15.5f, 0, 0) : Vec3(10, 0, 0)), 0.01f);
  EXPECT_TRUE(anim(0)->GetBool("isMoving"));
}
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }
// The two rows expecting the edge with an unlit fire show that outside the night the circle holds
// whether or not the fire burns.
const ZoneCase kZones[] = {
    {"NightBurning", Sky::Night, Flame::Burning, true},
    {"NightUnlit", Sky::Night, Flame::Unlit, false},
    {"NightWithoutFire", Sky::Night, Flame::None, false},
    {"DayUnlit", Sky::Day, Flame::Unlit, true},
    {"NoCycleUnlit", Sky::NoCycle, Flame::Unlit, true},
};
INSTANTIATE_TEST_SUITE_P(Circle, SafeZone, testing::ValuesIn(kZones),
                         [](const testing::TestParamInfo<ZoneCase>& i) { return std::string(i.param.name); });

TEST_F(Enemies, AnEnemyOnTheCentreWaitsThere) {
  WorldOptions o;
  o.player = {10, 0, 0};
  o.burning = true;
  o.resumeNight = true;
  // From the exact centre there is no outward direction to scale to the edge. The enemy must then
  // stop where it is and roar as on any arrival, not head for an arbitrary point.
  o.enemies = {{{0, 0, 0}, {60, 0, 0}}};
  Build(o);
  Play(0.5);
  EXPECT_LT(Flat(pos(0), {0, 0, 0}), 1e-4f);
  EXPECT_TRUE(agent(0)->isStopped());
  EXPECT_EQ(roars[0].size(), 1u);
}

// ---- out of range and out of reach -----------------------------------------------------------

struct RangeCase {
  const char* name;
  float distance;
  bool chases;
};
class Range : public Enemies, public testing::WithParamInterface<RangeCase> {};
TEST_P(Range, IdlesBeyondDetectionRange) {
  const RangeCase& c = GetParam();
  WorldOptions o;
  o.resumeNight = true;
  // Puts the player at x = -41 or x = -39, a distance of 101 or 99 from the enemy at 60, one unit
  // to either side of the detection limit.
  o.player = {60 - c.distance, 0, 0};
  o.enemies = {{{60, 0, 0}, {60, 0, 0}}};
  Build(o);
  const Vec3 start = pos(0);
  Play(1);
  // Stopped, not moving and not displaced have to agree: an idle enemy shows all three, a chasing
  // one none of them.
  EXPECT_EQ(agent(0)->isStopped(), !c.chases);
  EXPECT_EQ(anim(0)->GetBool("isMoving"), c.chases);
  EXPECT_FALSE(anim(0)->GetBool("isAttacking"));
  EXPECT_EQ(math::Distance(pos(0), start) > 1, c.chases);
}
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
const RangeCase kRanges[] = {{"At101", 101, false}, {"At99", 99, true}};
INSTANTIATE_TEST_SUITE_P(Detection, Range, testing::ValuesIn(kRanges),
                         [](const testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

class NoPath : public Enemies, public testing::WithParamInterface<bool> {};
TEST_P(NoPath, SidestepsTwoUnitsFortyFiveDegreesClockwiseAndKeepsItsStoppedState) {
  const bool stopped = GetParam();
  WorldOptions o;
  o.resumeNight = true;
  // The player is placed inside the closed pen, so no path from the enemy's side reaches it.
  o.pen = {-40, 0, 40};
  o.player = {-40, 0, 40};
  o.enemies = {{{-40, 0, 10}, {-40, 0, 10}}};
  Build(o);
  // The sidestep only sets a destination. Starting once stopped and once walking shows that it
  // neither halts nor releases the agent.
  agent(0)->SetIsStopped(stopped);
  const Vec3 start = pos(0);
  for (int frame = 0; frame < 30; ++frame) {
    Step();
    const Vec3 line = math::Normalize(Vec3(-40, 0, 40) - Vec3(pos(0).x, 0, pos(0).z));
    // For a line straight along +z the rotation gives about (0.707, 0, 0.707), so the destination
    // lies about 1.41 to the right and 1.41 ahead. It is worked out again from the enemy's new
    // position after every step.
    const Vec3 expected = pos(0) + 2.0f * math::RotateAboutUp(line, 45);
    ASSERT_LT(Flat(agent(0)->destination(), expected), 1e-3f) << "frame " << frame;
  }
  // Heading straight at the player (+z), the step goes to the right (+x) as much as forward.
  const Vec3 step = agent(0)->destination() - pos(0);
  EXPECT_GT(step.x, 1.3f);
  EXPECT_GT(step.z, 1.3f);
  EXPECT_EQ(agent(0)->isStopped(), stopped);
  // A stopped agent stays within 0.01 of its start although it has a new destination on each
  // frame; a walking one has to leave it.
  EXPECT_EQ(math::Distance(pos(0), start) < 0.01f, stopped);
}
INSTANTIATE_TEST_SUITE_P(Agent, NoPath, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Stopped" : "Walking"; });

TEST_F(Enemies, ATargetThatWalksOutOfReachIsNoticedWithinAFewFrames) {
  WorldOptions o;
  o.resumeNight = true;
  o.pen = {-40, 0, 40};
  o.player = {-40, 0, 0};
  o.enemies = {{{-40, 0, -20}, {-40, 0, -20}}};
  Build(o);
  Play(1);
  // The chase must be under way first, so that the enemy holds a valid path which the player's
  // jump then makes out of date.
  ASSERT_LT(Flat(agent(0)->destination(), {-40, 0, 0}), 0.01f) << "chasing";
  player->transform().SetPosition({-40, 0, 40});  // into the closed pen
  const auto sidestepping = [&] {
    const Vec3 line = math::Normalize(Vec3(-40, 0, 40) - Vec3(pos(0).x, 0, pos(0).z));
    return Flat(agent(0)->destination(), pos(0) + 2.0f * math::RotateAboutUp(line, 45)) < 1e-3f;
  };
  int frames = 0;
  // The limit of 30 ends the loop if the sidestep never comes, and the upper bound below then
  // reports it.
  while (frames < 30 && !sidestepping()) {
    Step();
    ++frames;
  }
  // Mid-chase the path is asked for afresh every few frames, not on every one.
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, static_cast<int>(EnemyAI::kPathRefreshFrames));
}

// ---- attacks ---------------------------------------------------------------------------------

TEST_F(Enemies, TheDayBeginningTwoSecondsIntoAnAttackCancelsIt) {
  WorldOptions o;
  o.enemies = {{{41.5f, 0, 0}, {41.5f, 0, 0}}};
  Build(o);
  ASSERT_TRUE(PlayUntil([&] { return !attacks[0].empty(); }, 2));
  // Leaves 2 s of night, one less than the attack needs to land. The checks at 1.9 s and 2.1 s
  // enclose the moment the enemy is switched off.
  cycle->timer = 2;
  Play(1.9);
  EXPECT_TRUE(enemies[0]->activeSelf());
  Play(0.2);
  EXPECT_FALSE(enemies[0]->activeSelf()) << "day";
  // Goes well past 3 s and 4 s from the start of the attack, when the hit and the fail panel would
  // have come had it gone on.
  Play(5);
  EXPECT_EQ(health->currentHealth(), 100);
  EXPECT_EQ(screams(), 0);
  EXPECT_FALSE(ui->FailPanel->activeSelf());
  EXPECT_FALSE(ai(0)->attacking());
}

TEST_F(Enemies, OneAttackAtATimeAndTheNextOnlyAfterTheCooldown) {
  WorldOptions o;
  // Enough health to outlive several hits of 1000, so the player's death does not disturb the
  // timing: 100000 becomes 99000, then 98000.
  o.maxHealth = 100000;
  o.enemies = {{{41, 0, 0}, {41, 0, 0}}};
  Build(o);
  ASSERT_TRUE(PlayUntil([&] { return !attacks[0].empty(); }, 2));
  const double first = attacks[0][0];
  // 3 s to the hit, 1 s to the panel, then 1.5 s of cooldown: the next attack 5.5 s after the first.
  Play(5.4);
  EXPECT_EQ(attacks[0].size(), 1u);
  EXPECT_EQ(health->currentHealth(), 99000);
  EXPECT_EQ(screams(), 1);
  Play(0.2);
  ASSERT_EQ(attacks[0].size(), 2u);
  EXPECT_NEAR(attacks[0][1] - first, 5.5, 1.5 / 60);
  // About 8.6 s after the first attack: the second began at 5.5 s and lands at 8.5 s, just inside
  // this wait.
  Play(3);
  EXPECT_EQ(health->currentHealth(), 98000);
  EXPECT_EQ(screams(), 2);
}

// ---- scene data ------------------------------------------------------------------------------

TEST_F(Enemies, LoadsFromASceneFile) {
  // The stored values resume a day with 0.5 s left after two nights. Nightfall comes after about
  // 30 frames and starts night 3, the first on which the player is the target.
  Prefs::SetInt("ResetCycle", 0);
  Prefs::SetInt("NightCount", 2);
  Prefs::SetFloat("CycleTimer", 0.5f);
  const char* json = R"({ "objects": [
    { "name": "Ground", "position": [0, -0.5, 0], "components": [ { "component": "NavMeshSurface", "size": [60, 1, 60] } ] },
    { "name": "Hud", "components": [ { "component": "UIManager", "musicSource": "Hud" }, { "component": "AudioSource" } ] },
    { "name": "Sun", "components": [ { "component": "Light" } ] },
    { "name": "Fill" },
    { "name": "Player", "tag": "Player", "position": [5, 0, 5] },
    { "name": "Campfire", "position": [-10, 0, -10], "components": [ { "component": "Fire" } ] },
    { "name": "Den", "position": [20, 0, 0] },
    { "name": "Wolf", "active": false, "position": [20, 0, 0], "components": [
      { "component": "NavMeshAgent" },
      { "component": "Animator", "controller": { "parameters": [
        { "name": "isMoving", "kind": "bool" }, { "name": "isAttacking", "kind": "bool" },
        { "name": "Attack", "kind": "trigger" }, { "name": "Roar", "kind": "trigger" } ] } },
      { "component": "EnemyAI", "safeZoneCenter": "Campfire", "safeZoneRadius": 12, "detectionRange": 50,
        "attackRange": 3, "attackDamage": 250, "attackCooldown": 2.5, "screaming": { "name": "Howl", "length": 1 },
        "animator": "Wolf", "roarInterval": 4, "startPoint": "Den" } ] },
    { "name": "Cycle", "components": [ { "component": "DayNightCycle", "sunLight": "Sun", "light": "Fill",
        "enemies": ["Wolf"] } ] }
  ] })";
  // The wolf starts about 15.8 units from the player, inside its detection range of 50. The player
  // is about 21.2 units from the unlit campfire, outside the circle of 12, so nothing holds the
  // chase back.
  LoadSceneText(json, "game.json");
  FramesUntil([] { return DayNightCycle::ins->IsNight(); }, 60);
  Ref<GameObject> wolf = engine().Find("Wolf");
  ASSERT_TRUE(wolf);
  auto ai = wolf->GetComponent<EnemyAI>();
  EXPECT_EQ(ai->safeZoneCenter, engine().Find("Campfire"));
  EXPECT_EQ(ai->startPoint, engine().Find("Den"));
  EXPECT_EQ(ai->player, engine().Find("Player")) << "night 3";
  // The scene names only the object; the loader has to turn that into the Animator on it, while
  // the fields before it take the object itself.
  EXPECT_EQ(ai->animator, wolf->GetComponent<Animator>());
  EXPECT_FLOAT_EQ(ai->safeZoneRadius, 12);
  EXPECT_FLOAT_EQ(ai->detectionRange, 50);
  EXPECT_FLOAT_EQ(ai->attackRange, 3);
  EXPECT_EQ(ai->attackDamage, 250);
  EXPECT_FLOAT_EQ(ai->attackCooldown, 2.5f);
  EXPECT_EQ(ai->screaming.name, "Howl");
  EXPECT_FLOAT_EQ(ai->roarInterval, 4);
  Frames(30);
  EXPECT_TRUE(wolf->GetComponent<Animator>()->GetBool("isMoving")) << "chasing on the scene's mesh";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
