#pragma once
// The desktop backend: an SDL2 window with an OpenGL 3.3 core context, the scene drawn from the
// engine's render state, frames paced by the real clock, and PNG screenshots of the back buffer.
// Its headers name no third-party type, so the app and tests include them freely.
#include "engine/core/engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::desktop {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool hidden = false;  // tests draw into a window nobody sees
};

// Why no window can be tried here (no DISPLAY, no WAYLAND_DISPLAY and SDL_VIDEODRIVER is not
// "offscreen"), or empty when one may be.
std::string NoDisplayReason();

// An RGBA picture, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  Color At(int x, int y) const;  // (0, 0) is the top left pixel
};

// Writes a PNG; false with the reason in `error`.
bool WritePng(const std::string& path, const Image& image, std::string& error);
// Reads a PNG (or any picture stb reads) as RGBA; an empty image with the reason in `error`.
Image ReadPng(const std::string& path, std::string& error);

class DesktopInput;

class Window {
 public:
  // nullptr with the reason in `error` when no window or no GL 3.3 context can be made. One
  // window at a time.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int width() const;  // the drawable size in pixels
  int height() const;
  const std::string& renderer() const;  // the GL renderer's name
  void SetTitle(const std::string& title);

  // Handles the window's events: a close asks the engine to quit, focus changes reach the engine,
  // a resize changes its screen size. False once the window has been closed.
  bool PumpEvents(Engine& engine);
  // Draws the engine's scene as it stands into the back buffer.
  void Draw(Engine& engine);
  // The back buffer as drawn; read it before Present.
  Image ReadPixels() const;
  void Present();
  // What the window's pointer and keys feed into the engine (tests drive it with window points).
  DesktopInput& input();

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The frame loop of a windowed run: like the headless one, but paced by the real clock and the
// target frame rate, each frame stepped by the real time it took. Stops after `frames` frames
// (frames < 0: until the app quits or the window is closed). With `screenshot` set, the last frame
// drawn is written there as a PNG. Returns 1 when the first scene could not be loaded or the
// screenshot could not be written, else 0.
int Run(Engine& engine, Window& window, int frames, int firstScene, const std::string& screenshot,
        const std::function<void()>& beforeFrame = {});

}  // namespace engine::desktop
