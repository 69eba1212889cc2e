/*
 * Keeps the rendering state and registers its types for scene data. Components hold what a scene
 * file says, and on waking they turn kind names into enums, copy settings into the RenderSystem or
 * add materials to its registry. The static calls of Materials and RenderSettings work on the
 * RenderSystem of the current engine, so they need one running. Materials and skyboxes are kept by
 * name and looked up at each use, so a material may be added after the things that name it.
 * Unusable values are logged and replaced by a default or refused.
 */
#include "engine/render/render.h"

#include "engine/core/facades.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

WH_REGISTER_RECORD(Material)
void Material::Reflect(RecordBuilder<Material>& r) {
  WH_FIELDS(r, name, color, texture);
}

WH_REGISTER_COMPONENT(MaterialLibrary)
void MaterialLibrary::Reflect(TypeBuilder<MaterialLibrary>& t) {
  WH_FIELDS(t, materials);
}

WH_REGISTER_COMPONENT(RenderSettings)
void RenderSettings::Reflect(TypeBuilder<RenderSettings>& t) {
  // The scene keys differ from the member names because the plain names, such as skybox and fog,
  // are taken by the static calls.
  t.Field("skybox", &RenderSettings::skyboxName);
  t.Field("ambientMode", &RenderSettings::ambientModeName);
  t.Field("ambientLight", &RenderSettings::ambientLightColor);
  t.Field("fog", &RenderSettings::fogOn);
  t.Field("fogColor", &RenderSettings::fogColorValue);
  t.Field("fogDensity", &RenderSettings::fogDensityValue);
}

WH_REGISTER_COMPONENT(Light)
void Light::Reflect(TypeBuilder<Light>& t) {
  t.Field("type", &Light::typeName);
  WH_FIELDS(t, intensity, color, range);
}

WH_REGISTER_COMPONENT(Camera)
void Camera::Reflect(TypeBuilder<Camera>& t) {
  WH_FIELDS(t, fieldOfView, nearClipPlane, farClipPlane, backgroundColor);
}

WH_REGISTER_COMPONENT(MeshRenderer)
void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
  t.Field("shape", &MeshRenderer::shapeName);
  WH_FIELDS(t, color, material);
}

WH_REGISTER_COMPONENT(ParticleSystem)
void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
  WH_FIELDS(t, playOnAwake, loop, duration);
  // Scene data writes rate_ directly, past SetEmissionRateOverTime, so a negative or non-finite
  // rate can be stored here. The readers of rate_ clamp it for that reason.
  t.Field("emissionRateOverTime", &ParticleSystem::rate_);
  WH_FIELDS(t, startColor, material);
  WH_METHODS(t, Play, Stop);
}

WH_REGISTER_COMPONENT(LineRenderer)
void LineRenderer::Reflect(TypeBuilder<LineRenderer>& t) {
  WH_FIELDS(t, positions, startWidth, endWidth, useWorldSpace, material, color);
}

namespace {

// Nothing reads this object; it is here for its constructor, which runs at static initialisation.
const SystemRegistrar<RenderSystem> kRenderSystem;

RenderSystem::Settings& S() { return RenderSystem::Get().settings; }

std::string Where(const Component& c) { return std::string(c.type().name) + " on '" + c.gameObject().path() + "'"; }

// Reads a kind name from a table; an unknown one is an error naming it and the choices.
template <typename E, size_t N>
E ParseKind(const Component& c, const char* field, const std::string& value, const std::pair<const char*, E> (&table)[N]) {
  // Matching is exact, case included. A light type of "Spot" matches nothing, so the error lists
  // "directional, point, spot" and the light becomes directional.
  std::string choices;
  for (const auto& [name, kind] : table) {
    if (value == name) return kind;
    choices += std::string(choices.empty() ? "" : ", ") + name;
  }
  Log::Error(Where(c) + ": unknown " + field + " '" + value + "' (" + choices + "); " + table[0].first + " is used");
  return table[0].second;
}
template <typename E, size_t N>
const char* NameOf(E kind, const std::pair<const char*, E> (&table)[N]) {
  for (const auto& [name, k] : table)
    if (k == kind) return name;
  return table[0].first;
}

// The first row of each of these tables is the default for unknown names, so the order of rows
// matters. A new enum value needs a row here to be readable from a scene file.
const std::pair<const char*, AmbientMode> kAmbientModes[] = {{"skybox", AmbientMode::Skybox}, {"flat", AmbientMode::Flat}};
const std::pair<const char*, LightType> kLightTypes[] = {
    {"directional", LightType::Directional}, {"point", LightType::Point}, {"spot", LightType::Spot}};
const std::pair<const char*, PrimitiveShape> kShapes[] = {{"cube", PrimitiveShape::Cube},
                                                          {"sphere", PrimitiveShape::Sphere},
                                                          {"capsule", PrimitiveShape::Capsule},
                                                          {"cylinder", PrimitiveShape::Cylinder},
                                                          {"plane", PrimitiveShape::Plane}};

// NaN and infinity become 0 as well as negative values, so one bad number cannot spread into sums
// such as the emitted count.
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

}  // namespace

