/*
 * Draws one frame of the engine's scene with OpenGL: sky, lit shapes, lines, then particles. The
 * constructor builds three shader programs and uploads five unit meshes; Draw looks up the camera,
 * lights and renderers afresh in each call. Lines and particles become world-space triangles on
 * the CPU and go through DrawUnlit, sharing one program and one refilled buffer. The passes depend
 * on their order, because the sky ignores depth, shapes and lines write it, and particles only
 * test against it. A GL context must be current from construction to destruction.
 */
#include "engine/backend/desktop/scene_renderer.h"

#include "engine/backend/desktop/gl_program.h"

#include "engine/core/log.h"
#include "engine/render/render.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine::desktop {
namespace {

// Tied to the array size 4 written out in kLitFragment; raising it here alone would let
// uLightCount run past the shader's arrays.
constexpr int kMaxLights = 4;
constexpr int kMaxParticles = 512;
constexpr float kParticleLife = 1.0f;  // seconds: the drawn count is the rate times this

// Positions go to world space first, because the fragment shader measures distances to lights and
// to the eye there.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  gl_Position = uViewProj * w;
})";

// Spliced in front of the lit and unlit fragment shaders, which call ApplyFog; kLitFragment also
// uses the uCamPos declared here. At density 0.01 and distance 100, d is 1 and exp(-1) keeps about
// 37% of the surface colour, the rest being fog.
const char* kFog = R"(
uniform vec3 uCamPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform float uFogDensity;
vec3 ApplyFog(vec3 c, vec3 world) {
  if (uFog == 0) return c;
  float d = uFogDensity * distance(world, uCamPos);
  return mix(uFogColor, c, exp(-d * d));
})";

// Has no #version line, since the constructor puts one ahead of kFog. A point light fades with the
// square of the remaining range: with range 10 at distance 5, t is 0.5 and fade 0.25. Fog is mixed
// in after the colour has been turned back to sRGB.
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
uniform vec3 uColor;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec4 uLightPos[4];  // w 0: xyz is the direction the light travels; w 1: a point light's position
uniform vec3 uLightColor[4];
uniform float uLightRange[4];
out vec4 fragColor;
vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
void main() {
  vec3 n = normalize(vNormal);
  // Shapes are drawn from both sides, so a normal faces the eye.
  if (dot(n, uCamPos - vWorld) < 0.0) n = -n;
  vec3 light = ToLinear(uAmbient);
  for (int i = 0; i < uLightCount; ++i) {
    vec3 l;
    float fade = 1.0;
    if (uLightPos[i].w == 0.0) {
      l = -normalize(uLightPos[i].xyz);
    } else {
      vec3 d = uLightPos[i].xyz - vWorld;
      l = normalize(d);
      float t = clamp(1.0 - length(d) / max(uLightRange[i], 1e-4), 0.0, 1.0);
      fade = t * t;
    }
    light += uLightColor[i] * max(dot(n, l), 0.0) * fade;
  }
  // Colours are sRGB: lit in linear terms, a sun of intensity 3 brightens them instead of
  // bleaching them white; under a light of 1 a colour shows as written.
  vec3 lit = min(ToLinear(uColor) * light, vec3(1.0));
  fragColor = vec4(ApplyFog(pow(lit, vec3(1.0 / 2.2)), vWorld), 1.0);
})";

// Takes vertices already in world space, so there is no model matrix.
const char* kUnlitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
void main() {
  vWorld = aPos;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
})";

const char* kUnlitFragment = R"(
in vec3 vWorld;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(ApplyFog(vColor.rgb, vWorld), vColor.a); })";

// One triangle over the whole screen; each pixel's view direction comes from the inverse view
// and projection.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vDir;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vec4 w = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = w.xyz / w.w - uCamPos;
  gl_Position = vec4(p, 0.9999, 1.0);
})";

// The sky material's colour overhead, paler towards the horizon, darker below it.
const char* kSkyFragment = R"(#version 330 core
in vec3 vDir;
uniform vec3 uZenith;
out vec4 fragColor;
void main() {
  float up = normalize(vDir).y;
  vec3 horizon = mix(uZenith, vec3(1.0), 0.45);
  vec3 c = up >= 0.0 ? mix(horizon, uZenith, up) : mix(horizon, uZenith * 0.6, min(-up * 4.0, 1.0));
  fragColor = vec4(c, 1.0);
})";

unsigned Link(const std::string& vertex, const std::string& fragment) {
  return LinkProgram(vertex, fragment, "renderer");
}

