#include "engine/core/engine.h"

#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <random>
#include <stdexcept>
#include <unordered_map>

#ifndef WH_ASSETS_DIR
#define WH_ASSETS_DIR "assets"
#endif

namespace engine {

Engine* Engine::current_ = nullptr;

namespace {

struct SystemFactoryEntry {
  size_t slot;
  SystemFactory make;
};
std::vector<SystemFactoryEntry>& SystemFactories() {
  static std::vector<SystemFactoryEntry> f;
  return f;
}

// A clock that starts at the machine's time and then moves only with the frames, so a headless
// run is repeatable from its start.
std::unique_ptr<WallClock> MakeFrameClock() {
  auto sys = MakeSystemClock();
  const DateTime utc = sys->UtcNow();
  return std::make_unique<ManualClock>(utc, sys->LocalNow() - utc);
}

}  // namespace

size_t detail::NewSystemSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

void detail::AddSystemFactory(size_t slot, SystemFactory make) { SystemFactories().push_back({slot, make}); }

// ---- construction -------------------------------------------------------------------

Engine::Engine(EngineOptions options)
    : assetsDir_(options.assetsDir.empty() ? std::filesystem::path(WH_ASSETS_DIR) : options.assetsDir),
      dataDir_(options.dataDir),
      frameTime_(options.frameTime),
      random_(options.seed ? options.seed : std::random_device{}()),
      clock_(options.clock ? std::move(options.clock) : MakeFrameClock()),
      screenWidth_(options.screenWidth),
      screenHeight_(options.screenHeight) {
  if (current_) throw std::logic_error("only one engine may run at a time");
  current_ = this;
  prefs_ = dataDir_.empty() ? std::make_unique<Preferences>() : std::make_unique<Preferences>(dataDir_ / "prefs.json");
  for (const SystemFactoryEntry& f : SystemFactories()) {
    std::unique_ptr<EngineSystem> s = f.make(*this);
    if (systemBySlot_.size() <= f.slot) systemBySlot_.resize(f.slot + 1, nullptr);
    systemBySlot_[f.slot] = s.get();
    systems_.push_back(std::move(s));
  }
}

Engine::~Engine() {
  DestroyAll();
  systemBySlot_.clear();
  systems_.clear();
  current_ = nullptr;
}

Engine& Engine::Current() {
  if (!current_) throw std::logic_error("no engine is running");
  return *current_;
}

bool Engine::HasCurrent() { return current_ != nullptr; }

void Engine::Shutdown() {
  if (shutDown_) return;
  // Disable and destroy steps may still write preferences; save after them.
  DestroyAll();
  prefs_->Save();
  shutDown_ = true;
}

void Engine::DestroyAll() {
  for (auto& r : routines_)
    if (!r->finished && !r->running) Finish(*r);
  for (auto& g : objects_)
    if (!g->destroyed_) MarkDestroyed(*g);
  Reclaim();
  for (auto& g : templates_) MarkDestroyed(*g);
  templates_.clear();
  templateIndex_.clear();
  staging_.clear();
  routines_.clear();
}

// ---- the frame ----------------------------------------------------------------------

void Engine::Step() { Step(frameTime_); }

void Engine::Run(int frames) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Engine::AdvanceTime(float real) {
  if (!(real >= 0)) real = 0;
  auto& t = time_;
  ++t.frameCount;
  t.realtimeSinceStartup += real;
  clock_->Advance(real);
  t.unscaledDeltaTime = std::min(real, t.maximumDeltaTime);
  t.deltaTime = t.unscaledDeltaTime * t.timeScale;
  t.unscaledTime += t.unscaledDeltaTime;
  t.time += t.deltaTime;
}

void Engine::Step(float real) {
  inFrame_ = true;
  AdvanceTime(real);
  ApplyPendingLoad();
  DrainQueue();
  RunStarts();
  RunFixedSteps();
  ForEachSystem("Input", [](EngineSystem& s) { s.Input(); });
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Component* c = behaviours_[i];
    if (c->runnable_) Guard(*c, "Update", [c] { c->Update(); });
  }
  RunRoutinesAndDelayed();
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Component* c = behaviours_[i];
    if (c->runnable_) Guard(*c, "LateUpdate", [c] { c->LateUpdate(); });
  }
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Component* c = behaviours_[i];
    if (c->runnable_) Guard(*c, "OnGUI", [c] { c->OnGUI(); });
  }
  ForEachSystem("Render", [](EngineSystem& s) { s.Render(); });
  Reclaim();
  ForEachSystem("EndFrame", [](EngineSystem& s) { s.EndFrame(); });
  inFrame_ = false;
}