// ---- system and materials -------------------------------------------------------------------

RenderSystem& RenderSystem::Get() {
  RenderSystem* s = Engine::Current().system<RenderSystem>();
  if (!s) throw std::logic_error("the engine has no render system");
  return *s;
}

// A new scene starts from the defaults; its RenderSettings apply themselves when created.
void RenderSystem::OnSceneUnloaded() { settings = Settings{}; }

bool Materials::Add(const Material& m) {
  if (m.name.empty()) {
    Log::Error("a material with no name cannot be added");
    return false;
  }
  // A replacement is assigned in place, so pointers from Find stay valid and see the new values.
  // Adding a new name may reallocate the list and leave such pointers dangling.
  auto& list = RenderSystem::Get().materials;
  for (auto& existing : list)
    if (existing.name == m.name) {
      existing = m;
      return true;
    }
  list.push_back(m);
  return true;
}

// The pointer leads into the registry's own list: use it at once and do not keep it across Add or
// Clear.
const Material* Materials::Find(std::string_view name) {
  RenderSystem& sys = RenderSystem::Get();
  for (const auto& m : sys.materials)
    if (m.name == name) return &m;
  const std::string key(name);
  // Callers may look up the same missing name again and again, so each name is recorded when it
  // first warns. Clear and scene unloads leave this record alone.
  if (std::find(sys.missingWarned.begin(), sys.missingWarned.end(), key) == sys.missingWarned.end()) {
    sys.missingWarned.push_back(key);
    Log::Warning("no material '" + key + "' in the material library");
  }
  return nullptr;
}

void Materials::Clear() { RenderSystem::Get().materials.clear(); }

void MaterialLibrary::Awake() {
  // Materials go in by list order, so of two with the same name the later one wins. One without a
  // name is logged and the rest are still added.
  for (const auto& m : materials) Materials::Add(m);
}

// ---- render settings ----------------------------------------------------------------------

void RenderSettings::Awake() { Apply(); }

// Overwrites every setting in force, including those made earlier through the static calls. Those
// calls do not write back to the component, so applying it again undoes them. With several
// RenderSettings, the last to wake wins.
void RenderSettings::Apply() {
  auto& s = S();
  s.skybox = skyboxName;
  s.ambientMode = ParseKind(*this, "ambientMode", ambientModeName, kAmbientModes);
  s.ambientLight = ambientLightColor;
  s.fog = fogOn;
  s.fogColor = fogColorValue;
  s.fogDensity = NonNegative(fogDensityValue);
}

// A reference to the live setting: SetSkybox, Apply or a scene unload changes the text behind it.
const std::string& RenderSettings::skybox() { return S().skybox; }
const Material* RenderSettings::skyboxMaterial() { return S().skybox.empty() ? nullptr : Materials::Find(S().skybox); }
void RenderSettings::SetSkybox(std::string_view name) { S().skybox = std::string(name); }
void RenderSettings::SetSkybox(const Material& m) {
  // A refused material, one with no name, leaves the current skybox as it was.
  if (Materials::Add(m)) S().skybox = m.name;
}
AmbientMode RenderSettings::ambientMode() { return S().ambientMode; }
void RenderSettings::SetAmbientMode(AmbientMode m) { S().ambientMode = m; }
Color RenderSettings::ambientLight() { return S().ambientLight; }
void RenderSettings::SetAmbientLight(const Color& c) { S().ambientLight = c; }
// With the default settings the mode is Skybox but no skybox is named, so the result is
// ambientLight, a grey of 0.2. A skybox name missing from the registry ends the same way, with
// Find's warning.
Color RenderSettings::ambientColor() {
  if (S().ambientMode == AmbientMode::Flat) return S().ambientLight;
  const Material* sky = skyboxMaterial();
  return sky ? sky->color : S().ambientLight;
}
bool RenderSettings::fog() { return S().fog; }
void RenderSettings::SetFog(bool on) { S().fog = on; }
Color RenderSettings::fogColor() { return S().fogColor; }
void RenderSettings::SetFogColor(const Color& c) { S().fogColor = c; }
float RenderSettings::fogDensity() { return S().fogDensity; }
void RenderSettings::SetFogDensity(float d) { S().fogDensity = NonNegative(d); }
void RenderSettings::ResetToDefaults() { S() = RenderSystem::Settings{}; }

