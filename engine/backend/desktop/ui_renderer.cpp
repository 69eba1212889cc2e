/*
 * Paints the 2D layer of a frame with ImGui draw lists instead of ImGui windows: engine widgets
 * first, then the immediate-mode GUI pass, then overlay quads on top. Draw opens an ImGui frame in
 * the renderer's own context, builds a scale from engine pixels to drawable pixels, and hands it
 * to the free functions that add shapes and text. Widget text passes through SizedRuns, WordsOf
 * and DrawText, which split, measure and place it. Sprite pictures are loaded on first use and
 * kept by name until destruction. Construction, drawing and destruction need a current GL context.
 */
#include "engine/backend/desktop/ui_renderer.h"

#include "engine/backend/desktop/desktop_backend.h"
#include "engine/core/log.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_stick.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::desktop {

namespace {

ImU32 ToImColor(const Color& c, float shade = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * shade, c.g * shade, c.b * shade, c.a));
}

// Maps engine screen pixels (origin bottom-left) to drawable pixels (origin top-left).
struct Mapping {
  // Drawable pixels per engine pixel on each axis. With a 720 px engine height on a 1440 px
  // drawable, sy is 2 and engine y 100 lands at 1440 - 200 = 1240.
  float sx = 1, sy = 1, drawableHeight = 0;
  ImVec2 Point(Vec2 p) const { return ImVec2(p.x * sx, drawableHeight - p.y * sy); }
  // A screen rect as its top-left and bottom-right corners.
  void Corners(const Rect& r, ImVec2& a, ImVec2& b) const {
    // The upper edge is y + height in engine space but the smaller y once flipped, so this corner
    // comes first as ImGui expects.
    a = Point({r.x, r.y + r.height});
    b = Point({r.x + r.width, r.y});
  }
};


// Text in runs of one size: <size=N> changes it until its closer; other markup is dropped.
struct Run {
  std::string text;
  float size;
};
// Open sizes form a stack with the text's own fontSize at the bottom. At fontSize 20, "HP
// <size=40>9</size>0" gives "HP " at 20, "9" at 40 and "0" at 20.
std::vector<Run> SizedRuns(const Text& text) {
  std::vector<Run> runs;
  std::vector<float> sizes{static_cast<float>(text.fontSize)};
  std::string current;
  // Must run before the stack changes, so that collected characters keep the size they were read
  // under.
  auto flush = [&] {
    if (!current.empty()) runs.push_back({text.richText ? Text::StripRichText(current) : current, sizes.back()});
    current.clear();
  };
  const std::string& s = text.text;
  for (size_t i = 0; i < s.size();) {
    if (text.richText && s.compare(i, 6, "<size=") == 0) {
      const size_t close = s.find('>', i);
      const std::string digits = close == std::string::npos ? "" : s.substr(i + 6, close - i - 6);
      // Only plain digits open a size. An empty, unclosed or otherwise written tag falls through
      // as ordinary characters and is left to StripRichText.
      if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        flush();
        sizes.push_back(static_cast<float>(std::stoi(digits)));
        i = close + 1;
        continue;
      }
    }
    if (text.richText && s.compare(i, 7, "</size>") == 0) {
      flush();
      // The bottom entry stays, so a stray closer changes nothing and sizes.back() remains valid.
      if (sizes.size() > 1) sizes.pop_back();
      i += 7;
      continue;
    }
    current += s[i++];
  }
  flush();
  return runs;
}

// A stretch of text without spaces in one size; words are where lines may break.
struct Word {
  std::string text;
  float px;
  int spacesBefore;  // 0: glued to the word before it (a size change inside a word)
  bool newLine;      // a line break before it
};
std::vector<Word> WordsOf(const std::vector<Run>& runs, float scale) {
  std::vector<Word> words;
  // Kept outside the run loop so a gap at the end of one run reaches the first word of the next.
  // In "HP " + "9" + "0", the 9 has one space before it and the 0 has none, which glues it to the
  // 9.
  int spaces = 0;
  bool newLine = false;
  for (const Run& r : runs) {
    const float px = r.size * scale;
    std::string current;
    auto flush = [&] {
      // With no word to emit, the pending gap and line break are kept for the word that follows.
      if (current.empty()) return;
      words.push_back({current, px, spaces, newLine});
      current.clear();
      spaces = 0;
      newLine = false;
    };
    for (const char c : r.text) {
      if (c == ' ' || c == '\n') {
        flush();
        if (c == '\n') newLine = true;
        else ++spaces;
      } else {
        current += c;
      }
    }
    flush();
  }
  return words;
}

