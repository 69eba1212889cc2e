#pragma once
// Static access to the running engine's time, scenes, preferences and app services, in the form
// game code calls them.
#include "engine/core/engine.h"

#include <string>
#include <string_view>

namespace engine {

struct Time {
  static float deltaTime();  // scaled; inside a fixed step, the fixed step
  static float unscaledDeltaTime();
  // The clocks are double: a float clock after a day of play resolves only about 8 ms.
  static double time();  // scaled seconds since the game started
  static double unscaledTime();
  static double realtimeSinceStartup();
  static float fixedDeltaTime();
  static double fixedTime();
  static float timeScale();
  // From the next frame on: a frame's time scale is fixed when it begins, so the frame that sets
  // it keeps its deltaTime, fixed steps and scaled waits (timeScale() reads the new value at once).
  // A negative scale is held at 0.
  static void SetTimeScale(float scale);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static float maximumDeltaTime();
  static uint64_t frameCount();
};

struct SceneManager {
  static bool LoadScene(int buildIndex);
  static int activeSceneIndex();
  static int sceneCountInBuildSettings();
};

struct Prefs {
  static int GetInt(std::string_view key, int defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  static bool Save();
};

struct Application {
  static NetworkReachability internetReachability();
  static bool OpenURL(std::string_view url);
  static void Quit();
  static bool isFocused();
  static int screenWidth();
  static int screenHeight();
};

}  // namespace engine