void Engine::RunStarts() {
  // Index loop: a Start may activate objects whose Start is then due in this same step.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    auto* c = static_cast<Component*>(HandleTable::Find(pendingStart_[i]));
    if (!c || c->started_) continue;
    c->startQueued_ = false;
    if (!c->enabledCalled_) continue;  // switched off again: due at its next enable
    c->started_ = true;
    Guard(*c, "Start", [c] { c->Start(); });
    c->runnable_ = c->enabledCalled_ && !c->destroyed_;
  }
  pendingStart_.clear();
}

void Engine::RunFixedSteps() {
  auto& t = time_;
  fixedAccumulator_ += t.deltaTime;
  // A hair of slack so that float frame times that add up to a step do make one.
  const double step = t.fixedDeltaTime;
  while (fixedAccumulator_ + 1e-7 >= step) {
    fixedAccumulator_ -= step;
    t.fixedTime += step;
    t.inFixedStep = true;
    for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
      Component* c = behaviours_[i];
      if (c->runnable_) Guard(*c, "FixedUpdate", [c] { c->FixedUpdate(); });
    }
    ForEachSystem("FixedStep", [&t](EngineSystem& s) { s.FixedStep(t.fixedDeltaTime); });
    t.inFixedStep = false;
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::RunRoutinesAndDelayed() {
  for (size_t i = 0, n = routines_.size(); i < n; ++i) {
    RoutineState& r = *routines_[i];
    if (!r.finished && RoutineReady(r)) Resume(r);
  }
  std::erase_if(routines_, [](const auto& r) { return r->finished; });

  if (!delayed_.empty()) {
    for (size_t i = 0, n = delayed_.size(); i < n; ++i) {
      if (delayed_[i].done) continue;
      Component* c = delayed_[i].target.Get();
      if (!c) {
        delayed_[i].done = true;  // its owner was destroyed
        continue;
      }
      if (delayed_[i].due > time_.time) continue;
      delayed_[i].done = true;
      const MethodInfo* m = delayed_[i].method;
      Guard(*c, m->name.c_str(), [&] { m->call(*c, Arg{}); });
    }
    std::erase_if(delayed_, [](const DelayedCall& d) { return d.done; });
  }

  if (!timedDestroys_.empty()) {
    for (size_t i = 0; i < timedDestroys_.size(); ++i) {
      if (timedDestroys_[i].due > time_.time) continue;
      Object* o = HandleTable::Find(timedDestroys_[i].target);
      timedDestroys_[i].target = {};
      if (auto* g = dynamic_cast<GameObject*>(o)) Destroy(*g);
      else if (auto* c = dynamic_cast<Component*>(o)) Destroy(*c);
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& d) { return d.target.index == 0; });
  }
}

void Engine::DrainQueue() {
  {
    std::lock_guard lock(queueMutex_);
    draining_.swap(queue_);
  }
  for (auto& fn : draining_) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("main-thread task failed: ") + e.what());
    } catch (...) {
      Log::Error("main-thread task failed: unknown exception");
    }
  }
  draining_.clear();
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(std::move(fn));
}

template <typename F>
void Engine::ForEachSystem(const char* hook, F&& f) {
  for (size_t i = 0; i < systems_.size(); ++i) {
    EngineSystem& s = *systems_[i];
    try {
      f(s);
    } catch (const std::exception& e) {
      Log::Error(DemangledName(typeid(s).name()) + "." + hook + " failed: " + e.what());
    } catch (...) {
      Log::Error(DemangledName(typeid(s).name()) + "." + hook + " failed: unknown exception");
    }
  }
}

void Engine::ReportException(const Component& c, const char* callback, const char* what) {
  const std::string type = c.type().name;
  const std::string object = c.owner_ ? c.owner_->name() : "?";
  Log::Error(type + "." + callback + " on '" + object + "' failed: " + what);
}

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

namespace {
// Moves the given objects out of `from` into `to`, keeping their order; one pass for a whole scene.
void MoveOwned(std::vector<std::unique_ptr<GameObject>>& from, const std::vector<GameObject*>& objects,
               std::vector<std::unique_ptr<GameObject>>* to) {
  std::unordered_map<const GameObject*, size_t> order;
  for (size_t i = 0; i < objects.size(); ++i) order.emplace(objects[i], i);
  std::vector<std::unique_ptr<GameObject>> moved(objects.size());
  for (auto& p : from)
    if (auto it = order.find(p.get()); it != order.end()) moved[it->second] = std::move(p);
  std::erase_if(from, [](const auto& p) { return !p; });
  if (to)
    for (auto& p : moved)
      if (p) to->push_back(std::move(p));
}
}  // namespace

