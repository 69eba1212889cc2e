#pragma once
// Sound sources and the audio system. Headless there is no device: a clip is a name and a length,
// and every request to play is kept in a log that tests (and the desktop mixer, later) read.
//
// Sound runs in unscaled time: pausing the game with time scale 0 does not cut a clip short or
// freeze it, as menus and pause screens keep their sound.
#include "engine/core/component.h"
#include "engine/core/engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
  WH_RECORD(AudioClip)
  std::string name;
  float length = 0;  // seconds
  bool valid() const { return !name.empty(); }
};

class AudioSource;

struct AudioPlayRecord {
  std::string clip;
  float volume = 1;     // as heard: the source's volume times any one-shot scale
  Vec3 position{0};     // world position of the sound
  bool oneShot = false;  // PlayOneShot or PlayClipAtPoint
  bool atPoint = false;  // PlayClipAtPoint: no source
  uint64_t frame = 0;
  Ref<AudioSource> source;
};

// Keeps every play request of the run; cleared by Clear() only.
class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(Engine& e) : engine_(e) {}
  const std::vector<AudioPlayRecord>& log() const { return log_; }
  void Clear() { log_.clear(); }
  void Record(AudioPlayRecord r);
  // The running engine's system.
  static AudioSystem& Get();

 private:
  Engine& engine_;
  std::vector<AudioPlayRecord> log_;
};

class AudioSource : public Component {
  WH_COMPONENT(AudioSource, Component)
  static void Reflect(TypeBuilder<AudioSource>& t);
 public:
  // Scene fields: "clip" {name, length}, "volume", "loop", "playOnAwake", "pitch".
  AudioClip clip;
  bool loop = false;
  bool playOnAwake = true;
  float pitch = 1;  // playback speed; the desktop mixer holds it within 0.1..4

  float volume() const;  // held within 0..1
  void SetVolume(float v);

  // From the start of `clip`. A source that is not active and enabled refuses with a warning.
  void Play();
  void Stop();
  // False once a clip that does not loop has run its length (unscaled time), or after Stop.
  bool isPlaying() const;
  // Seconds into the playing clip (within one loop); 0 when stopped.
  float time() const;
  // Mixed over the source's own clip, which keeps playing; heard at volume() * volumeScale.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
  // A sound of its own at a world point, as a source there would play it.
  static void PlayClipAtPoint(const AudioClip& clip, const Vec3& position, float volume = 1);

  // What this source was asked to play, oldest first.
  const std::vector<AudioPlayRecord>& playLog() const { return log_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool Ready(const char* what, const AudioClip& c);
  void Record(const AudioClip& c, float volume, bool oneShot);

  float volume_ = 1;
  bool playing_ = false;
  double startedAt_ = 0;  // unscaled engine time
  std::vector<AudioPlayRecord> log_;
};

}  // namespace engine
