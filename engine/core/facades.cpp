/*
 * Forwards each static call to whichever engine is current at that moment and keeps no state of
 * its own, so an engine must exist before any of these run.
 */
#include "engine/core/facades.h"

namespace engine {
namespace {
Engine& E() { return Engine::Current(); }
}  // namespace

float Time::deltaTime() {
  const auto& t = E().time();
  return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
// Has no fixed-step case: inside FixedUpdate it still gives the whole frame's unscaled time.
float Time::unscaledDeltaTime() { return E().time().unscaledDeltaTime; }
double Time::time() { return E().time().time; }
double Time::unscaledTime() { return E().time().unscaledTime; }
double Time::realtimeSinceStartup() { return E().time().realtimeSinceStartup; }
float Time::fixedDeltaTime() { return E().time().fixedDeltaTime; }
double Time::fixedTime() { return E().time().fixedTime; }
float Time::timeScale() { return E().time().timeScale; }
void Time::SetTimeScale(float scale) { E().SetTimeScale(scale); }
int Time::targetFrameRate() { return E().time().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { E().SetTargetFrameRate(fps); }
float Time::maximumDeltaTime() { return E().time().maximumDeltaTime; }
uint64_t Time::frameCount() { return E().time().frameCount; }

bool SceneManager::LoadScene(int buildIndex) { return E().LoadScene(buildIndex); }
// Still the old index right after LoadScene, since the load waits for the next frame; -1 before
// any scene is active.
int SceneManager::activeSceneIndex() { return E().activeSceneIndex(); }
// Valid build indices run from 0 to this count minus one: with 3 entries, 0 to 2.
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(E().buildList().size()); }

int Prefs::GetInt(std::string_view k, int d) { return E().prefs().GetInt(k, d); }
float Prefs::GetFloat(std::string_view k, float d) { return E().prefs().GetFloat(k, d); }
// Returns its own string, so a later SetString or DeleteKey cannot change the result.
std::string Prefs::GetString(std::string_view k, std::string_view d) { return E().prefs().GetString(k, d); }
void Prefs::SetInt(std::string_view k, int v) { E().prefs().SetInt(k, v); }
void Prefs::SetFloat(std::string_view k, float v) { E().prefs().SetFloat(k, v); }
void Prefs::SetString(std::string_view k, std::string_view v) { E().prefs().SetString(k, v); }
bool Prefs::HasKey(std::string_view k) { return E().prefs().HasKey(k); }
void Prefs::DeleteKey(std::string_view k) { E().prefs().DeleteKey(k); }
void Prefs::DeleteAll() { E().prefs().DeleteAll(); }
bool Prefs::Save() { return E().prefs().Save(); }

NetworkReachability Application::internetReachability() { return E().internetReachability(); }
bool Application::OpenURL(std::string_view url) { return E().OpenURL(url); }
// Only sets a flag: the caller's remaining code still runs, and Run stops early once it sees it.
void Application::Quit() { E().RequestQuit(); }
bool Application::isFocused() { return E().focused(); }
int Application::screenWidth() { return E().screenWidth(); }
int Application::screenHeight() { return E().screenHeight(); }

}  // namespace engine
