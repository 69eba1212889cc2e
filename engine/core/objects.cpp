/*
 * Runs objects and components from creation to removal, and finds active objects by name, path or
 * tag. Objects start directly in the world or in staging, from which Commit moves them before
 * their creation steps run. Changes of active state go down the hierarchy to RefreshComponent,
 * which compares the wanted state with the last one delivered and calls Awake, OnEnable or
 * OnDisable. Destroying only marks and invalidates at first; Reclaim later runs the owed destroy
 * steps, drops plain pointers and frees memory. Callbacks can re-enter this code, so flags are set
 * before the calls they guard.
 */
#include "engine/core/engine.h"

#include "engine/core/log.h"

#include <unordered_map>

namespace engine {

// ---- objects and their lifecycle ---------------------------------------------------------

GameObject& Engine::CreateObject(std::string name) {
  objects_.push_back(std::make_unique<GameObject>(std::move(name)));
  GameObject& g = *objects_.back();
  g.inWorld_ = true;
  g.activeInHierarchy_ = g.activeSelf_;
  return g;
}

GameObject& Engine::CreateStagedObject(std::string name) {
  staging_.push_back(std::make_unique<GameObject>(std::move(name)));
  return *staging_.back();
}

// Moves the given objects out of `from` into `to`, keeping their order; one pass for a whole scene.
void Engine::MoveOwned(std::vector<std::unique_ptr<GameObject>>& from, const std::vector<GameObject*>& objects,
               std::vector<std::unique_ptr<GameObject>>* to) {
  std::unordered_map<const GameObject*, size_t> order;
  // Maps each object to its slot in the result: taking {c, a} from {a, b, c} gives c slot 0 and a
  // slot 1, and leaves {b}. A duplicate keeps its first slot, and its second stays null and is
  // skipped below.
  for (size_t i = 0; i < objects.size(); ++i) order.emplace(objects[i], i);
  std::vector<std::unique_ptr<GameObject>> moved(objects.size());
  for (auto& p : from)
    if (auto it = order.find(p.get()); it != order.end()) moved[it->second] = std::move(p);
  std::erase_if(from, [](const auto& p) { return !p; });
  // With no destination, the objects still held in `moved` are deleted on return.
  if (to)
    for (auto& p : moved)
      if (p) to->push_back(std::move(p));
}

void Engine::Commit(const std::vector<GameObject*>& objects) {
  MoveOwned(staging_, objects, &objects_);
  // Every object is in the world (and findable) before the first creation step runs.
  for (GameObject* g : objects) {
    g->inWorld_ = true;
    const Transform* p = g->transform_.parent();
    // Reads the parent's finished value, so a parent in the same list must come before its
    // children, as StageCopy orders them.
    g->activeInHierarchy_ = g->activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  }
  for (GameObject* g : objects) {
    // Checked again here because an earlier object's callback may have destroyed this one or
    // switched it off.
    if (g->destroyed_ || !g->activeInHierarchy_) continue;
    for (size_t i = 0; i < g->components_.size(); ++i) RefreshComponent(*g->components_[i]);
  }
}

void Engine::DiscardStaged(const std::vector<GameObject*>& objects) {
  for (GameObject* g : objects) {
    // Staged components were never awakened, so they are flagged and freed without OnDisable or
    // OnDestroy.
    g->destroyed_ = true;
    for (auto& c : g->components_) c->destroyed_ = true;
  }
  MoveOwned(staging_, objects, nullptr);
}

void Engine::Attach(GameObject& go, Component& c) {
  if (go.activeInHierarchy_) RefreshComponent(c);
}

void Engine::SetActive(GameObject& go, bool active) {
  if (go.activeSelf_ == active) return;
  go.activeSelf_ = active;
  if (go.inWorld_ && !go.template_ && !go.destroyed_) RefreshHierarchy(go);
}

void Engine::RefreshHierarchy(GameObject& go) {
  const Transform* p = go.transform_.parent();
  const bool should = !go.destroyed_ && go.activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  // No change here means none below, so the walk stops. Switching on a child of an inactive parent
  // changes only its own flag: `should` stays false and no callback runs.
  if (should == go.activeInHierarchy_) return;
  go.activeInHierarchy_ = should;
  if (!should) StopRoutinesOfObject(go);
  // Index loops: the callbacks may add components or children.
  for (size_t i = 0; i < go.components_.size(); ++i) RefreshComponent(*go.components_[i]);
  const auto& kids = go.transform_.children();
  for (size_t i = 0; i < kids.size(); ++i) RefreshHierarchy(kids[i]->gameObject());
}

void Engine::RefreshComponent(Component& c) {
  GameObject& go = *c.owner_;
  if (c.destroyed_ || !go.inWorld_ || go.template_) return;
  if (go.activeInHierarchy_ && !c.awakened_) {
    // Set before Awake, so a refresh from inside Awake cannot run it a second time.
    c.awakened_ = true;
    behaviours_.push_back(&c);
    if (c.frameHooks_ & detail::kFixedUpdate) fixedUpdates_.push_back(&c);
    if (c.frameHooks_ & detail::kUpdate) updates_.push_back(&c);
    if (c.frameHooks_ & detail::kLateUpdate) lateUpdates_.push_back(&c);
    if (c.frameHooks_ & detail::kOnGUI) guis_.push_back(&c);
    Guard(c, "Awake", [&c] { c.Awake(); });
  }
  // Re-read: the creation step may have switched the object off or destroyed it.
  const bool want = !c.destroyed_ && c.awakened_ && c.enabled_ && go.activeInHierarchy_;
  // enabledCalled_ holds the last state delivered, so repeated refreshes do not repeat OnEnable or
  // OnDisable.
  if (want == c.enabledCalled_) return;
  c.enabledCalled_ = want;
  c.runnable_ = want && c.started_;
  if (want) {
    if (!c.started_ && !c.startQueued_) {
      // Keeps a component that is switched off and on before its start from being queued twice.
      // The queue holds handles, so an entry cannot become a dangling pointer.
      c.startQueued_ = true;
      pendingStart_.push_back(c.handle());
    }
    Guard(c, "OnEnable", [&c] { c.OnEnable(); });
  } else {
    Guard(c, "OnDisable", [&c] { c.OnDisable(); });
  }
}

void Engine::Destroy(GameObject& go, float delay) {
  if (go.destroyed_) return;
  if (delay > 0) {
    // At time 10 with a delay of 2.5, the entry falls due at 12.5. Zero or negative delays skip
    // the queue and mark at once.
    timedDestroys_.push_back({go.handle(), time_.time + delay});
    return;
  }
  if (go.template_) return;  // templates live for the run
  MarkDestroyed(go);
}

void Engine::Destroy(Component& c, float delay) {
  if (c.destroyed_) return;
  if (delay > 0) {
    timedDestroys_.push_back({c.handle(), time_.time + delay});
    return;
  }
  MarkDestroyed(c);
}

void Engine::MarkDestroyed(GameObject& go) {
  if (go.destroyed_) return;
  // The disable step is still owed to every component that is (or, inside its creation step,
  // was about to be) enabled.
  for (auto& c : go.components_) MarkDestroyed(*c);
  go.destroyed_ = true;
  go.InvalidateHandle();
  StopRoutinesOfObject(go);
  anyDestroyed_ = true;
  for (Transform* child : go.transform_.children()) MarkDestroyed(child->gameObject());
}

void Engine::MarkDestroyed(Component& c) {
  if (c.destroyed_) return;
  GameObject& go = *c.owner_;
  // Worked out before the flags change. If Awake destroys its own component, enabledCalled_ is
  // still false, but an enabled component on an active object is owed the step through the second
  // half.
  c.disableDue_ = c.enabledCalled_ || (c.awakened_ && c.enabled_ && go.activeInHierarchy_);
  c.destroyed_ = true;
  c.runnable_ = false;
  c.InvalidateHandle();
  StopRoutinesOfComponent(c);
  anyDestroyed_ = true;
}

void Engine::RunDestroySteps(Component& c) {
  if (c.disableDue_) {
    // Cleared before the call, so a later pass in Reclaim does not run the step again.
    c.disableDue_ = false;
    c.enabledCalled_ = false;
    Guard(c, "OnDisable", [&c] { c.OnDisable(); });
  }
  if (c.awakened_) {
    c.awakened_ = false;
    Guard(c, "OnDestroy", [&c] { c.OnDestroy(); });
  }
}

void Engine::Reclaim() {
  if (!anyDestroyed_) return;  // the common frame: nothing to walk
  // Destroy steps may destroy more; run until nothing new is marked.
  while (anyDestroyed_) {
    // Reset before the pass, so anything destroyed by a callback sets it again and forces another
    // pass. The loops use indexes because callbacks may add objects or components.
    anyDestroyed_ = false;
    for (size_t i = 0; i < objects_.size(); ++i) {
      GameObject& g = *objects_[i];
      for (size_t j = 0; j < g.components_.size(); ++j)
        if (g.components_[j]->destroyed_) RunDestroySteps(*g.components_[j]);
    }
  }
  auto gone = [](const Component* c) { return c->destroyed_; };
  // These lists hold plain pointers and must be purged before the components are freed below.
  std::erase_if(behaviours_, gone);
  std::erase_if(fixedUpdates_, gone);
  std::erase_if(updates_, gone);
  std::erase_if(lateUpdates_, gone);
  std::erase_if(guis_, gone);
  for (auto& g : objects_) {
    if (g->destroyed_) {
      // Unlink from a surviving parent; doomed children are unlinked by their own turn.
      if (Transform* p = g->transform_.parent_; p && !p->gameObject().destroyed_) {
        std::erase(p->children_, &g->transform_);
        g->transform_.parent_ = nullptr;
      }
    } else {
      std::erase_if(g->components_, [](const auto& c) { return c->destroyed_; });
    }
  }
  // Links of doomed objects are cut in a pass of their own before any is freed; otherwise
  // ~GameObject could follow a parent or child pointer into an object already deleted.
  for (auto& g : objects_)
    if (g->destroyed_) {
      for (Transform* c : g->transform_.children_) c->parent_ = nullptr;
      g->transform_.children_.clear();
      g->transform_.parent_ = nullptr;
    }
  std::erase_if(objects_, [](const auto& g) { return g->destroyed_; });
}

void Engine::DontDestroyOnLoad(GameObject& go) {
  go.transform_.root().gameObject().persistent_ = true;
}

// ---- find ------------------------------------------------------------------------------

Ref<GameObject> Engine::Find(std::string_view path) const {
  const size_t slash = path.rfind('/');
  // For "/a/b" the leaf is "b" and the full path "a/b". Comparing the leaf first avoids building a
  // path for every object. A path must match from the root, so "/b" finds only a root named b.
  const std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& g : objects_) {
    if (!g->activeInHierarchy_ || g->destroyed_ || g->name_ != leaf) continue;
    if (slash == std::string_view::npos) return Ref<GameObject>(g.get());
    const std::string_view full = path.front() == '/' ? path.substr(1) : path;
    if (g->path() == full) return Ref<GameObject>(g.get());
  }
  return {};
}

Ref<GameObject> Engine::FindWithTag(std::string_view tag) const {
  for (const auto& g : objects_)
    if (g->activeInHierarchy_ && !g->destroyed_ && g->tag_ == tag) return Ref<GameObject>(g.get());
  return {};
}

std::vector<Ref<GameObject>> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<Ref<GameObject>> out;
  for (const auto& g : objects_)
    if (g->activeInHierarchy_ && !g->destroyed_ && g->tag_ == tag) out.emplace_back(g.get());
  return out;
}

}  // namespace engine
