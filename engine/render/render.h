#pragma once
// Rendering state: materials, per-scene render settings, lights, cameras, shapes, particles and
// lines. Headless nothing is drawn; these keep what the desktop renderer will draw and tests read.
//
// Scene data names materials by name. Kinds are strings in scene files, read when the component
// wakes (an unknown one is an error naming it, and the default is used):
//   Light.type: "directional", "point", "spot"
//   MeshRenderer.shape: "cube", "sphere", "capsule", "cylinder", "plane"
//   RenderSettings.ambientMode: "skybox", "flat"
#include "engine/core/component.h"
#include "engine/core/engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Material {
  WH_RECORD(Material)
  std::string name;
  Color color;
  std::string texture;  // a texture asset name; empty for a plain colour
};

// The materials of the run, by name; they outlive scene loads.
struct Materials {
  // Replaces a material of the same name. A material with no name is refused with an error.
  static bool Add(const Material& m);
  // nullptr, with a warning once per name, when there is none.
  static const Material* Find(std::string_view name);
  static void Clear();
};

// Adds its `materials` to the registry when it wakes.
class MaterialLibrary : public Component {
  WH_COMPONENT(MaterialLibrary, Component)
  static void Reflect(TypeBuilder<MaterialLibrary>& t);
 public:
  std::vector<Material> materials;
  void Awake() override;
};

enum class AmbientMode { Skybox, Flat };

// Settings of the loaded scene. The static calls read and write what is in force. Each scene load
// puts back the defaults before the new scene is created, and a RenderSettings component applies
// itself when created, so a scene that sets nothing gets the defaults.
class RenderSettings : public Component {
  WH_COMPONENT(RenderSettings, Component)
  static void Reflect(TypeBuilder<RenderSettings>& t);
 public:
  // Scene fields: "skybox" (a material name, empty: none), "ambientMode", "ambientLight", "fog",
  // "fogColor", "fogDensity".
  std::string skyboxName;
  std::string ambientModeName = "skybox";
  Color ambientLightColor{0.2f, 0.2f, 0.2f, 1};
  bool fogOn = false;
  Color fogColorValue{0.5f, 0.5f, 0.5f, 1};
  float fogDensityValue = 0.01f;

  void Awake() override;
  // Makes this component's values the ones in force.
  void Apply();

  static const std::string& skybox();  // empty: no skybox
  static const Material* skyboxMaterial();
  static void SetSkybox(std::string_view materialName);
  static void SetSkybox(const Material& m);  // adds it to the registry too
  static AmbientMode ambientMode();
  static void SetAmbientMode(AmbientMode m);
  static Color ambientLight();
  static void SetAmbientLight(const Color& c);
  // The ambient colour in effect: flat mode's colour, or the skybox's (ambientLight without one).
  static Color ambientColor();
  static bool fog();
  static void SetFog(bool on);
  static Color fogColor();
  static void SetFogColor(const Color& c);
  static float fogDensity();
  static void SetFogDensity(float d);  // held at 0 or more
  static void ResetToDefaults();
};

enum class LightType { Directional, Point, Spot };

class Light : public Component {
  WH_COMPONENT(Light, Component)
  static void Reflect(TypeBuilder<Light>& t);
 public:
  // Scene fields: "type", "intensity", "color", "range". On or off with the component's flag.
  std::string typeName = "directional";
  float intensity = 1;
  Color color;
  float range = 10;

  LightType lightType() const { return type_; }
  void SetLightType(LightType t);
  void Awake() override;

 private:
  LightType type_ = LightType::Directional;
};

class Camera : public Component {
  WH_COMPONENT(Camera, Component)
  static void Reflect(TypeBuilder<Camera>& t);
 public:
  // Scene fields: "fieldOfView" (vertical, degrees), "nearClipPlane", "farClipPlane",
  // "backgroundColor".
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};

  // The first active and enabled camera, in creation order, whose object is tagged "MainCamera".
  static Ref<Camera> main();
  void Awake() override;
};

enum class PrimitiveShape { Cube, Sphere, Capsule, Cylinder, Plane };

class MeshRenderer : public Component {
  WH_COMPONENT(MeshRenderer, Component)
  static void Reflect(TypeBuilder<MeshRenderer>& t);
 public:
  // Scene fields: "shape", "color", "material" (a name; empty: the plain colour).
  std::string shapeName = "cube";
  Color color;
  std::string material;

  PrimitiveShape shape() const { return shape_; }
  void SetShape(PrimitiveShape s);
  // The material's colour when it names one in the registry, else `color`.
  Color drawColor() const;
  void Awake() override;

 private:
  PrimitiveShape shape_ = PrimitiveShape::Cube;
};

class ParticleSystem : public Component {
  WH_COMPONENT(ParticleSystem, Component)
  static void Reflect(TypeBuilder<ParticleSystem>& t);
 public:
  // Scene fields: "playOnAwake", "loop", "duration", "emissionRateOverTime", "startColor",
  // "material".
  bool playOnAwake = true;
  bool loop = true;
  float duration = 5;  // seconds of emission for one that does not loop
  Color startColor;
  std::string material;

  void Play();  // from the start; a stopped system's count carries on
  void Stop();
  bool isPlaying() const { return playing_; }
  float emissionRateOverTime() const;
  void SetEmissionRateOverTime(float perSecond);  // held at 0 or more
  // Particles emitted since the component was made (scaled time), whole ones only.
  int emittedCount() const { return static_cast<int>(emitted_); }
  // Particle systems are drawn at their object's world scale.
  Vec3 drawScale() const { return transform().lossyScale(); }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  float rate_ = 10;
  bool playing_ = false;
  float playedFor_ = 0;
  double emitted_ = 0;
};

class LineRenderer : public Component {
  WH_COMPONENT(LineRenderer, Component)
  static void Reflect(TypeBuilder<LineRenderer>& t);
 public:
  // Scene fields: "positions", "startWidth", "endWidth", "useWorldSpace", "material", "color".
  std::vector<Vec3> positions;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  bool useWorldSpace = true;
  std::string material;
  Color color;

  int positionCount() const { return static_cast<int>(positions.size()); }
  // Keeps the first points; new ones are at the origin. A negative count is refused.
  void SetPositionCount(int n);
  void SetPosition(int index, const Vec3& p);  // an index outside the line is refused with an error
  Vec3 GetPosition(int index) const;           // zero, with an error, outside the line
  void SetPositions(const std::vector<Vec3>& points);
  // A point in world space, whether the line keeps world or local points.
  Vec3 WorldPosition(int index) const;

 private:
  bool InRange(int index, const char* what) const;
};

// Holds the registry and the settings in force for one engine.
class RenderSystem : public EngineSystem {
 public:
  struct Settings {
    std::string skybox;
    AmbientMode ambientMode = AmbientMode::Skybox;
    Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
  };
  explicit RenderSystem(Engine& e) : engine_(e) {}
  void OnSceneUnloaded() override;
  static RenderSystem& Get();

  Settings settings;
  std::vector<Material> materials;
  std::vector<std::string> missingWarned;

 private:
  Engine& engine_;
};

}  // namespace engine
