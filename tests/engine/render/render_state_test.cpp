// Rendering state: particles, lines, per-scene settings, the main camera and kinds read by name.
#include "engine/render/render.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

using RenderTest = EngineTest;

// Emission is checked against exact counts, so the test relies on the fixture advancing time by
// the same fixed step on every frame.
TEST_F(RenderTest, ParticlesPlayStopAndEmitAtTheirRate) {
  auto& g = Make("Fire");
  g.transform().SetLocalScale({2, 2, 2});
  auto p = g.AddComponent<ParticleSystem>();
  EXPECT_TRUE(p->isPlaying()) << "plays on awake by default";
  p->SetEmissionRateOverTime(30);
  // A rate of 30 per second gives exactly 30 particles over these 60 frames, so one frame counts
  // as 1/60 s. The later frame counts in this test rest on the same step.
  Frames(60);
  EXPECT_EQ(p->emittedCount(), 30);
  EXPECT_EQ(p->drawScale(), Vec3(2, 2, 2));

  p->Stop();
  EXPECT_FALSE(p->isPlaying());
  Frames(30);
  EXPECT_EQ(p->emittedCount(), 30) << "a stopped system emits nothing";

  // A negative rate is not stored: it reads back as 0, so time can never take particles away from
  // the count.
  p->SetEmissionRateOverTime(-5);
  EXPECT_FLOAT_EQ(p->emissionRateOverTime(), 0);
  p->SetEmissionRateOverTime(60);
  p->loop = false;
  p->duration = 0.25f;
  // Play resumes without resetting emittedCount. At 60 per second the 0.25 s duration adds 15 to
  // the earlier 30, which makes 45. The 30 frames last 0.5 s, twice the duration, so the count
  // also shows that nothing is emitted after the end.
  p->Play();
  Frames(30);
  EXPECT_FALSE(p->isPlaying()) << "one that does not loop ends after its duration";
  EXPECT_EQ(p->emittedCount(), 45);
}

TEST_F(RenderTest, LinePositionsResizeKeepingTheirPointsAndRefuseBadIndices) {
  auto& g = Make("Rope");
  g.transform().SetPosition({0, 1, 0});
  auto line = g.AddComponent<LineRenderer>();
  EXPECT_EQ(line->positionCount(), 0);
  line->SetPositionCount(2);
  line->SetPosition(0, {1, 2, 3});
  line->SetPosition(1, {4, 5, 6});
  // Growing keeps the two points already set and fills the new slot with zero.
  line->SetPositionCount(3);
  EXPECT_EQ(line->GetPosition(0), Vec3(1, 2, 3));
  EXPECT_EQ(line->GetPosition(1), Vec3(4, 5, 6));
  EXPECT_EQ(line->GetPosition(2), Vec3(0));
  line->SetPositionCount(1);
  EXPECT_EQ(line->positionCount(), 1);
  EXPECT_EQ(line->GetPosition(0), Vec3(1, 2, 3));

  // The line was just cut to one point, so index 1 is one past its end. A bad index logs an error
  // and a bad read yields zero. A negative count is refused outright and not clamped, so the line
  // keeps its single point.
  line->SetPosition(1, {9, 9, 9});
  EXPECT_EQ(line->GetPosition(-1), Vec3(0));
  line->SetPositionCount(-2);
  EXPECT_EQ(line->positionCount(), 1);
  EXPECT_TRUE(Logged(LogLevel::Error, "LineRenderer on 'Rope': SetPosition index 1 is outside the line of 1 point(s)"));
  EXPECT_TRUE(Logged(LogLevel::Error, "GetPosition index -1"));
  EXPECT_TRUE(Logged(LogLevel::Error, "positionCount -2 is negative"));

  // With world space off, points are relative to the object: (1, 2, 3) under a transform at (0, 1,
  // 0) comes out at (1, 3, 3).
  line->useWorldSpace = false;
  EXPECT_EQ(line->WorldPosition(0), Vec3(1, 3, 3));
}

// Builds its scenes in code instead of reading files, so the settings can be tested without the
// scene reader.
class RenderSettingsTest : public EngineTest {
 protected:
  // Scene 0 sets a skybox, flat ambient light and fog; scene 1 sets nothing.
  void SetUp() override {
    // Wraps a fill function as a build entry. The inner lambda copies fill because it runs at load
    // time, after SetUp has returned. It must list the object in s.objects to hand it to the
    // staged scene, and returning true reports success.
    auto scene = [](std::function<void(GameObject&)> fill) {
      return SceneEntry{"scene", [fill](Engine& e, StagedScene& s, std::string&) {
                          GameObject& g = e.CreateStagedObject("Environment");
                          fill(g);
                          s.objects.push_back(&g);
                          return true;
                        }};
    };
    engine().SetBuildList({scene([](GameObject& g) {
                             auto lib = g.AddComponent<MaterialLibrary>();
                             lib->materials = {{"Dusk", Color{0.8f, 0.4f, 0.2f, 1}, "dusk_sky"}};
                             auto rs = g.AddComponent<RenderSettings>();
                             // The skybox is named, not pointed to: the name leads to the
                             // library's material, and the test then reads "dusk_sky" from that
                             // material.
                             rs->skyboxName = "Dusk";
                             rs->ambientModeName = "flat";
                             rs->ambientLightColor = Color{0.1f, 0.2f, 0.3f, 1};
                             rs->fogOn = true;
                             rs->fogDensityValue = 0.05f;
                           }),
                           scene([](GameObject&) {})});
  }
};

