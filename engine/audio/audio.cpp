/*
 * Checks requests to play sound and turns them into log entries; no sound is made here. A source's
 * request passes Ready, then Record fills an entry that AudioSystem stamps with the frame and
 * appends to the engine-wide log, and the source keeps a copy. PlayClipAtPoint goes straight to
 * that log. Whether a source is playing is worked out on demand from a flag, the start time and
 * the clip's length.
 */
#include "engine/audio/audio.h"

#include "engine/core/log.h"

#include <cmath>
#include <stdexcept>

namespace engine {

WH_REGISTER_RECORD(AudioClip)
void AudioClip::Reflect(RecordBuilder<AudioClip>& r) {
  WH_FIELDS(r, name, length);
}

WH_REGISTER_COMPONENT(AudioSource)
void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  WH_FIELDS(t, clip);
  t.Field("volume", &AudioSource::volume_);
  WH_FIELDS(t, loop, playOnAwake, pitch);
  WH_METHODS(t, Play, Stop);
}

namespace {
const SystemRegistrar<AudioSystem> kAudioSystem;

// Infinity gives 0 as well as NaN, so a broken value is silent, not full volume.
float Clamp01OrZero(float v) { return std::isfinite(v) ? math::Clamp01(v) : 0.0f; }
}  // namespace

void AudioSystem::Record(AudioPlayRecord r) {
  r.frame = engine_.time().frameCount;
  log_.push_back(std::move(r));
}

AudioSystem& AudioSystem::Get() {
  AudioSystem* s = Engine::Current().system<AudioSystem>();
  // Registered from this file's static initialiser, so every engine has one.
  if (!s) throw std::logic_error("the engine has no audio system");
  return *s;
}

// Clamped again on reading because the reflected field writes volume_ directly, bypassing
// SetVolume.
float AudioSource::volume() const { return Clamp01OrZero(volume_); }
void AudioSource::SetVolume(float v) { volume_ = Clamp01OrZero(v); }

bool AudioSource::Ready(const char* what, const AudioClip& c) {
  const std::string where = "AudioSource on '" + gameObject().path() + "'";
  if (!isActiveAndEnabled()) {
    Log::Warning(where + ": " + what + " refused, the source is not active and enabled");
    return false;
  }
  if (!c.valid()) {
    Log::Warning(where + ": " + what + " has no clip");
    return false;
  }
  // Negated so that a NaN length is refused too; a length of 0 passes.
  if (!(c.length >= 0)) {
    Log::Error(where + ": clip '" + c.name + "' has a negative length");
    return false;
  }
  return true;
}

void AudioSource::Record(const AudioClip& c, float v, bool oneShot) {
  AudioPlayRecord r;
  r.clip = c.name;
  r.volume = v;
  r.position = transform().position();
  r.oneShot = oneShot;
  r.source = Ref<AudioSource>(this);
  AudioSystem& sys = AudioSystem::Get();
  sys.Record(r);
  // Copied back from the system's log because the frame was stamped on its entry, not on the local
  // r.
  log_.push_back(sys.log().back());
}

void AudioSource::Play() {
  if (!Ready("Play", clip)) return;
  playing_ = true;
  startedAt_ = Engine::Current().time().unscaledTime;
  Record(clip, volume(), false);
}

void AudioSource::Stop() { playing_ = false; }

// playing_ stays true after a clip runs out; the elapsed time is what ends it. A length of 0
// without loop is over at once.
bool AudioSource::isPlaying() const {
  if (!playing_) return false;
  if (loop) return true;
  return Engine::Current().time().unscaledTime - startedAt_ < clip.length;
}

float AudioSource::time() const {
  if (!isPlaying()) return 0;
  const double t = Engine::Current().time().unscaledTime - startedAt_;
  // Looping a 2 s clip, 5 s after Play this gives 1. The length check keeps fmod from dividing by
  // 0, which would give NaN.
  return static_cast<float>(loop && clip.length > 0 ? std::fmod(t, static_cast<double>(clip.length)) : t);
}

void AudioSource::PlayOneShot(const AudioClip& c, float volumeScale) {
  if (!Ready("PlayOneShot", c)) return;
  // Not capped at 1: volume 0.5 with scale 3 is logged as 1.5.
  const float scale = std::isfinite(volumeScale) && volumeScale > 0 ? volumeScale : 0.0f;
  Record(c, volume() * scale, true);
}

void AudioSource::PlayClipAtPoint(const AudioClip& c, const Vec3& position, float v) {
  if (!c.valid()) {
    Log::Warning("PlayClipAtPoint has no clip");
    return;
  }
  AudioPlayRecord r;
  r.clip = c.name;
  r.volume = Clamp01OrZero(v);
  r.position = position;
  r.oneShot = true;
  r.atPoint = true;
  AudioSystem::Get().Record(std::move(r));
}

void AudioSource::OnEnable() {
  // Testing the clip first spares a source without one the warning from Ready.
  if (playOnAwake && clip.valid()) Play();
}

void AudioSource::OnDisable() { playing_ = false; }

}  // namespace engine
