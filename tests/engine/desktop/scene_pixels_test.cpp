// What the desktop renderer puts on screen, read back from an offscreen window: sky, fog, shapes,
// the renderers that must not draw, lights and the guide line.
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"
#include "offscreen.h"
#include "support/run_process.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

using namespace engine;
using testing_support::EngineTest;

namespace {

using desktop_testing::kHeight;
using desktop_testing::kWidth;
using desktop_testing::Near;
using desktop_testing::OffscreenTest;

using desktop_testing::Show;

// The window belongs to the whole suite, while every test builds its own camera, shapes and lights
// and then reads pixels through Draw.
class ScenePixels : public OffscreenTest<EngineTest> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    // GTEST_SKIP in the base only leaves the base's SetUp, so this function would carry on without
    // a window. Any set-up added later belongs below this line.
    if (IsSkipped()) return;
  }

  // Angles are in degrees: a negative x pitches the view up and a positive one down. The camera is
  // returned so that a test can set its background.
  Camera& MakeCamera(const Vec3& position, const Vec3& euler) {
    auto& g = Make("Camera");
    g.SetTag("MainCamera");
    g.transform().SetPosition(position);
    g.transform().SetEulerAngles(euler);
    return *g.AddComponent<Camera>();
  }
  MeshRenderer& MakeShape(const std::string& name, const std::string& shape, const Color& color, const Vec3& position,
                          const Vec3& scale = {1, 1, 1}) {
    auto& g = Make(name);
    g.transform().SetPosition(position);
    g.transform().SetLocalScale(scale);
    auto r = g.AddComponent<MeshRenderer>();
    // Only "plane" is told apart; any other text gives a cube.
    r->SetShape(shape == "plane" ? PrimitiveShape::Plane : PrimitiveShape::Cube);
    r->color = color;
    return *r;
  }
  // A sun shining along +z: onto faces that look back at a camera facing +z.
  Light& MakeSun(const Vec3& euler = {0, 0, 0}) {
    auto& g = Make("Sun");
    g.transform().SetEulerAngles(euler);
    return *g.AddComponent<Light>();
  }
  // The order matters: the frame lets changes to the scene take effect, the window then draws that
  // state, and only after that are there pixels to read. In the image, row 0 is the top of the
  // picture.
  desktop::Image Draw() {
    Frames(1);
    window_->Draw(engine());
    return window_->ReadPixels();
  }

};

TEST_F(ScenePixels, TheTopOfTheFrameShowsTheSkyMaterialOrTheCameraColourWithoutOne) {
  const Color background{0.1f, 0.2f, 0.3f, 1}, zenith{0.2f, 0.4f, 0.8f, 1};
  // Pitched 60 degrees up with a 60 degree view, the top row looks straight up.
  MakeCamera({0, 1, 0}, {-60, 0, 0}).backgroundColor = background;
  // No skybox is set yet, so the top and bottom rows must both show the plain background, with no
  // gradient between them.
  desktop::Image empty = Draw();
  EXPECT_TRUE(Near(empty.At(kWidth / 2, 0), background)) << "an empty skybox draws the clear colour";
  EXPECT_TRUE(Near(empty.At(kWidth / 2, kHeight - 1), background));

  RenderSettings::SetSkybox(Material{"Sky", zenith, ""});
  desktop::Image sky = Draw();
  EXPECT_TRUE(Near(sky.At(kWidth / 2, 0), zenith, 0.03f)) << "overhead the sky is its material's colour";
  // The bottom row looks 60 - 30 = 30 degrees above the horizon, so it is still sky. Red is the
  // zenith's weakest channel at 0.2, where a paler tone shows most clearly.
  const Color low = sky.At(kWidth / 2, kHeight - 1);
  EXPECT_GT(low.r, zenith.r + 0.1f) << "and paler towards the horizon: " << Show(low);
}

