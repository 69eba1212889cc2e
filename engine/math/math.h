#pragma once
// The game's math: y is up, +z is forward, +x is right; a positive turn about the up axis turns the
// forward direction towards the right (clockwise seen from above). Euler angles are degrees, applied
// z first, then x, then y, and read back in the same order.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  static Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  friend bool operator==(const Color&, const Color&) = default;
};

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

Quat Identity();
Quat Euler(const Vec3& degrees);
Quat Euler(float x, float y, float z);
// Euler angles in degrees, each in [0, 360).
Vec3 EulerAngles(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
// The rotation whose forward is `forward` and whose up is as close to `up` as it can be. A zero
// forward gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);
Quat Slerp(const Quat& a, const Quat& b, float t);  // t held within 0..1
Vec3 Rotate(const Quat& q, const Vec3& v);
// Turns v about the up axis; positive degrees turn forward towards right.
Vec3 RotateAboutUp(const Vec3& v, float degrees);

float Distance(const Vec3& a, const Vec3& b);
float Length(const Vec3& v);
Vec3 Normalize(const Vec3& v);  // zero for a (near) zero vector
float Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);  // t held within 0..1

float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t held within 0..1
float InverseLerp(float a, float b, float v);
// Nearest integer, halves to the even neighbour (25.5 -> 26, 24.5 -> 24): engine::RoundHalfToEven,
// so it clamps to the int range and NaN gives 0.
int RoundToInt(float v);
float Round(float v);
int CeilToInt(float v);
int FloorToInt(float v);
bool Approximately(float a, float b);

}  // namespace math
}  // namespace engine
