/*
 * Resamples each voice at its own pitch, adds it to the output, then clamps the sum and drops
 * finished voices. Positions persist in the voices between calls, so a sound continues across
 * buffers.
 */
#include "engine/backend/desktop/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine::desktop {

void Mix(std::vector<Voice>& voices, float* out, int frames) {
  for (Voice& v : voices) {
    if (v.done || !v.samples || v.samples->empty()) {
      v.done = true;
      continue;
    }
    const auto& s = *v.samples;
    const double size = static_cast<double>(s.size());
    const double step = std::clamp(static_cast<double>(v.pitch), 0.1, 4.0);
    for (int i = 0; i < frames; ++i) {
      // Checked before reading, so the index stays in range. Wrapping keeps the overshoot: with
      // 100 samples, 101.5 becomes 1.5.
      if (v.position >= size) {
        if (!v.loop) {
          v.done = true;
          break;
        }
        v.position = std::fmod(v.position, size);
      }
      const auto at = static_cast<size_t>(v.position);
      const float frac = static_cast<float>(v.position - static_cast<double>(at));
      // The last sample blends into the first when looping, otherwise into silence.
      const float next = at + 1 < s.size() ? s[at + 1] : (v.loop ? s[0] : 0.0f);
      out[i] += v.volume * (s[at] + (next - s[at]) * frac);
      v.position += step;
    }
  }
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  std::erase_if(voices, [](const Voice& v) { return v.done; });
}

// A 10 s file repeats for a 20 s clip but not for 19 s. Without the zero check, two zero lengths
// would count as repeating.
bool Repeats(bool sourceLoops, double fileSeconds, double clipSeconds) {
  return sourceLoops || (fileSeconds > 0 && clipSeconds >= 2 * fileSeconds);
}

std::vector<float> Beep(int rate) {
  const int n = rate / 8;  // 0.125 s
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    // Falls linearly towards 0 so the tone does not end in a click.
    const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
    s[static_cast<size_t>(i)] = 0.25f * fade * std::sin(2.0f * 3.14159265f * 880.0f * t);
  }
  return s;
}

}  // namespace engine::desktop
