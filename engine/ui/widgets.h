#pragma once
// The UI's widgets. Each keeps the state that game code and tests read and drive; the desktop
// draws them later from the same state. Values with a range are held within it on every write,
// scene data included (the getters hold what a scene file wrote before the object woke).
#include "engine/core/component.h"
#include "engine/core/type_info.h"

#include <string>
#include <string_view>

namespace engine {

enum class ImageType { Simple = 0, Filled = 1 };

class Image : public Component {
  WH_COMPONENT(Image, Component)
  static void Reflect(TypeBuilder<Image>& t);
 public:
  Color color;
  ImageType imageType = ImageType::Simple;  // "type" in scene files (type() names the component type)
  std::string sprite;  // the sprite's asset name; empty draws a plain rect of the colour

  float fillAmount() const;
  void SetFillAmount(float amount);  // held within 0..1; a non-number is refused

 private:
  float fillAmount_ = 1;
};

class Text : public Component {
  WH_COMPONENT(Text, Component)
  static void Reflect(TypeBuilder<Text>& t);
 public:
  std::string text;
  bool richText = true;
  int fontSize = 14;
  Color color;

  // The text as shown, markup removed when richText is on; what tests read and sizes count.
  std::string plainText() const { return richText ? StripRichText(text) : text; }
  // Removes <b>, <i>, <size=N>, <color=#RRGGBB> (or #RRGGBBAA) and their closers; anything else,
  // a malformed tag included, is shown as written.
  static std::string StripRichText(std::string_view text);
};

// What buttons and sliders share: whether the player may use them.
class Selectable : public Component {
  WH_COMPONENT(Selectable, Component)
  static void Reflect(TypeBuilder<Selectable>& t);
 public:
  bool interactable = true;
  // Active in the scene, enabled and interactable.
  bool usable() const { return interactable && isActiveAndEnabled(); }
};

class Button : public Selectable {
  WH_COMPONENT(Button, Selectable)
  static void Reflect(TypeBuilder<Button>& t);
 public:
  SceneEvent<> onClick;

  // Runs the scene's bindings, then code listeners, at once; false (and nothing runs) when the
  // button is not usable. The player's clicks go through UiSystem::Click instead.
  bool Click();
};

class Slider : public Selectable {
  WH_COMPONENT(Slider, Selectable)
  static void Reflect(TypeBuilder<Slider>& t);
 public:
  // Fires with the new value on every change of the value, whatever made it.
  SceneEvent<float> onValueChanged;

  float value() const;
  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  // 0 at the minimum, 1 at the maximum.
  float normalizedValue() const;

  // Each holds the value within the range (rounded with wholeNumbers) and fires when it changed.
  // Non-numbers are refused with an error.
  void SetValue(float v);
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool on);
  // For restoring saved settings: the value changes but nobody is told.
  void SetValueWithoutNotify(float v);

  void Awake() override;

 private:
  float Held(float v) const;
  // Holds what scene data wrote before a change is measured against it.
  void Normalise() { value_ = Held(value_); }
  void Changed(float before);
  // Changes one of the range settings; the value follows and the event fires if it moved.
  template <typename T>
  void ChangeSetting(T& setting, T v) {
    Normalise();
    const float before = value_;
    setting = v;
    Normalise();
    Changed(before);
  }

  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
  bool wholeNumbers_ = false;
};

// Switches another object on or off from a binding, as a button that opens or closes a panel
// would. It lives on an object that stays active (the button), so the binding always finds it.
class ActiveSwitch : public Component {
  WH_COMPONENT(ActiveSwitch, Component)
  static void Reflect(TypeBuilder<ActiveSwitch>& t);
 public:
  Ref<GameObject> target;
  // An unset or destroyed target is logged and left alone.
  void SetActive(bool active);
};

}  // namespace engine