// Centred in its rect, line by line, broken between words where a line would run wider than the
// rect (a longer word stands alone); a line's runs share a baseline at the bottom of its tallest.
void DrawText(ImDrawList& list, const Text& text, const Rect& rect, const Mapping& m) {
  struct Placed {
    // Points into DrawText's words vector, which must stay unchanged until the lines are drawn.
    const Word* word;
    // x is measured from the line's left edge, since the line's own position is known only when
    // its full width is.
    float x, width, height;
  };
  struct Line {
    std::vector<Placed> words;
    float width = 0, height = 0;
  };
  ImFont* font = ImGui::GetFont();
  // Font sizes scale with the canvas, as its rects do.
  const std::vector<Word> words = WordsOf(SizedRuns(text), m.sy * Canvas::ScaleOf(text.gameObject()));
  ImVec2 a, b;
  m.Corners(rect, a, b);
  const float room = b.x - a.x;
  std::vector<Line> lines(1);
  for (const Word& w : words) {
    // The huge width limit and zero wrap width make ImGui measure the word as one unbroken line.
    const ImVec2 size = font->CalcTextSizeA(w.px, 1e9f, 0, w.text.c_str());
    const float gap = static_cast<float>(w.spacesBefore) * font->CalcTextSizeA(w.px, 1e9f, 0, " ").x;
    Line* line = &lines.back();
    // The first word on a line and glued words don't wrap. With room 100, line width 60 and gap 5,
    // a word 40 wide makes 105 and moves down, while one 35 wide just fits.
    const bool full = !line->words.empty() && w.spacesBefore > 0 && line->width + gap + size.x > room;
    if (w.newLine || full) line = &lines.emplace_back();
    // A word that opens a line drops the gap before it, so spaces at a wrap don't push the line
    // off centre.
    const float x = line->words.empty() ? 0 : line->width + gap;
    line->words.push_back({&w, x, size.x, size.y});
    line->width = x + size.x;
    line->height = std::max(line->height, size.y);
  }
  float total = 0;
  for (const Line& l : lines) total += l.height;
  // Centres the whole block, so text taller than the rect spills equally above and below.
  float top = (a.y + b.y - total) * 0.5f;
  for (const Line& l : lines) {
    const float left = (a.x + b.x - l.width) * 0.5f;
    for (const Placed& p : l.words)
      list.AddText(font, p.word->px, ImVec2(left + p.x, top + l.height - p.height), ToImColor(text.color),
                   p.word->text.c_str());
    top += l.height;
  }
}

using Textures = std::function<unsigned(const std::string&)>;

