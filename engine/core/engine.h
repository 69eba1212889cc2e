#pragma once
// The engine: the world of scene objects, the frame loop, scenes by build index, time, routines,
// delayed calls, the preference store and the app's services. One engine runs at a time; the
// static facades (Time, Random, Prefs, SceneManager, Application) reach it through Current().
//
// A frame, in order:
//   1. a pending scene load (the old scene's objects are disabled and destroyed, then the new
//      scene's active objects are created and enabled one by one in file order)
//   2. the main-thread queue (sdk callbacks, focus changes, posts from worker threads)
//   3. first-frame steps (Start) that are due
//   4. fixed steps for the frame's scaled time: FixedUpdate, then the systems' fixed step
//      (physics and trigger callbacks)
//   5. the systems' input and UI events
//   6. Update
//   7. routines, delayed calls by name and timed destroys that are due
//   8. LateUpdate
//   9. OnGUI, then the systems' render
//  10. destroyed objects get their disable and destroy steps, and their memory is reclaimed
// The time scale in force when a frame begins holds for the whole frame. An exception thrown by
// one callback is logged with the component type, its object and the callback, and the frame goes
// on with the next callback. The per-frame passes go over components in the order they were
// created, the Start step in the order they were enabled.
//
// What a component may do from each callback, and when it takes effect (frame_order_test.cpp in
// tests/engine/core pins it). Calls made between frames, as a test body makes them, count as made
// just before the next frame.
//
//   callback (step)            create      destroy       SetActive  LoadScene   StartRoutine  SetTimeScale
//   Awake, OnEnable (in call)  as caller   end of frame  at once    next frame  yes           next frame
//   OnApplicationFocus (2)     this frame  end of frame  at once    next frame  yes           next frame
//   Start (3)                  this frame  end of frame  at once    next frame  yes           next frame
//   FixedUpdate (4)            next frame  end of frame  at once    next frame  yes           next frame
//   OnTrigger... (4)           next frame  end of frame  at once    next frame  yes           next frame
//   Update (6)                 next frame  end of frame  at once    next frame  yes           next frame
//   routines, delayed (7)      next frame  end of frame  at once    next frame  yes           next frame
//   LateUpdate (8)             next frame  end of frame  at once    next frame  yes           next frame
//   OnGUI (9)                  next frame  end of frame  at once    next frame  yes           next frame
//   OnDisable (in call, 10)    as caller   end of frame  at once    next frame  if active     next frame
//   OnDestroy (10, 1)          next frame  end of frame  at once    next frame  refused       next frame
//
//   create        Instantiate, or CreateObject + AddComponent: Awake and OnEnable run inside the call.
//                 The cell is the frame of the new component's Start: the first Start step (3) after
//                 its creation ("as caller": after the call that ran this Awake, OnEnable or
//                 OnDisable). Until it has started it gets no per-frame steps.
//   destroy       The object tests absent at once and gets no callback but OnDisable and OnDestroy,
//                 which come at step 10; from step 10 itself, in that same step, which goes on until
//                 nothing more is destroyed. Its routines stop at once. A component destroyed in its
//                 Awake finishes that Awake and never starts.
//   SetActive     and SetEnabled: the enable and disable steps, and a first activation's Awake, run
//                 inside the call; deactivation stops the object's routines. A component that had
//                 started takes part in the passes of this frame that have not yet reached it; one
//                 that had not waits for its Start, as a new one does.
//   LoadScene     The rest of the frame runs as it would; the last request of a frame wins.
//   StartRoutine  The first step runs inside the call, later ones at step 7, never in the frame the
//                 routine last waited in. Refused with an error when the object is inactive or
//                 destroyed: in OnDisable only when just the component was disabled.
//   SetTimeScale  The frame that sets it keeps its deltaTime, fixed steps and scaled waits.
//
// Edges: an object created by an OnDestroy of a scene unload (step 1) is created in the new scene
// and stays there. In Shutdown, an object created by an OnDestroy is destroyed in turn, with its
// own steps, before the preferences are saved (a chain that never stops creating is cut off after
// 64 rounds, with an error line). A WaitUntil or WaitWhile predicate that stops its own routine
// ends it once the predicate returns.
#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/preferences.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Engine;

// A scene being read: its objects exist but are not yet in the world.
struct StagedScene {
  std::vector<GameObject*> objects;  // file order, parents before children
};

// One entry of the build's scene list.
struct SceneEntry {
  std::string name;
  // Fills `scene` with staged objects; on failure returns false with a message in `error`.
  std::function<bool(Engine&, StagedScene& scene, std::string& error)> build;
};

