#pragma once
// The desktop's software mixer: mono float voices summed into one buffer. Kept free of SDL so the
// arithmetic can be checked without a sound device.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::desktop {

struct Voice {
  std::shared_ptr<const std::vector<float>> samples;  // mono, at the mixer's rate
  double position = 0;  // in samples, fractional under pitch
  float volume = 1;
  float pitch = 1;      // samples advanced per output sample
  bool loop = false;
  bool done = false;    // ran off its end (no loop) or was stopped
  uint64_t source = 0;  // the AudioSource it follows; 0 for one-shots
};

// Adds every live voice into `out` (`frames` mono samples, which the caller has cleared or
// filled), reading between samples linearly under pitch, then holds the sum within -1..1.
void Mix(std::vector<Voice>& voices, float* out, int frames);

// Whether a source's sound starts over at the end of its file: when the source loops, or when its
// clip is meant to run at least twice as long as the file holds (a long music bed stored as a
// short loop); the source's own length still ends it.
bool Repeats(bool sourceLoops, double fileSeconds, double clipSeconds);

// A short tone for a clip that has no file: heard, so a missing asset is noticed.
std::vector<float> Beep(int rate);

}  // namespace engine::desktop
