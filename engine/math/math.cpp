/*
 * Wraps glm in the engine's conventions: angles cross the interface in degrees, blend factors are
 * clamped, and near-zero vectors normalize to zero instead of dividing by it. Euler and
 * EulerAngles form a pair, so a change to the rotation order in one must be matched in the other.
 */
#include "engine/math/math.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"

namespace engine {

Color Color::FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

namespace math {

Quat Identity() { return Quat(1, 0, 0, 0); }

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, Normalize(axis)); }

Quat Euler(float x, float y, float z) {
  // The rightmost factor acts on a vector first, which is why z stands last.
  return AngleAxis(y, kUp) * AngleAxis(x, kRight) * AngleAxis(z, kForward);
}
Quat Euler(const Vec3& d) { return Euler(d.x, d.y, d.z); }

namespace {
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  // fmod keeps the sign of its input: -450 leaves -90, which becomes 270.
  if (r < 0) r += 360.0f;
  // Values a hair below 360 read back as 0, the way an editor shows them.
  if (r >= 360.0f - 1e-4f) r = 0;
  return r;
}
}  // namespace

Vec3 EulerAngles(const Quat& qIn) {
  // Decompose R = Ry * Rx * Rz.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // glm is column-major: m[col][row].
  const float m12 = m[2][1];  // row 1, col 2
  // This element equals -sin(x). Rounding can push it slightly past 1, where asin would return
  // NaN, hence the clamp.
  float x = std::asin(std::clamp(-m12, -1.0f, 1.0f));
  float y, z;
  if (std::fabs(m12) < 0.9999f) {
    // Both arguments of each atan2 carry the factor cos(x), which is positive here and cancels
    // out.
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {  // looking straight up or down: fold z into y
    // Near vertical cos(x) vanishes and only a combination of y and z can be recovered: Euler(90,
    // 30, 10) reads back as (90, 20, 0).
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  const Vec3 f = Normalize(forward);
  if (Length(f) == 0) return Identity();
  // Up cross forward gives right in these axes; swapping the operands would give left.
  Vec3 r = Cross(up, f);
  if (Length(r) < 1e-6f) {
    // Forward parallel to up: any right that is perpendicular will do.
    r = Cross(std::fabs(f.y) < 0.99f ? kUp : kForward, f);
  }
  r = Normalize(r);
  const Vec3 u = Cross(f, r);
  // The columns are where right, up and forward end up, so their order is fixed.
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }

Vec3 RotateAboutUp(const Vec3& v, float degrees) { return AngleAxis(degrees, kUp) * v; }

float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
float Length(const Vec3& v) { return glm::length(v); }
Vec3 Normalize(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3(0);
}
float Dot(const Vec3& a, const Vec3& b) { return glm::dot(a, b); }
Vec3 Cross(const Vec3& a, const Vec3& b) { return glm::cross(a, b); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Also works for a falling range: a = 10, b = 0, v = 2.5 gives 0.75. Equal ends give 0, avoiding a
// division by zero.
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }

float Round(float v) { return std::nearbyint(v); }  // default rounding mode: halves to even
int RoundToInt(float v) { return RoundHalfToEven(v); }
int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
// Rounds downwards, so -0.5 gives -1 where a bare cast would give 0.
int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
bool Approximately(float a, float b) {
  // The tolerance grows with the larger magnitude, about 0.001 at 1000, and never drops below
  // 0.000008, so values near zero can still match.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8);
}

}  // namespace math
}  // namespace engine