// An unknown name, or a uniform the GLSL compiler dropped, gives -1, which the glUniform calls
// ignore. The program must be in use before a value is set through it.
GLint U(unsigned program, const char* name) { return glGetUniformLocation(program, name); }
void SetColor(unsigned program, const char* name, const Color& c) { glUniform3f(U(program, name), c.r, c.g, c.b); }

// ---- primitive shapes: triangles of position and normal, the engine's unit sizes ----------------
void Push(std::vector<float>& out, const Vec3& p, const Vec3& n) {
  out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

std::vector<float> Cube() {
  std::vector<float> v;
  // One face per axis and sign: n points out of it, a and b are half edges along the other two
  // axes. For axis 0 and sign 1 the centre is (0.5, 0, 0) and the first corner (0.5, -0.5, -0.5).
  // Opposite faces wind differently, which is harmless only while culling is off.
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      Vec3 n(0), a(0), b(0);
      n[axis] = sign;
      a[(axis + 1) % 3] = 0.5f;
      b[(axis + 2) % 3] = 0.5f;
      const Vec3 c = n * 0.5f;
      const Vec3 q[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
      for (int i : {0, 1, 2, 0, 2, 3}) Push(v, q[i], n);
    }
  }
  return v;
}

// A sphere of radius 0.5 whose upper half is raised by `stretch` and lower half lowered by it: a
// capsule for stretch > 0.
std::vector<float> RoundShape(float stretch) {
  constexpr int kRings = 16, kSlices = 24;
  struct Ring {
    float phi, offset;
  };
  std::vector<Ring> rings;
  for (int i = 0; i <= kRings; ++i) {
    const float phi = -math::kPi / 2 + math::kPi * i / kRings;
    // For a capsule the equator ring (i = 8, phi = 0) goes in twice, once lowered and once raised,
    // and the band between the two becomes the straight wall. With stretch 0.5 the shape runs from
    // y -1 to 1.
    if (i == kRings / 2 && stretch > 0) rings.push_back({phi, -stretch});
    rings.push_back({phi, i < kRings / 2 ? -stretch : stretch});
  }
  // Returns the point and writes its normal to n. The normal ignores the offset, so the capsule's
  // wall is shaded level and its caps like a sphere.
  auto at = [&](const Ring& r, int s, Vec3& n) {
    const float theta = 2 * math::kPi * s / kSlices;
    n = Vec3(std::cos(r.phi) * std::cos(theta), std::sin(r.phi), std::cos(r.phi) * std::sin(theta));
    return n * 0.5f + Vec3(0, r.offset, 0);
  };
  std::vector<float> v;
  // Joins each ring to the next with two triangles per slice; slice kSlices lands back on slice 0.
  // At the poles one of the two shrinks to nothing.
  for (size_t i = 0; i + 1 < rings.size(); ++i) {
    for (int s = 0; s < kSlices; ++s) {
      Vec3 n[4];
      const Vec3 p[4] = {at(rings[i], s, n[0]), at(rings[i], s + 1, n[1]), at(rings[i + 1], s + 1, n[2]),
                         at(rings[i + 1], s, n[3])};
      for (int k : {0, 1, 2, 0, 2, 3}) Push(v, p[k], n[k]);
    }
  }
  return v;
}

std::vector<float> Cylinder() {  // radius 0.5, from y -1 to 1
  constexpr int kSlices = 24;
  std::vector<float> v;
  for (int s = 0; s < kSlices; ++s) {
    const float t0 = 2 * math::kPi * s / kSlices, t1 = 2 * math::kPi * (s + 1) / kSlices;
    const Vec3 n0(std::cos(t0), 0, std::sin(t0)), n1(std::cos(t1), 0, std::sin(t1));
    const Vec3 a = n0 * 0.5f, b = n1 * 0.5f, up(0, 1, 0);
    const Vec3 q[4] = {a - up, b - up, b + up, a + up};
    // The side uses the normal of each edge, so shading runs smoothly around it.
    const Vec3 qn[4] = {n0, n1, n1, n0};
    for (int k : {0, 1, 2, 0, 2, 3}) Push(v, q[k], qn[k]);
    for (float y : {-1.0f, 1.0f}) {
      // For a cap, n is both the normal and the centre point, as the caps lie at y -1 and 1;
      // adding it to a or b moves that rim point to the cap's height.
      const Vec3 n(0, y, 0);
      Push(v, n, n);
      Push(v, a + n, n);
      Push(v, b + n, n);
    }
  }
  return v;
}

