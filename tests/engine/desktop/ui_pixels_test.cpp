// The canvas drawn over the scene and the player's pointer on it, in an offscreen window: filled
// images, a slider's handle, panels switched off, and clicks reaching a button's binding.
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/backend/desktop/desktop_input.h"
#include "engine/backend/desktop/ui_renderer.h"
#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_stick.h"
#include "engine/render/render.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "support/engine_fixture.h"
#include "offscreen.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace engine;
using testing_support::EngineTest;

namespace {

using desktop_testing::kHeight;
using desktop_testing::kWidth;
using desktop_testing::Near;
using desktop_testing::OffscreenTest;

// Black behind everything means that red or bright pixels come from what is drawn over the scene,
// which the fill counts and ink scans below rely on.
const Color kBackground{0, 0, 0, 1}, kRed{1, 0, 0, 1};

// The bounds leave room for rounding but not for blending: half-transparent red over black reads
// about 0.5 and fails, and white fails on its green and blue.
bool IsRed(const Color& c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; }

// Sets up a black scene with one canvas, for tests that place widgets by their corner, step a
// frame and look at the window's pixels. Layout works in screen pixels with y going up; pixel
// reads and pointer calls use window pixels with y going down. With a 320 x 240 screen over a 160
// x 120 window, column = x / 2 and row = 120 - y / 2.
class UiPixels : public OffscreenTest<EngineTest> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so without this check the
    // lines below would still run after it.
    if (IsSkipped()) return;
    // Layout in a screen twice the window's size: the canvas must be scaled down to it.
    engine().SetScreenSize(2 * kWidth, 2 * kHeight);
    auto& cam = Make("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>()->backgroundColor = kBackground;
    // Kept as a pointer because MakeRect hangs each rect without a parent of its own here, and one
    // test changes the canvas's scale later.
    canvas_ = &Make("Canvas");
    canvas_->AddComponent<Canvas>();
  }

  // A rect on the canvas with its corner at (x, y) in screen pixels (origin bottom-left).
  GameObject& MakeRect(const std::string& name, float x, float y, float w, float h, GameObject* parent = nullptr) {
    auto& g = Make(name);
    g.transform().SetParent(&(parent ? *parent : *canvas_).transform(), false);
    auto r = g.AddComponent<UiRect>();
    // With both anchors on the parent's lower left corner and the pivot on the rect's own,
    // anchoredPosition is simply where the corner lies and sizeDelta is the plain size. Under a
    // parent given by the caller, x and y therefore count from that parent's corner, not the
    // screen's.
    r->anchorMin = r->anchorMax = {0, 0};
    r->pivot = {0, 0};
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return g;
  }
  Image& MakeImage(const std::string& name, float x, float y, float w, float h, GameObject* parent = nullptr) {
    auto image = MakeRect(name, x, y, w, h, parent).AddComponent<Image>();
    image->color = kRed;
    return *image;
  }
  // Steps one frame before drawing, so changes made since the last call are laid out first. That
  // frame also counts for input and clicks: a test that presses and then draws has already used up
  // the frame in which the press is new.
  desktop::Image Draw() {
    Frames(1);
    window_->Draw(engine());
    return window_->ReadPixels();
  }
  // How many pixels of a window row are red, between two columns.
  static int RedIn(const desktop::Image& img, int row, int from, int to) {
    int n = 0;
    // The end column is left out, so 0 to kWidth covers the whole row and a run over columns 10 to
    // 109 counts as 100.
    for (int x = from; x < to; ++x) n += IsRed(img.At(x, row)) ? 1 : 0;
    return n;
  }

  GameObject* canvas_ = nullptr;
};

TEST_F(UiPixels, AnImageCoversItsAnchoredRectScaledToTheWindow) {
  // Screen (40, 40)-(280, 200) of 320 x 240: window columns 20..140, rows 20..100.
  MakeImage("Panel", 40, 40, 240, 160);
  const desktop::Image img = Draw();
  // The samples sit a pixel or more inside the edges, and the ones below two or more outside, so
  // rounding at the border cannot decide the result.
  EXPECT_TRUE(IsRed(img.At(80, 60)));
  EXPECT_TRUE(IsRed(img.At(21, 21)));
  EXPECT_TRUE(IsRed(img.At(138, 98)));
  EXPECT_FALSE(IsRed(img.At(18, 60))) << "left of the rect";
  EXPECT_FALSE(IsRed(img.At(80, 102))) << "below the rect";
  EXPECT_FALSE(IsRed(img.At(80, 10))) << "above the rect";
}

