#pragma once
// Command line of the wildhollow executable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A scripted press of a headless run: the button on the object at `path` is clicked at the first
// frame at or after `seconds` of real time at which it can be used (after the press before it).
struct Click {
  double seconds = 0;
  std::string path;
};

struct Options {
  bool headless = false;
  int frames = -1;  // -1: until the app quits
  std::string dataDir;
  std::string assetsDir;
  int scene = 0;
  uint32_t seed = 0;  // 0: random
  bool help = false;
  bool dev = false;  // carries the ad test panel
  std::vector<Click> clicks;
  int windowWidth = 1280;
  int windowHeight = 720;
  std::string screenshot;  // a PNG of the last frame; needs a window and --frames
};

// nullopt with a message naming the bad argument when the line cannot be used.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string Usage();
// $XDG_DATA_HOME/wildhollow, else ~/.local/share/wildhollow.
std::string DefaultDataDir();

}  // namespace app