TEST_F(ScenePixels, FogTurnsTheFarGroundToTheFogColour) {
  const Color ground{0.2f, 0.6f, 0.2f, 1}, fog{0.8f, 0.7f, 0.6f, 1};
  MakeCamera({0, 1, 0}, {0, 0, 0});
  // Scaled up far enough that the row just under the horizon still meets ground and not sky.
  MakeShape("Ground", "plane", ground, {0, 0, 0}, {100, 1, 100});
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  RenderSettings::SetAmbientLight({1, 1, 1, 1});  // the ground shows its own colour
  RenderSettings::SetFogColor(fog);
  RenderSettings::SetFogDensity(0.1f);
  // The eye is 1 m up and looks level, so the horizon is at half height. The middle of row 62 is
  // 2.5 rows below it, out of 60 in half the view; with a 60 degree view that ray meets the ground
  // about 1 / (2.5 / 60 * 0.577) = 42 m away. The bottom row meets it less than 2 m ahead.
  const int farRow = kHeight / 2 + 2, nearRow = kHeight - 1;  // just under the horizon; at the feet

  // The fog's colour and density are already set here, which shows that they do nothing until fog
  // is switched on.
  desktop::Image clear = Draw();
  EXPECT_TRUE(Near(clear.At(kWidth / 2, farRow), ground)) << "no fog: the far ground keeps its colour";

  RenderSettings::SetFog(true);
  desktop::Image foggy = Draw();
  EXPECT_TRUE(Near(foggy.At(kWidth / 2, farRow), fog)) << "tens of metres away, fog is all there is";
  // Red differs by 0.6 between ground and fog, so a tolerance of 0.06 lets the fog have at most a
  // tenth of the mix.
  EXPECT_TRUE(Near(foggy.At(kWidth / 2, nearRow), ground, 0.06f)) << "at two metres, hardly any";
}

TEST_F(ScenePixels, ARedBoxCoversTheCentreUntilItsObjectOrRendererIsSwitchedOff) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*off)(MeshRenderer&);
  };
  const Case cases[] = {
      {"object deactivated", [](MeshRenderer& r) { r.gameObject().SetActive(false); }},
      {"renderer disabled", [](MeshRenderer& r) { r.SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Color background{0.1f, 0.2f, 0.3f, 1};
    MakeCamera({0, 0, 0}, {0, 0, 0}).backgroundColor = background;
    MakeSun();
    RenderSettings::SetAmbientMode(AmbientMode::Flat);
    // With black ambient light the red comes from the sun alone, which meets the near face head
    // on.
    RenderSettings::SetAmbientLight({0, 0, 0, 1});
    MeshRenderer& box = MakeShape("Box", "cube", {1, 0, 0, 1}, {0, 0, 3});
    // The box has to be seen first, or finding the background afterwards would prove nothing.
    EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), {1, 0, 0, 1}));
    c.off(box);
    EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), background));
    // Both rows run in the same engine. Without this clearing, the second would start with two
    // cameras and two suns.
    for (auto& g : engine().FindObjectsOfType<Camera>()) Destroy(g->gameObject());
    for (auto& g : engine().FindObjectsOfType<Light>()) Destroy(g->gameObject());
    Destroy(box.gameObject());
    // Lets the destruction take effect before the next row builds its scene.
    Frames(1);
  }
}

TEST_F(ScenePixels, TheSunLightsTheFacesTurnedToItAndAmbientTheRest) {
  MakeCamera({0, 0, 0}, {0, 0, 0});
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  RenderSettings::SetAmbientLight({0.25f, 0.25f, 0.25f, 1});
  Light& sun = MakeSun();
  sun.color = {1, 1, 1, 1};
  sun.intensity = 0.5f;
  MakeShape("Box", "cube", {1, 1, 1, 1}, {0, 0, 3});
  // White under half a sun plus a quarter of ambient: 0.5 + 0.25 = 0.75.
  EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), {0.75f, 0.75f, 0.75f, 1})) << "sun and ambient add up";
  // Half a turn about y makes the sun shine along -z. The near face then gets nothing from it, and
  // must not fall below the ambient 0.25 either.
  sun.transform().SetEulerAngles({0, 180, 0});  // now shining at the box's far side
  EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), {0.25f, 0.25f, 0.25f, 1})) << "the lit side is away";
  sun.SetEnabled(false);
  // Turned back to face the box, so that only the disabled state can explain the missing light.
  sun.transform().SetEulerAngles({0, 0, 0});
  EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), {0.25f, 0.25f, 0.25f, 1})) << "a disabled light gives none";
}