TEST_F(UiPixels, AFilledImageCoversTheShareOfItsRectThatItsFillAmountSays) {
  struct Case {
    float fill;
    int red;  // of the rect's 100 window columns
  };
  const Case cases[] = {{0.5f, 50}, {0.25f, 25}, {1, 100}, {0, 0}};
  Image& bar = MakeImage("Bar", 20, 100, 200, 40);  // window columns 10..110, rows 50..70
  bar.imageType = ImageType::Filled;
  for (const Case& c : cases) {
    SCOPED_TRACE("fill " + std::to_string(c.fill));
    // At 0.25 the red should span columns 10 to 34: column 11 is red and column 37, which is 10 +
    // 25 + 2, is not. At 1 the second sample is column 112, just past the rect.
    bar.SetFillAmount(c.fill);
    const desktop::Image img = Draw();
    const int red = RedIn(img, 60, 0, kWidth);
    EXPECT_NEAR(red, c.red, 1);
    // An empty bar has no left edge to look at, so only its count is checked.
    if (c.red > 0) {
      EXPECT_TRUE(IsRed(img.At(11, 60))) << "filled from the left edge";
      EXPECT_FALSE(IsRed(img.At(10 + c.red + 2, 60)));
    }
  }
  // The fill amount is set to a half on purpose: if the type were not looked at, the count would
  // be 50 and not 100.
  bar.imageType = ImageType::Simple;
  bar.SetFillAmount(0.5f);
  EXPECT_NEAR(RedIn(Draw(), 60, 0, kWidth), 100, 1) << "a simple image ignores its fill amount";
}

TEST_F(UiPixels, APanelSwitchedOffIsNotDrawnNorWhatItHolds) {
  // The panel has no image of its own, so the red seen below can only be the child's. Its corner
  // is the screen's corner, so the child's numbers read as screen pixels too.
  auto& panel = MakeRect("Panel", 0, 0, 320, 240);
  MakeImage("Inside", 100, 100, 40, 40, &panel);  // window 50..70, rows 50..70
  EXPECT_TRUE(IsRed(Draw().At(60, 60)));
  panel.SetActive(false);
  EXPECT_FALSE(IsRed(Draw().At(60, 60)));
}

TEST_F(UiPixels, ASlidersHandleMovesAlongItsTrackWithItsValue) {
  auto& g = MakeRect("Volume", 40, 100, 240, 40);  // window columns 20..140, rows 50..70
  auto slider = g.AddComponent<Slider>();
  slider->SetMaxValue(10);
  // The handle is the brightest thing on the track's row; find its middle column.
  auto handleColumn = [&] {
    const desktop::Image img = Draw();
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x) {
      // Row 52 lies near the top of the slider's rect, 8 rows above the middle of the track on row
      // 60, so the handle is met here without the fill.
      if (img.At(x, 52).r > 0.9f) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // The middle of the bright run is the handle's place: columns 75 to 84 give 79.5. With no
    // bright pixel the result is -1, which no real column can give, and the gauge check at the end
    // relies on that.
    return first < 0 ? -1.0f : (first + last) / 2.0f;
  };
  const float values[] = {0, 2.5f, 5, 10};
  for (float v : values) {
    SCOPED_TRACE("value " + std::to_string(v));
    slider->SetValue(v);
    // The track starts at column 20 and is 120 long, so a value of 2.5 out of 10 puts the handle
    // at 20 + 30 = 50. The slack covers a middle that falls between two columns.
    EXPECT_NEAR(handleColumn(), 20 + 120 * v / 10, 1.5f);
  }
  // A slider the player cannot move is a gauge, a health bar: nothing to grab is drawn on it.
  slider->interactable = false;
  // The exact compare is fine here, as -1 is the value returned for no handle and not a computed
  // one.
  EXPECT_EQ(handleColumn(), -1.0f);
}

TEST_F(UiPixels, ASlidersTrackIsFilledUpToItsHandleInItsImagesColour) {
  auto& g = MakeRect("Health", 40, 100, 240, 40);  // window columns 20..140, the track on row 60
  auto slider = g.AddComponent<Slider>();
  slider->SetMaxValue(10);
  slider->SetValue(5);  // the handle at column 80
  const desktop::Image plain = Draw();
  // Columns 40 and 120 lie on either side of the handle at 80, so one samples the filled part and
  // the other the rest of the track.
  EXPECT_FALSE(Near(plain.At(40, 60), plain.At(120, 60))) << "the filled part stands out without an image too";
  EXPECT_TRUE(Near(plain.At(120, 60), {0.35f, 0.35f, 0.35f, 1})) << "the rest is the track";

  // The image goes on the slider's own object, where it lends its colour to the fill instead of
  // covering the rect.
  g.AddComponent<Image>()->color = kRed;
  const desktop::Image red = Draw();
  // The handle covers 5 columns each side of 80, so red runs from 20 to 74, which makes 55 and not
  // 60.
  EXPECT_NEAR(RedIn(red, 60, 0, kWidth), 55, 1) << "columns 20 to 74, up to the handle 10 wide";
  EXPECT_TRUE(Near(red.At(120, 60), {0.35f, 0.35f, 0.35f, 1}));
  EXPECT_EQ(RedIn(red, 52, 0, kWidth), 0) << "the image colours the fill only, not the slider's rect";
  slider->SetValue(0);
  EXPECT_EQ(RedIn(Draw(), 60, 0, kWidth), 0) << "empty";
}

