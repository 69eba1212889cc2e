#pragma once
// The game scene's clock: days and nights of scaled time with saved counts. It drives the sun,
// the second light, sky, ambient light, fog and music, switches the enemy objects on by night and
// off by day, and shows the phase text. State is saved at each phase start and at a reset, always
// with the new phase's full length, so a resumed game starts its phase from the beginning.
#include "engine/engine_api.h"

#include <string>
#include <vector>

namespace game {

class DayNightCycle : public engine::Behaviour {
  WH_COMPONENT(DayNightCycle, engine::Behaviour)
  static inline engine::StaticRef<DayNightCycle> ins;
  static inline engine::StaticEvent<> OnNightStarted;  // a night begins (not a resumed one)
  static inline engine::StaticEvent<> OnDayStarted;    // a day begins (not a resumed one, nor a reset)

  float dayDuration = 120;
  float nightDuration = 25;
  engine::Ref<engine::Light> sunLight;  // required
  engine::Ref<engine::GameObject> light;  // required: active by day
  std::vector<engine::Ref<engine::GameObject>> enemies;
  engine::Ref<engine::Text> cycleText;
  engine::Material daySkybox, nightSkybox, eveningSkybox;  // a material with no name is unset
  engine::AudioClip day, night;
  float timer = 0;  // seconds left in the phase
  bool isDay = true;
  int dayCount = 0;
  int nightCount = 0;

  static constexpr const char* DayKey = "DayCount";
  static constexpr const char* NightKey = "NightCount";
  static constexpr const char* IsDayKey = "IsDay";
  static constexpr const char* TimerKey = "CycleTimer";
  static constexpr float kEveningSeconds = 20;
  static constexpr float kSunIntensity = 3;
  static constexpr float kEveningSunIntensity = 0.5f;
  static constexpr engine::Color kNightAmbient{113 / 255.0f, 107 / 255.0f, 107 / 255.0f, 1};

  bool IsNight() const { return isNight_; }
  // Day 1, saved at once, with the day look and music and the enemies off.
  void ResetCycle();

  void Awake() override;
  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<DayNightCycle>& t);

 private:
  void StartNight();
  void StartDay();
  void ResumeDay();
  void ResumeNight();
  void SetDayState(bool state);
  void UpdateLighting();
  void SaveState();
  void UpdateCycleText();
  static std::string FormatTime(float seconds);
  void PlayMusic(const engine::AudioClip& clip);

  bool isNight_ = false;
};

}  // namespace game
