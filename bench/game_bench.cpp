// The main road's frame: the HUD, the day/night cycle, missions and the guide path, health and
// hunger, the inventory and pickup scan, and a burning campfire, in a world of 200 items and 50
// trees' worth of colliders on a baked ground.
#include "engine/engine_api.h"
#include "game/frontend/ui_manager.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_controller.h"
#include "game/gameplay/player_health.h"
#include "game/gameplay/player_inventory.h"
#include "game/gameplay/player_pickup_radius.h"
#include "game/gameplay/wood.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace engine;
using namespace game;

namespace {

constexpr int kItemLayer = 8;

std::unique_ptr<Engine> MainRoadWorld() {
  Log::SetConsole(false);
  EngineOptions o;
  o.seed = 11;
  auto e = std::make_unique<Engine>(std::move(o));
  GameObject& ground = e->CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<NavMeshSurface>()->size = {80, 1, 80};
  e->CreateObject("Terrain").AddComponent<GroundCollider>();

  GameObject& hud = e->CreateObject("Hud");
  hud.SetActive(false);
  auto ui = hud.AddComponent<UIManager>();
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
  player.transform().SetPosition({-20, 0, -20});
  player.AddComponent<CapsuleCollider>();
  player.AddComponent<LineRenderer>();
  player.AddComponent<PlayerController>()->mapLine = e->CreateObject("MapLine").AddComponent<LineRenderer>();
  player.AddComponent<PlayerInventory>();
  auto reach = player.AddComponent<PlayerPickupRadius>();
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
  light.arrowTarget = campfire;
  missions->missions.push_back(light);
  missionsObject.SetActive(true);

  // 50 trees: a trunk and a crown each; 200 pieces of wood, some in the player's reach.
  for (int i = 0; i < 50; ++i) {
    GameObject& tree = e->CreateObject("Tree");
    tree.transform().SetPosition({static_cast<float>(i % 10) * 7 - 32, 0, static_cast<float>(i / 10) * 12 - 28});
    tree.AddComponent<CapsuleCollider>();
    tree.AddComponent<SphereCollider>()->center = {0, 3, 0};
  }
  for (int i = 0; i < 200; ++i) {
    GameObject& item = e->CreateObject("Wood");
    item.SetLayer(kItemLayer);
    item.transform().SetPosition({static_cast<float>(i % 20) * 3.5f - 34, 0.15f, static_cast<float>(i / 20) * 6.5f - 31});
    item.AddComponent<BoxCollider>()->size = {0.9f, 0.25f, 0.25f};
    item.AddComponent<Wood>();
  }
  NavMesh::Build();
  e->Run(2);
  fire->AddWoodToFire(10);  // burning, so its per-frame step runs
  return e;
}

void BM_Game_MainRoadFrame(benchmark::State& state) {
  auto e = MainRoadWorld();
  for (int i = 0; i < 60; ++i) e->Step();  // warm: path buffers, queues
  for (auto _ : state) e->Step();
  state.counters["objects"] = static_cast<double>(e->objectCount());
}
BENCHMARK(BM_Game_MainRoadFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