// Layers one widget: a body, then the slider, then its text over both. The body is the first match
// among image, button, touch key and touch stick; the colour of a slider's image goes to its
// filled track instead.
void DrawWidget(ImDrawList& list, const UiRect& ui, const Mapping& m, const std::vector<const Button*>& pressed,
                const Textures& textures) {
  const GameObject& g = ui.gameObject();
  const Rect rect = ui.screenRect();
  ImVec2 a, b;
  m.Corners(rect, a, b);
  auto button = g.GetComponent<Button>();
  // Held buttons are matched by address, so the pressed list must hold the same component objects
  // the scene does.
  const bool held = button && std::find(pressed.begin(), pressed.end(), button.Get()) != pressed.end();
  const float shade = held ? 0.6f : (button && !button->interactable ? 0.5f : 1.0f);
  auto slider = g.GetComponent<Slider>();
  auto image = g.GetComponent<engine::Image>();
  // A disabled image counts as absent, so a button underneath shows its plain face and a slider
  // its default fill colour.
  if (image && !image->enabled()) image = {};
  if (image && !slider) {
    float fill = 1;
    if (image->imageType == ImageType::Filled) {
      // Filled from the left edge across.
      fill = image->fillAmount();
      // The same fraction narrows the quad and the texture's u range, so the picture is cropped,
      // not squeezed: at 0.25 a 200 px wide image draws 50 px showing its left quarter.
      b.x = a.x + (b.x - a.x) * fill;
    }
    // A texture of 0, from an empty sprite name or a failed load, selects the plain coloured rect
    // below.
    const unsigned texture = image->sprite.empty() ? 0 : textures(image->sprite);
    if (b.x > a.x && texture)
      list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), a, b, ImVec2(0, 0), ImVec2(fill, 1),
                    ToImColor(image->color, shade));
    else if (b.x > a.x)
      list.AddRectFilled(a, b, ToImColor(image->color, shade));
  } else if (button) {
    list.AddRectFilled(a, b, ToImColor({0.85f, 0.85f, 0.85f, 1}, shade));
  } else if (auto key = g.GetComponent<TouchButton>()) {
    // An on-screen key: a see-through disc, brighter while held.
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    list.AddCircleFilled(c, std::min(b.x - a.x, b.y - a.y) * 0.5f, ToImColor({1, 1, 1, key->pressed() ? 0.6f : 0.3f}));
  } else if (auto stick = g.GetComponent<TouchStick>(); stick && stick->enabled()) {
    // An on-screen stick: a see-through base filling its rect, the knob where the stick points.
    const float base = std::min(b.x - a.x, b.y - a.y) * 0.5f;
    list.AddCircleFilled(ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), base, ToImColor({1, 1, 1, 0.25f}));
    // Worked out in engine units with y up, then mapped, so pushing the stick up moves the knob up
    // on screen.
    const Vec2 knob = rect.center() + stick->value() * stick->RimFor(std::min(rect.width, rect.height) * 0.5f);
    list.AddCircleFilled(m.Point(knob), base * 0.4f, ToImColor({1, 1, 1, stick->held() ? 0.75f : 0.55f}));
  }
  if (slider) {
    // The same test as in HandleCentre; the two must agree or the handle would leave the track. A
    // square rect counts as horizontal.
    const bool across = rect.width >= rect.height;
    const Vec2 c = rect.center();
    // A 200 by 20 slider gets a track 6 thick, centred on the rect, and a handle 10 wide and 20
    // high.
    const float thick = (across ? rect.height : rect.width) * 0.3f;
    const Rect track = across ? Rect{rect.x, c.y - thick / 2, rect.width, thick}
                              : Rect{c.x - thick / 2, rect.y, thick, rect.height};
    ImVec2 ta, tb;
    m.Corners(track, ta, tb);
    list.AddRectFilled(ta, tb, ToImColor({0.35f, 0.35f, 0.35f, 1}));
    const Vec2 h = UiRenderer::HandleCentre(*slider);
    // The track up to the handle, in the slider's image colour: a bar that shows how full it is.
    const Rect filled = across ? Rect{track.x, track.y, h.x - track.x, track.height}
                               : Rect{track.x, track.y, track.width, h.y - track.y};
    m.Corners(filled, ta, tb);
    const Color fillColour = image ? image->color : Color{0.45f, 0.70f, 0.95f, 1};
    if (filled.width > 0 && filled.height > 0) list.AddRectFilled(ta, tb, ToImColor(fillColour));
    // One the player cannot move is a gauge (health, hunger): it has no handle to grab.
    if (slider->interactable) {
      const float r = (across ? rect.height : rect.width) * 0.5f;
      ImVec2 ha, hb;
      m.Corners({h.x - r / 2, h.y - r, r, 2 * r}, ha, hb);
      // An upright slider replaces the corners with a handle turned on its side, spanning the
      // rect's width.
      if (!across) m.Corners({h.x - r, h.y - r / 2, 2 * r, r}, ha, hb);
      list.AddRectFilled(ha, hb, ToImColor({0.95f, 0.95f, 0.95f, 1}));
    }
  }
  if (auto text = g.GetComponent<Text>(); text && text->enabled()) DrawText(list, *text, rect, m);
}