std::vector<float> Plane() {  // 10 by 10 on the ground
  std::vector<float> v;
  const Vec3 n(0, 1, 0);
  const Vec3 q[4] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
  for (int k : {0, 1, 2, 0, 2, 3}) Push(v, q[k], n);
  return v;
}

// The colour of a named material when the registry has it, else the component's own.
Color NamedOr(const std::string& material, const Color& own) {
  if (material.empty()) return own;
  // A name that is not registered falls back to the component's colour too.
  const Material* m = Materials::Find(material);
  return m ? m->color : own;
}

// A small hash in 0..1, for particles that must not flicker from frame to frame.
float Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  // Keeps 24 bits, which a float holds exactly, and divides by the largest such value, so both 0
  // and 1 can come out.
  return static_cast<float>(x & 0xffffff) / 16777215.0f;
}

// Alpha comes apart from the colour so that particles can fade; c.a is not used here.
void PushVertex(std::vector<float>& out, const Vec3& p, const Color& c, float alpha) {
  out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, alpha});
}

// The corners must go round the quad in order, because both triangles share the diagonal from 0 to
// 2.
void PushQuad(std::vector<float>& out, const Vec3 q[4], const Color& c, float alpha) {
  for (int k : {0, 1, 2, 0, 2, 3}) PushVertex(out, q[k], c, alpha);
}

}  // namespace

SceneRenderer::SceneRenderer() {
  // GLSL wants #version ahead of everything else, so it is put before the shared fog text.
  const std::string fog = std::string("#version 330 core\n") + kFog;
  litProgram_ = Link(kLitVertex, fog + kLitFragment);
  unlitProgram_ = Link(kUnlitVertex, fog + kUnlitFragment);
  skyProgram_ = Link(kSkyVertex, kSkyFragment);
  // Holds no attributes: the sky's corners come from gl_VertexID, but a core profile draws nothing
  // without a vertex array bound.
  glGenVertexArrays(1, &skyVao_);
  // Draw casts a renderer's shape straight to an index here, so this order (cube, sphere, capsule,
  // cylinder, plane) must match the values of the shape enum.
  meshes_ = {MakeMesh(Cube()), MakeMesh(RoundShape(0)), MakeMesh(RoundShape(0.5f)), MakeMesh(Cylinder()),
             MakeMesh(Plane())};
  glGenVertexArrays(1, &unlitVao_);
  glGenBuffers(1, &unlitVbo_);
  glBindVertexArray(unlitVao_);
  glBindBuffer(GL_ARRAY_BUFFER, unlitVbo_);
  glEnableVertexAttribArray(0);
  // Seven floats a vertex: position, then RGBA. PushVertex and the division in DrawUnlit rely on
  // the same layout.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
}

SceneRenderer::~SceneRenderer() {
  for (Mesh& m : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
  }
  glDeleteVertexArrays(1, &unlitVao_);
  glDeleteBuffers(1, &unlitVbo_);
  glDeleteVertexArrays(1, &skyVao_);
  glDeleteProgram(litProgram_);
  glDeleteProgram(unlitProgram_);
  glDeleteProgram(skyProgram_);
}

SceneRenderer::Mesh SceneRenderer::MakeMesh(const std::vector<float>& data) {
  Mesh m;
  // Six floats a vertex, so the cube's 216 floats give 36 vertices.
  m.count = static_cast<int>(data.size() / 6);
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  return m;
}

// The caller sets the program, its uniforms and the blend state. Each call replaces the buffer's
// contents, so lines and particles can both use it within one frame.
void SceneRenderer::DrawUnlit(const std::vector<float>& data) {
  if (data.empty()) return;
  glBindVertexArray(unlitVao_);
  glBindBuffer(GL_ARRAY_BUFFER, unlitVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data.size() / 7));
}