// Engine modules (physics, navigation, input, UI, rendering) hook into the frame through this.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Between a load's unload of the old scene and the creation of the new one.
  virtual void OnSceneUnloaded() {}
  // After the new scene's objects have been created and enabled.
  virtual void OnSceneLoaded() {}
  virtual void FixedStep(float dt) {}
  virtual void Input() {}
  virtual void Render() {}
  virtual void EndFrame() {}
};
using SystemFactory = std::unique_ptr<EngineSystem> (*)(Engine&);
namespace detail {
size_t NewSystemSlot();
// One slot per system type, so Engine::system<T>() is an index, not a search.
template <typename T>
size_t SystemSlot() {
  static const size_t slot = NewSystemSlot();
  return slot;
}
void AddSystemFactory(size_t slot, SystemFactory make);
}  // namespace detail
// A module registers its system from a static initialiser in its source; every engine makes one
// of each, in registration order, and finds it with Engine::system<T>():
//   const SystemRegistrar<PhysicsSystem> registrar;
template <typename T>
struct SystemRegistrar {
  SystemRegistrar() {
    detail::AddSystemFactory(detail::SystemSlot<T>(),
                             [](Engine& e) -> std::unique_ptr<EngineSystem> { return std::make_unique<T>(e); });
  }
};

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct EngineOptions {
  float frameTime = 1.0f / 60.0f;     // the simulated frame of Step()
  uint32_t seed = 0;                  // 0: a random seed
  std::filesystem::path dataDir;      // preferences and run data; empty: nothing is written
  std::filesystem::path assetsDir;    // empty: the source tree's assets
  std::unique_ptr<WallClock> clock;   // empty: a clock that starts at the machine's now and moves with the frames
  int screenWidth = 1920;
  int screenHeight = 1080;
};

