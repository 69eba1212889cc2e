/*
 * Opens an SDL window with an OpenGL 3.3 core context, runs the frame loop on it, and moves
 * pictures between PNG files and memory. Window::Open fills an Impl step by step and hands it to a
 * Window only when the window, the context and both renderers exist, so the other methods use
 * those pointers unchecked. Run drives a frame in a fixed order: PumpEvents, Engine::Step, audio,
 * Draw, an optional ReadPixels, then Present. Draw makes the context current, while ReadPixels
 * relies on its being so already.
 */
#include "engine/backend/desktop/desktop_backend.h"

#include "engine/backend/desktop/desktop_input.h"
#include "engine/backend/desktop/desktop_audio.h"
#include "engine/backend/desktop/scene_renderer.h"
#include "engine/backend/desktop/ui_renderer.h"
#include "engine/core/log.h"
#include "engine/render/overlay.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace engine::desktop {

// The offscreen driver is looked at first because it needs neither display variable. A variable
// that is set but empty still counts as set, since only a null from getenv means unset.
std::string NoDisplayReason() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "offscreen") == 0) return {};
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return {};
  return "no display: DISPLAY and WAYLAND_DISPLAY are unset";
}

Color Image::At(int x, int y) const {
  // Points outside the picture read as transparent black, so callers may probe past an edge.
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  // Four bytes per pixel, rows packed without padding: in a picture 4 wide, (1, 2) starts at byte
  // (2 * 4 + 1) * 4 = 36. The casts come before the multiplication so that large pictures do not
  // overflow int.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  // Also catches the empty Image that a failed ReadPng returns. Beyond this check, rgba must hold
  // width * height * 4 bytes, as stb reads that many without knowing the vector's size.
  if (image.width <= 0 || image.height <= 0) {
    error = "there is no picture to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    error = "cannot write the PNG file " + path;
    return false;
  }
  return true;
}

Image ReadPng(const std::string& path, std::string& error) {
  Image image;
  int channels = 0;
  // The final 4 makes stb expand the pixels to RGBA whatever the file holds; `channels` receives
  // the file's own count and is not used further.
  unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
  if (!data) {
    error = "cannot read the picture " + path + ": " + stbi_failure_reason();
    return {};
  }
  image.rgba.assign(data, data + static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  // The pixels were copied into the vector above, so stb's buffer is released here with stb's own
  // call.
  stbi_image_free(data);
  return image;
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<SceneRenderer> scene;
  std::unique_ptr<UiRenderer> ui;
  DesktopInput input;
  std::string renderer;
  bool open = true;

  // Runs too when Open gives up halfway, so each part is checked first. GL deletes act on the
  // current context, hence the MakeCurrent, and the window goes after the context that draws into
  // it.
  ~Impl() {
    if (context) {
      SDL_GL_MakeCurrent(window, context);
      ui.reset();
      scene.reset();  // their GL objects go while the context lives
      SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    // SDL's video stays up until the process ends: quitting it unloads the GL driver, whose
    // threads and allocations outlive it (and leak checks could no longer name it).
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header because unique_ptr can only delete Impl where its
// definition is visible.
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL's video: ") + SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // These have to be set before SDL_CreateWindow and SDL_GL_CreateContext, which read them when
  // choosing the pixel format and the context version.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // With high DPI allowed, the drawable can have more pixels than the window has units, so the two
  // sizes must not be mixed.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  impl->window = SDL_CreateWindow("wildhollow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, flags);
  if (!impl->window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (!impl->context) {
    error = std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  // epoxy gives the version as major * 10 + minor, so 3.3 is 33.
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL context is older than 3.3";
    return nullptr;
  }
  // Vsync where the driver gives it; the loop paces itself either way.
  SDL_GL_SetSwapInterval(1);
  // glGetString may return null, which a std::string must not be built from.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  impl->renderer = name ? name : "unknown";
  impl->scene = std::make_unique<SceneRenderer>();
  impl->ui = std::make_unique<UiRenderer>();
  // make_unique cannot reach the private constructor, hence the plain new.
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

// Pixels, not window units: at a scale of 2 a window 1280 wide gives 2560. Rendering and the
// engine's screen size use this measure.
int Window::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return h;
}

const std::string& Window::renderer() const { return impl_->renderer; }
void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

// Empties SDL's queue, sending quit and window events to the engine and the rest to DesktopInput.
// `open` is not set back to true here, so after a close each later call returns false as well.
bool Window::PumpEvents(Engine& engine) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      impl_->open = false;
      engine.RequestQuit();
    } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(impl_->window)) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          impl_->open = false;
          engine.RequestQuit();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (!engine.focused()) engine.SetFocus(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (engine.focused()) engine.SetFocus(false);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          engine.SetScreenSize(width(), height());
          break;
        default:
          break;
      }
    } else {
      // Pointer events come in window units, so the window size goes with them and not the
      // drawable size. It is asked for per event because a resize may sit earlier in the same
      // queue.
      int w = 0, h = 0;
      SDL_GetWindowSize(impl_->window, &w, &h);
      impl_->input.Handle(engine, e, {static_cast<float>(w), static_cast<float>(h)});
    }
  }
  impl_->input.AfterEvents();
  return impl_->open;
}

