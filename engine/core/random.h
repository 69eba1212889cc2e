#pragma once
// Seedable random numbers.
#include "engine/math/math.h"

#include <cstdint>
#include <random>
#include <vector>

namespace engine {

class Rng {
 public:
  explicit Rng(uint32_t seed = 1) : gen_(seed) {}
  void Seed(uint32_t seed) { gen_.seed(seed); }
  // [min, max): the upper bound excluded; min when max <= min.
  int Range(int min, int max);
  // [min, max]: both ends included.
  float Range(float min, float max);
  float value();  // [0, 1]
  Vec3 insideUnitSphere();
  Vec3 onUnitSphere();
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Range(0, static_cast<int>(items.size())))];
  }

 private:
  std::mt19937 gen_;
};

// The running engine's generator.
struct Random {
  static int Range(int min, int max);
  static float Range(float min, float max);
  static float value();
  static Vec3 insideUnitSphere();
  static void InitState(uint32_t seed);
};

}  // namespace engine
