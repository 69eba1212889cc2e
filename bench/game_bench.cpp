// The main road's frame: the HUD, the day/night cycle, missions and the guide path, health and
// hunger, the inventory and pickup scan, and a burning campfire, in a world of 200 items and 50
// trees' worth of colliders on a baked ground. The night's frame: enemies hunting the player
// through a forest of choppable trees while animals patrol.
#include "engine/engine_api.h"
#include "game/frontend/ui_manager.h"
#include "game/gameplay/animal_health.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/enemy_ai.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_controller.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/patrol_loop.h"
#include "game/gameplay/player_pickup_radius.h"
#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/wood.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace engine;
using namespace game;

namespace {

// A layer index, not a mask. Code that wants a mask has to shift it: 1 << 8 is 256.
constexpr int kItemLayer = 8;

// Builds the daytime world and returns it already running. Objects whose components need
// references are created, switched off, wired and then switched on, so those components do not
// become active with their fields unset. Keep that order when adding one.
std::unique_ptr<Engine> MainRoadWorld() {
  Log::SetConsole(false);
  EngineOptions o;
  // A fixed seed keeps the random draws the same from run to run, so timings can be compared.
  o.seed = 11;
  auto e = std::make_unique<Engine>(std::move(o));
  GameObject& ground = e->CreateObject("Ground");
  // The slab is 1 high and centred at -0.5, which puts its top at y = 0, the height the player,
  // trees and campfire are placed at.
  ground.transform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<NavMeshSurface>()->size = {80, 1, 80};
  e->CreateObject("Terrain").AddComponent<GroundCollider>();

  GameObject& hud = e->CreateObject("Hud");
  hud.SetActive(false);
  auto ui = hud.AddComponent<UIManager>();
  // Each widget gets an object of its own.
  auto text = [&](const char* n) { return e->CreateObject(n).AddComponent<Text>(); };
  auto slider = [&](const char* n) { return e->CreateObject(n).AddComponent<Slider>(); };
  ui->healthSlider = slider("HealthBar");
  ui->healthText = text("HealthText");
  ui->hungerSlider = slider("HungerBar");
  ui->hungerText = text("HungerText");
  ui->appleText = text("Apples");
  ui->woodText = text("Wood");
  ui->fireProgressSlider = slider("FireBar");
  ui->fireProgressText = text("FireText");
  ui->missionTitleText = text("Title");
  ui->missionDescriptionText = text("Description");
  ui->PickupButton = e->CreateObject("Pickup");
  ui->musicSource = hud.AddComponent<AudioSource>();
  hud.SetActive(true);

  GameObject& sun = e->CreateObject("Sun");
  GameObject& cycleObject = e->CreateObject("Cycle");
  cycleObject.SetActive(false);
  auto cycle = cycleObject.AddComponent<DayNightCycle>();
  cycle->sunLight = sun.AddComponent<Light>();
  cycle->light = e->CreateObject("Fill");
  cycle->cycleText = text("CycleText");
  cycleObject.SetActive(true);

  GameObject& player = e->CreateObject("Player");
  player.SetActive(false);
  player.SetTag("Player");
  // The campfire stands at (20, 0, 20), about 56.6 units away across the ground, which gives the
  // guide path a long way to cover.
  player.transform().SetPosition({-20, 0, -20});
  player.AddComponent<CapsuleCollider>();
  player.AddComponent<LineRenderer>();
  player.AddComponent<PlayerController>()->mapLine = e->CreateObject("MapLine").AddComponent<LineRenderer>();
  player.AddComponent<PlayerInventory>();
  auto reach = player.AddComponent<PlayerPickupRadius>();
  // Takes a layer mask, hence the shift.
  reach->itemLayer = 1 << kItemLayer;
  auto health = player.AddComponent<PlayerHealth>();
  health->warning = player.AddComponent<AudioSource>();
  health->warningPanel = e->CreateObject("Warning");
  health->hungerPanel = e->CreateObject("HungerPanel");
  player.SetActive(true);

  GameObject& campfire = e->CreateObject("Campfire");
  campfire.SetActive(false);
  campfire.transform().SetPosition({20, 0, 20});
  campfire.AddComponent<BoxCollider>()->isTrigger = true;
  auto fire = campfire.AddComponent<Fire>();
  campfire.SetActive(true);

  GameObject& missionsObject = e->CreateObject("Missions");
  missionsObject.SetActive(false);
  auto missions = missionsObject.AddComponent<MissionManager>();
  Mission light;
  light.missionId = 1;
  light.missionName = "Light the fire";
  // Points the mission at the campfire, so there is a target to guide the player to.
  light.arrowTarget = campfire;
  missions->missions.push_back(light);
  missionsObject.SetActive(true);

  // 50 trees: a trunk and a crown each; 200 pieces of wood, some in the player's reach.
  for (int i = 0; i < 50; ++i) {
    GameObject& tree = e->CreateObject("Tree");
    // Ten columns 7 apart and five rows 12 apart: tree 0 stands at (-32, -28) and tree 49 at (31,
    // 20), inside the ground's -40 to 40.
    tree.transform().SetPosition({static_cast<float>(i % 10) * 7 - 32, 0, static_cast<float>(i / 10) * 12 - 28});
    tree.AddComponent<CapsuleCollider>();
    tree.AddComponent<SphereCollider>()->center = {0, 3, 0};
  }
  for (int i = 0; i < 200; ++i) {
    GameObject& item = e->CreateObject("Wood");
    item.SetLayer(kItemLayer);
    // Twenty columns 3.5 apart and ten rows 6.5 apart. Piece 44 has column 4 and row 2, so it lies
    // at (-20, -18), 2 units from the player. Moving the grid or the player changes how many
    // pieces the pickup scan finds.
    item.transform().SetPosition({static_cast<float>(i % 20) * 3.5f - 34, 0.15f, static_cast<float>(i / 20) * 6.5f - 31});
    item.AddComponent<BoxCollider>()->size = {0.9f, 0.25f, 0.25f};
    item.AddComponent<Wood>();
  }
  NavMesh::Build();
  e->Run(2);
  fire->AddWoodToFire(10);  // burning, so its per-frame step runs
  return e;
}

// The benchmark library may call this several times while it settles on an iteration count. Each
// call builds and warms a new world outside the timed loop.
void BM_Game_MainRoadFrame(benchmark::State& state) {
  auto e = MainRoadWorld();
  for (int i = 0; i < 60; ++i) e->Step();  // warm: path buffers, queues
  for (auto _ : state) e->Step();
  state.counters["objects"] = static_cast<double>(e->objectCount());
}
BENCHMARK(BM_Game_MainRoadFrame)->Unit(benchmark::kMicrosecond);

constexpr int kNightTrees = 300;
constexpr int kNightAnimals = 10;
constexpr int kRewindFrames = 600;  // well before the nearest enemy could reach the player

// `enemies[i]` and `homes[i]` belong to the same enemy, so both lists must grow together. The
// engine is declared first and therefore destroyed last, after the references to its objects.
struct NightWorld {
  std::unique_ptr<Engine> engine;
  std::vector<Ref<NavMeshAgent>> enemies;
  std::vector<Vec3> homes;
};

// A minimal controller: two bool and two trigger parameters, and one looping state that is given
// no clip or transition here.
AnimatorController EnemyController() {
  AnimatorController c;
  for (const char* bools : {"isMoving", "isAttacking"}) {
    AnimatorParameter p;
    p.name = bools;
    p.kind = "bool";
    c.parameters.push_back(p);
  }
  for (const char* triggers : {"Attack", "Roar"}) {
    AnimatorParameter p;
    p.name = triggers;
    p.kind = "trigger";
    c.parameters.push_back(p);
  }
  AnimatorLayer base;
  base.name = "Base";
  AnimatorState idle;
  idle.name = "Idle";
  idle.loop = true;
  // The state is copied into the layer and the layer into the controller, so each must be filled
  // in before it is handed on.
  base.states = {idle};
  c.layers = {base};
  return c;
}

// Night 3 resumed on a 160 x 160 ground: the player in the middle, an unlit campfire, 300 trees
// cut out of the mesh, 10 animals patrolling four points each and `enemies` enemies on a ring 50
// to 90 units out, all hunting the player.
NightWorld MakeNightWorld(int enemyCount) {
  Log::SetConsole(false);
  EngineOptions o;
  o.seed = 13;
  NightWorld w;
  w.engine = std::make_unique<Engine>(std::move(o));
  Engine& e = *w.engine;
  // The saved progress has to be in place before the cycle object is switched on at the end of
  // this function, since that is where the night is resumed from it.
  Prefs::SetInt("ResetCycle", 0);
  Prefs::SetInt("DayCount", 3);
  Prefs::SetInt("NightCount", 3);
  Prefs::SetInt("IsDay", 0);
  Prefs::SetFloat("CycleTimer", 1e7f);

  GameObject& ground = e.CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<NavMeshSurface>()->size = {160, 1, 160};
  e.CreateObject("Terrain").AddComponent<GroundCollider>();

  GameObject& hud = e.CreateObject("Hud");
  hud.SetActive(false);
  auto ui = hud.AddComponent<UIManager>();
  ui->musicSource = hud.AddComponent<AudioSource>();
  ui->FailPanel = e.CreateObject("FailPanel");
  ui->FailPanel->SetActive(false);
  hud.SetActive(true);

  GameObject& player = e.CreateObject("Player");
  player.SetTag("Player");
  player.AddComponent<CapsuleCollider>();

  GameObject& camp = e.CreateObject("Campfire");
  camp.transform().SetPosition({6, 0, 6});
  camp.AddComponent<Fire>();

  GameObject& attackMode = e.CreateObject("AttackMode");
  attackMode.SetActive(false);
  attackMode.AddComponent<EnemyManager>()->soundSource = attackMode.AddComponent<AudioSource>();
  attackMode.SetActive(true);
  // The static pointer outlives any one world, so it is set to this world's manager each time a
  // world is built.
  EnemyManager::ins = attackMode.GetComponent<EnemyManager>();

  // Trees on a jittered grid, clear of the middle, each a trunk in the mesh and a "Tree" trigger.
  Random::InitState(5);
  // `i` walks the grid cells while `placed` counts trees, so a skipped cell is made up for further
  // on. The braces fix the order of the two random draws, x before z, so the seed gives the same
  // forest with any compiler.
  for (int i = 0, placed = 0; placed < kNightTrees; ++i) {
    const Vec3 at{static_cast<float>(i % 20) * 7.5f - 71 + Random::Range(-2.0f, 2.0f), 0,
                  static_cast<float>(i / 20) * 7.5f - 71 + Random::Range(-2.0f, 2.0f)};
    // Keeps a clearing of radius 8 around the player at the origin. Only the four cells nearest
    // the middle can fall inside it: their unjittered distances are 4.9 to 5.7, and the jitter
    // moves a cell by at most 2.9.
    if (math::Length(at) < 8) continue;
    ++placed;
    GameObject& tree = e.CreateObject("Tree");
    tree.SetActive(false);
    tree.SetTag("Tree");
    tree.transform().SetPosition(at);
    auto trigger = tree.AddComponent<CapsuleCollider>();
    trigger->isTrigger = true;
    // Twice the trunk's 0.4, so a band of trigger 0.4 wide remains outside the part cut from the
    // mesh.
    trigger->radius = 0.8f;
    auto trunk = tree.AddComponent<NavMeshObstacle>();
    trunk->shape = NavMeshObstacleShape::Cylinder;
    trunk->radius = 0.4f;
    trunk->height = 4;
    auto chop = tree.AddComponent<TreeChoppable>();
    // `placed` was already raised for this tree, so trees 4, 8, 12 and so on bear apples: 75 of
    // the 300.
    chop->treeType = placed % 4 == 0 ? TreeType::AppleTree : TreeType::NormalTree;
    GameObject& standing = e.CreateObject("Standing");
    standing.transform().SetParent(&tree.transform(), false);
    standing.AddComponent<MeshRenderer>();
    GameObject& cut = e.CreateObject("Cut");
    cut.transform().SetParent(&tree.transform(), false);
    chop->standingModel = standing;
    chop->cuttedModel = cut;
    tree.SetActive(true);
  }

  for (int i = 0; i < kNightAnimals; ++i) {
    // Ten animals stand 36 degrees apart on a circle of radius 35.
    const float a = static_cast<float>(i) * 2 * math::kPi / kNightAnimals;
    const Vec3 centre{std::cos(a) * 35, 0, std::sin(a) * 35};
    GameObject& animal = e.CreateObject("Deer " + std::to_string(i + 1));
    animal.SetActive(false);
    animal.SetTag("Animal");
    animal.transform().SetPosition(centre);
    animal.AddComponent<SphereCollider>()->isTrigger = true;
    animal.AddComponent<NavMeshAgent>()->speed = 2;
    animal.AddComponent<AnimalHealth>();
    auto patrol = animal.AddComponent<PatrolLoop>();
    // Four points 6 units from the centre, listed in order round it, so consecutive legs are about
    // 8.5 long.
    for (const Vec3 corner : {Vec3(6, 0, 0), Vec3(0, 0, 6), Vec3(-6, 0, 0), Vec3(0, 0, -6)}) {
      // Waypoints are not parented to the animal; as children they would move along with it.
      GameObject& point = e.CreateObject("Waypoint");
      point.transform().SetPosition(centre + corner);
      patrol->waypoints.push_back(point);
    }
    animal.SetActive(true);
  }

  std::vector<Ref<GameObject>> enemyObjects;
  for (int i = 0; i < enemyCount; ++i) {
    const float a = static_cast<float>(i) * 2 * math::kPi / static_cast<float>(enemyCount) + 0.1f;
    // The radius steps through 50, 60, 70, 80 and 90 and repeats, so 20 enemies give four at each
    // distance and do not all arrive together.
    const float r = 50 + static_cast<float>(i % 5) * 10;
    const Vec3 home{std::cos(a) * r, 0, std::sin(a) * r};
    // A separate object marks the home, so it stays put while the enemy moves.
    GameObject& start = e.CreateObject("Home");
    start.transform().SetPosition(home);
    GameObject& enemy = e.CreateObject("Enemy " + std::to_string(i + 1));
    enemy.SetActive(false);
    enemy.transform().SetPosition(home);
    auto agent = enemy.AddComponent<NavMeshAgent>();
    auto anim = enemy.AddComponent<Animator>();
    anim->controller = EnemyController();
    auto ai = enemy.AddComponent<EnemyAI>();
    ai->animator = anim;
    // All enemies share the one campfire as the centre of their safe zone.
    ai->safeZoneCenter = camp;
    ai->startPoint = start;
    // The objects go to the day/night cycle, which switches them on; the agents and homes go to
    // the caller, which sends them back.
    enemyObjects.push_back(enemy);
    w.enemies.push_back(agent);
    w.homes.push_back(home);
  }

  GameObject& sun = e.CreateObject("Sun");
  GameObject& cycleObject = e.CreateObject("Cycle");
  cycleObject.SetActive(false);
  auto cycle = cycleObject.AddComponent<DayNightCycle>();
  cycle->sunLight = sun.AddComponent<Light>();
  cycle->light = e.CreateObject("Fill");
  cycle->enemies = enemyObjects;
  // Built after the trees, so their trunks are cut out, and before the cycle object activates the
  // enemies that walk on the mesh.
  NavMesh::Build();
  cycleObject.SetActive(true);  // night 3 resumed on its first frame: the enemies switched on
  e.Run(2);
  return w;
}

// The player stands (`fleeRadius` 0) or runs round a circle of that radius at 5 m/s, so every
// enemy's destination moves on every frame.
void NightFrames(benchmark::State& state, float fleeRadius) {
  NightWorld w = MakeNightWorld(static_cast<int>(state.range(0)));
  Ref<GameObject> player = GameObject::FindWithTag("Player");
  const auto placePlayer = [&](int frame) {
    // Leaves the player where it is, and keeps the division below from meeting a zero radius.
    if (fleeRadius <= 0) return;
    // Angle is distance over radius, with 60 frames to the second. At radius 5, 60 frames cover 5
    // units, which is 1 radian, or about 0.083 units a frame.
    const float a = static_cast<float>(frame) / 60.0f * 5.0f / fleeRadius;
    player->transform().SetPosition({std::cos(a) * fleeRadius, 0, std::sin(a) * fleeRadius});
  };
  int frames = 0;
  // The counter is declared outside the loop and runs on into the timed frames, so the player
  // continues round the circle instead of starting over.
  for (; frames < 60; ++frames) {  // warm: paths, crowd, queues
    placePlayer(frames);
    w.engine->Step();
  }
  for (auto _ : state) {
    // Warm-up leaves the counter at 60, so the first rewind comes on the 540th timed frame and the
    // next ones 600 apart.
    if (++frames % kRewindFrames == 0) {
      // Back out to the ring, so every measured frame is a chase and none an attack.
      state.PauseTiming();
      // Only the enemies go back; the player keeps its place on the circle.
      for (size_t i = 0; i < w.enemies.size(); ++i) w.enemies[i]->Warp(w.homes[i]);
      state.ResumeTiming();
    }
    placePlayer(frames);
    w.engine->Step();
  }
  int chasing = 0;
  // Counts the enemies still active and moving at the end. A figure below the number asked for
  // means that part of the chase was missing from the last frame measured.
  for (const auto& a : w.enemies) chasing += a->gameObject().activeInHierarchy() && !a->isStopped() ? 1 : 0;
  state.counters["chasing"] = chasing;
  state.counters["objects"] = static_cast<double>(w.engine->objectCount());
}

void BM_Game_NightFrame(benchmark::State& state) { NightFrames(state, 0); }
// The argument is the number of enemies, read through `state.range(0)`.
BENCHMARK(BM_Game_NightFrame)->Arg(20)->Unit(benchmark::kMicrosecond);

// Radius 5 keeps the run inside the treeless clearing of 8 and short of the campfire, which is
// about 8.5 from the middle.
void BM_Game_NightFrameFleeingPlayer(benchmark::State& state) { NightFrames(state, 5); }
BENCHMARK(BM_Game_NightFrameFleeingPlayer)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