void Window::Draw(Engine& engine) {
  SDL_GL_MakeCurrent(impl_->window, impl_->context);
  impl_->scene->Draw(engine, width(), height());
  // The test ads cover the game's UI, as a real ad does.
  impl_->ui->Draw(engine, width(), height(), impl_->input.pressed(), Overlay::Get(engine).Collect(width(), height()));
}

// Reads the current context's back buffer, so it belongs between Draw and Present.
Image Window::ReadPixels() const {
  Image image;
  image.width = width();
  image.height = height();
  const size_t row = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(image.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  image.rgba.resize(bottomUp.size());
  // GL returns the bottom row first and Image wants the top row first: at height 720, row 0 is
  // copied from row 719.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&image.rgba[static_cast<size_t>(y) * row],
                &bottomUp[static_cast<size_t>(image.height - 1 - y) * row], row);
  return image;
}

DesktopInput& Window::input() { return impl_->input; }

void Window::Present() { SDL_GL_SwapWindow(impl_->window); }

int Run(Engine& engine, Window& window, int frames, int firstScene, const std::string& screenshot,
        const std::function<void()>& beforeFrame) {
  using Clock = std::chrono::steady_clock;
  engine.SetScreenSize(window.width(), window.height());
  auto last = Clock::now();
  auto next = last;
  Image lastFrame;
  int status = 0;
  DesktopAudio audio(engine.assetsDir() / "audio");
  for (int i = 0; frames < 0 || i < frames; ++i) {
    // PumpEvents comes first so that a quit arriving in this frame's events ends the loop before
    // another step.
    if (!window.PumpEvents(engine) || engine.quitRequested()) break;
    if (beforeFrame) beforeFrame();
    const auto now = Clock::now();
    // The first frame steps the configured frame time: nothing real has passed yet.
    const float real = i == 0 ? engine.frameTime() : std::chrono::duration<float>(now - last).count();
    last = now;
    engine.Step(real);
    audio.Update(engine);
    // Tested after the first Step and before any drawing; this early return also skips the
    // screenshot.
    if (i == 0 && engine.activeSceneIndex() != firstScene) {
      Log::Error("the first scene could not be loaded; stopping");
      return 1;
    }
    window.Draw(engine);
    // In an open-ended run any frame may turn out to be the last, so each one is read back; with a
    // fixed count only the final one pays for it.
    if (!screenshot.empty() && (frames < 0 || i == frames - 1)) lastFrame = window.ReadPixels();
    window.Present();
    const int fps = engine.time().targetFrameRate;
    const double period = fps > 0 ? 1.0 / fps : engine.frameTime();
    // The deadline moves on from the previous deadline, not from the current time, so small
    // oversleeps do not add up. At a target of 60 it advances about 16.7 ms a frame.
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
    if (next < Clock::now()) next = Clock::now();  // a slow frame does not make the next ones rush
    std::this_thread::sleep_until(next);
  }
  if (!screenshot.empty()) {
    std::string error;
    if (!WritePng(screenshot, lastFrame, error)) {
      Log::Error("wildhollow: --screenshot: " + error);
      status = 1;
    } else {
      Log::Info("wildhollow: wrote the last frame to " + screenshot);
    }
  }
  return status;
}

}  // namespace engine::desktop