TEST_F(ScenePixels, ABrightSunBrightensColoursWithoutBleachingThem) {
  // The game's midday sun has an intensity of 3; grass under it must still read as green.
  MakeCamera({0, 0, 0}, {0, 0, 0});
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  RenderSettings::SetAmbientLight({0, 0, 0, 1});
  Light& sun = MakeSun();
  sun.color = {1, 1, 1, 1};
  sun.intensity = 3;
  // Simply multiplied by 3 this would be (1.08, 1.5, 0.72), and cutting that off at 1 would leave
  // (1, 1, 0.72), a yellow. The checks below rule that out.
  const Color grass{0.36f, 0.5f, 0.24f, 1};
  MakeShape("Box", "cube", grass, {0, 0, 3});
  const Color c = Draw().At(kWidth / 2, kHeight / 2);
  EXPECT_GT(c.g, grass.g) << "brighter than under a light of 1";
  EXPECT_LT(c.g, 0.95f) << "not clipped to white";
  // The material's own gap between green and red is 0.5 - 0.36 = 0.14, so brightening must even
  // widen it a little.
  EXPECT_LT(c.r, c.g - 0.15f) << "still green: red stays well below";
  EXPECT_LT(c.b, c.r) << "and blue below red";
}

TEST_F(ScenePixels, TheGuideLineCrossesTheGroundAtItsWidth) {
  const Color ground{0.2f, 0.6f, 0.2f, 1}, guide{1, 0.9f, 0.2f, 1};
  // Looking down at 45 degrees onto the origin from five metres back and up.
  MakeCamera({0, 5, -5}, {45, 0, 0});
  MakeShape("Ground", "plane", ground, {0, 0, 0}, {10, 1, 10});
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  RenderSettings::SetAmbientLight({1, 1, 1, 1});
  auto& g = Make("Guide");
  auto line = g.AddComponent<LineRenderer>();
  // The ends at 20 m lie well outside the view, so the line has to reach both edges of the
  // picture. It floats 5 cm up to stay clear of the ground's surface.
  line->SetPositions({{-20, 0.05f, 0}, {0, 0.05f, 0}, {20, 0.05f, 0}});
  line->color = guide;
  line->startWidth = line->endWidth = 0.5f;

  desktop::Image image = Draw();
  // Five pixels in from either edge, and the middle.
  for (int x : {5, kWidth / 2, kWidth - 6})
    EXPECT_TRUE(Near(image.At(x, kHeight / 2), guide)) << "along the line, at x " << x;
  // The origin is about 7 m away, where one row covers roughly 0.07 m. Half the line's width, 0.25
  // m, is then at most about four rows, and ten rows off is clear of it.
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2 - 10), ground)) << "beyond it, the ground";
  EXPECT_TRUE(Near(image.At(kWidth / 2, kHeight / 2 + 10), ground)) << "before it, the ground";

  g.SetActive(false);
  EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), ground)) << "an inactive line is not drawn";
}

// The executable, as the README's pictures are made.
TEST_F(ScenePixels, TheExecutableWritesItsLastFrameAsAPicture) {
  const std::filesystem::path dir = testing_support::MakeTempDir("wh_shot");
  const std::string png = (dir / "game.png").string();
  // The data directory is inside the temporary one, so the run's files go away with it at the end.
  auto r = testing_support::RunProcess(WH_EXECUTABLE, {"--frames", "3", "--scene", "2", "--window", "320x200",
                                                       "--data-dir", (dir / "data").string(), "--screenshot", png});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("in a 320x200 window"), std::string::npos) << r.output;
  std::string error;
  desktop::Image image = desktop::ReadPng(png, error);
  // Fatal, because after a failed read there may be no pixel at (160, 0) to look at.
  ASSERT_EQ(image.width, 320) << error;
  EXPECT_EQ(image.height, 200);
  const Color top = image.At(160, 0);
  EXPECT_GT(top.r + top.g + top.b, 0.5f) << "the game's sky, not an empty frame: " << Show(top);
  // A clean run says only what it does: no library chatter on a machine without sound, no
  // material the scene names and does not define.
  std::istringstream lines(r.output);
  int soundWarnings = 0;
  for (std::string line; std::getline(lines, line);) {
    // This one warning is tolerated since the machine may have no sound device. Any other line
    // that is not marked as information fails the test.
    if (line.starts_with("[warning] audio: no sound device")) ++soundWarnings;
    else EXPECT_TRUE(line.starts_with("[info]")) << "unexpected line: " << line;
  }
  // None where sound works, one where it does not.
  EXPECT_LE(soundWarnings, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