// Items are drawn in pass order. Their rects already count y downwards, so they are scaled without
// the flip that Mapping does.
void DrawGui(ImDrawList& list, const GuiPass& pass, float sx, float sy) {
  for (const GuiItem& item : pass.items) {
    const ImVec2 a(item.rect.x * sx, item.rect.y * sy), b((item.rect.x + item.rect.width) * sx, (item.rect.y + item.rect.height) * sy);
    const ImVec2 ca(item.clip.x * sx, item.clip.y * sy), cb((item.clip.x + item.clip.width) * sx, (item.clip.y + item.clip.height) * sy);
    // A clip rect without area means no clipping, not that the item is hidden.
    const bool clipped = item.clip.width > 0 && item.clip.height > 0;
    if (clipped) list.PushClipRect(ca, cb, true);
    const Color& ink = item.style.textColor;
    if (item.kind == GuiKind::Button) {
      // A face the label reads on: light under dark text, dark under light text.
      const bool darkInk = 0.3f * ink.r + 0.59f * ink.g + 0.11f * ink.b < 0.5f;
      list.AddRectFilled(a, b, darkInk ? IM_COL32(215, 215, 220, 235) : IM_COL32(60, 60, 70, 230), 3);
      list.AddRect(a, b, darkInk ? IM_COL32(90, 90, 100, 255) : IM_COL32(200, 200, 210, 255), 3);
    }
    if (item.kind == GuiKind::Button || item.kind == GuiKind::Label) {
      const float px = static_cast<float>(item.style.fontSize) * sy;
      const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(px, 1e9f, 0, item.label.c_str());
      // Centres a button's label but starts no further left than the button: a 140 px label on a
      // 100 px button would begin at -20, so it begins at 0 and loses its end. Plain labels are
      // left-aligned.
      const float x = item.kind == GuiKind::Button ? std::max(a.x, (a.x + b.x - size.x) * 0.5f) : a.x;
      // A label longer than its button is cut at the button's edge, not drawn over its neighbour.
      list.PushClipRect(a, b, true);
      list.AddText(ImGui::GetFont(), px, ImVec2(x, (a.y + b.y - size.y) * 0.5f), ToImColor(ink), item.label.c_str());
      list.PopClipRect();
    }
    if (clipped) list.PopClipRect();
  }
}

// Light words on a dark box, dark words on a light one.
ImU32 LabelColor(const Color& box) {
  // Green weighs most and blue least: a pure green box scores 0.7152 and gets dark words, a pure
  // blue one 0.0722 and gets light words.
  const float luma = 0.2126f * box.r + 0.7152f * box.g + 0.0722f * box.b;
  return luma < 0.5f ? IM_COL32(242, 242, 242, 255) : IM_COL32(20, 20, 26, 255);
}

// Quads come in drawable pixels with y down and are used unscaled; height only sets the label
// size.
void DrawOverlay(ImDrawList& list, const std::vector<OverlayQuad>& quads, int height) {
  // Words at a phone's reading size for a 720 px height, never so small they cannot be read,
  // shrunk to fit a narrow box.
  const float reading = std::max(10.0f, 22.0f * static_cast<float>(height) / 720.0f);
  ImFont* font = ImGui::GetFont();
  for (const OverlayQuad& q : quads) {
    const ImVec2 a(q.x, q.y), b(q.x + q.width, q.y + q.height);
    list.AddRectFilled(a, b, ToImColor(q.color));
    if (q.label.empty() || q.width <= 0 || q.height <= 0) continue;
    float px = std::min(reading, q.height * 0.6f);
    const float fit = q.width * 0.92f;
    // Text width grows in step with its size, so one scaling is enough: 200 px of text at size 24
    // in a 92 px allowance becomes size 11.04. The width is then measured again for centring.
    if (const float w = font->CalcTextSizeA(px, 1e9f, 0, q.label.c_str()).x; w > fit) px *= fit / w;
    const ImVec2 size = font->CalcTextSizeA(px, 1e9f, 0, q.label.c_str());
    list.PushClipRect(a, b, true);
    list.AddText(font, px, ImVec2((a.x + b.x - size.x) * 0.5f, (a.y + b.y - size.y) * 0.5f), LabelColor(q.color),
                 q.label.c_str());
    list.PopClipRect();
  }
}

}  // namespace