TEST_F(UiPixels, AButtonHeldUnderThePointerIsDrawnDarkerUntilLetGo) {
  auto& g = MakeRect("Ok", 100, 80, 120, 40);  // window (50, 60)-(110, 80)
  g.AddComponent<Button>();
  auto image = g.AddComponent<Image>();
  image->color = {0.8f, 0.8f, 0.8f, 1};
  // Pointer calls take the window's size along with the point, as layout lives on a screen twice
  // as large: window (80, 70) is screen (160, 100), the button's centre.
  const Vec2 window{kWidth, kHeight};
  const float up = Draw().At(80, 70).r;
  // The press comes before the draw so that the frame drawn is one with the button held; the
  // release below likewise comes before the last picture.
  window_->input().PointerDown(engine(), {80, 70}, window);
  const float held = Draw().At(80, 70).r;
  window_->input().PointerUp(engine(), {80, 70}, window);
  const float after = Draw().At(80, 70).r;
  EXPECT_NEAR(up, 0.8f, 0.02f);
  // From a grey of 0.8, held must fall below about 0.6, far more than rounding could cause.
  EXPECT_LT(held, up - 0.2f) << "pressed";
  EXPECT_NEAR(after, up, 0.02f) << "let go";
}

TEST_F(UiPixels, SizeMarkupDrawsItsTextLargerThanTheLabelsFontSize) {
  auto& g = MakeRect("Label", 0, 0, 320, 240);
  auto text = g.AddComponent<Text>();
  text->color = kRed;
  text->fontSize = 26;  // 13 window pixels
  // How tall the ink stands: rows with any red in them, soft edges of scaled glyphs included.
  auto inkRows = [&] {
    const desktop::Image img = Draw();
    int rows = 0;
    for (int y = 0; y < kHeight; ++y) {
      bool ink = false;
      // The scan of a row stops at its first inked pixel, since only whether the row has ink
      // matters. The threshold is lower than IsRed's so that soft glyph edges count.
      for (int x = 0; x < kWidth && !ink; ++x) ink = img.At(x, y).r > 0.3f;
      rows += ink ? 1 : 0;
    }
    return rows;
  };
  text->text = "HH";
  const int plain = inkRows();
  // 78 is three times the label's 26. The check asks only for more than twice the plain height,
  // which leaves room for how glyphs round at each size.
  text->text = "<size=78>HH</size>";
  const int large = inkRows();
  text->richText = false;
  const int asWritten = inkRows();
  EXPECT_GT(plain, 0) << "the label is drawn";
  EXPECT_GT(large, 2 * plain) << "three times the size, three times as tall";
  // The tag's own characters can reach a few rows above or below a capital H, hence the slack of 3
  // rows.
  EXPECT_LE(asWritten, plain + 3) << "without rich text the markup is shown as written, at the label's size";

  // On a canvas laid out for half this screen, texts grow with the rects.
  text->text = "HH";
  text->richText = true;
  // A 160 x 120 layout on a 320 x 240 screen is scaled by 2, so the font size of 26 should come
  // out like 52. The rect is halved below to keep covering the same screen area.
  canvas_->GetComponent<Canvas>()->referenceResolution = {160, 120};
  g.GetComponent<UiRect>()->sizeDelta = {160, 120};  // the whole screen still
  const int scaled = inkRows();
  EXPECT_GT(scaled, plain * 3 / 2) << "twice the size on a canvas scaled by 2";
}