// ---- lights, cameras, shapes ------------------------------------------------------------------

void Light::SetLightType(LightType t) {
  type_ = t;
  // The scene field is kept in step with type_, so a later Awake parses back the same kind.
  typeName = NameOf(t, kLightTypes);
}

void Light::Awake() { type_ = ParseKind(*this, "type", typeName, kLightTypes); }

Ref<Camera> Camera::main() {
  for (const auto& c : Engine::Current().FindObjectsOfType<Camera>())
    if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return {};
}

void Camera::Awake() {
  // The comparisons are negated so that NaN, which compares false with everything, is reported
  // too. The values themselves are left unchanged.
  if (!(nearClipPlane > 0) || !(farClipPlane > nearClipPlane))
    Log::Error(Where(*this) + ": clip planes near " + std::to_string(nearClipPlane) + " and far " +
               std::to_string(farClipPlane) + " need 0 < near < far");
}

void MeshRenderer::SetShape(PrimitiveShape s) {
  shape_ = s;
  shapeName = NameOf(s, kShapes);
}

void MeshRenderer::Awake() { shape_ = ParseKind(*this, "shape", shapeName, kShapes); }

// Looked up on each call, so replacing a material recolours the shapes that name it.
Color MeshRenderer::drawColor() const {
  if (material.empty()) return color;
  const Material* m = Materials::Find(material);
  return m ? m->color : color;
}

// ---- particles ---------------------------------------------------------------------------

void ParticleSystem::Play() {
  playing_ = true;
  // Playing a system that is already running also starts its duration again.
  playedFor_ = 0;
}

void ParticleSystem::Stop() { playing_ = false; }

float ParticleSystem::emissionRateOverTime() const { return NonNegative(rate_); }
void ParticleSystem::SetEmissionRateOverTime(float perSecond) { rate_ = NonNegative(perSecond); }

// Runs at each enabling, so with playOnAwake a system switched off and on starts over. Without it
// the system stays stopped, since OnDisable cleared playing_.
void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { playing_ = false; }

void ParticleSystem::Update() {
  if (!playing_) return;
  float dt = Time::deltaTime();
  // The last step is cut to the time left, so the total does not depend on frame length. With
  // duration 5, rate 10, 4.9 s played and a step of 0.3, only 0.1 s counts and adds 1 particle,
  // for 50 in all.
  if (!loop && playedFor_ + dt >= duration) {
    // The time left can be negative when duration was shortened or loop switched off late; the
    // step is then 0 and nothing is taken from the count.
    dt = std::max(0.0f, duration - playedFor_);
    playing_ = false;
  }
  playedFor_ += dt;
  // Fractions are kept in a double: at rate 10 a step of 0.016 s adds 0.16, which would be lost if
  // each frame were rounded to whole particles.
  emitted_ += static_cast<double>(NonNegative(rate_)) * dt;
}

// ---- lines ------------------------------------------------------------------------------------

bool LineRenderer::InRange(int index, const char* what) const {
  if (index >= 0 && index < positionCount()) return true;
  Log::Error(Where(*this) + ": " + what + " index " + std::to_string(index) + " is outside the line of " +
             std::to_string(positionCount()) + " point(s)");
  return false;
}

void LineRenderer::SetPositionCount(int n) {
  if (n < 0) {
    Log::Error(Where(*this) + ": positionCount " + std::to_string(n) + " is negative");
    return;
  }
  positions.resize(static_cast<size_t>(n), Vec3(0));
}

void LineRenderer::SetPosition(int index, const Vec3& p) {
  // The cast to size_t comes after the range check; a negative index would otherwise turn into a
  // huge one.
  if (InRange(index, "SetPosition")) positions[static_cast<size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
  return InRange(index, "GetPosition") ? positions[static_cast<size_t>(index)] : Vec3(0);
}

void LineRenderer::SetPositions(const std::vector<Vec3>& points) { positions = points; }

Vec3 LineRenderer::WorldPosition(int index) const {
  const Vec3 p = GetPosition(index);
  // An index outside the line gives GetPosition's zero, which in local mode still goes through the
  // transform.
  return useWorldSpace ? p : transform().TransformPoint(p);
}

}  // namespace engine
