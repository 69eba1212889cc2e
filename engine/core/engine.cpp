/*
 * Owns the systems, objects and clocks of a run and drives them one frame at a time. Each step
 * advances time, runs queued work and due starts, then fixed steps, updates, routines, delayed
 * calls, late updates, GUI and rendering, and reclaims destroyed objects near the end. Other
 * threads hand work in through a locked queue. Hooks may create, disable or destroy components
 * while a pass is running, so the loops go by index and check state again just before each call.
 */
#include "engine/core/engine.h"

#include "engine/core/log.h"
#include "engine/core/statics.h"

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
// Built on first use, so a registration made during static initialisation finds it ready whatever
// the order of the source files.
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
  // Set before the factories run, so a system can reach the engine from its constructor.
  current_ = this;
  prefs_ = dataDir_.empty() ? std::make_unique<Preferences>() : std::make_unique<Preferences>(dataDir_ / "prefs.json");
  for (const SystemFactoryEntry& f : SystemFactories()) {
    std::unique_ptr<EngineSystem> s = f.make(*this);
    // Slots need not arrive in order: if slot 2 comes first the table grows to three entries, and
    // 0 and 1 stay null until filled.
    if (systemBySlot_.size() <= f.slot) systemBySlot_.resize(f.slot + 1, nullptr);
    systemBySlot_[f.slot] = s.get();
    systems_.push_back(std::move(s));
  }
}

Engine::~Engine() {
  // Runs again even after a shutdown, to end objects created since.
  DestroyAll();
  // Statics belong to this run; the destroy steps above may still have read them.
  detail::EngineStatic::ClearAll();
  // The table points into the systems, so it is emptied first. The current engine is cleared last,
  // since destructors may still ask for it.
  systemBySlot_.clear();
  systems_.clear();
  current_ = nullptr;
}

Engine& Engine::Current() {
  if (!current_) throw std::logic_error("no engine is running");
  return *current_;
}

bool Engine::HasCurrent() { return current_ != nullptr; }

bool Engine::Shutdown() {
  if (shutDown_) return true;
  // Disable and destroy steps may still write preferences; save after them.
  DestroyAll();
  shutDown_ = true;
  return prefs_->Save();
}

void Engine::DestroyAll() {
  // Routines stop first, so none resumes on objects being torn down.
  StopEveryRoutine();
  // Destroy steps may create objects; they end too, and get their own steps, before the save.
  // A chain that never stops creating is cut off rather than followed forever.
  constexpr int kMaxRounds = 64;
  for (int round = 0; round < kMaxRounds && !objects_.empty(); ++round) {
    // The size is read afresh on each turn, so objects added while others are being marked are
    // marked in the same round.
    for (size_t i = 0; i < objects_.size(); ++i)
      if (!objects_[i]->destroyed_) MarkDestroyed(*objects_[i]);
    Reclaim();
  }
  if (!objects_.empty())
    Log::Error("Engine: destroy steps kept creating objects; " + std::to_string(objects_.size()) +
               " were dropped without their destroy steps");
  for (auto& g : templates_) MarkDestroyed(*g);
  templates_.clear();
  templateIndex_.clear();
  staging_.clear();
  StopEveryRoutine();  // and any that the destroy steps started
}

// ---- the frame ----------------------------------------------------------------------

void Engine::Step() { Step(frameTime_); }

void Engine::Run(int frames) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Engine::AdvanceTime(float real) {
  // Written this way round so that NaN becomes zero too.
  if (!(real >= 0)) real = 0;
  auto& t = time_;
  ++t.frameCount;
  t.realtimeSinceStartup += real;
  clock_->Advance(real);
  // With a maximum of 0.1 and a time scale of 0.5, a stall of 2 s adds 2 to real time, 0.1 to
  // unscaled time and 0.05 to scaled time. The cap also limits how many fixed steps follow a
  // stall.
  t.unscaledDeltaTime = std::min(real, t.maximumDeltaTime);
  t.deltaTime = t.unscaledDeltaTime * t.timeScale;
  t.unscaledTime += t.unscaledDeltaTime;
  t.time += t.deltaTime;
}

// The order is a contract: starts come before the first update of a component, late updates see
// what updates and routines did, and reclaiming waits until rendering is over because the hook
// lists hold raw pointers.
void Engine::Step(float real) {
  inFrame_ = true;
  AdvanceTime(real);
  ApplyPendingLoad();
  DrainQueue();
  RunStarts();
  RunFixedSteps();
  ForEachSystem("Input", [](EngineSystem& s) { s.Input(); });
  RunHook(updates_, "Update", &Component::Update);
  RunRoutinesAndDelayed();
  RunHook(lateUpdates_, "LateUpdate", &Component::LateUpdate);
  RunHook(guis_, "OnGUI", &Component::OnGUI);
  ForEachSystem("Render", [](EngineSystem& s) { s.Render(); });
  Reclaim();
  ForEachSystem("EndFrame", [](EngineSystem& s) { s.EndFrame(); });
  inFrame_ = false;
}