TEST_F(UiPixels, TextWiderThanItsRectBreaksBetweenWordsAndStaysCentredInIt) {
  // Window columns 20..140 of 160; at 13 window pixels a letter is 7 wide, "HH HH" 35.
  auto& g = MakeRect("Label", 40, 0, 240, 240);
  auto text = g.AddComponent<Text>();
  text->color = kRed;
  text->fontSize = 26;
  struct Case {
    const char* text;
    int lines;
    bool fits = true;
    int width = 0;  // of the ink, where it matters
  };
  // Widths follow from 7 columns a character, spaces included: "HH HH" is 5 x 7 = 35, and four
  // spaces between the words make 8 x 7 = 56. The single word of 20 letters is 140 wide in a rect
  // of 120, so it must spill over both edges while staying centred.
  const Case cases[] = {
      {"HH HH", 1, true, 35},
      {"HH    HH", 1, true, 56},  // every space counts
      {"HH HH HH HH HH HH HH HH", 2},  // 161 wide in one line; lines of 98 and 56
      {"HH\nHH", 2},
      {"HHHHHHHHHHHHHHHHHHHH", 1, false},  // a word wider than the rect is not cut
      {"<size=52>HH HH HH</size> HH", 2},  // large words of 28 and spaces of 14: 112, then a line for the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    text->text = c.text;
    const desktop::Image img = Draw();
    // Bands of inked rows, and the inked columns' span.
    int bands = 0, left = kWidth, right = -1;
    bool inked = false;
    for (int y = 0; y < kHeight; ++y) {
      bool row = false;
      for (int x = 0; x < kWidth; ++x)
        if (img.At(x, y).r > 0.3f) {
          row = true;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      // A line of text is counted where an inked row follows a blank one, so two lines are told
      // apart by the empty rows between them.
      if (row && !inked) ++bands;
      inked = row;
    }
    EXPECT_EQ(bands, c.lines);
    // 80 is the middle of the rect's columns 20 to 140, and holds for the spilling word as well.
    EXPECT_NEAR((left + right) / 2.0, 80, 4) << "centred";
    // A width of 0 means the case leaves its ink width unchecked.
    if (c.width) {
      EXPECT_NEAR(right + 1 - left, c.width, 3) << "ink width";
    }
    if (c.fits) {
      EXPECT_GE(left, 20) << "within the rect";
      EXPECT_LT(right, 140) << "within the rect";
    }
  }
}

TEST_F(UiPixels, ASpriteIsDrawnTintedByItsColourAndCutByItsFill) {
  // Left half green, right half blue.
  desktop::Image picture{4, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      // Four bytes a pixel are appended row by row, left to right, so the buffer ends as 4 x 2 x 4
      // = 32 bytes, matching the size given above.
      picture.rgba.insert(picture.rgba.end(), {0, static_cast<uint8_t>(left ? 255 : 0), static_cast<uint8_t>(left ? 0 : 255), 255});
    }
  const auto dir = testing_support::MakeTempDir("wh_sprite");
  const std::string path = (dir / "halves.png").string();
  std::string error;
  // Without the file the sprite checks would fail for the wrong reason, so the test stops here and
  // shows the writer's error.
  ASSERT_TRUE(desktop::WritePng(path, picture, error)) << error;

  Image& image = MakeImage("Icon", 40, 80, 240, 60);  // window columns 20..140, rows 40..80
  image.sprite = path;
  // MakeImage tints red, which would turn both halves of this picture black; white leaves the
  // sprite's colours as they are.
  image.color = {1, 1, 1, 1};
  desktop::Image img = Draw();
  EXPECT_TRUE(Near(img.At(30, 60), {0, 1, 0, 1})) << "the sprite's left half";
  EXPECT_TRUE(Near(img.At(130, 60), {0, 0, 1, 1})) << "the sprite's right half";

  image.color = {1, 1, 1, 0.5f};
  img = Draw();
  // Green at half alpha over black is 1 x 0.5 + 0 x 0.5 = 0.5.
  EXPECT_TRUE(Near(img.At(30, 60), {0, 0.5f, 0, 1}, 0.03f)) << "half see-through over black";

  image.color = {1, 1, 1, 1};
  image.imageType = ImageType::Filled;
  // Half of columns 20 to 140 ends the image at column 80, which is also where green meets blue.
  // Four source pixels are stretched over 120 columns, so the colours blend around that seam and
  // column 75 already holds some blue.
  image.SetFillAmount(0.5f);
  img = Draw();
  EXPECT_TRUE(Near(img.At(40, 60), {0, 1, 0, 1})) << "at half, the left half of the sprite fills the left half";
  EXPECT_GT(img.At(75, 60).b, 0.1f) << "out to the middle of the sprite";
  EXPECT_TRUE(Near(img.At(100, 60), kBackground)) << "not squeezed";

  // This file was never written. The tint is white at this point, so the plain colour is white,
  // and it shows at column 30, inside the half still filled.
  image.sprite = (dir / "missing.png").string();
  img = Draw();
  EXPECT_TRUE(Near(img.At(30, 60), {1, 1, 1, 1})) << "an unreadable sprite draws its plain colour";
  EXPECT_TRUE(Logged(LogLevel::Warning, "missing.png"));
  std::filesystem::remove_all(dir);
}

// A receiver of the button's scene binding.
struct Hits : Component {
  WH_COMPONENT(Hits, Component)
  static void Reflect(TypeBuilder<Hits>& t) { WH_METHODS(t, Hit); }
 public:
  // Reached through its name as text in a binding, so the name registered above and the "Hit" in
  // the tests must stay the same.
  void Hit() { ++count; }
  int count = 0;
};
WH_REGISTER_COMPONENT(Hits)

TEST_F(UiPixels, AClickAtAButtonsCentreRunsItsBindingAndAClickOutsideDoesNot) {
  auto& target = Make("Target");
  auto hits = target.AddComponent<Hits>();
  auto& g = MakeRect("Ok", 100, 80, 120, 40);  // screen centre (160, 100): window (80, 70)
  auto button = g.AddComponent<Button>();
  // The binding holds the target object, the component type to look for on it, the method's name
  // and an empty argument list. This is the form a scene's button uses, as opposed to a listener
  // added in code.
  button->onClick.bindings().push_back(Binding{Ref<GameObject>(&target), &Hits::StaticType(), "Hit", {}});
  desktop::DesktopInput input;
  const Vec2 window{kWidth, kHeight};
  struct Case {
    const char* what;
    Vec2 down, up;
    int hits;
  };
  // The button covers window columns 50 to 110 and rows 60 to 80. A click needs both ends on it,
  // so the last two cases put only the press or only the release there.
  const Case cases[] = {
      {"at the centre", {80, 70}, {80, 70}, 1},
      {"outside, above", {80, 40}, {80, 40}, 0},
      {"outside, to the right", {115, 70}, {115, 70}, 0},
      {"pressed on it, let go off it", {80, 70}, {80, 20}, 0},
      {"pressed off it, let go on it", {80, 20}, {80, 70}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One receiver serves all cases, so the count starts again each time and a stray click is
    // blamed on the case that made it.
    hits->count = 0;
    input.PointerDown(engine(), c.down, window);
    input.PointerUp(engine(), c.up, window);
    Frames(1);
    EXPECT_EQ(hits->count, c.hits);
  }
  // The same press and release as the first case, which did count, so only the flag can make the
  // difference.
  button->interactable = false;
  input.PointerDown(engine(), {80, 70}, window);
  input.PointerUp(engine(), {80, 70}, window);
  Frames(1);
  EXPECT_EQ(hits->count, 0) << "a button that cannot be used takes no click";
}

TEST_F(UiPixels, TheWindowTurnsSdlMouseAndFingerEventsIntoClicks) {
  auto& target = Make("Target");
  auto hits = target.AddComponent<Hits>();
  auto& g = MakeRect("Ok", 100, 80, 120, 40);  // window (50, 60)-(110, 80)
  g.AddComponent<Button>()->onClick.bindings().push_back(
      Binding{Ref<GameObject>(&target), &Hits::StaticType(), "Hit", {}});
  auto mouse = [](Uint32 type, int x, int y, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    // SDL copies the event into its queue, so handing it a local is fine.
    SDL_PushEvent(&e);
  };
  auto finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    // SDL gives finger positions as a share of the window, not in pixels: 0.5 across is column 80,
    // and 70 / 120 down is row 70.
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  };
  struct Case {
    const char* what;
    // The events are held back as a function, because pushing them while the table is built would
    // put every case's clicks in the queue at once.
    std::function<void()> push;
    int hits;
  };
  const Case cases[] = {
      {"a left click at its centre", [&] { mouse(SDL_MOUSEBUTTONDOWN, 80, 70, 0); mouse(SDL_MOUSEBUTTONUP, 80, 70, 0); }, 1},
      {"a left click outside", [&] { mouse(SDL_MOUSEBUTTONDOWN, 10, 10, 0); mouse(SDL_MOUSEBUTTONUP, 10, 10, 0); }, 0},
      {"a finger tap on it", [&] { finger(SDL_FINGERDOWN, 0.5f, 70.0f / kHeight); finger(SDL_FINGERUP, 0.5f, 70.0f / kHeight); }, 1},
      // A touch screen sends a copy of each tap as mouse events: one tap, one click.
      {"the mouse copy of a tap",
       [&] { mouse(SDL_MOUSEBUTTONDOWN, 80, 70, SDL_TOUCH_MOUSEID); mouse(SDL_MOUSEBUTTONUP, 80, 70, SDL_TOUCH_MOUSEID); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hits->count = 0;
    c.push();
    // Queued events do nothing until they are pumped; the frame after it lets the click's binding
    // run before the count is read.
    window_->PumpEvents(engine());
    Frames(1);
    EXPECT_EQ(hits->count, c.hits);
  }
}

TEST_F(UiPixels, AnOnScreenKeyIsHeldWhileThePointerIsDownOnIt) {
  auto& g = MakeRect("Attack", 200, 40, 80, 80);  // window (100, 60)-(140, 100)
  g.AddComponent<TouchButton>()->keyCode = 112;
  const float idle = Draw().At(120, 80).r;
  EXPECT_GT(idle, 0.1f) << "drawn as a see-through disc";
  const Vec2 window{kWidth, kHeight};
  window_->input().PointerDown(engine(), {120, 80}, window);
  const float held = Draw().At(120, 80).r;  // one frame stepped
  // True only in the first frame of the press, which Draw has just stepped. Another frame before
  // this line would make it false, leaving just GetKey.
  EXPECT_TRUE(Input::GetKeyDown(112));
  EXPECT_GT(held, idle + 0.1f) << "brighter while held";
  Frames(1);
  EXPECT_TRUE(Input::GetKey(112));
  // (10, 10) is far off the disc, so the release must be matched to the press that began there and
  // not to what lies under the pointer now.
  window_->input().PointerUp(engine(), {10, 10}, window);  // let go anywhere
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(112));
  EXPECT_FALSE(Input::GetKey(112));
}

TEST_F(UiPixels, AnOnScreenSticksKnobFollowsTheThumb) {
  // Screen (40, 40)-(200, 200): window (20, 20)-(100, 100), centre (60, 60), 40 px to the rim.
  MakeRect("Stick", 40, 40, 160, 160).AddComponent<TouchStick>();
  const Vec2 window{kWidth, kHeight};
  struct Case {
    const char* what;
    Vec2 thumb;  // window pixels; none for no pointer
    Vec2 knob, away;
  };
  // The knob is sampled 8 px inside the rim: column 92 for a rim at 100, row 28 for a rim at 20.
  // The last thumb is 60 px from the centre, 20 past the rim, yet the knob is looked for at the
  // same distance as before. In the pushed cases the second point is the centre, which shows that
  // the knob has left it.
  const Case cases[] = {
      {"untouched, in the middle", {-1, -1}, {60, 60}, {90, 60}},
      {"pushed to the right rim", {100, 60}, {92, 60}, {60, 60}},
      {"pushed up past the rim", {60, 0}, {60, 28}, {60, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A negative thumb means no pointer at all, so the press here and the release at the end are
    // both left out.
    if (c.thumb.x >= 0) {
      // The thumb lands on the centre and then moves, as the last thumb point, row 0, is outside
      // the stick and could not start a press on it.
      window_->input().PointerDown(engine(), {60, 60}, window);
      window_->input().PointerMove(engine(), c.thumb, window);
    }
    const desktop::Image img = Draw();
    const Color knob = img.At(static_cast<int>(c.knob.x), static_cast<int>(c.knob.y));
    const Color away = img.At(static_cast<int>(c.away.x), static_cast<int>(c.away.y));
    EXPECT_GT(away.r, 0.1f) << "the see-through base is drawn there";
    EXPECT_GT(knob.r, away.r + 0.15f) << "the knob is brighter than the base";
    // Letting go after the picture frees the stick, so the next case can take hold of it anew.
    if (c.thumb.x >= 0) window_->input().PointerUp(engine(), c.thumb, window);
  }
}

TEST_F(UiPixels, APointerDownOnASliderSetsTheValueUnderIt) {
  auto& g = MakeRect("Volume", 40, 100, 240, 40);  // window columns 20..140
  auto slider = g.AddComponent<Slider>();
  slider->SetMaxValue(10);
  desktop::DesktopInput input;
  const Vec2 window{kWidth, kHeight};
  input.PointerDown(engine(), {50, 60}, window);
  Frames(1);
  // Column 50 is 30 of the track's 120 columns in, a quarter, so 2.5 of 10.
  EXPECT_NEAR(slider->value(), 2.5f, 0.05f);
  // Column 200 is beyond both the track and the 160 wide window. The drag still belongs to the
  // slider, and the value stops at its maximum.
  input.PointerMove(engine(), {200, 60}, window);  // dragged past the end
  input.PointerUp(engine(), {200, 60}, window);
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value(), 10);
}

TEST_F(UiPixels, EscapeClicksThePauseButtonTheSceneBinds) {
  auto& target = Make("Hud");
  // Bound as the scene binds it, to a "Pause" on the game's UIManager; none lives here, so the
  // binding itself only logs its miss and a code listener shows the click.
  const TypeInfo* manager = TypeRegistry::Find("UIManager");
  ASSERT_NE(manager, nullptr) << "the game's UIManager is linked into every test program";
  auto& g = MakeRect("PauseButton", 0, 0, 10, 10);
  auto button = g.AddComponent<Button>();
  button->onClick.bindings().push_back(Binding{Ref<GameObject>(&target), manager, "Pause", {}});
  // A second button, so that finding the pause button by taking whichever one exists would not be
  // enough.
  MakeRect("OtherButton", 20, 0, 10, 10).AddComponent<Button>();  // bound to nothing
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  desktop::DesktopInput input;
  // The button is picked out by what it is bound to, and Escape then clicks that one.
  EXPECT_EQ(desktop::DesktopInput::PauseButton(engine()), button);
  // 27 is the key code of Escape.
  input.Key(engine(), 27, true);
  input.Key(engine(), 27, false);
  Frames(1);
  EXPECT_EQ(clicks, 1);

  // A full-screen ad takes the app's focus while it is up; the key must not pause the game under it.
  engine().SetFocus(false);
  Frames(1);
  // No release is sent before the press further down, so the second click also shows that a press
  // ignored out of focus does not block a later one.
  input.Key(engine(), 27, true);
  Frames(1);
  EXPECT_EQ(clicks, 1) << "out of focus: no pause";
  engine().SetFocus(true);
  Frames(1);
  input.Key(engine(), 27, true);
  Frames(1);
  EXPECT_EQ(clicks, 2) << "focus back: Escape pauses again";
}

}  // namespace

namespace {

// Lays out one immediate-mode button in its OnGUI and counts the passes it came back clicked.
class GoButton : public Behaviour {
  WH_COMPONENT(GoButton, Component)
 public:
  int clicks = 0;
  void OnGUI() override {
    // The area is given in GUI pixels from the top left, unlike the canvas rects. The button's
    // place inside it is left to layout, so the test asks the last pass for its rect.
    Gui::BeginArea({40, 40, 200, 100});
    if (Gui::Button("Go", 120, 40)) ++clicks;
    Gui::EndArea();
  }
};
WH_REGISTER_COMPONENT(GoButton)

TEST_F(UiPixels, TheImmediateGuiIsDrawnAndTakesClicksOnItsButtons) {
  auto go = Make("Gui").AddComponent<GoButton>();
  // The GUI has no items to look up until a frame has run OnGUI.
  Frames(1);
  const GuiItem* item = Gui::lastPass().Find(GuiKind::Button, "Go");
  ASSERT_NE(item, nullptr);
  // The GUI's window pixels of a 320 x 240 screen, halved onto the window.
  const Vec2 centre{item->rect.center().x / 2, item->rect.center().y / 2};
  const desktop::Image img = Draw();
  const Color inside = img.At(static_cast<int>(centre.x), static_cast<int>(centre.y));
  EXPECT_GT(inside.b, 0.15f) << "the button's face is drawn over the black scene";
  // Row 5 is screen row 10, above the area's top at 40.
  EXPECT_TRUE(Near(img.At(static_cast<int>(centre.x), 5), kBackground)) << "and nothing above its area";

  const Vec2 window{kWidth, kHeight};
  struct Case {
    const char* what;
    Vec2 at;
    int clicks;
  };
  const Case cases[] = {{"at its centre", centre, 1}, {"beside it", {centre.x, 5}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    go->clicks = 0;
    window_->input().PointerDown(engine(), c.at, window);
    window_->input().PointerUp(engine(), c.at, window);
    Frames(2);
    EXPECT_EQ(go->clicks, c.clicks);
  }

  // The GUI draws over the canvases, so a canvas button under it is not the one pressed.
  auto under = MakeRect("Under", 0, 0, 320, 240).AddComponent<Button>();
  int underClicks = 0;
  under->onClick.AddListener([&] { ++underClicks; });
  go->clicks = 0;
  window_->input().PointerDown(engine(), centre, window);
  window_->input().PointerUp(engine(), centre, window);
  Frames(2);
  EXPECT_EQ(go->clicks, 1);
  EXPECT_EQ(underClicks, 0) << "the canvas button under the GUI's";
}

// One immediate-mode button with a label and ink of the test's choosing.
class InkButton : public Behaviour {
  WH_COMPONENT(InkButton, Component)
 public:
  std::string label = "Go";
  Color ink{1, 1, 1, 1};
  void OnGUI() override {
    // The skin is written inside the pass and before the button, so a new ink set by the test
    // applies from the next frame on.
    Gui::skin().button.textColor = ink;
    Gui::skin().button.fontSize = 20;
    Gui::BeginArea({40, 40, 240, 100});
    Gui::Button(label, 120, 40);
    Gui::EndArea();
  }
};
WH_REGISTER_COMPONENT(InkButton)

using desktop_testing::Show;

// The weights add up to 1, so black gives 0, white gives 1 and the two inks lie at the ends of the
// scale.
float Luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

TEST_F(UiPixels, AnImmediateButtonsFaceContrastsWithItsInkAndALongLabelStopsAtItsEdge) {
  auto button = Make("Gui").AddComponent<InkButton>();
  for (const Color ink : {Color{0, 0, 0, 1}, Color{1, 1, 1, 1}}) {
    SCOPED_TRACE(Luminance(ink) < 0.5f ? "dark ink" : "light ink");
    button->ink = ink;
    button->label = "A label far longer than its button";
    Frames(1);
    // The label doubles as the key for finding the item, so it has to be the very text the last
    // frame drew.
    const GuiItem* item = Gui::lastPass().Find(GuiKind::Button, button->label);
    ASSERT_NE(item, nullptr);
    // Screen pixels halved onto the window.
    const Rect r{item->rect.x / 2, item->rect.y / 2, item->rect.width / 2, item->rect.height / 2};
    const desktop::Image img = Draw();
    // Three pixels in from the corner is on the button's face but clear of the middle, where the
    // label's ink would spoil the sample.
    const Color face = img.At(static_cast<int>(r.x + 3), static_cast<int>(r.y + 3));
    EXPECT_GT(std::fabs(Luminance(face) - Luminance(ink)), 0.4f) << "the face: " << Show(face);
    // Two columns past the right edge, clear of border rounding. Every row of the button is
    // checked there, since glyphs leave gaps and a single row could miss an overrun.
    const int right = static_cast<int>(r.x + r.width) + 2;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
      ASSERT_TRUE(Near(img.At(right, y), kBackground)) << "the label runs past the button's edge at y " << y;
  }
}

}  // namespace

namespace {

// Needs no window or canvas: keys go straight into a DesktopInput and are read back through Input.
class DesktopKeys : public EngineTest {};

TEST_F(DesktopKeys, WasdDrivesTheStickHeldToUnitLength) {
  desktop::DesktopInput input;
  struct Case {
    const char* keys;
    Vec2 stick;
  };
  // Each part of a diagonal of length 1: 0.5 + 0.5 = 1. Without the limit "wd" would give (1, 1),
  // about 1.41 long, and a faster walk.
  const float d = std::sqrt(0.5f);
  const Case cases[] = {
      {"w", {0, 1}}, {"s", {0, -1}}, {"a", {-1, 0}}, {"d", {1, 0}}, {"wd", {d, d}}, {"ad", {0, 0}}, {"", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys '") + c.keys + "'");
    // All keys of a case go down before the frame, so "ad" is seen as both held at once and
    // cancels to 0.
    for (const char* k = c.keys; *k; ++k) input.Key(engine(), *k, true);
    Frames(1);
    EXPECT_NEAR(Input::stick().x, c.stick.x, 1e-5f);
    EXPECT_NEAR(Input::stick().y, c.stick.y, 1e-5f);
    for (const char* k = c.keys; *k; ++k) input.Key(engine(), *k, false);
    Frames(1);
    EXPECT_EQ(Input::stick(), Vec2(0, 0)) << "let go, the stick centres";
  }
}

TEST_F(DesktopKeys, QPAndHPressTheirKeyCodesWhileHeld) {
  desktop::DesktopInput input;
  // The codes of the letters q, p and h.
  for (int code : {113, 112, 104}) {
    SCOPED_TRACE(code);
    input.Key(engine(), code, true);
    Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(code));
    // A second frame with no new event separates the two queries: the key is still held, but no
    // longer newly pressed.
    Frames(1);
    EXPECT_TRUE(Input::GetKey(code)) << "held";
    EXPECT_FALSE(Input::GetKeyDown(code));
    input.Key(engine(), code, false);
    Frames(1);
    EXPECT_TRUE(Input::GetKeyUp(code));
    EXPECT_FALSE(Input::GetKey(code));
  }
  input.Key(engine(), 'x', true);
  Frames(1);
  EXPECT_FALSE(Input::GetKeyDown('x')) << "keys the game does not ask about press nothing";
}

}  // namespace
