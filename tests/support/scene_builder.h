#pragma once
// A world put together the way a scene load puts one together: objects are staged (nothing of
// theirs runs), their components get their field values, and Commit creates them all at once.
//
//   SceneBuilder scene = Stage();                       // EngineTest::Stage()
//   GameObject& player = scene.Object("Player", {.tag = "Player", .position = {0, 0, 5}});
//   auto health = player.AddComponent<PlayerHealth>();  // on a staged object: only attached
//   health->hunger = 25;                                // so its Awake already sees 25
//   scene.Object("Hud", {.parent = &player, .active = false});  // created when first activated
//   scene.Template("Apple").AddComponent<Apple>();      // only ever copied (Instantiate)
//   scene.Commit();                                     // steps one frame
//
// Commit steps one frame and creates the objects at its beginning, where a scene load creates a
// scene's: every staged object is in the world (Find sees it) before the first Awake, then each
// active object's components get Awake and OnEnable, object by object in staging order, and
// their Start, FixedUpdate, Update... follow in that same frame. So Time in Awake reads that
// frame's time, and a routine started there resumes no sooner than the next frame, as after a
// load. Objects staged inactive, or under an inactive parent, are created when first activated.
// Templates are registered before anything is created, so an Awake can find them (Engine::FindTemplate).
//
// Commit is not a scene load for the rest: nothing is unloaded (objects already in the world
// stay), the active scene index stays, and the systems hear of no load (a test that needs a
// baked navigation mesh calls NavMesh::Build() after Commit). For a real load, fill a build-list
// entry with a builder and MoveTo its StagedScene.
//
// Objects never committed are discarded with the builder, so references to them must not
// outlive it. After Commit the builder may stage more for another Commit.
#include "engine/core/engine.h"
#include "engine/math/math.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// How a staged object starts, as a scene file gives it.
struct ObjectOptions {
  engine::GameObject* parent = nullptr;  // staged earlier by the same builder, or already in the world
  std::string tag{};                     // empty: the default tag
  int layer = 0;
  bool active = true;          // its own flag: false leaves it uncreated until first activated
  engine::Vec3 position{0};    // local to the parent
  engine::Vec3 rotation{0};    // local Euler angles in degrees
};

class SceneBuilder {
 public:
  explicit SceneBuilder(engine::Engine& engine) : engine_(engine) {}
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;
  ~SceneBuilder() {
    std::vector<engine::GameObject*> all = objects_;
    for (const auto& t : templates_) all.push_back(t.second);
    engine_.DiscardStaged(all);
  }

  engine::GameObject& Object(std::string name, const ObjectOptions& o = {}) {
    engine::GameObject& g = engine_.CreateStagedObject(std::move(name));
    if (o.parent) g.transform().SetParent(&o.parent->transform(), false);
    if (!o.tag.empty()) g.SetTag(o.tag);
    g.SetLayer(o.layer);
    g.SetActive(o.active);
    g.transform().SetLocalPosition(o.position);
    g.transform().SetLocalRotation(engine::math::Euler(o.rotation));
    objects_.push_back(&g);
    return g;
  }

  // The root of a template registered under `name` at Commit; objects staged with it as their
  // parent are part of it. It stays out of the world: only its copies are created.
  engine::GameObject& Template(std::string name) {
    engine::GameObject& g = engine_.CreateStagedObject(name);
    templates_.emplace_back(std::move(name), &g);
    return g;
  }

  void Commit() {
    std::vector<engine::GameObject*> world = TakeWorld();
    // Posted work runs at the start of the frame, before its Start steps, where a load creates a scene.
    engine::Engine& e = engine_;
    engine_.Post([&e, world] { e.Commit(world); });
    engine_.Step();
  }

  // Inside a build-list entry: hands the staged objects to the scene being read, for a real scene
  // load to create (the build function's StagedScene).
  void MoveTo(engine::StagedScene& scene) {
    std::vector<engine::GameObject*> world = TakeWorld();
    scene.objects.insert(scene.objects.end(), world.begin(), world.end());
  }

 private:
  // The objects to create, in order; the templates are registered.
  std::vector<engine::GameObject*> TakeWorld() {
    std::vector<engine::GameObject*> world;
    for (engine::GameObject* g : objects_) {
      if (IsTemplatePart(*g)) continue;
      // The engine works out what is active parent first: a child ahead of its parent would stay uncreated.
      const engine::Transform* p = g->transform().parent();
      if (p && In(objects_, p->gameObject()) && !In(world, p->gameObject()))
        ADD_FAILURE() << "SceneBuilder: '" << g->path() << "' is staged before its parent; stage parents first";
      world.push_back(g);
    }
    for (auto& [name, root] : templates_) engine_.AddTemplate(name, *root);
    templates_.clear();
    objects_.clear();
    return world;
  }

  static bool In(const std::vector<engine::GameObject*>& list, const engine::GameObject& g) {
    for (const engine::GameObject* o : list)
      if (o == &g) return true;
    return false;
  }
  bool IsTemplatePart(const engine::GameObject& g) const {
    const engine::Transform* t = &g.transform();
    while (t->parent()) t = t->parent();
    for (const auto& entry : templates_)
      if (entry.second == &t->gameObject()) return true;
    return false;
  }

  engine::Engine& engine_;
  std::vector<engine::GameObject*> objects_;
  std::vector<std::pair<std::string, engine::GameObject*>> templates_;
};

}  // namespace testing_support
