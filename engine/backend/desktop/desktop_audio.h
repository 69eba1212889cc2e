#pragma once
// Sound on the desktop: plays what the engine's audio system is asked to play through SDL's
// audio device, mixed by our own mixer. Clips are WAV files under assets/audio/<name>.wav; a clip
// with no file plays a short beep. Without a sound device it logs one warning and runs on SDL's
// dummy driver, silent.
#include "engine/core/engine.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine::desktop {

class DesktopAudio {
 public:
  explicit DesktopAudio(std::filesystem::path audioDir);
  ~DesktopAudio();
  DesktopAudio(const DesktopAudio&) = delete;
  DesktopAudio& operator=(const DesktopAudio&) = delete;

  bool open() const;                   // a device (real or dummy) is playing
  const std::string& driver() const;   // SDL's audio driver in use, e.g. "pulseaudio" or "dummy"
  int voices() const;                  // sounds being mixed now

  // Starts what the engine's audio log gained since the last call and follows the playing
  // sources: a source that stops, ends or goes away stops its sound; volume and pitch follow it.
  void Update(Engine& engine);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::desktop