void SceneRenderer::Draw(Engine& engine, int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  // glClear obeys the depth mask, so writing has to be on before the depth buffer is cleared.
  glDepthMask(GL_TRUE);
  // The main camera; a scene whose camera carries no tag is still seen through its first one.
  Ref<Camera> camera = Camera::main();
  if (!camera) {
    for (auto& c : engine.FindObjectsOfType<Camera>()) {
      if (c->isActiveAndEnabled()) {
        camera = c;
        break;
      }
    }
  }
  // With no camera at all the frame is cleared to black, so no earlier picture stays in the
  // buffer.
  if (!camera) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  const Transform& eye = camera->transform();
  const Vec3 camPos = eye.position();
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  const Mat4 projection = glm::perspectiveLH_NO(glm::radians(camera->fieldOfView), aspect, camera->nearClipPlane,
                                                camera->farClipPlane);
  // The view undoes the camera's position and rotation only; its scale is left out so that it
  // cannot distort the picture.
  const Mat4 view = glm::inverse(glm::translate(Mat4(1), camPos) * glm::mat4_cast(eye.rotation()));
  const Mat4 viewProj = projection * view;

  const Color clear = camera->backgroundColor;
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (const Material* sky = RenderSettings::skyboxMaterial()) {
    // With the depth test off GL writes no depth either, so whatever is drawn later covers the
    // sky.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(skyProgram_);
    glUniformMatrix4fv(U(skyProgram_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    glUniform3f(U(skyProgram_, "uCamPos"), camPos.x, camPos.y, camPos.z);
    SetColor(skyProgram_, "uZenith", sky->color);
    glBindVertexArray(skyVao_);
    // Corners (-1, -1), (3, -1) and (-1, 3) make one triangle that contains the whole clip square.
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);

  auto setFog = [&](unsigned program) {
    // Needed even with fog off, since the lit shader turns normals towards this point.
    glUniform3f(U(program, "uCamPos"), camPos.x, camPos.y, camPos.z);
    glUniform1i(U(program, "uFog"), RenderSettings::fog() ? 1 : 0);
    SetColor(program, "uFogColor", RenderSettings::fogColor());
    glUniform1f(U(program, "uFogDensity"), RenderSettings::fogDensity());
  };

  // Lights: the directional ones first, so the sun is never the one left out.
  std::vector<Ref<Light>> lights;
  for (auto& l : engine.FindObjectsOfType<Light>())
    if (l->isActiveAndEnabled()) lights.push_back(l);
  // The partition is stable, so lights of the same kind keep their order and the same ones survive
  // the cut to four.
  std::stable_partition(lights.begin(), lights.end(),
                        [](const Ref<Light>& l) { return l->lightType() == LightType::Directional; });
  if (lights.size() > kMaxLights) lights.resize(kMaxLights);
  float lightPos[kMaxLights * 4] = {}, lightColor[kMaxLights * 3] = {}, lightRange[kMaxLights] = {};
  for (size_t i = 0; i < lights.size(); ++i) {
    const Light& l = *lights[i];
    const bool directional = l.lightType() == LightType::Directional;
    // A directional light sends the direction its light travels, a point light its place; the
    // fourth component, 0 or 1, tells the shader which.
    const Vec3 p = directional ? l.transform().forward() : l.transform().position();
    lightPos[i * 4] = p.x;
    lightPos[i * 4 + 1] = p.y;
    lightPos[i * 4 + 2] = p.z;
    lightPos[i * 4 + 3] = directional ? 0.0f : 1.0f;
    // In linear terms, as the shader lights.
    lightColor[i * 3] = std::pow(std::max(l.color.r, 0.0f), 2.2f) * l.intensity;
    lightColor[i * 3 + 1] = std::pow(std::max(l.color.g, 0.0f), 2.2f) * l.intensity;
    lightColor[i * 3 + 2] = std::pow(std::max(l.color.b, 0.0f), 2.2f) * l.intensity;
    lightRange[i] = l.range;
  }

  glUseProgram(litProgram_);
  setFog(litProgram_);
  glUniformMatrix4fv(U(litProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  SetColor(litProgram_, "uAmbient", RenderSettings::ambientColor());
  glUniform1i(U(litProgram_, "uLightCount"), static_cast<int>(lights.size()));
  glUniform4fv(U(litProgram_, "uLightPos"), kMaxLights, lightPos);
  glUniform3fv(U(litProgram_, "uLightColor"), kMaxLights, lightColor);
  glUniform1fv(U(litProgram_, "uLightRange"), kMaxLights, lightRange);
  const GLint uModel = U(litProgram_, "uModel"), uNormal = U(litProgram_, "uNormalMat"),
              uColor = U(litProgram_, "uColor");
  for (auto& r : engine.FindObjectsOfType<MeshRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    const Transform& t = r->transform();
    // Scale applies first, in the shape's own axes, then rotation, then position.
    const Mat4 model =
        glm::scale(glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation()), t.lossyScale());
    // The inverse transpose keeps normals at right angles to the surface under uneven scale, where
    // the model matrix would tilt them.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(uNormal, 1, GL_FALSE, glm::value_ptr(normal));
    const Color c = r->drawColor();
    glUniform3f(uColor, c.r, c.g, c.b);
    const Mesh& m = meshes_[static_cast<size_t>(r->shape())];
    glBindVertexArray(m.vao);
    glDrawArrays(GL_TRIANGLES, 0, m.count);
  }

  // Lines: flat ribbons turned towards the eye, their width running from start to end.
  std::vector<float> unlit;
  for (auto& line : engine.FindObjectsOfType<LineRenderer>()) {
    if (!line->isActiveAndEnabled() || line->positionCount() < 2) continue;
    const Color c = NamedOr(line->material, line->color);
    std::vector<Vec3> points;
    // The full length is needed before any quad is built, because widths are set by the share of
    // the length covered.
    float total = 0;
    for (int i = 0; i < line->positionCount(); ++i) {
      points.push_back(line->WorldPosition(i));
      if (i > 0) total += glm::distance(points[i - 1], points[i]);
    }
    float along = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Vec3 a = points[i], b = points[i + 1];
      const float length = glm::distance(a, b);
      // With segments of length 1 and 3 and a width going from 0.4 to 0, the joint lies at 1/4 of
      // the way and gets 0.3, both as the end of one quad and the start of the next.
      const float wa = glm::mix(line->startWidth, line->endWidth, total > 0 ? along / total : 0.0f);
      along += length;
      const float wb = glm::mix(line->startWidth, line->endWidth, total > 0 ? along / total : 1.0f);
      // Perpendicular to both the segment and the view, which turns the flat side to the eye.
      Vec3 side = glm::cross(b - a, camPos - (a + b) * 0.5f);
      // A segment of no length, or one seen end on, gives a zero cross product that cannot be
      // normalized. `along` has already moved on, so later widths stay right.
      if (length <= 0 || glm::length(side) < 1e-6f) continue;
      // Half a unit to each side makes the quad as wide as the width asked for.
      side = glm::normalize(side) * 0.5f;
      const Vec3 q[4] = {a - side * wa, b - side * wb, b + side * wb, a + side * wa};
      PushQuad(unlit, q, c, 1);
    }
  }
  glUseProgram(unlitProgram_);
  setFog(unlitProgram_);
  glUniformMatrix4fv(U(unlitProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  DrawUnlit(unlit);

  // Particles: quads facing the eye rising from the object, as many as a second of emission makes;
  // they fade as they rise, so they go last, blended and leaving depth alone.
  unlit.clear();
  const Vec3 right = eye.right(), up = eye.up();
  const float now = static_cast<float>(engine.time().time);
  for (auto& p : engine.FindObjectsOfType<ParticleSystem>()) {
    if (!p->isActiveAndEnabled() || !p->isPlaying()) continue;
    // A rate of 20 gives 20 quads and a rate of 600 is cut to 512. At zero the loop below does not
    // run, so its division by count is never reached.
    const int count = std::min(kMaxParticles, static_cast<int>(std::lround(p->emissionRateOverTime() * kParticleLife)));
    const Vec3 scale = p->drawScale(), origin = p->transform().position();
    const Color c = NamedOr(p->material, p->startColor);
    const float size = 0.15f * std::max({scale.x, scale.y, scale.z});
    for (int k = 0; k < count; ++k) {
      // No particle is stored: its age follows from the clock and its index, evenly spaced. With 4
      // particles at time 2.6 the ages are 0.6, 0.85, 0.1 and 0.35.
      const float age = std::fmod(now / kParticleLife + static_cast<float>(k) / static_cast<float>(count), 1.0f);
      // Odd seeds pick the angle and even ones the spread, so the two never share a hash, and as k
      // is fixed a particle keeps its column while it rises.
      const float angle = Hash(static_cast<uint32_t>(k) * 2 + 1) * 2 * math::kPi;
      const float spread = Hash(static_cast<uint32_t>(k) * 2 + 2) * 0.3f;
      const Vec3 centre = origin + Vec3(std::cos(angle) * spread * scale.x, age * scale.y,
                                        std::sin(angle) * spread * scale.z);
      const Vec3 r = right * size * 0.5f, u = up * size * 0.5f;
      const Vec3 q[4] = {centre - r - u, centre + r - u, centre + r + u, centre - r + u};
      PushQuad(unlit, q, c, c.a * (1 - age));
    }
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Particles are not sorted, so if they wrote depth a near one could hide those drawn after it.
  // The depth test stays on, and solid shapes still hide them.
  glDepthMask(GL_FALSE);
  DrawUnlit(unlit);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace engine::desktop
