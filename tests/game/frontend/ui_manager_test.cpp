// The HUD: its display contract, creation, first frame, pause and resume.
#include "game/frontend/ui_manager.h"

#include "support/engine_fixture.h"

#include <string>

using namespace engine;
using game::UIManager;
using testing_support::EngineTest;

namespace {

// A HUD wired as the game scene wires it, built the way a scene load builds it.
class Hud : public EngineTest {
 protected:
  // Builds the canvas, the HUD and the objects it refers to, and keeps refs to the parts the tests
  // inspect. Each call replaces ui and the other refs, so a test that builds twice must copy the
  // old ref first. With withWidgets false the bars and texts stay unset, while the buttons, the
  // pause panel and the audio sources are still wired.
  Ref<UIManager> Build(bool withWidgets = true) {
    auto scene = Stage();
    GameObject& canvas = scene.Object("Canvas");
    ui = canvas.AddComponent<UIManager>();
    auto text = [&](const char* name) { return scene.Object(name, {.parent = &canvas}).AddComponent<Text>(); };
    auto slider = [&](const char* name) { return scene.Object(name, {.parent = &canvas}).AddComponent<Slider>(); };
    GameObject& pickup = scene.Object("Pickup", {.parent = &canvas});
    pickupButton = pickup.AddComponent<Button>();
    ui->PickupButton = pickup;
    GameObject& fire = scene.Object("Fire", {.parent = &canvas});
    fireButton = fire.AddComponent<Button>();
    ui->FireButton = fire;
    ui->PausePanel = scene.Object("Pause", {.parent = &canvas, .active = false});
    GameObject& audio = scene.Object("Audio");
    sfx = audio.AddComponent<AudioSource>();
    sfx2 = audio.AddComponent<AudioSource>();
    // The unset entry sits between two real sources, so sfx2 gets its volume only if the HUD skips
    // a null entry and goes on through the list.
    ui->soundSources = {sfx, Ref<AudioSource>(), sfx2};
    ui->musicSource = audio.AddComponent<AudioSource>();
    if (withWidgets) {
      ui->healthSlider = slider("Health");
      ui->healthText = text("HealthText");
      ui->hungerSlider = slider("Hunger");
      ui->hungerText = text("HungerText");
      ui->appleText = text("Apples");
      ui->woodText = text("Wood");
      ui->fireProgressSlider = slider("FireBar");
      ui->fireProgressText = text("FireText");
      ui->missionTitleText = text("Title");
      ui->missionDescriptionText = text("Description");
    }
    // Wiring must be finished before this call. The tests read the results of creation and of the
    // first frame as soon as Build returns: hidden buttons, set volumes, a duplicate HUD already
    // destroyed.
    scene.Commit();
    return ui;
  }
  Ref<UIManager> ui;
  Ref<Button> pickupButton, fireButton;
  Ref<AudioSource> sfx, sfx2;
};

TEST_F(Hud, DisplayOperationsWriteBarsAndTextsMaximumFirst) {
  Build();
  ui->UpdateHealth(0, 100);
  EXPECT_EQ(ui->healthSlider->maxValue(), 100);
  EXPECT_EQ(ui->healthSlider->value(), 0);
  EXPECT_EQ(ui->healthText->text, "0 / 100");
  ui->UpdateHunger(75, 100);  // a bar at maximum 1 would hold 75 down to 1 if the value went first
  EXPECT_EQ(ui->hungerSlider->value(), 75);
  EXPECT_EQ(ui->hungerText->text, "75 / 100");
  // A negative value reaches the text unchanged instead of being clamped to 0, and 12000 is
  // written without a thousands separator.
  ui->UpdateHealth(-3, 12000);
  EXPECT_EQ(ui->healthText->text, "-3 / 12000") << "plain decimal, leading minus";
  ui->UpdateApples(0);
  EXPECT_EQ(ui->appleText->text, "Apples # 0");
  ui->UpdateWood(12);
  EXPECT_EQ(ui->woodText->text, "Wood # 12");
  ui->UpdateFireProgress(3, 10);
  EXPECT_EQ(ui->fireProgressSlider->maxValue(), 10);
  EXPECT_EQ(ui->fireProgressSlider->value(), 3);
  EXPECT_EQ(ui->fireProgressText->text, "3 / 10");
  ui->UpdateMissionText("Gather wood", "Chop three logs");
  EXPECT_EQ(ui->missionTitleText->text, "Gather wood");
  EXPECT_EQ(ui->missionDescriptionText->text, "Chop three logs");
  // Leaving out the description must clear it, or "Chop three logs" would stay on screen under the
  // new title.
  ui->UpdateMissionText("Light the fire");
  EXPECT_EQ(ui->missionTitleText->text, "Light the fire");
  EXPECT_EQ(ui->missionDescriptionText->text, "");
}

// Health treats its bar and its text as independent, while fire progress treats the bar as a
// condition for the text. The steps below set one widget at a time to pin down that difference.
TEST_F(Hud, UnsetWidgetsAreSkippedEachOnItsOwn) {
  Build(false);
  EXPECT_NO_THROW({
    ui->UpdateHealth(1, 2);
    ui->UpdateHunger(1, 2);
    ui->UpdateApples(1);
    ui->UpdateWood(1);
    ui->UpdateFireProgress(1, 2);
    ui->UpdateMissionText("t", "d");
  });

  ui->healthText = Make("HealthText").AddComponent<Text>();
  ui->UpdateHealth(40, 100);
  EXPECT_EQ(ui->healthText->text, "40 / 100") << "the text does not need the bar";

  ui->fireProgressText = Make("FireText").AddComponent<Text>();
  // The marker text makes a skipped write visible: had the HUD written the text without its bar,
  // "3 / 10" would have replaced it.
  ui->fireProgressText->text = "before";
  ui->UpdateFireProgress(3, 10);
  EXPECT_EQ(ui->fireProgressText->text, "before") << "without the fire bar not even the text is written";
  ui->fireProgressSlider = Make("FireBar").AddComponent<Slider>();
  ui->fireProgressText = Ref<Text>();
  ui->UpdateFireProgress(3, 10);
  EXPECT_EQ(ui->fireProgressSlider->value(), 3) << "the bar alone still updates";

  // The frame after this call lets the destruction complete, so the HUD then meets a ref that
  // still names an object but no longer a live one.
  Destroy(ui->healthText->gameObject());
  Frames(1);
  EXPECT_NO_THROW(ui->UpdateHealth(1, 2)) << "a destroyed widget counts as unset";
}

TEST_F(Hud, CreationCachesAndHidesBothButtonsAndPickupFollowsShowAndHide) {
  Build();
  EXPECT_FALSE(ui->PickupButton->activeSelf());
  EXPECT_FALSE(ui->FireButton->activeSelf());
  EXPECT_TRUE(ui->_pickupBtn == pickupButton);
  EXPECT_TRUE(ui->_fireBtn == fireButton);

  ui->ShowPickup({});
  EXPECT_TRUE(ui->PickupButton->activeSelf()) << "shown with no item";
  ui->HidePickup();
  EXPECT_FALSE(ui->PickupButton->activeSelf());
  // HoldsReference is stricter than a plain truth test, which is also false for a destroyed
  // object. Here it shows that no item reference is left behind at all.
  EXPECT_FALSE(ui->currentItem.HoldsReference());
}

TEST_F(Hud, HideFireHidesTheButtonAndDropsOnlyTheListenersCodeAdded) {
  Build();
  int codeClicks = 0;
  // Creation hid this button, so it is shown again first; otherwise the hidden check below would
  // pass even if HideFire did nothing.
  ui->FireButton->SetActive(true);
  fireButton->onClick.AddListener([&] { ++codeClicks; });
  // This is the second kind of click handler, the kind a scene stores as data: a target, a
  // component type and a method name. It is never invoked here and just has to survive, while the
  // listener added from code must go.
  fireButton->onClick.bindings().push_back({ui->PausePanel, &UIManager::StaticType(), "Resume", {}});
  ui->HideFire();
  EXPECT_FALSE(ui->FireButton->activeSelf());
  EXPECT_EQ(fireButton->onClick.listenerCount(), 0u);
  EXPECT_EQ(fireButton->onClick.bindings().size(), 1u) << "the scene's bindings stay";

  // A fire button with no click component: HideFire leaves it as it is.
  GameObject& bare = Make("BareFire");
  // The object and its cached button component are replaced together. Leaving the old component in
  // _fireBtn would still give HideFire a button to work with.
  ui->FireButton = bare;
  ui->_fireBtn = Ref<Button>();
  ui->HideFire();
  EXPECT_TRUE(bare.activeSelf());
}

TEST_F(Hud, ASecondHudLeavesTheFirstInPlaceHidesItsOwnButtonsAndGoes) {
  Build();
  // The second Build overwrites ui, so the first HUD's ref is saved here for the comparison with
  // Instance.
  Ref<UIManager> first = ui;
  Build();
  Ref<UIManager> second = ui;
  EXPECT_TRUE(UIManager::Instance == first);
  EXPECT_FALSE(second) << "its object was destroyed at the end of its first frame";
  EXPECT_TRUE(UIManager::Instance == first);
}

// The static Instance outlives the scene and keeps naming the destroyed HUD. A new HUD must
// therefore ask whether that object is alive, not whether a reference is held, or it would take
// itself for a duplicate.
TEST_F(Hud, TheNextScenesHudTakesThePlaceOfAnUnloadedOne) {
  Build();
  Ref<UIManager> old = ui;
  Destroy(old->gameObject());
  Frames(1);
  EXPECT_TRUE(UIManager::Instance.HoldsReference()) << "never cleared";
  EXPECT_FALSE(UIManager::Instance) << "but it names a destroyed HUD";
  Build();
  EXPECT_TRUE(UIManager::Instance == ui);
}

// One row of stored volumes and the volumes expected on the sources. The sound and music fields
// are ignored when stored is false, because the keys are then never written.
struct VolumeCase {
  const char* name;
  bool stored;
  float sound, music;
  float heardSound, heardMusic;
};
class HudVolumes : public Hud, public testing::WithParamInterface<VolumeCase> {};

TEST_P(HudVolumes, TheFirstFrameSetsEveryEffectSourceAndTheMusicFromThePreferences) {
  const VolumeCase& c = GetParam();
  // The preferences have to be written before Build, since the HUD reads them during the first
  // frame that Build runs.
  if (c.stored) {
    Prefs::SetFloat("Sound", c.sound);
    Prefs::SetFloat("Music", c.music);
  }
  Build();
  EXPECT_FLOAT_EQ(sfx->volume(), c.heardSound);
  EXPECT_FLOAT_EQ(sfx2->volume(), c.heardSound) << "an unset entry before it is skipped";
  EXPECT_FLOAT_EQ(ui->musicSource->volume(), c.heardMusic);
  EXPECT_FALSE(Prefs::HasKey("Sound") && !c.stored) << "the HUD never writes them";
}
// An absent key and a stored 0 must give different results: the first plays at 1, the second stays
// silent. A fallback that treated 0 as "not set" would fail the last row.
const VolumeCase kVolumes[] = {
    {"FreshInstallPlaysAtOne", false, 0, 0, 1, 1},
    {"StoredValues", true, 0.3f, 0.6f, 0.3f, 0.6f},
    {"StoredSilence", true, 0, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Prefs, HudVolumes, testing::ValuesIn(kVolumes),
                         [](const testing::TestParamInfo<VolumeCase>& i) { return std::string(i.param.name); });

TEST_F(Hud, PauseThenResumeLeavesTheTimeScaleAtOne) {
  Build();
  // A scale other than 1 is needed here: if Resume restored the earlier scale, the result would be
  // 0.5 instead of 1.
  Time::SetTimeScale(0.5f);
  ui->Pause();
  EXPECT_EQ(Time::timeScale(), 0);
  EXPECT_TRUE(ui->PausePanel->activeSelf());
  ui->Resume();
  EXPECT_EQ(Time::timeScale(), 1) << "no memory of the scale before the pause";
  EXPECT_FALSE(ui->PausePanel->activeSelf());
}

TEST_F(Hud, PauseWithoutItsPanelStillStopsTimeAndEndsAtThePanelStep) {
  Build();
  ui->PausePanel = Ref<GameObject>();
  Button& pause = *Make("PauseButton").AddComponent<Button>();
  // Pause is reached through a click binding instead of a direct call, so its failure is caught
  // and logged under the canvas's name. The time scale of 0 shows that time is stopped before the
  // panel is touched.
  pause.onClick.bindings().push_back({ui->gameObject(), &UIManager::StaticType(), "Pause", {}});
  Log::ClearCapture();
  pause.Click();
  EXPECT_EQ(Time::timeScale(), 0);
  EXPECT_TRUE(Logged(LogLevel::Error, "UIManager.Pause on 'Canvas' failed")) << "the frame loop reports the missing panel";
}

TEST_F(Hud, LoadsFromASceneFileWithItsMembersNames) {
  // Children are addressed by path, as in "Canvas/Wood", and "Sfx#1" picks the second AudioSource
  // on the Sfx object where plain "Sfx" picks the first. Members left out of the file, such as the
  // health widgets, stay unset.
  const char* json = R"({ "objects": [
    { "name": "Canvas", "components": [ { "component": "UIManager", "woodText": "Canvas/Wood",
        "PickupButton": "Canvas/Pickup", "PausePanel": "Canvas/Pause", "soundSources": ["Sfx", "Sfx#1"],
        "musicSource": "Music", "timeToLoad": 2.5 } ] },
    { "name": "Wood", "parent": "Canvas", "components": [ { "component": "Text" } ] },
    { "name": "Pickup", "parent": "Canvas", "components": [ { "component": "Button" } ] },
    { "name": "Pause", "parent": "Canvas", "active": false },
    { "name": "Sfx", "components": [ { "component": "AudioSource" }, { "component": "AudioSource" } ] },
    { "name": "Music", "components": [ { "component": "AudioSource" } ] }
  ] })";
  LoadSceneText(json, "game.json");
  ASSERT_TRUE(UIManager::Instance);
  UIManager& hud = *UIManager::Instance;
  EXPECT_FLOAT_EQ(hud.timeToLoad, 2.5f);
  EXPECT_FALSE(hud.PickupButton->activeSelf());
  ASSERT_EQ(hud.soundSources.size(), 2u);
  // The size alone would also be 2 if both names resolved to the first source, so the two entries
  // are compared with each other.
  EXPECT_FALSE(hud.soundSources[0] == hud.soundSources[1]) << "two sources of one object";
  hud.UpdateWood(3);
  EXPECT_EQ(hud.woodText->text, "Wood # 3");
}

}  // namespace
