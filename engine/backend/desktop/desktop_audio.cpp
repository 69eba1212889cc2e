#include "engine/backend/desktop/desktop_audio.h"

#include "engine/audio/audio.h"
#include "engine/backend/desktop/audio_mixer.h"
#include "engine/core/log.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <vector>

namespace engine::desktop {

namespace {
constexpr int kRate = 44100;

// ALSA's library prints every step of a failed device search to stderr, a dozen lines on a
// machine without sound. SDL reports the failure itself, and we say it in one line, so its
// printing is turned off. SDL loads the library at run time; so do we, and go on if it is absent.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsaError);
  // Left loaded: SDL keeps using it, and the handler must outlive every call into it.
}

SDL_AudioDeviceID OpenDevice(SDL_AudioSpec& want, SDL_AudioSpec& got, std::string& error) {
  SilenceAlsa();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return 0;
  }
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (id == 0) error = SDL_GetError();
  return id;
}
double Seconds(const Voice& v) { return v.samples ? static_cast<double>(v.samples->size()) / kRate : 0.0; }
}  // namespace

struct DesktopAudio::Impl {
  std::filesystem::path dir;
  SDL_AudioDeviceID device = 0;
  std::string driver;
  std::vector<Voice> voices;  // shared with the callback, under the device lock
  std::map<std::string, std::shared_ptr<const std::vector<float>>> clips;
  std::map<uint64_t, Ref<AudioSource>> sources;
  uint64_t nextSource = 1;
  size_t seen = 0;  // audio log entries already started
  const void* seenLog = nullptr;

  static void Callback(void* self, Uint8* stream, int bytes) {
    auto* impl = static_cast<Impl*>(self);
    std::memset(stream, 0, static_cast<size_t>(bytes));
    Mix(impl->voices, reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
  }

  std::shared_ptr<const std::vector<float>> Clip(const std::string& name) {
    if (auto it = clips.find(name); it != clips.end()) return it->second;
    auto samples = std::make_shared<std::vector<float>>(Load(name));
    clips[name] = samples;
    return samples;
  }

  std::vector<float> Load(const std::string& name) {
    const std::string path = (dir / (name + ".wav")).string();
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!std::filesystem::exists(path) || !SDL_LoadWAV(path.c_str(), &spec, &data, &length)) {
      Log::Warning("audio: no sound file for clip '" + name + "' (" + path + "); it plays a beep");
      return Beep(kRate);
    }
    SDL_AudioCVT cvt;
    std::vector<float> out;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, kRate) < 0) {
      Log::Warning("audio: cannot convert '" + path + "': " + SDL_GetError() + "; it plays a beep");
      SDL_FreeWAV(data);
      return Beep(kRate);
    }
    std::vector<Uint8> buffer(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::memcpy(buffer.data(), data, length);
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
      Log::Warning("audio: cannot convert '" + path + "': " + SDL_GetError() + "; it plays a beep");
      return Beep(kRate);
    }
    const int bytes = cvt.needed ? cvt.len_cvt : cvt.len;
    out.resize(static_cast<size_t>(bytes) / sizeof(float));
    std::memcpy(out.data(), buffer.data(), out.size() * sizeof(float));
    return out;
  }
};

DesktopAudio::DesktopAudio(std::filesystem::path audioDir) : impl_(std::make_unique<Impl>()) {
  impl_->dir = std::move(audioDir);
  SDL_AudioSpec want{}, got{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &Impl::Callback;
  want.userdata = impl_.get();
  std::string error;
  impl_->device = OpenDevice(want, got, error);
  if (impl_->device == 0) {
    // No sound hardware: SDL's init may succeed while the device does not open. Run silent.
    Log::Warning("audio: no sound device (" + error + "); running silent");
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    impl_->device = OpenDevice(want, got, error);
  }
  if (impl_->device == 0) return;  // not even the dummy driver: Update keeps its books only
  const char* name = SDL_GetCurrentAudioDriver();
  impl_->driver = name ? name : "";
  SDL_PauseAudioDevice(impl_->device, 0);
}

DesktopAudio::~DesktopAudio() {
  if (impl_->device) SDL_CloseAudioDevice(impl_->device);
  // The next device starts afresh: a fallback to the dummy driver is this run's, not the process's.
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

bool DesktopAudio::open() const { return impl_->device != 0; }
const std::string& DesktopAudio::driver() const { return impl_->driver; }

int DesktopAudio::voices() const {
  if (impl_->device) SDL_LockAudioDevice(impl_->device);
  const int n = static_cast<int>(impl_->voices.size());
  if (impl_->device) SDL_UnlockAudioDevice(impl_->device);
  return n;
}

void DesktopAudio::Update(Engine& engine) {
  AudioSystem* system = engine.system<AudioSystem>();
  if (!system) return;
  Impl& m = *impl_;
  const auto& log = system->log();
  if (log.size() < m.seen || system != m.seenLog) m.seen = 0;  // cleared, or another engine
  m.seenLog = system;
  std::vector<Voice> started;
  for (; m.seen < log.size(); ++m.seen) {
    const AudioPlayRecord& r = log[m.seen];
    Voice v;
    v.samples = m.Clip(r.clip);
    v.volume = r.volume;
    if (!r.atPoint && r.source.IsLive()) {
      v.pitch = r.source->pitch;
      if (!r.oneShot) {
        v.loop = Repeats(r.source->loop, Seconds(v), r.source->clip.length);
        v.source = m.nextSource++;
        m.sources[v.source] = r.source;
      }
    }
    started.push_back(std::move(v));
  }
  if (m.device) SDL_LockAudioDevice(m.device);
  for (Voice& v : m.voices) {
    if (!v.source) continue;
    auto it = m.sources.find(v.source);
    const Ref<AudioSource>* src = it == m.sources.end() ? nullptr : &it->second;
    if (!src || !src->IsLive() || !(*src)->isPlaying()) {
      v.done = true;
      continue;
    }
    v.volume = (*src)->volume();
    v.pitch = (*src)->pitch;
    v.loop = Repeats((*src)->loop, Seconds(v), (*src)->clip.length);
  }
  // A source's Play starts its clip over: its earlier sound stops.
  for (const Voice& s : started)
    if (s.source)
      for (Voice& v : m.voices)
        if (v.source && m.sources[v.source] == m.sources[s.source]) v.done = true;
  for (Voice& v : started) m.voices.push_back(std::move(v));
  std::erase_if(m.voices, [](const Voice& v) { return v.done; });
  std::erase_if(m.sources, [&](const auto& kv) {
    for (const Voice& v : m.voices)
      if (v.source == kv.first && !v.done) return false;
    return true;
  });
  if (m.device) SDL_UnlockAudioDevice(m.device);
}

}  // namespace engine::desktop