void Engine::Commit(const std::vector<GameObject*>& objects) {
  MoveOwned(staging_, objects, &objects_);
  // Every object is in the world (and findable) before the first creation step runs.
  for (GameObject* g : objects) {
    g->inWorld_ = true;
    const Transform* p = g->transform_.parent();
    g->activeInHierarchy_ = g->activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  }
  for (GameObject* g : objects) {
    if (g->destroyed_ || !g->activeInHierarchy_) continue;
    for (size_t i = 0; i < g->components_.size(); ++i) RefreshComponent(*g->components_[i]);
  }
}

void Engine::DiscardStaged(const std::vector<GameObject*>& objects) {
  for (GameObject* g : objects) {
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
    c.awakened_ = true;
    behaviours_.push_back(&c);
    Guard(c, "Awake", [&c] { c.Awake(); });
  }
  // Re-read: the creation step may have switched the object off or destroyed it.
  const bool want = !c.destroyed_ && c.awakened_ && c.enabled_ && go.activeInHierarchy_;
  if (want == c.enabledCalled_) return;
  c.enabledCalled_ = want;
  c.runnable_ = want && c.started_;
  if (want) {
    if (!c.started_ && !c.startQueued_) {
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
  c.disableDue_ = c.enabledCalled_ || (c.awakened_ && c.enabled_ && go.activeInHierarchy_);
  c.destroyed_ = true;
  c.runnable_ = false;
  c.InvalidateHandle();
  StopRoutinesOfComponent(c);
  anyDestroyed_ = true;
}

void Engine::RunDestroySteps(Component& c) {
  if (c.disableDue_) {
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
  // Destroy steps may destroy more; run until nothing new is marked.
  while (anyDestroyed_) {
    anyDestroyed_ = false;
    for (size_t i = 0; i < objects_.size(); ++i) {
      GameObject& g = *objects_[i];
      for (size_t j = 0; j < g.components_.size(); ++j)
        if (g.components_[j]->destroyed_) RunDestroySteps(*g.components_[j]);
    }
  }
  std::erase_if(behaviours_, [](const Component* c) { return c->destroyed_; });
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

// ---- copies and templates ------------------------------------------------------------

namespace {

using HandleMap = std::unordered_map<uint64_t, Handle>;
uint64_t Key(Handle h) { return (static_cast<uint64_t>(h.index) << 32) | h.generation; }

void RemapLinks(const FieldType& type, void* value, const HandleMap& map) {
  auto remap = [&](Handle& h) {
    auto it = map.find(Key(h));
    if (it != map.end()) h = it->second;
  };
  switch (type.kind) {
    case FieldKind::ObjectLink:
    case FieldKind::ComponentLink: {
      Handle h = type.getLink(value);
      remap(h);
      type.setLink(value, h);
      break;
    }
    case FieldKind::List: {
      const FieldType& el = *type.element();
      for (size_t i = 0, n = type.listSize(value); i < n; ++i) RemapLinks(el, type.listAt(value, i), map);
      break;
    }
    case FieldKind::Record:
      for (const auto& f : type.record()->fields) RemapLinks(*f.type, f.address(value), map);
      break;
    case FieldKind::Event:
      for (Binding& b : *type.bindings(value)) {
        Handle h = b.target.handle();
        remap(h);
        b.target = Ref<GameObject>::FromHandle(h);
      }
      break;
    default: break;
  }
}

}  // namespace

Ref<GameObject> Engine::Instantiate(GameObject& original) {
  return Instantiate(original, original.transform().position(), original.transform().rotation());
}

GameObject& Engine::StageCopy(GameObject& original, std::vector<GameObject*>& made) {
  std::vector<std::pair<Component*, Component*>> pairs;
  HandleMap map;
  std::function<GameObject*(GameObject&, GameObject*)> copy = [&](GameObject& src, GameObject* dstParent) {
    GameObject& dst = CreateStagedObject(src.name_);
    made.push_back(&dst);
    map[Key(src.handle())] = dst.handle();
    dst.tag_ = src.tag_;
    dst.layer_ = src.layer_;
    dst.activeSelf_ = src.activeSelf_;
    if (dstParent) dst.transform_.SetParent(&dstParent->transform_, false);
    dst.transform_.localPosition_ = src.transform_.localPosition_;
    dst.transform_.localRotation_ = src.transform_.localRotation_;
    dst.transform_.localScale_ = src.transform_.localScale_;
    for (const auto& sc : src.components_) {
      if (sc->destroyed_ || !sc->type().create) continue;
      std::unique_ptr<Component> dc = sc->type().create();
      dc->enabled_ = sc->enabled_;
      map[Key(sc->handle())] = dc->handle();
      pairs.emplace_back(sc.get(), dc.get());
      dst.Attach(std::move(dc));
    }
    for (Transform* child : src.transform_.children())
      if (!child->gameObject().destroyed_) copy(child->gameObject(), &dst);
    return &dst;
  };
  GameObject* root = copy(original, nullptr);
  // Field values are copied once every copy exists, so links inside the hierarchy can move over.
  for (auto [src, dst] : pairs) {
    for (const FieldInfo* f : src->type().AllFields()) {
      void* to = f->address(static_cast<Component*>(dst));
      f->type->copy(to, f->address(static_cast<Component*>(src)));
      RemapLinks(*f->type, to, map);
    }
  }
  return *root;
}

Ref<GameObject> Engine::Instantiate(GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent) {
  if (original.destroyed_) return {};
  std::vector<GameObject*> made;
  GameObject& root = StageCopy(original, made);
  if (parent) root.transform_.SetParent(parent, false);
  root.transform_.SetPositionAndRotation(position, rotation);
  Commit(made);
  return Ref<GameObject>(&root);
}

void Engine::AddTemplate(const std::string& name, GameObject& root) {
  std::vector<GameObject*> all;
  std::function<void(GameObject&)> collect = [&](GameObject& g) {
    all.push_back(&g);
    g.template_ = true;
    for (Transform* c : g.transform_.children()) collect(c->gameObject());
  };
  collect(root);
  MoveOwned(staging_, all, &templates_);
  templateIndex_.emplace_back(name, Ref<GameObject>(&root));
}

// ---- find ------------------------------------------------------------------------------

Ref<GameObject> Engine::Find(std::string_view path) const {
  const size_t slash = path.rfind('/');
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

// ---- scenes --------------------------------------------------------------------------------

void Engine::SetBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }

bool Engine::LoadScene(int index) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    Log::Error("Scene with build index " + std::to_string(index) + " cannot be loaded: the build has " +
               std::to_string(buildList_.size()) + " scene(s)");
    return false;
  }
  pendingLoad_ = index;
  return true;
}

void Engine::ApplyPendingLoad() {
  if (pendingLoad_ < 0) return;
  const int index = pendingLoad_;
  pendingLoad_ = -1;
  StagedScene staged;
  std::string error;
  bool ok = false;
  try {
    ok = buildList_[index].build(*this, staged, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    Log::Error("Scene " + std::to_string(index) + " (" + buildList_[index].name + ") was not loaded: " + error);
    DiscardStaged(staged.objects);
    return;
  }
  UnloadScene();
  ForEachSystem("OnSceneUnloaded", [](EngineSystem& s) { s.OnSceneUnloaded(); });
  activeScene_ = index;
  Commit(staged.objects);
  ForEachSystem("OnSceneLoaded", [](EngineSystem& s) { s.OnSceneLoaded(); });
}

void Engine::UnloadScene() {
  for (auto& g : objects_)
    if (!g->destroyed_ && !g->persistent()) MarkDestroyed(*g);
  Reclaim();
}

// ---- routines ------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component& host, Routine routine) {
  if (host.destroyed_ || !host.owner_->activeInHierarchy_) {
    Log::Error("Routine couldn't be started because the object '" + host.owner_->name() + "' is inactive");
    return {};
  }
  return Launch(&host, std::move(routine));
}

RoutineHandle Engine::StartRoutine(Routine routine) { return Launch(nullptr, std::move(routine)); }

RoutineHandle Engine::Launch(Component* host, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto state = std::make_unique<RoutineState>();
  RoutineState& r = *state;
  r.coroutine = h;
  if (host) {
    r.host = Ref<Component>(host);
    r.hostObject = host->owner_;
  }
  r.bodyOwner = h.promise().bodyOwner;
  h.promise().state = &r;
  routines_.push_back(std::move(state));
  RoutineHandle handle(&r);
  Resume(r);
  return handle;
}

bool Engine::RoutineReady(RoutineState& r) {
  const RoutineWait& w = r.wait;
  if (w.frame >= time_.frameCount) return false;  // suspended this frame
  switch (w.kind) {
    case RoutineWait::Kind::None:
    case RoutineWait::Kind::NextFrame: return true;
    case RoutineWait::Kind::Scaled: return time_.time >= w.until;
    case RoutineWait::Kind::Realtime: return time_.realtimeSinceStartup >= w.until;
    case RoutineWait::Kind::Routine: return HandleTable::Find(w.other) == nullptr;
    case RoutineWait::Kind::Until: {
      try {
        return w.predicate();
      } catch (const std::exception& e) {
        if (Component* c = r.host.Get()) ReportException(*c, "routine", e.what());
        else Log::Error(std::string("routine failed: ") + e.what());
        Finish(r);
        return false;
      }
    }
  }
  return false;
}

void Engine::Resume(RoutineState& r) {
  r.running = true;
  r.coroutine.resume();
  r.running = false;
  if (auto err = std::exchange(r.coroutine.promise().error, nullptr)) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      if (Component* c = r.host.Get()) ReportException(*c, "routine", e.what());
      else Log::Error(std::string("routine failed: ") + e.what());
    } catch (...) {
      Log::Error("routine failed: unknown exception");
    }
    Finish(r);
    return;
  }
  if (r.coroutine.done() || r.stopRequested) Finish(r);
}

