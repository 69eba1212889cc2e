// The on-screen stick under the window's pointers: where a held pointer puts the virtual stick,
// letting go, hiding it under the thumb, the keys' turn, and two fingers at once.
#include "engine/backend/desktop/desktop_input.h"
#include "engine/input/input.h"
#include "engine/input/touch_stick.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "support/engine_fixture.h"

#include <SDL.h>

#include <cmath>
#include <functional>
#include <string>

using namespace engine;
using testing_support::EngineTest;

namespace {

::testing::AssertionResult StickIs(Vec2 want) {
  // This is the stick that Input reports to the whole engine, which is separate from the knob
  // position held by the TouchStick itself. The small tolerance absorbs float rounding.
  const Vec2 got = Input::stick();
  if (std::abs(got.x - want.x) < 1e-4f && std::abs(got.y - want.y) < 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "stick (" << got.x << ", " << got.y << "), expected (" << want.x << ", "
                                       << want.y << ")";
}

// A 640 x 360 window over a screen of the same size: a 200 px stick at the bottom left, centred on
// screen (200, 200), and a button at the right.
class TouchSticks : public EngineTest {
 protected:
  // Window and screen have the same size, so converting between them only flips y and never
  // scales.
  static constexpr float kW = 640, kH = 360;
  TouchSticks() {
    engine().SetScreenSize(static_cast<int>(kW), static_cast<int>(kH));
    canvas_ = &Make("Canvas");
    canvas_->AddComponent<Canvas>();
    // The corner at (100, 100) plus half of 200 puts the centre at (200, 200). With no radius of
    // its own, the stick uses half its rect, 100 px.
    stick_ = Place("Stick", {100, 100}, {200, 200}).AddComponent<TouchStick>();
    // Covers x 440 to 540 and y 100 to 200 on the screen, clear of the stick's rect.
    button_ = Place("Jump", {440, 100}, {100, 100}).AddComponent<Button>();
    button_->onClick.AddListener([this] { ++clicks_; });
  }
  GameObject& Place(const std::string& name, Vec2 corner, Vec2 size) {
    auto& g = Make(name);
    g.transform().SetParent(&canvas_->transform(), false);
    auto r = g.AddComponent<UiRect>();
    // With anchors and pivot all at the lower left, the anchored position is simply the rect's
    // lower left corner in screen pixels.
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = corner;
    r->sizeDelta = size;
    return g;
  }
  // The window point (y down) at a screen offset (y up) from the stick's centre.
  static Vec2 FromCentre(Vec2 offset) { return {200 + offset.x, kH - 200 - offset.y}; }
  // These three take offsets with y up. For example {0, 50} becomes the window point (200, 360 -
  // 200 - 50) = (200, 110).
  void Down(Vec2 offset) { input_.PointerDown(engine(), FromCentre(offset), {kW, kH}); }
  void Move(Vec2 offset) { input_.PointerMove(engine(), FromCentre(offset), {kW, kH}); }
  void Up(Vec2 offset) { input_.PointerUp(engine(), FromCentre(offset), {kW, kH}); }

  GameObject* canvas_ = nullptr;
  Ref<TouchStick> stick_;
  Ref<Button> button_;
  int clicks_ = 0;
  // Remembers held keys and pointers from call to call, so a test that loops over cases has to let
  // go before the next one.
  desktop::DesktopInput input_;
};

TEST_F(TouchSticks, AHeldPointersOffsetOverTheRadiusIsTheStickHeldToLengthOne) {
  // An offset of (300, 300) over a radius of 100 is (3, 3), about 4.24 long. Scaled back to length
  // one it is (0.707, 0.707), so the direction survives. Limiting each axis by itself would give
  // (1, 1).
  const float d = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vec2 offset;  // screen pixels from the centre, y up
    Vec2 stick;
  };
  const Case cases[] = {
      {"the centre", {0, 0}, {0, 0}},
      {"halfway right", {50, 0}, {0.5f, 0}},
      {"the right edge", {100, 0}, {1, 0}},
      {"the top edge is forward", {0, 100}, {0, 1}},
      {"the left edge", {-100, 0}, {-1, 0}},
      {"halfway down", {0, -50}, {0, -0.5f}},
      {"beyond the rim", {300, 0}, {1, 0}},
      {"beyond the rim on a diagonal", {300, 300}, {d, d}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The press lands in the centre, inside the rect, and only the move goes further, because a
    // press outside the rect would not take hold of the stick.
    Down({0, 0});
    Move(c.offset);
    Frames(1);
    EXPECT_TRUE(StickIs(c.stick));
    EXPECT_NEAR(stick_->value().x, c.stick.x, 1e-4f) << "the knob shows it";
    EXPECT_NEAR(stick_->value().y, c.stick.y, 1e-4f);
    // In the rows beyond the rim this release happens outside the stick's rect, and it must let go
    // all the same.
    Up(c.offset);
    Frames(1);
    EXPECT_TRUE(StickIs({0, 0})) << "let go, it centres";
    EXPECT_FALSE(stick_->held());
  }
}

TEST_F(TouchSticks, ARadiusOfItsOwnSetsHowFarTheThumbTravels) {
  // Replaces the 100 px that the rect would give, so 25 px is now half way and 50 px is full.
  stick_->radius = 50;
  Down({25, 0});
  // No frame has run yet: the pointer call itself updates the stick. The moves below are checked
  // the same way.
  EXPECT_TRUE(StickIs({0.5f, 0})) << "the press itself steers";
  Move({0, -50});
  EXPECT_TRUE(StickIs({0, -1}));
  Move({0, -100});
  // 100 / 50 = 2, which is held to 1.
  EXPECT_TRUE(StickIs({0, -1}));
  Up({0, -100});
}

TEST_F(TouchSticks, APointerThatWentDownElsewhereDoesNotSteerOverIt) {
  // This window point is (600, 340) on the screen, on neither the stick nor the button. The move
  // that follows goes to (250, 250), well inside the stick.
  input_.PointerDown(engine(), {600, 20}, {kW, kH});
  Move({50, 50});
  Frames(1);
  EXPECT_TRUE(StickIs({0, 0}));
  EXPECT_FALSE(stick_->held());
}

TEST_F(TouchSticks, HidingAHeldStickCentresItAndTheThumbNoLongerSteers) {
  struct Case {
    const char* what;
    std::function<void(TouchStick&)> hide, show;
  };
  const Case cases[] = {
      {"its object switched off", [](TouchStick& s) { s.gameObject().SetActive(false); },
       [](TouchStick& s) { s.gameObject().SetActive(true); }},
      {"the component disabled", [](TouchStick& s) { s.SetEnabled(false); }, [](TouchStick& s) { s.SetEnabled(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Down({0, 0});
    Move({100, 0});
    // Fatal, because the centring below only means something if the stick was really pushed.
    ASSERT_TRUE(StickIs({1, 0}));
    c.hide(*stick_);
    // The checks come after a frame, which gives the stick the chance to notice that it was
    // hidden.
    Frames(1);
    EXPECT_TRUE(StickIs({0, 0}));
    // The pointer has not been lifted since the press, so this is the same thumb still dragging.
    Move({0, 100});
    Frames(1);
    EXPECT_TRUE(StickIs({0, 0})) << "a hidden stick takes no steering";
    // Released while the stick is still hidden, so the next row does not begin with a pointer
    // down.
    Up({0, 100});
    c.show(*stick_);
  }
}

TEST_F(TouchSticks, KeysSteerOnlyWhileNoPointerHoldsTheStick) {
  struct Step {
    const char* what;
    std::function<void()> act;
    Vec2 stick;
  };
  // The steps build on each other, since held keys and the thumb carry over from one to the next;
  // they cannot be reordered or run alone. A key pressed under the thumb is remembered although it
  // changes nothing at first: D goes down at (0.5, 0) and gives (1, 0) once the thumb lifts.
  const Step steps[] = {
      {"W down", [&] { input_.Key(engine(), 'w', true); }, {0, 1}},
      {"the thumb takes the stick", [&] { Down({50, 0}); }, {0.5f, 0}},
      {"letting go of W leaves the thumb's stick", [&] { input_.Key(engine(), 'w', false); }, {0.5f, 0}},
      {"D down under the thumb changes nothing", [&] { input_.Key(engine(), 'd', true); }, {0.5f, 0}},
      {"the thumb let go, the keys take it back", [&] { Up({50, 0}); }, {1, 0}},
      {"D up", [&] { input_.Key(engine(), 'd', false); }, {0, 0}},
      {"the thumb again", [&] { Down({0, 50}); }, {0, 0.5f}},
      {"the thumb let go with no key down", [&] { Up({0, 50}); }, {0, 0}},
      {"W down, then the thumb", [&] { input_.Key(engine(), 'w', true); Down({50, 0}); }, {0.5f, 0}},
      {"the stick hidden under the thumb: the held key takes it back",
       [&] {
         stick_->gameObject().SetActive(false);
         Frames(1);
         // Hiding the stick sends no key or pointer event. This call is where the keys get their
         // turn, and W, still down, gives (0, 1).
         input_.AfterEvents();
       },
       {0, 1}},
      {"shown again and everything let go",
       [&] {
         // The thumb has been down since before the stick was hidden, so its release is still owed
         // here.
         Up({50, 0});
         stick_->gameObject().SetActive(true);
         input_.Key(engine(), 'w', false);
       },
       {0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Frames(1);
    EXPECT_TRUE(StickIs(s.stick));
  }
}

// Fingers as SDL reports them: positions 0..1 across the window, each with its own id.
void Finger(desktop::DesktopInput& input, Engine& engine, Uint32 type, SDL_FingerID id, Vec2 windowPoint) {
  // Zeroed first, so that the fields not filled in below hold no leftovers.
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  // The division gives the share of the window that SDL reports, so x 200 becomes 0.3125. The
  // sizes here must match the one passed to Handle.
  e.tfinger.x = windowPoint.x / 640;
  e.tfinger.y = windowPoint.y / 360;
  input.Handle(engine, e, {640, 360});
}

TEST_F(TouchSticks, OneFingerOnTheStickAndAnotherOnAButtonBothWork) {
  // The button's centre, (490, 150) on the screen, with y turned to point down.
  const Vec2 jump{490, kH - 150};
  // The ids 7 and 9 only have to differ; they are what keeps the two fingers apart.
  Finger(input_, engine(), SDL_FINGERDOWN, 7, FromCentre({0, 0}));
  Finger(input_, engine(), SDL_FINGERMOTION, 7, FromCentre({100, 0}));
  Finger(input_, engine(), SDL_FINGERDOWN, 9, jump);
  Finger(input_, engine(), SDL_FINGERUP, 9, jump);
  Frames(1);
  EXPECT_EQ(clicks_, 1) << "the second finger's tap clicks";
  EXPECT_TRUE(StickIs({1, 0})) << "while the first steers on";

  // Id 9 was lifted above, so this is a new press, made on a stick that finger 7 still holds.
  Finger(input_, engine(), SDL_FINGERDOWN, 9, FromCentre({-50, 0}));
  Finger(input_, engine(), SDL_FINGERMOTION, 9, FromCentre({-100, 0}));
  Frames(1);
  EXPECT_TRUE(StickIs({1, 0})) << "a second finger on the held stick does not take it over";
  Finger(input_, engine(), SDL_FINGERUP, 9, FromCentre({-100, 0}));
  Frames(1);
  EXPECT_TRUE(StickIs({1, 0})) << "nor lets it go";

  Finger(input_, engine(), SDL_FINGERUP, 7, FromCentre({100, 0}));
  Frames(1);
  EXPECT_TRUE(StickIs({0, 0}));
  // Still the single click from before: the second finger's press and release on the stick did not
  // reach the button.
  EXPECT_EQ(clicks_, 1);
}

TEST_F(TouchSticks, LoadsFromASceneFileOnARectAndANegativeRadiusFitsTheRect) {
  LoadSceneText(R"({ "objects": [
    { "name": "Hud", "components": [ { "component": "Canvas" } ] },
    { "name": "Stick", "parent": "Hud", "components": [
        { "component": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [100, 100], "sizeDelta": [200, 200] },
        { "component": "TouchStick" } ] },
    { "name": "Odd", "parent": "Hud", "components": [
        { "component": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [400, 100], "sizeDelta": [200, 200] },
        { "component": "TouchStick", "radius": -5 } ] }
  ] })");
  // A bad radius does not stop the scene from loading. It is reported with its value and the
  // object's path, and the stick stays usable.
  EXPECT_TRUE(Logged(LogLevel::Warning, "TouchStick.radius: -5"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "(on 'Hud/Odd'); the stick fits its rect"));
  struct Case {
    const char* object;
    Vec2 centre;  // window pixels
  };
  // Odd's rect starts at x 400 and is 200 wide, so its centre is at 500.
  for (const Case& c : {Case{"Hud/Stick", {200, kH - 200}}, Case{"Hud/Odd", {500, kH - 200}}}) {
    SCOPED_TRACE(c.object);
    input_.PointerDown(engine(), c.centre, {kW, kH});
    // Window y points down, so subtracting 50 moves the pointer up. Both sticks must give 50 / 100
    // = 0.5, which shows that the radius of -5 was replaced by half the rect, just as when none is
    // given.
    input_.PointerMove(engine(), {c.centre.x, c.centre.y - 50}, {kW, kH});
    EXPECT_TRUE(StickIs({0, 0.5f}));
    // Lets go before the next stick is tried, as the same pointer is used for both.
    input_.PointerUp(engine(), c.centre, {kW, kH});
  }
}

}  // namespace
