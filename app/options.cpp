/*
 * Turns the argument list into Options in one pass from left to right, then checks the
 * combinations that no single argument can show. The first bad argument ends the pass with a
 * message in `error` and an empty result. Numeric values share one range-checked parser. The
 * environment is consulted for the data directory only after the whole line has been accepted.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>

namespace app {
namespace {

// Accepts `text` only when all of it is a number within [min, max], and leaves `out` untouched
// otherwise. "12x" fails because parsing stops at the x, and "", " 5" and "+5" fail because
// from_chars skips neither spaces nor a plus sign.
template <typename T>
bool ParseNumber(const std::string& text, T& out, T min, T max) {
  T v{};
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !(v >= min && v <= max)) return false;  // NaN fails too
  out = v;
  return true;
}

}  // namespace

std::string Usage() {
  return "usage: wildhollow [options]\n"
         "  --headless         run without a window (the default where no display exists)\n"
         "  --frames N         run N frames, then quit cleanly, saving preferences\n"
         "  --data-dir DIR     where preferences and run data live\n"
         "                     (default: $XDG_DATA_HOME/wildhollow or ~/.local/share/wildhollow)\n"
         "  --scene INDEX      start in this build index instead of 0\n"
         "  --seed N           seed the random numbers, for a repeatable run\n"
         "  --assets DIR       read build.json, scenes and templates from DIR\n"
         "  --dev              a development run: the ad test panel over every scene\n"
         "  --click S:PATH     headless script: at S seconds of real time or later, once the press\n"
         "                     before it is done, press the button at object PATH as soon as it\n"
         "                     can be used (e.g. --click 0:Consent/TickPanel/OK); repeatable\n"
         "  --window WxH       the window's size in pixels (default 1280x720)\n"
         "  --screenshot FILE  write the last of the --frames N frames as a PNG (needs a window;\n"
         "                     SDL_VIDEODRIVER=offscreen gives one without a display)\n"
         "  --help             show this text\n";
}

// A variable that is set but empty counts as unset. The last resort is a relative path, so it
// depends on the directory the program is started from.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/wildhollow";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/wildhollow";
  return ".wildhollow";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves `i` onto it, so the loop does not read it again as an
    // option. Any text that is not empty is taken, even if it starts with dashes.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad argument later in the line still gives an error
      // instead of the help.
      o.help = true;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      // The minimum of 0 means the -1 of an endless run comes only from leaving --frames out.
      if (!ParseNumber(v, o.frames, 0, 1'000'000'000)) {
        error = "--frames takes a whole number of frames from 0 up, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--scene") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, o.scene, 0, 1'000'000)) {
        error = "--scene takes a build index from 0 up, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      // The type is spelled out because the literal 0 is an int and would clash with uint32_t in
      // deduction.
      if (!ParseNumber<uint32_t>(v, o.seed, 0, UINT32_MAX)) {
        error = "--seed takes a whole number from 0 to 4294967295, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--dev") {
      o.dev = true;
    } else if (a == "--click") {
      if (!value(v)) return std::nullopt;
      // The first colon splits the value, so the path may hold more of them: "2.5:Menu/A:B" gives
      // 2.5 seconds and the path "Menu/A:B".
      const size_t colon = v.find(':');
      Click c;
      if (colon == std::string::npos || colon + 1 == v.size() ||
          !ParseNumber(v.substr(0, colon), c.seconds, 0.0, 1e9)) {
        error = "--click takes SECONDS:OBJECT-PATH with seconds from 0 up, not '" + v + "'";
        return std::nullopt;
      }
      c.path = v.substr(colon + 1);
      o.clicks.push_back(std::move(c));
    } else if (a == "--window") {
      if (!value(v)) return std::nullopt;
      // "1280x720" splits at index 4 into 1280 and 720. "1280x720x2" is refused, since "720x2" is
      // not wholly a number.
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), o.windowWidth, 64, 16384) ||
          !ParseNumber(v.substr(x + 1), o.windowHeight, 64, 16384)) {
        error = "--window takes WIDTHxHEIGHT in pixels, each from 64 to 16384, not '" + v + "'";
        return std::nullopt;
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--assets") {
      if (!value(o.assetsDir)) return std::nullopt;
    } else {
      error = "unknown argument '" + a + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop so that the order of the two options does not matter.
  if (!o.screenshot.empty() && o.headless) {
    error = "--screenshot needs a window; it cannot be used with --headless";
    return std::nullopt;
  }
  if (!o.screenshot.empty() && o.frames < 0) {
    error = "--screenshot needs --frames N: the picture is of the last frame";
    return std::nullopt;
  }
  // Empty can only mean that --data-dir was absent, because `value` refuses an empty argument.
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
  return o;
}

}  // namespace app