TEST_F(RenderSettingsTest, SceneSettingsApplyOnLoadAndTheDefaultsReturnWithASceneThatSetsNone) {
  EXPECT_EQ(RenderSettings::skybox(), "");
  EXPECT_EQ(RenderSettings::skyboxMaterial(), nullptr);
  EXPECT_FALSE(RenderSettings::fog());

  engine().LoadScene(0);
  Frames(1);
  ASSERT_NE(RenderSettings::skyboxMaterial(), nullptr);
  EXPECT_EQ(RenderSettings::skyboxMaterial()->texture, "dusk_sky");
  EXPECT_EQ(RenderSettings::ambientMode(), AmbientMode::Flat);
  EXPECT_EQ(RenderSettings::ambientColor(), (Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_TRUE(RenderSettings::fog());
  EXPECT_FLOAT_EQ(RenderSettings::fogDensity(), 0.05f);

  // The mode picks where ambientColor comes from. Flat gave the light colour (0.1, 0.2, 0.3)
  // above; Skybox takes the Dusk material's own colour instead.
  RenderSettings::SetAmbientMode(AmbientMode::Skybox);
  EXPECT_EQ(RenderSettings::ambientColor(), (Color{0.8f, 0.4f, 0.2f, 1})) << "ambient light from the skybox";

  engine().LoadScene(1);
  Frames(1);
  EXPECT_EQ(RenderSettings::skybox(), "");
  EXPECT_FALSE(RenderSettings::fog());
  EXPECT_EQ(RenderSettings::ambientMode(), AmbientMode::Skybox);
  EXPECT_EQ(RenderSettings::ambientColor(), RenderSettings::ambientLight()) << "no skybox: the ambient colour";
  EXPECT_NE(Materials::Find("Dusk"), nullptr) << "materials outlive the scene";
}

TEST_F(RenderSettingsTest, SkyboxByNameOrMaterialAndNoneWithAnUnknownName) {
  RenderSettings::SetSkybox(Material{"Night", Color{0, 0, 0.1f, 1}, ""});
  EXPECT_EQ(RenderSettings::skybox(), "Night");
  EXPECT_EQ(RenderSettings::skyboxMaterial()->color, (Color{0, 0, 0.1f, 1}));
  RenderSettings::SetSkybox("");
  EXPECT_EQ(RenderSettings::skyboxMaterial(), nullptr);
  // An unknown name gives no material and a warning, while the empty name just above it means no
  // skybox.
  RenderSettings::SetSkybox("Nebula");
  EXPECT_EQ(RenderSettings::skyboxMaterial(), nullptr);
  EXPECT_TRUE(Logged(LogLevel::Warning, "no material 'Nebula'"));
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  EXPECT_FALSE(Camera::main());
  // Made first and left untagged, so it would win if creation order alone decided.
  auto& minimap = Make("Minimap");
  minimap.AddComponent<Camera>();
  auto& first = Make("First");
  first.SetTag("MainCamera");
  auto off = first.AddComponent<Camera>();
  auto& second = Make("Second");
  second.SetTag("MainCamera");
  auto on = second.AddComponent<Camera>();
  EXPECT_TRUE(Camera::main() == off);
  off->SetEnabled(false);
  EXPECT_TRUE(Camera::main() == on);
  // Deactivating the object rules its camera out just as disabling the component did for the first
  // one. Only the untagged minimap is then left.
  second.SetActive(false);
  EXPECT_FALSE(Camera::main()) << "an untagged camera is never the main one";
}

TEST_F(RenderTest, KindsAreReadByNameAndAnUnknownOneIsAnErrorNamingIt) {
  struct Case {
    const char* shape;
    PrimitiveShape expected;
  };
  for (const Case& c : {Case{"sphere", PrimitiveShape::Sphere}, Case{"capsule", PrimitiveShape::Capsule},
                        Case{"plane", PrimitiveShape::Plane}, Case{"pyramid", PrimitiveShape::Cube}}) {
    // Made inactive so that shapeName is set before activation, which is when the name has to be
    // turned into a shape. An unknown name still ends in a usable shape, the cube.
    auto& g = Make(std::string("Rock-") + c.shape, false);
    auto r = g.AddComponent<MeshRenderer>();
    r->shapeName = c.shape;
    g.SetActive(true);
    EXPECT_EQ(r->shape(), c.expected) << c.shape;
  }
  EXPECT_TRUE(Logged(LogLevel::Error, "MeshRenderer on 'Rock-pyramid': unknown shape 'pyramid' (cube, sphere"));

  auto& lamp = Make("Lamp", false);
  auto light = lamp.AddComponent<Light>();
  light->typeName = "point";
  light->intensity = 2;
  lamp.SetActive(true);
  EXPECT_EQ(light->lightType(), LightType::Point);
  light->SetEnabled(false);
  EXPECT_FALSE(light->isActiveAndEnabled());

  auto& crate = Make("Crate");
  auto mesh = crate.AddComponent<MeshRenderer>();
  mesh->color = Color{1, 0, 0, 1};
  mesh->material = "Bark";
  EXPECT_EQ(mesh->drawColor(), (Color{1, 0, 0, 1})) << "a missing material falls back to the colour";
  // The material is looked up on each drawColor call. Adding Bark after the renderer was set up
  // changes the colour with no further call on the renderer.
  Materials::Add({"Bark", Color{0.3f, 0.2f, 0.1f, 1}, ""});
  EXPECT_EQ(mesh->drawColor(), (Color{0.3f, 0.2f, 0.1f, 1}));
}

}  // namespace