struct TimeState {
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  double time = 0;             // scaled, since the game started
  double unscaledTime = 0;
  double realtimeSinceStartup = 0;
  double fixedTime = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  float maximumDeltaTime = 1.0f / 3.0f;
  int targetFrameRate = -1;
  uint64_t frameCount = 0;
  bool inFixedStep = false;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  // ---- frame loop ------------------------------------------------------------
  void Step();                        // one frame of the configured frame time
  void Step(float realFrameSeconds);  // one frame that took this long in real time
  void Run(int frames);               // stops early when the app quits
  // Disables and destroys every object, then saves the preferences; false when the save failed
  // (the error is logged). A second call does nothing and returns true.
  bool Shutdown();
  bool quitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }
  bool inFrame() const { return inFrame_; }

  // ---- objects ------------------------------------------------------------------
  GameObject& CreateObject(std::string name = "GameObject");
  // Objects made by scene readers and copies: nothing runs until they are committed.
  GameObject& CreateStagedObject(std::string name);
  // Puts staged objects into the world and creates and enables the active ones, in order.
  void Commit(const std::vector<GameObject*>& objects);
  void DiscardStaged(const std::vector<GameObject*>& objects);

  void Destroy(GameObject& object, float delaySeconds = 0);
  void Destroy(Component& component, float delaySeconds = 0);
  void DontDestroyOnLoad(GameObject& object);
  // A copy of `original` and its children with its components' fields; links inside the copied
  // hierarchy are moved to the copy. Its active components are created and enabled before return.
  Ref<GameObject> Instantiate(GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);
  Ref<GameObject> Instantiate(GameObject& original);
  // The copy of Instantiate, staged: nothing is created until Commit. `made` receives every copied
  // object, parents first.
  GameObject& StageCopy(GameObject& original, std::vector<GameObject*>& made);

  // Active objects of the scene and those kept across loads, in creation order.
  template <typename F>
  void ForEachActiveObject(F&& f) const {
    for (size_t i = 0; i < objects_.size(); ++i) {
      GameObject* g = objects_[i].get();
      if (g->activeInHierarchy_ && !g->destroyed_) f(*g);
    }
  }
  template <typename T>
  std::vector<Ref<T>> FindObjectsOfType() const {
    std::vector<Ref<T>> out;
    ForEachActiveObject([&](GameObject& g) {
      for (const auto& c : g.components_)
        if (T* t = GameObject::Cast<T>(c.get())) out.emplace_back(t);
    });
    return out;
  }
  template <typename T>
  Ref<T> FindObjectOfType() const {
    for (const auto& g : objects_) {
      if (!g->activeInHierarchy_ || g->destroyed_) continue;
      for (const auto& c : g->components_)
        if (T* t = GameObject::Cast<T>(c.get())) return Ref<T>(t);
    }
    return {};
  }
  Ref<GameObject> Find(std::string_view nameOrPath) const;
  Ref<GameObject> FindWithTag(std::string_view tag) const;
  std::vector<Ref<GameObject>> FindGameObjectsWithTag(std::string_view tag) const;
  size_t objectCount() const { return objects_.size(); }

  // ---- templates (engine/scene_files reads them from files) --------------------------
  // Makes a staged hierarchy a template: kept out of the scene, never created, only copied. It
  // lives for the run.
  void AddTemplate(const std::string& name, GameObject& root);
  // The template added under this name, or absent.
  Ref<GameObject> FindTemplate(std::string_view name) const;

  // ---- scenes (engine/scene_files reads the build list and scene files) ----------------
  void SetBuildList(std::vector<SceneEntry> scenes);
  const std::vector<SceneEntry>& buildList() const { return buildList_; }
  // Takes effect at the start of the next frame; the last request of a frame wins. An index
  // outside the build list is refused with an error line and the current scene stays.
  bool LoadScene(int buildIndex);
  int activeSceneIndex() const { return activeScene_; }
  const std::filesystem::path& assetsDir() const { return assetsDir_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // ---- routines and calls by name ------------------------------------------------
  RoutineHandle StartRoutine(Component& host, Routine routine);
  // A routine of the engine's own, tied to no object: it runs until it ends.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle& handle);
  void StopAllRoutines(Component& host);
  size_t runningRoutineCount() const;
  void Invoke(Component& target, std::string_view method, float delaySeconds);
  bool IsInvoking(const Component& target, std::string_view method) const;
  // Calls a handler by name on one component; false (and an error line) when it has none that
  // takes this argument.
  bool CallMethod(Component& target, std::string_view method, const Arg& arg = {});

  // ---- time, random, clocks, preferences --------------------------------------------
  const TimeState& time() const { return time_; }
  void SetTimeScale(float scale);
  void SetTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
  void SetMaximumDeltaTime(float seconds);
  void SetFixedDeltaTime(float seconds);
  void SetFrameTime(float seconds) { frameTime_ = seconds; }
  float frameTime() const { return frameTime_; }
  Rng& random() { return random_; }
  WallClock& clock() { return *clock_; }
  void SetClock(std::unique_ptr<WallClock> clock) { clock_ = std::move(clock); }
  Preferences& prefs() { return *prefs_; }

  // ---- app services -----------------------------------------------------------------
  // Thread-safe: runs `fn` on the main thread at the next frame's queue step.
  void Post(std::function<void()> fn);
  // Focus changes go through the queue. Losing focus saves the preferences, since a phone may
  // kill a backgrounded app without a quit.
  void SetFocus(bool focused);
  bool focused() const { return focused_; }
  NetworkReachability internetReachability() const { return reachability_; }
  void SetInternetReachability(NetworkReachability r) { reachability_ = r; }
  // http and https only, started without a shell; anything else is refused with a warning.
  bool OpenURL(std::string_view url);
  void SetUrlOpener(std::function<bool(const std::string&)> opener) { urlOpener_ = std::move(opener); }
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int w, int h) {
    screenWidth_ = w;
    screenHeight_ = h;
  }

  // ---- systems -------------------------------------------------------------------
  // The engine's system of this type, or nullptr when its module did not register one.
  template <typename T>
  T* system() const {
    const size_t slot = detail::SystemSlot<T>();
    return slot < systemBySlot_.size() ? static_cast<T*>(systemBySlot_[slot]) : nullptr;
  }

  // Runs a callback of a component under the frame loop's exception boundary.
  template <typename F>
  void Guard(Component& c, const char* callback, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportException(c, callback, e.what());
    } catch (...) {
      ReportException(c, callback, "unknown exception");
    }
  }
  static void ReportException(const Component& c, const char* callback, const char* what);

 private:
  friend class GameObject;
  friend class Component;

  // Runs one hook of every system; a system that throws is logged and the others still run.
  void ForEachSystem(const char* hook, const std::function<void(EngineSystem&)>& f);
  // Moves the given objects out of `from` into `to` (or drops them), keeping their order.
  static void MoveOwned(std::vector<std::unique_ptr<GameObject>>& from, const std::vector<GameObject*>& objects,
                        std::vector<std::unique_ptr<GameObject>>* to);
  void AdvanceTime(float realFrameSeconds);
  void ApplyPendingLoad();
  void DrainQueue();
  void RunStarts();
  void RunFixedSteps();
  void RunHook(std::vector<Component*>& list, const char* name, void (Component::*hook)());
  void RunRoutinesAndDelayed();
  void Reclaim();
  void UnloadScene();
  void DestroyAll();

  void Attach(GameObject& go, Component& c);
  void SetActive(GameObject& go, bool active);
  void RefreshHierarchy(GameObject& go);
  void RefreshComponent(Component& c);
  void MarkDestroyed(GameObject& go);
  void MarkDestroyed(Component& c);
  void RunDestroySteps(Component& c);
  void StopRoutinesOfObject(const GameObject& go);
  void StopRoutinesOfComponent(const Component& c);

  // ---- routines (routine.cpp); records by index, see detail::RoutineRecord ----
  RoutineHandle Launch(Component* host, Routine routine);
  void RunRoutines();
  bool RoutineReady(uint32_t record);
  bool PredicateHolds(uint32_t record);
  void Resume(uint32_t record);
  void EndStep(uint32_t record);
  void Finish(uint32_t record, RoutineStatus status);
  // A record joins and leaves one of a component's two routine lists (hosted, body).
  void LinkRoutine(uint32_t record, detail::RoutineListLink detail::RoutineLinks::*link, Component& owner,
                   uint32_t Component::*head);
  void UnlinkRoutine(uint32_t record, detail::RoutineListLink detail::RoutineLinks::*link, uint32_t Component::*head);
  void StopRoutineRecord(uint32_t record);
  void StopEveryRoutine();
  void ReportRoutineFailure(uint32_t record, const char* what);

  static Engine* current_;

  std::filesystem::path assetsDir_;
  std::filesystem::path dataDir_;
  float frameTime_;
  TimeState time_;
  double fixedAccumulator_ = 0;
  Rng random_;
  std::unique_ptr<WallClock> clock_;
  std::unique_ptr<Preferences> prefs_;

  std::vector<std::unique_ptr<GameObject>> objects_;   // the world: scene and kept objects
  std::vector<std::unique_ptr<GameObject>> staging_;   // read or copied, not yet committed
  std::vector<std::unique_ptr<GameObject>> templates_;
  std::vector<std::pair<std::string, Ref<GameObject>>> templateIndex_;
  std::vector<Component*> behaviours_;                 // created components, in creation order
  // The same, per frame hook, holding only the components whose type overrides it.
  std::vector<Component*> fixedUpdates_, updates_, lateUpdates_, guis_;
  std::vector<Handle> pendingStart_;
  bool anyDestroyed_ = false;

  struct DelayedCall {
    Ref<Component> target;
    const MethodInfo* method;
    double due;
    bool done = false;
  };
  std::vector<DelayedCall> delayed_;
  struct TimedDestroy {
    Handle target;
    double due;
  };
  std::vector<TimedDestroy> timedDestroys_;
  std::vector<detail::RoutineRecord> routines_;     // by record index; ended ones wait for the clean-up pass
  std::vector<detail::RoutineLinks> routineLinks_;  // the same index
  std::vector<uint32_t> routineOrder_;              // records in start order: the order of their steps
  std::vector<uint32_t> freeRoutines_;
  size_t runningRoutines_ = 0;
  bool routineEnded_ = false;  // the clean-up pass has work

  std::vector<SceneEntry> buildList_;
  int activeScene_ = -1;
  int pendingLoad_ = -1;

  std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_;
  std::vector<std::function<void()>> draining_;

  std::vector<std::unique_ptr<EngineSystem>> systems_;  // registration order: the order of their hooks
  std::vector<EngineSystem*> systemBySlot_;
  bool focused_ = true;
  NetworkReachability reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::function<bool(const std::string&)> urlOpener_;
  std::vector<std::string> openedUrls_;
  int screenWidth_, screenHeight_;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  bool shutDown_ = false;
};

// Free functions in the style game code expects.
inline void Destroy(GameObject& o, float delay = 0) { Engine::Current().Destroy(o, delay); }
inline void Destroy(Component& c, float delay = 0) { Engine::Current().Destroy(c, delay); }
template <typename T>
void Destroy(const Ref<T>& r, float delay = 0) {
  if (T* t = r.Get()) Engine::Current().Destroy(*t, delay);
}
inline void DontDestroyOnLoad(GameObject& o) { Engine::Current().DontDestroyOnLoad(o); }
inline Ref<GameObject> Instantiate(GameObject& original, const Vec3& p, const Quat& r, Transform* parent = nullptr) {
  return Engine::Current().Instantiate(original, p, r, parent);
}
template <typename T>
std::vector<Ref<T>> FindObjectsOfType() {
  return Engine::Current().FindObjectsOfType<T>();
}
template <typename T>
Ref<T> FindObjectOfType() {
  return Engine::Current().FindObjectOfType<T>();
}

}  // namespace engine
