/*
 * Holds widget values in range, turns clicks and value changes into guarded listener calls, and
 * strips rich-text tags. The setters for numbers refuse non-finite input and keep the old value.
 * Scene data reaches the reflected fields without passing the setters, so the getters for the fill
 * amount and the slider value hold what they read once more.
 */
#include "engine/ui/widgets.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {

bool Refused(const char* what, float v, const Component& c) {
  if (std::isfinite(v)) return false;
  Log::Error(std::string(what) + ": " + std::to_string(v) + " is not a number (on '" + c.gameObject().path() +
             "'); the old value stays");
  return true;
}

// Listeners run under the frame loop's boundary, so a throwing one costs only its own call.
template <typename F>
void Guarded(Component& c, const char* callback, F&& f) {
  // With no engine the listener runs unguarded, and an exception from it reaches the caller.
  if (Engine::HasCurrent()) Engine::Current().Guard(c, callback, f);
  else f();
}

}  // namespace

// ---- Image ------------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Image)
void Image::Reflect(TypeBuilder<Image>& t) {
  WH_FIELDS(t, color);
  t.Field("type", &Image::imageType);
  WH_FIELDS(t, sprite);
  t.Field("fillAmount", &Image::fillAmount_);
}

// A stored amount that is not finite reads as 1, a full image.
float Image::fillAmount() const { return std::isfinite(fillAmount_) ? math::Clamp01(fillAmount_) : 1.0f; }

void Image::SetFillAmount(float amount) {
  if (Refused("Image.fillAmount", amount, *this)) return;
  fillAmount_ = math::Clamp01(amount);
}

// ---- Text -------------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Text)
void Text::Reflect(TypeBuilder<Text>& t) {
  WH_FIELDS(t, text, richText, fontSize, color);
}

namespace {

bool AllOf(std::string_view s, int (*pred)(int)) {
  // The cast matters: isdigit and isxdigit are undefined for negative values, which a plain char
  // can have in UTF-8 text. Empty input fails, so "size=" without digits is no tag.
  return !s.empty() && std::all_of(s.begin(), s.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

// Whether `tag` (the text between '<' and '>') is markup we support.
bool IsSupportedTag(std::string_view tag) {
  if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" || tag == "/color") return true;
  if (tag.starts_with("size=")) return AllOf(tag.substr(5), isdigit);
  if (tag.starts_with("color=#")) {
    const std::string_view hex = tag.substr(7);
    return (hex.size() == 6 || hex.size() == 8) && AllOf(hex, isxdigit);
  }
  return false;
}

}  // namespace

std::string Text::StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // An unsupported '<' is copied as plain text and the scan goes on from the next character,
      // so "a < <b>c" becomes "a < c". Tags are not paired: a lone "</b>" is removed too.
      const size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos && IsSupportedTag(text.substr(i + 1, close - i - 1))) {
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// ---- Selectable, Button -------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Selectable)
void Selectable::Reflect(TypeBuilder<Selectable>& t) {
  WH_FIELDS(t, interactable);
}

WH_REGISTER_COMPONENT(Button)
void Button::Reflect(TypeBuilder<Button>& t) {
  WH_FIELDS(t, onClick);
  WH_METHODS(t, Click);
}

bool Button::Click() {
  // False tells the caller that no listener was run.
  if (!usable()) return false;
  Guarded(*this, "onClick", [this] { onClick.Invoke(); });
  return true;
}

// ---- Slider ---------------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(Slider)
void Slider::Reflect(TypeBuilder<Slider>& t) {
  t.Field("minValue", &Slider::minValue_);
  t.Field("maxValue", &Slider::maxValue_);
  t.Field("value", &Slider::value_);
  t.Field("wholeNumbers", &Slider::wholeNumbers_);
  WH_FIELDS(t, onValueChanged);
  WH_METHODS(t, SetValue);
}

void Slider::Awake() { Normalise(); }

float Slider::Held(float v) const {
  // A reversed range still holds the value between its two ends.
  const float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
  if (!std::isfinite(v)) return lo;  // only scene data can get one past the setters
  // Rounded before the clamp, so that rounding can't leave the range: in 0 to 2.5, 2.7 rounds to 3
  // and is held at 2.5.
  if (wholeNumbers_) v = math::Round(v);
  return std::clamp(v, lo, hi);
}

float Slider::value() const { return Held(value_); }

float Slider::normalizedValue() const {
  // Equal ends would divide by zero. A reversed range works without a special case: from 10 to 0,
  // a value of 2.5 gives -7.5 / -10 = 0.75.
  if (minValue_ == maxValue_) return 0;
  return (value() - minValue_) / (maxValue_ - minValue_);
}

void Slider::Changed(float before) {
  if (value_ == before) return;
  // Copied so that the listeners get the value of this change even if one of them sets the slider
  // again.
  const float now = value_;
  Guarded(*this, "onValueChanged", [this, now] { onValueChanged.Invoke(now); });
}

void Slider::SetValue(float v) {
  if (Refused("Slider.value", v, *this)) return;
  Normalise();
  // Read after Normalise, so that only what the new value changes is reported, not what Normalise
  // itself may have corrected.
  const float before = value_;
  value_ = Held(v);
  Changed(before);
}

void Slider::SetValueWithoutNotify(float v) {
  if (Refused("Slider.value", v, *this)) return;
  value_ = Held(v);
}

void Slider::SetMinValue(float v) {
  if (!Refused("Slider.minValue", v, *this)) ChangeSetting(minValue_, v);
}

void Slider::SetMaxValue(float v) {
  if (!Refused("Slider.maxValue", v, *this)) ChangeSetting(maxValue_, v);
}

void Slider::SetWholeNumbers(bool on) { ChangeSetting(wholeNumbers_, on); }

// ---- ActiveSwitch ---------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(ActiveSwitch)
void ActiveSwitch::Reflect(TypeBuilder<ActiveSwitch>& t) {
  WH_FIELDS(t, target);
  WH_METHODS(t, SetActive);
}

void ActiveSwitch::SetActive(bool active) {
  if (!target) {
    Log::Error("ActiveSwitch on '" + gameObject().path() + "' has no target to switch " + (active ? "on" : "off"));
    return;
  }
  target->SetActive(active);
}

}  // namespace engine