void Engine::Finish(RoutineState& r) {
  if (r.finished) return;
  r.finished = true;
  r.Invalidate();
  if (r.coroutine) {
    auto h = std::exchange(r.coroutine, {});
    h.destroy();
  }
}

void Engine::StopRoutine(RoutineHandle& handle) {
  if (RoutineState* r = handle.state()) {
    if (r->running) r->stopRequested = true;
    else Finish(*r);
  }
  handle.Reset();
}

void Engine::StopAllRoutines(Component& host) { StopRoutinesOfComponent(host); }

void Engine::StopRoutinesOfObject(const GameObject& go) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineState& r = *routines_[i];
    if (r.finished || r.hostObject != &go) continue;
    if (r.running) r.stopRequested = true;
    else Finish(r);
  }
}

void Engine::StopRoutinesOfComponent(const Component& c) {
  const Handle h = c.handle();
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineState& r = *routines_[i];
    if (r.finished || (r.host.handle() != h && r.bodyOwner != h)) continue;
    if (r.running) r.stopRequested = true;
    else Finish(r);
  }
}

size_t Engine::runningRoutineCount() const {
  return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->finished; }));
}

// ---- calls by name -----------------------------------------------------------------------

void Engine::Invoke(Component& target, std::string_view method, float delay) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m || m->arg != ArgKind::None) {
    Log::Error("Trying to Invoke method: " + target.type().name + "." + std::string(method) + " couldn't be called.");
    return;
  }
  if (target.destroyed_) return;
  delayed_.push_back({Ref<Component>(&target), m, time_.time + delay});
}

