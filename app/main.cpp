// The wildhollow executable: reads the command line, loads the build's scene list and runs the
// frame loop until the frame budget is spent or the app quits.
#include "app/dev_panel.h"
#include "app/options.h"
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/printable.h"
#include "engine/core/url_opener.h"
#include "engine/scene_files/scene_files.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "sdk/ad_sandbox/ad_overlay.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds a headless run's scripted presses, one at a time and in order.
class ClickScript {
 public:
  explicit ClickScript(std::vector<app::Click> clicks) : clicks_(std::move(clicks)) {}

  // Makes at most one press per call, because `next_` moves by one. For `--click 0:A --click 0:B`,
  // B is pressed on a later frame than A even though both times have passed.
  void BeforeFrame(engine::Engine& engine) {
    if (next_ >= clicks_.size()) return;
    const app::Click& c = clicks_[next_];
    if (engine.time().realtimeSinceStartup < c.seconds) return;
    engine::Ref<engine::GameObject> object = engine.Find(c.path);  // only active objects
    // A missing object is not an error yet. Returning without moving `next_` tries the same press
    // again on the next frame and holds back the presses behind it.
    if (!object) return;
    engine::Ref<engine::Button> button = object->GetComponent<engine::Button>();
    if (!button || !button->usable()) return;
    engine::UiSystem::Click(button);
    ++next_;
  }

  // Logs the first press that never found its button; false when there was one.
  bool AllPressed() const {
    // An empty script also ends here, so a run without --click passes.
    if (next_ >= clicks_.size()) return true;
    const app::Click& c = clicks_[next_];
    engine::Log::Error(engine::Format("wildhollow: --click {0}:{1} was never pressed: no usable button at that path "
                                      "by the end of the run",
                                      c.seconds, engine::Printable(c.path)));
    return false;
  }

 private:
  std::vector<app::Click> clicks_;
  // Index of the press being waited for. Those before it are done, and it equals `clicks_.size()`
  // once the script has finished.
  size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = app::ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "wildhollow: %s\n\n%s", error.c_str(), app::Usage().c_str());
    // Status 2 marks a command line that cannot be used. Failures of the run itself return 1.
    return 2;
  }
  if (options->help) {
    std::fputs(app::Usage().c_str(), stdout);
    return 0;
  }

  engine::EngineOptions eo;
  eo.dataDir = options->dataDir;
  // Without --assets the engine keeps its own default directory; an empty string must not replace
  // it.
  if (!options->assetsDir.empty()) eo.assetsDir = options->assetsDir;
  eo.seed = options->seed;
  engine::Engine engine(std::move(eo));
  // Headless runs only record the addresses they are asked to open.
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options->headless && display) engine.SetUrlOpener(engine::OpenWithSystemBrowser);
  std::unique_ptr<engine::desktop::Window> window;
  if (!options->headless) {
    std::string why = engine::desktop::NoDisplayReason();
    // Open is tried only when the display check gives no reason against it. Both messages below
    // print `why`.
    if (why.empty()) window = engine::desktop::Window::Open({options->windowWidth, options->windowHeight}, why);
    if (!window) {
      // Other runs can go on headless, but this one would end without the picture it was started
      // for.
      if (!options->screenshot.empty()) {
        std::fprintf(stderr, "wildhollow: --screenshot needs a window, and there is none: %s\n", why.c_str());
        return 1;
      }
      engine::Log::Warning("wildhollow: no window (" + why + "); running headless");
    }
  }
  // Tests the window rather than `options->headless`, since a run that asked for a window may have
  // fallen back to none.
  if (window) sdk::InstallAdOverlay(engine);
  if (!engine::SceneFiles::LoadBuildList(engine)) return 1;
  // Can only be checked once the build list is loaded. The parser has already refused negative
  // numbers, so the upper bound is enough: with 3 scenes, 2 is the last index accepted.
  if (options->scene >= static_cast<int>(engine.buildList().size())) {
    std::fprintf(stderr, "wildhollow: --scene %d is outside the build's %zu scene(s)\n\n%s", options->scene,
                 engine.buildList().size(), app::Usage().c_str());
    return 2;
  }
  engine.LoadScene(options->scene);
  if (options->dev) {
    app::AddAdTestPanel(engine);
    engine::Log::Info("wildhollow: development run, with the ad test panel over every scene");
  }
  const std::string where =
      window ? "in a " + std::to_string(window->width()) + "x" + std::to_string(window->height()) + " window (" +
                   window->renderer() + ")"
             : std::string("headless");
  engine::Log::Info("wildhollow: " + where + ", scene " + std::to_string(options->scene) + " (" +
                    engine::Printable(engine.buildList()[options->scene].name) + "), data in " + options->dataDir +
                    (options->frames < 0 ? (window ? "; closing the window quits" : "; Ctrl+C quits") : ""));

  // Must outlive the run below, because `beforeFrame` holds it by reference. Its progress is read
  // again afterwards.
  ClickScript script(options->clicks);
  auto beforeFrame = [&] { script.BeforeFrame(engine); };
  int status = window ? engine::desktop::Run(engine, *window, options->frames, options->scene, options->screenshot,
                                             beforeFrame)
                      : engine::headless::Run(engine, options->frames, options->scene, beforeFrame);
  // Closes the window before the engine shuts down; left to its scope it would stay until main
  // returns.
  window.reset();
  // A failed run keeps its own status, and the unpressed click is then not logged, because
  // AllPressed is not called.
  if (status == 0 && !script.AllPressed()) status = 1;
  // A run that loses the player's settings on quit has failed, whatever its frames did.
  if (!engine.Shutdown()) return 1;
  return status;
}
