// Rules for the three scene files as data, read straight from the files: what no run of a scene
// would show until the wrong moment (a loading screen that would restart the game, an interstitial
// bar that would end a pause, the ad break's time stop on a button, the ad test panel in a build).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

json Read(const std::string& relative) {
  std::ifstream in(std::string(WH_SOURCE_DIR) + "/assets/" + relative);
  EXPECT_TRUE(in) << relative;
  return json::parse(in);
}

struct Placed {
  std::string file, path;
  const json* component;
};

// Every component placed in the build's scenes, with its object's path.
struct Build {
  Build() {
    const json list = Read("build.json");
    for (const auto& file : list.at("scenes")) files.push_back({file.get<std::string>(), Read(file)});
    for (const auto& [file, scene] : files)
      for (const auto& o : scene.at("objects")) {
        if (!o.contains("components")) continue;
        const std::string name = o.value("name", "");
        const std::string path = o.contains("parent") ? o["parent"].get<std::string>() + "/" + name : name;
        for (const auto& c : o["components"]) placed.push_back({file, path, &c});
      }
  }
  std::vector<std::pair<std::string, json>> files;
  std::vector<Placed> placed;
};

void Walk(const json& j, const std::function<void(const json&)>& visit) {
  visit(j);
  if (j.is_structured())
    for (const auto& child : j) Walk(child, visit);
}

TEST(SceneFiles, EveryLoadingAdLoadsAGameOrMenuSceneOfTheBuild) {
  const Build build;
  const size_t scenes = build.files.size();
  int found = 0;
  for (const Placed& p : build.placed) {
    if ((*p.component)["component"] != "LoadingAd") continue;
    ++found;
    ASSERT_TRUE(p.component->contains("scene")) << p.file << " " << p.path << ": the default 0 would restart the app";
    const int scene = (*p.component)["scene"].get<int>();
    EXPECT_GE(scene, 1) << p.file << " " << p.path;
    EXPECT_LT(scene, static_cast<int>(scenes)) << p.file << " " << p.path;
  }
  EXPECT_GE(found, 1);
}

TEST(SceneFiles, NoInterstitialBarOnThePausePanelNoTimeStopOnAnyBindingAndNoAdTestPanel) {
  const Build build;
  std::string pausePanel;
  for (const Placed& p : build.placed)
    if ((*p.component)["component"] == "UIManager") pausePanel = (*p.component).value("PausePanel", "");
  ASSERT_FALSE(pausePanel.empty());
  for (const Placed& p : build.placed) {
    const std::string type = (*p.component)["component"];
    if (type == "InterstitialMatching") {
      EXPECT_FALSE(p.path == pausePanel || p.path.rfind(pausePanel + "/", 0) == 0)
          << p.path << ": its enable would end the pause";
    }
    EXPECT_NE(type, "DemoUi") << p.file << " " << p.path << ": only development runs carry the ad test panel";
    Walk(*p.component, [&](const json& j) {
      if (j.is_object() && j.contains("method")) {
        EXPECT_NE(j["method"], "timestop") << p.file << " " << p.path;
      }
    });
  }
}

}  // namespace