bool Engine::IsInvoking(const Component& target, std::string_view method) const {
  for (const auto& d : delayed_)
    if (!d.done && d.target.IsLive() && d.target.handle() == target.handle() && d.method->name == method) return true;
  return false;
}

bool Engine::CallMethod(Component& target, std::string_view method, const Arg& arg) {
  const MethodInfo* m = target.type().FindMethod(method);
  if (!m || m->arg != KindOf(arg)) {
    Log::Error(target.type().name + " has no handler " + std::string(method) + " taking " + ArgKindName(KindOf(arg)));
    return false;
  }
  Guard(target, m->name.c_str(), [&] { m->call(target, arg); });
  return true;
}

// ---- time and app services ------------------------------------------------------------

void Engine::SetTimeScale(float scale) { time_.timeScale = scale > 0 ? scale : 0; }

void Engine::SetMaximumDeltaTime(float s) { time_.maximumDeltaTime = s > 0 ? s : time_.maximumDeltaTime; }

void Engine::SetFixedDeltaTime(float s) {
  if (s > 0) time_.fixedDeltaTime = s;
}

void Engine::SetFocus(bool focused) {
  Post([this, focused] {
    if (focused == focused_) return;
    focused_ = focused;
    if (!focused) prefs_->Save();
    for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
      Component* c = behaviours_[i];
      if (c->enabledCalled_) Guard(*c, "OnApplicationFocus", [c, focused] { c->OnApplicationFocus(focused); });
    }
  });
}

bool Engine::OpenURL(std::string_view url) {
  std::string u(url);
  std::string lower;
  for (char ch : u) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const bool schemeOk = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  const bool clean = std::none_of(u.begin(), u.end(), [](char ch) {
    return static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f;
  });
  if (!schemeOk || !clean || u.size() <= 8) {
    Log::Warning("OpenURL refused '" + u + "': only http and https addresses are opened");
    return false;
  }
  openedUrls_.push_back(u);
  return urlOpener_ ? urlOpener_(u) : true;
}

}  // namespace engine