void Engine::RunStarts() {
  // Index loop: a Start may activate objects whose Start is then due in this same step.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    // Queued as a handle, since the component may have been freed in the meantime.
    auto* c = static_cast<Component*>(HandleTable::Find(pendingStart_[i]));
    if (!c || c->started_) continue;
    c->startQueued_ = false;
    if (!c->enabledCalled_) continue;  // switched off again: due at its next enable
    c->started_ = true;
    Guard(*c, "Start", [c] { c->Start(); });
    // Start may have disabled or destroyed its own component, so both flags are read after the
    // call.
    c->runnable_ = c->enabledCalled_ && !c->destroyed_;
  }
  pendingStart_.clear();
}

void Engine::RunFixedSteps() {
  auto& t = time_;
  fixedAccumulator_ += t.deltaTime;
  // A hair of slack so that float frame times that add up to a step do make one.
  const double step = t.fixedDeltaTime;
  // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The slack can leave
  // the remainder just below zero, which is reset after the loop.
  while (fixedAccumulator_ + 1e-7 >= step) {
    fixedAccumulator_ -= step;
    t.fixedTime += step;
    t.inFixedStep = true;
    RunHook(fixedUpdates_, "FixedUpdate", &Component::FixedUpdate);
    // Systems step after the components, so they work on the positions this step's hooks have set.
    ForEachSystem("FixedStep", [&t](EngineSystem& s) { s.FixedStep(t.fixedDeltaTime); });
    t.inFixedStep = false;
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

// Index loop with the length fixed: components created during the pass wait for the next one.
void Engine::RunHook(std::vector<Component*>& list, const char* name, void (Component::*hook)()) {
  for (size_t i = 0, n = list.size(); i < n; ++i) {
    Component* c = list[i];
    // Checked at the moment of the call, so a component switched off earlier in the same pass is
    // skipped.
    if (c->runnable_) Guard(*c, name, [c, hook] { (c->*hook)(); });
  }
}

void Engine::RunRoutinesAndDelayed() {
  RunRoutines();

  if (!delayed_.empty()) {
    // The length is fixed, so a handler that invokes itself with no delay runs once per frame and
    // does not loop here.
    for (size_t i = 0, n = delayed_.size(); i < n; ++i) {
      if (delayed_[i].done) continue;
      Component* c = delayed_[i].target.Get();
      if (!c) {
        delayed_[i].done = true;  // its owner was destroyed
        continue;
      }
      if (delayed_[i].due > time_.time) continue;
      // Marked before the call, so the handler can queue itself anew and is not reported as still
      // pending.
      delayed_[i].done = true;
      // Copied out because the handler may add delayed calls, and a growing vector would move the
      // entry.
      const MethodInfo* m = delayed_[i].method;
      Guard(*c, m->name.c_str(), [&] { m->call(*c, Arg{}); });
    }
    std::erase_if(delayed_, [](const DelayedCall& d) { return d.done; });
  }

  if (!timedDestroys_.empty()) {
    for (size_t i = 0; i < timedDestroys_.size(); ++i) {
      if (timedDestroys_[i].due > time_.time) continue;
      Object* o = HandleTable::Find(timedDestroys_[i].target);
      // A cleared handle marks the entry as spent for the erase below. If the target is already
      // gone, both casts give null and nothing is destroyed.
      timedDestroys_[i].target = {};
      if (auto* g = dynamic_cast<GameObject*>(o)) Destroy(*g);
      else if (auto* c = dynamic_cast<Component*>(o)) Destroy(*c);
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& d) { return d.target.index == 0; });
  }
}

void Engine::DrainQueue() {
  {
    // The lock covers only the swap. Tasks run without it, so one may post another without
    // deadlock, and that one waits for the next frame.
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

void Engine::ForEachSystem(const char* hook, const std::function<void(EngineSystem&)>& f) {
  // Exceptions are caught per system, so one that fails does not keep the others from their turn.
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

// ---- time and app services ------------------------------------------------------------

void Engine::SetTimeScale(float scale) { time_.timeScale = scale > 0 ? scale : 0; }

// Zero, negative and NaN values leave the present limit in place.
void Engine::SetMaximumDeltaTime(float s) { time_.maximumDeltaTime = s > 0 ? s : time_.maximumDeltaTime; }

void Engine::SetFixedDeltaTime(float s) {
  // A step of zero would keep the fixed-step loop from ever ending, so only positive values are
  // taken.
  if (s > 0) time_.fixedDeltaTime = s;
}

void Engine::SetFocus(bool focused) {
  // Posted rather than run here, so the hooks run at the start of a frame, whichever thread
  // reports the change. Repeated reports of the same state do nothing.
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
  // The bare https prefix is eight characters long, so an address must be longer than that.
  if (!schemeOk || !clean || u.size() <= 8) {
    Log::Warning("OpenURL refused '" + u + "': only http and https addresses are opened");
    return false;
  }
  openedUrls_.push_back(u);
  // The address is recorded before the opener is tried, so the list also holds those it failed to
  // open. With no opener set, the call counts as a success.
  return urlOpener_ ? urlOpener_(u) : true;
}

}  // namespace engine
