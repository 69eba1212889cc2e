#pragma once
// A small night world for the enemy tests: a 240 x 240 baked ground (top at y = 0), a campfire at
// the origin, the HUD with its fail panel, the player, the attack-mode object with the scream
// source, a day/night cycle and enemies that start switched off, each with a home of its own.
// Each enemy's animator goes into "Roar" and "Attack" states on those triggers, so the tests can
// count roars and attacks by the states entered.
#include "game/frontend/ui_manager.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/enemy_ai.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_health.h"
#include "support/engine_fixture.h"

#include <string>
#include <vector>

namespace night_world {

using namespace engine;

inline AnimatorController EnemyController() {
  auto param = [](const char* name, const char* kind) {
    AnimatorParameter p;
    p.name = name;
    p.kind = kind;
    return p;
  };
  auto state = [](const char* name, bool loop) {
    AnimatorState s;
    s.name = name;
    s.length = 1;
    s.loop = loop;
    return s;
  };
  auto on = [](const char* to, const char* trigger) {
    AnimatorTransition t;
    t.to = to;
    t.conditions = {{trigger, "true", 0}};
    return t;
  };
  auto back = [](const char* from) {
    AnimatorTransition t;
    t.from = from;
    t.to = "Idle";
    t.hasExitTime = true;
    return t;
  };
  AnimatorController c;
  c.parameters = {param("isMoving", "bool"), param("isAttacking", "bool"), param("Attack", "trigger"),
                  param("Roar", "trigger")};
  AnimatorLayer base;
  base.name = "Base";
  base.states = {state("Idle", true), state("Roar", false), state("Attack", false)};
  base.transitions = {on("Roar", "Roar"), on("Attack", "Attack"), back("Roar"), back("Attack")};
  c.layers = {base};
  return c;
}

struct EnemyPlace {
  Vec3 at;    // where the object stands when first switched on
  Vec3 home;  // its start point
};

struct WorldOptions {
  bool cycle = true;
  int night = 3;             // the night that begins 0.5 s after the world is made...
  bool resumeNight = false;  // ...or that is resumed on the cycle's first frame
  bool freshStart = false;   // no saved cycle: day 1 with dayDuration
  float dayDuration = 120;
  float nightDuration = 600;
  Vec3 player{40, 0, 0};
  int maxHealth = 100;
  std::vector<EnemyPlace> enemies;
  bool fire = true;  // a Fire on the safe zone's centre
  bool burning = false;
  float burnDuration = 600;
  Vec3 pen{0};  // a closed 6 x 6 pen around this point when set
  std::vector<std::pair<Vec3, Vec3>> walls;  // centre, size
};

class NightWorld : public testing_support::EngineTest {
 protected:
  void Build(const WorldOptions& o) {
    if (o.cycle && !o.freshStart) {
      Prefs::SetInt("ResetCycle", 0);
      Prefs::SetInt("DayCount", o.night);
      Prefs::SetInt("NightCount", o.resumeNight ? o.night : o.night - 1);
      Prefs::SetInt("IsDay", o.resumeNight ? 0 : 1);
      Prefs::SetFloat("CycleTimer", o.resumeNight ? o.nightDuration : 0.5f);
    }
    // The ground first, baked before anything walks on it.
    GameObject& ground = Make("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<NavMeshSurface>()->size = {240, 1, 240};
    if (o.pen != Vec3(0)) {
      const Vec3 c = o.pen;
      Wall(c + Vec3(0, 1, -3.5f), {8, 2, 1});
      Wall(c + Vec3(0, 1, 3.5f), {8, 2, 1});
      Wall(c + Vec3(-3.5f, 1, 0), {1, 2, 8});
      Wall(c + Vec3(3.5f, 1, 0), {1, 2, 8});
    }
    for (const auto& [at, size] : o.walls) Wall(at, size);
    EXPECT_TRUE(NavMesh::Build());

    auto scene = Stage();
    GameObject& hud = scene.Object("Hud");
    ui = hud.AddComponent<game::UIManager>();
    ui->musicSource = hud.AddComponent<AudioSource>();
    ui->FailPanel = scene.Object("FailPanel", {.parent = &hud, .active = false});

    GameObject& p = scene.Object("Player", {.tag = "Player", .position = o.player});
    player = p;
    health = p.AddComponent<game::PlayerHealth>();
    health->maxHealth = o.maxHealth;
    health->warning = p.AddComponent<AudioSource>();
    health->warning->playOnAwake = false;
    health->warningPanel = scene.Object("Warning", {.parent = &p, .active = false});
    health->hungerPanel = scene.Object("Hunger", {.parent = &p, .active = false});

    GameObject& attackMode = scene.Object("AttackMode");
    manager = attackMode.AddComponent<game::EnemyManager>();
    manager->soundSource = attackMode.AddComponent<AudioSource>();
    manager->soundSource->playOnAwake = false;

    GameObject& camp = scene.Object("Campfire");
    campfire = camp;
    if (o.fire) {
      fire = camp.AddComponent<game::Fire>();
      fire->burnDuration = o.burnDuration;
      // Lit before anything runs, so a resumed night meets it burning.
      fire->isBurning = o.burning;
      fire->burnTimer = o.burning ? o.burnDuration : 0;
    }

    for (size_t i = 0; i < o.enemies.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      GameObject& home = scene.Object("Home " + n, {.position = o.enemies[i].home});
      GameObject& e = scene.Object("Enemy " + n, {.active = false, .position = o.enemies[i].at});
      e.AddComponent<NavMeshAgent>();
      auto anim = e.AddComponent<Animator>();
      anim->controller = EnemyController();
      auto ai = e.AddComponent<game::EnemyAI>();
      ai->animator = anim;
      ai->safeZoneCenter = camp;
      ai->startPoint = home;
      ai->screaming.name = "Scream";
      ai->screaming.length = 2;
      enemies.push_back(e);
      homes.push_back(home);
    }

    if (o.cycle) {
      GameObject& world = scene.Object("Cycle");
      cycle = world.AddComponent<game::DayNightCycle>();
      cycle->dayDuration = o.dayDuration;
      cycle->nightDuration = o.nightDuration;
      cycle->sunLight = scene.Object("Sun").AddComponent<Light>();
      cycle->light = scene.Object("Fill");
      cycle->enemies = enemies;
    }
    scene.Commit();
    game::EnemyManager::ins = manager;
    roars.assign(enemies.size(), {});
    attacks.assign(enemies.size(), {});
    lastState.assign(enemies.size(), "");
  }

  Ref<game::EnemyAI> ai(size_t i) const { return enemies[i]->GetComponent<game::EnemyAI>(); }
  Ref<NavMeshAgent> agent(size_t i) const { return enemies[i]->GetComponent<NavMeshAgent>(); }
  Ref<Animator> anim(size_t i) const { return enemies[i]->GetComponent<Animator>(); }
  Vec3 pos(size_t i) const { return enemies[i]->transform().position(); }
  static float Flat(const Vec3& a, const Vec3& b) { return math::Distance(Vec3(a.x, 0, a.z), Vec3(b.x, 0, b.z)); }
  int screams() const {
    int n = 0;
    for (const auto& r : manager->soundSource->playLog()) n += r.clip == "Scream" && r.oneShot;
    return n;
  }

  // Steps frames, noting the game time at which each enemy's animator enters "Roar" or "Attack".
  void Step() {
    engine().Step();
    for (size_t i = 0; i < enemies.size(); ++i) {
      if (!enemies[i] || !enemies[i]->activeInHierarchy()) continue;
      const std::string now = anim(i)->currentStateName();
      if (now != lastState[i]) {
        if (now == "Roar") roars[i].push_back(Time::time());
        if (now == "Attack") attacks[i].push_back(Time::time());
      }
      lastState[i] = now;
    }
  }
  void Play(double seconds) {
    const double end = Time::time() + seconds - 1e-6;
    while (Time::time() < end) Step();
  }
  template <typename Pred>
  bool PlayUntil(Pred&& pred, double maxSeconds) {
    const double end = Time::time() + maxSeconds;
    while (!pred()) {
      if (Time::time() >= end) return false;
      Step();
    }
    return true;
  }

  Ref<game::UIManager> ui;
  Ref<GameObject> player, campfire;
  Ref<game::PlayerHealth> health;
  Ref<game::EnemyManager> manager;
  Ref<game::Fire> fire;
  Ref<game::DayNightCycle> cycle;
  std::vector<Ref<GameObject>> enemies, homes;
  std::vector<std::vector<double>> roars, attacks;
  std::vector<std::string> lastState;

 private:
  void Wall(const Vec3& at, const Vec3& size) {
    GameObject& w = Make("Wall");
    w.transform().SetPosition(at);
    w.AddComponent<NavMeshObstacle>()->size = size;
  }
};

}  // namespace night_world
