/*
 * Draws from a Mersenne Twister: the float and vector functions build on value(), and Random
 * forwards to the current engine's generator, so its callers share one sequence.
 */
#include "engine/core/random.h"

#include "engine/core/engine.h"

namespace engine {

int Rng::Range(int min, int max) {
  if (max <= min) return min;
  // The distribution includes both ends, hence max - 1: Range(0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
  return static_cast<int>(d(gen_));
}

float Rng::value() {
  // 24 random bits over 2^24 - 1 steps, so both 0 and 1 can come up.
  constexpr uint32_t kSteps = (1u << 24) - 1;
  return static_cast<float>(static_cast<double>(gen_() >> 8) / kSteps);
}

float Rng::Range(float min, float max) { return min + (max - min) * value(); }

Vec3 Rng::insideUnitSphere() {
  // Retries points from the cube until one lands in the ball, which keeps the density even.
  for (;;) {
    const Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 Rng::onUnitSphere() {
  for (;;) {
    const Vec3 p = insideUnitSphere();
    const float len = glm::length(p);
    // Too near the centre, the division would be by almost zero.
    if (len > 1e-3f) return p / len;
  }
}

int Random::Range(int min, int max) { return Engine::Current().random().Range(min, max); }
float Random::Range(float min, float max) { return Engine::Current().random().Range(min, max); }
float Random::value() { return Engine::Current().random().value(); }
Vec3 Random::insideUnitSphere() { return Engine::Current().random().insideUnitSphere(); }
void Random::InitState(uint32_t seed) { Engine::Current().random().Seed(seed); }

}  // namespace engine