// Makes a separate ImGui context and puts back the one that was current, so other ImGui code in
// the process keeps its own state.
UiRenderer::UiRenderer() {
  IMGUI_CHECKVERSION();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(static_cast<ImGuiContext*>(context_));
  ImGuiIO& io = ImGui::GetIO();
  // Null names stop ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Texts are drawn at many sizes from one atlas: glyphs made large scale down cleanly.
  ImFontConfig font;
  font.SizePixels = 32;
  io.Fonts->AddFontDefault(&font);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  if (previous) ImGui::SetCurrentContext(previous);
}

UiRenderer::~UiRenderer() {
  for (auto& [name, texture] : textures_)
    if (texture) glDeleteTextures(1, &texture);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // The backend's shutdown works on the current context, so this one must be selected first, and
  // shut down before it is destroyed.
  ImGui::SetCurrentContext(static_cast<ImGuiContext*>(context_));
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(static_cast<ImGuiContext*>(context_));
  if (previous && previous != context_) ImGui::SetCurrentContext(previous);
}

// Gives the handle's centre in engine pixels. A rect at x 100, 200 wide, with value 0.25 gives x
// 150 at mid height; an upright slider fills from the bottom. Without a UiRect the result is the
// origin.
Vec2 UiRenderer::HandleCentre(const Slider& slider) {
  auto ui = slider.GetComponent<UiRect>();
  if (!ui) return {0, 0};
  const Rect r = ui->screenRect();
  const float t = slider.normalizedValue();
  if (r.width >= r.height) return {r.x + r.width * t, r.y + r.height * 0.5f};
  return {r.x + r.width * 0.5f, r.y + r.height * t};
}

// Returns the GL texture for a sprite, or 0 if it can't be read. A name with an extension is taken
// relative to the assets folder; a bare "hero" becomes sprites/hero.png.
unsigned UiRenderer::Texture(const Engine& engine, const std::string& sprite) {
  if (auto it = textures_.find(sprite); it != textures_.end()) return it->second;
  const std::filesystem::path name(sprite);
  const std::filesystem::path base = engine.assetsDir().empty() ? std::filesystem::path(WH_ASSETS_DIR) : engine.assetsDir();
  const std::filesystem::path path = name.has_extension() ? base / name : base / "sprites" / (sprite + ".png");
  std::string error;
  const desktop::Image picture = ReadPng(path.string(), error);
  unsigned texture = 0;
  if (picture.width > 0) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No mipmaps are uploaded, so a filter that doesn't use them is required; GL's default
    // minifying filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
  } else {
    Log::Warning("sprite '" + sprite + "' cannot be drawn (" + error + "); its image shows as a plain rect");
  }
  // Failures are stored as 0 too, so a missing file is tried and warned about once, not every
  // frame.
  textures_[sprite] = texture;
  return texture;
}

void UiRenderer::Draw(Engine& engine, int width, int height, const std::vector<const Button*>& pressed,
                      const std::vector<OverlayQuad>& overlay) {
  // Leaves before an ImGui frame is opened, so NewFrame and Render stay paired.
  if (width <= 0 || height <= 0) return;
  ImGui::SetCurrentContext(static_cast<ImGuiContext*>(context_));
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // ImGui requires a positive time step; the shapes drawn here don't depend on its value.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  // ImGui renders the background list before the foreground one, which keeps the overlay above
  // widgets and GUI.
  ImDrawList& list = *ImGui::GetBackgroundDrawList();

  // At least 1, so the scales below don't divide by zero.
  const float screenW = static_cast<float>(std::max(1, engine.screenWidth()));
  const float screenH = static_cast<float>(std::max(1, engine.screenHeight()));
  const Mapping m{width / screenW, height / screenH, static_cast<float>(height)};
  const Textures textures = [&](const std::string& sprite) { return Texture(engine, sprite); };
  for (auto& r : UiRectsInDrawOrder()) DrawWidget(list, *r, m, pressed, textures);
  if (auto* ui = engine.system<UiSystem>()) DrawGui(list, ui->gui().lastPass(), m.sx, m.sy);
  DrawOverlay(*ImGui::GetForegroundDrawList(), overlay, height);

  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace engine::desktop
