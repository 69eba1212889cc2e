/*
 * Counts a timer down and swaps day and night when it runs out. Start either resets the cycle or
 * restores the saved phase, and Update then drives everything. A phase change goes through
 * StartNight or StartDay, which count it, save it, dress the scene and raise the event;
 * SetDayState switches the enemies afterwards. ResumeDay and ResumeNight only dress the scene.
 */
#include "game/gameplay/day_night_cycle.h"

#include "game/frontend/ui_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace game {

using engine::AmbientMode;
using engine::Prefs;
using engine::RenderSettings;

WH_REGISTER_COMPONENT(DayNightCycle)
void DayNightCycle::Reflect(engine::TypeBuilder<DayNightCycle>& t) {
  WH_FIELDS(t, dayDuration, nightDuration, sunLight, light, enemies, cycleText, daySkybox, nightSkybox, eveningSkybox,
            day, night, timer, isDay, dayCount, nightCount);
  WH_METHODS(t, ResetCycle);
}

namespace {
// An unnamed material sets no sky at all, as an empty skybox slot does.
void SetSky(const engine::Material& m) {
  if (m.name.empty()) RenderSettings::SetSkybox("");
  else RenderSettings::SetSkybox(m);
}
}  // namespace

void DayNightCycle::Awake() { ins = this; }

void DayNightCycle::Start() {
  // A missing flag reads as 1, so the first run resets. Each save writes 0, so later loads resume
  // unless the flag is set to 1 again.
  if (Prefs::GetInt("ResetCycle", 1) == 1) {
    ResetCycle();
  } else {
    dayCount = Prefs::GetInt(DayKey, 1);
    nightCount = Prefs::GetInt(NightKey, 0);
    isDay = Prefs::GetInt(IsDayKey, 1) == 1;
    timer = Prefs::GetFloat(TimerKey, isDay ? dayDuration : nightDuration);
    if (isDay) ResumeDay();
    else ResumeNight();
    // Switches the enemies to match the restored phase, since resuming raises no event.
    SetDayState(isDay);
  }
  UpdateCycleText();
}

void DayNightCycle::Update() {
  timer -= engine::Time::deltaTime();
  // Holds for the rest of the day once reached: with a day of 120 s, from 100 s in.
  if (timer <= kEveningSeconds && isDay) {
    SetSky(eveningSkybox);  // applied even when empty
    sunLight->intensity = kEveningSunIntensity;
  }
  if (timer <= 0) {
    // The overshoot is dropped: the new phase gets its full length.
    if (isDay) {
      // The phase and timer change before StartNight, because it saves both.
      isDay = false;
      timer = nightDuration;
      StartNight();
    } else {
      isDay = true;
      timer = dayDuration;
      StartDay();
    }
    SetDayState(isDay);
  }
  UpdateLighting();
  UpdateCycleText();
}

void DayNightCycle::StartNight() {
  isNight_ = true;
  ++nightCount;
  SaveState();
  UpdateCycleText();
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  sunLight->intensity = kSunIntensity;
  // With no night sky set, the evening sky stays up.
  if (!nightSkybox.name.empty()) SetSky(nightSkybox);
  RenderSettings::SetAmbientLight(kNightAmbient);
  RenderSettings::SetFog(false);
  // The enemies are still off here: SetDayState follows once this returns.
  OnNightStarted.Raise();
  PlayMusic(night);
}

void DayNightCycle::StartDay() {
  isNight_ = false;
  ++dayCount;
  SaveState();
  UpdateCycleText();
  sunLight->intensity = kSunIntensity;
  RenderSettings::SetAmbientMode(AmbientMode::Skybox);
  RenderSettings::SetFog(true);
  PlayMusic(day);
  if (!daySkybox.name.empty()) SetSky(daySkybox);
  OnDayStarted.Raise();
}

// Restores the look and music of a day already counted, so the count and the saved state stay
// untouched.
void DayNightCycle::ResumeDay() {
  isNight_ = false;
  sunLight->intensity = kSunIntensity;
  RenderSettings::SetAmbientMode(AmbientMode::Skybox);
  RenderSettings::SetFog(true);
  if (!daySkybox.name.empty()) SetSky(daySkybox);
  PlayMusic(day);
}

void DayNightCycle::ResumeNight() {
  isNight_ = true;
  sunLight->intensity = kSunIntensity;
  if (!nightSkybox.name.empty()) SetSky(nightSkybox);
  RenderSettings::SetAmbientLight(kNightAmbient);
  RenderSettings::SetAmbientMode(AmbientMode::Flat);
  RenderSettings::SetFog(false);
  PlayMusic(night);
}

void DayNightCycle::SetDayState(bool state) {
  for (const auto& enemy : enemies)
    if (enemy) enemy->SetActive(!state);
}

// Follows isDay every frame, so a phase change in Update shows in the same frame.
void DayNightCycle::UpdateLighting() {
  if (!sunLight) return;
  sunLight->SetEnabled(isDay);
  light->SetActive(isDay);
}

void DayNightCycle::SaveState() {
  Prefs::SetInt(DayKey, dayCount);
  Prefs::SetInt(NightKey, nightCount);
  Prefs::SetInt(IsDayKey, isDay ? 1 : 0);
  Prefs::SetFloat(TimerKey, timer);
  Prefs::SetInt("ResetCycle", 0);
  Prefs::Save();
}

// Sets every saved value before SaveState, then applies the day look without raising OnDayStarted.
void DayNightCycle::ResetCycle() {
  isDay = true;
  isNight_ = false;
  timer = dayDuration;
  dayCount = 1;
  nightCount = 0;
  SaveState();
  Prefs::SetInt("ResetCycle", 0);
  Prefs::Save();
  ResumeDay();
  SetDayState(true);
}

void DayNightCycle::UpdateCycleText() {
  if (!cycleText) return;
  cycleText->text = isNight_ ? engine::Format("Night# {0}  {1}s", nightCount, FormatTime(timer))
                             : engine::Format("Day# {0}  {1}s", dayCount, FormatTime(timer));
}

// Rounds up, so 19.2 s reads as 20 and the text reaches 0 only when no time is left.
std::string DayNightCycle::FormatTime(float seconds) {
  // Held within the int range before converting; a non-number reads as 0.
  const double up = std::ceil(std::max(0.0f, seconds));
  const int whole = up < static_cast<double>(INT_MAX) ? static_cast<int>(up) : INT_MAX;
  return std::to_string(whole);
}

// Replaces the clip on the HUD's shared source and starts it, so one phase's music takes over from
// the other's.
void DayNightCycle::PlayMusic(const engine::AudioClip& clip) {
  // The HUD and its music source must be in the scene: used without a test.
  engine::AudioSource& music = *UIManager::Instance->musicSource;
  music.clip = clip;
  music.Play();
}

}  // namespace game
