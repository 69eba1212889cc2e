// Missions: fresh start, resume, advancing and saving, completion, and the guide path they set.
#include "game/gameplay/mission_manager.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/player_controller.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using game::Mission;
using game::MissionManager;
using game::PlayerController;
using game::UIManager;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Stages a MissionManager with a HUD, a player and a ground, then checks what it leaves behind:
// log lines, the saved CurrentMissionIndex, the HUD texts and the two path lines. Apart from the
// test that loads scene text, the tests go through Build, whose commit starts the manager, and
// then read the refs that Build filled in. A saved index must therefore be written before Build.
// Build also clears the navigation mesh, so tests about the path call BakeAndFrame once the target
// and any extra ground are in place.
class Missions : public EngineTest {
 protected:
  // A HUD, a player with its guide path on a baked ground, and `count` missions with ids 10, 11...
  // (the first of them with a target, switched off until its mission starts).
  void Build(int count, bool firstHasTarget = true) {
    auto scene = Stage();
    GameObject& ground = scene.Object("Ground", {.position = {0, -0.5f, 0}});
    ground.AddComponent<NavMeshSurface>()->size = {40, 1, 40};
    GameObject& hud = scene.Object("Hud");
    auto ui = hud.AddComponent<UIManager>();
    ui->missionTitleText = scene.Object("Title", {.parent = &hud}).AddComponent<Text>();
    ui->missionDescriptionText = scene.Object("Description", {.parent = &hud}).AddComponent<Text>();
    GameObject& player = scene.Object("Player", {.tag = "Player", .position = {-10, 0, 0}});
    worldLine = player.AddComponent<LineRenderer>();
    guide = player.AddComponent<PlayerController>();
    guide->mapLine = scene.Object("MapLine").AddComponent<LineRenderer>();
    target = scene.Object("Woodpile", {.active = false, .position = {10, 0, 6}});
    GameObject& m = scene.Object("Missions");
    manager = m.AddComponent<MissionManager>();
    for (int i = 0; i < count; ++i) {
      Mission mission;
      // Ids start at 10 so that an id cannot be mistaken for an index: index 2 must give id 12.
      mission.missionId = 10 + i;
      mission.missionName = "M" + std::to_string(i);
      mission.missionDescription = "do " + std::to_string(i);
      if (i == 0 && firstHasTarget) mission.arrowTarget = target;
      manager->missions.push_back(mission);
    }
    // Cleared just before the commit, so the capture opens with the manager's own start-up lines.
    // Preferences are left alone, which lets a value set before Build reach the manager.
    Log::ClearCapture();
    NavMesh::Clear();
    scene.Commit();
  }
  void BakeAndFrame() {
    // A failed bake ends this helper but not the calling test, which goes on to its own checks.
    ASSERT_TRUE(NavMesh::Build());
    Frames(1);
  }
  static std::vector<std::string> MissionLog() {
    std::vector<std::string> out;
    // "ission" matches both "Mission" and "mission". The leading spaces in the expected texts are
    // part of the logged lines.
    for (const LogLine& l : Log::Captured())
      if (l.level == LogLevel::Info && l.text.find("ission") != std::string::npos) out.push_back(l.text);
    return out;
  }
  std::string title() const { return UIManager::Instance->missionTitleText->text; }

  Ref<MissionManager> manager;
  Ref<PlayerController> guide;
  Ref<LineRenderer> worldLine;
  Ref<GameObject> target;
};

TEST_F(Missions, AFreshStartSavesAndStartsTheFirstMission) {
  Build(3);
  // The order matters here: index 0 is saved before the first mission is started.
  EXPECT_THAT(MissionLog(), ElementsAre("Starting fresh, beginning from Mission 0", " Mission progress saved: 0",
                                        " Mission started: M0"));
  // The default of -1 tells a missing key from a saved 0.
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 0);
  EXPECT_EQ(title(), "M0");
  EXPECT_EQ(UIManager::Instance->missionDescriptionText->text, "do 0");
  EXPECT_EQ(manager->GetCurrentMissionId(), 10);
  EXPECT_TRUE(target->activeSelf()) << "the target is switched on when its mission starts";
}

TEST_F(Missions, ASavedIndexResumesThatMissionWithoutRewritingIt) {
  Prefs::SetInt("CurrentMissionIndex", 2);
  Build(5);
  // The exact list has no "progress saved" line, so a resume that wrote the index through the
  // logged save would fail here, even though the value would be the same.
  EXPECT_THAT(MissionLog(), ElementsAre(" Loaded mission index: 2", " Mission started: M2"));
  EXPECT_EQ(manager->GetCurrentMissionId(), 12);
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 2);
}

struct EndCase {
  const char* name;
  int saved;  // -2: no key
  int count;
  // Compared before and after CompleteMission, so a completion that logs a mission line fails the
  // case.
  std::vector<std::string> log;
  int keyAfter;
};
class MissionEnds : public Missions, public testing::WithParamInterface<EndCase> {};
TEST_P(MissionEnds, NoMissionBecomesCurrentAndCompletingDoesNothing) {
  const EndCase& c = GetParam();
  // Written before Build because the manager reads the key during the commit; -2 skips the write
  // and leaves a fresh start.
  if (c.saved != -2) Prefs::SetInt("CurrentMissionIndex", c.saved);
  Build(c.count);
  EXPECT_EQ(MissionLog(), c.log);
  EXPECT_EQ(manager->GetCurrentMissionId(), -1);
  manager->CompleteMission();
  EXPECT_EQ(MissionLog(), c.log) << "nothing to complete";
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), c.keyAfter);
}
// An index equal to the count means everything is done. The empty list reaches that state at index
// 0, and its key ends at 0 although no "progress saved" line is expected. A negative index is
// loaded and kept, but starts nothing.
const EndCase kEnds[] = {
    {"AllAlreadyDone", 5, 5, {" Loaded mission index: 5", " All missions were already completed!"}, 5},
    {"EmptyListOnAFreshStart", -2, 0, {"Starting fresh, beginning from Mission 0", " All missions completed!"}, 0},
    {"NegativeIndex", -4, 3, {" Loaded mission index: -4"}, -4},
};
INSTANTIATE_TEST_SUITE_P(Saved, MissionEnds, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(Missions, CompletingAdvancesAndTheLastStaysCurrentEvenWhenCompletedAgain) {
  // With five missions, the first completion moves index 3 to 4, which is id 14. The second saves
  // 5, the value a later start reads as "already completed", while the current mission remains
  // index 4.
  Prefs::SetInt("CurrentMissionIndex", 3);
  Build(5);
  manager->CompleteMission();
  EXPECT_EQ(manager->GetCurrentMissionId(), 14);
  Log::ClearCapture();
  manager->CompleteMission();
  EXPECT_THAT(MissionLog(), ElementsAre(" Mission complete: M4", " All missions completed!"));
  EXPECT_EQ(Prefs::GetInt("CurrentMissionIndex", -1), 5);
  EXPECT_EQ(manager->GetCurrentMissionId(), 14) << "the last mission stays current";
  EXPECT_TRUE(manager->missions[4].isCompleted);
  Log::ClearCapture();
  // Completion is not guarded against repeats: the same two lines are logged again.
  manager->CompleteMission();
  EXPECT_THAT(MissionLog(), ElementsAre(" Mission complete: M4", " All missions completed!"));
}

TEST_F(Missions, TheGuidePathLeadsToTheTargetAndGoesWithTheMission) {
  Build(2);
  BakeAndFrame();
  const int n = worldLine->positionCount();
  ASSERT_GE(n, 2);
  ASSERT_EQ(guide->mapLine->positionCount(), n) << "one point per corner on both lines";
  for (int i = 0; i < n; ++i) {
    // The map line is a flattened copy of the path: same x at every corner, but a fixed height of
    // 0.05.
    EXPECT_FLOAT_EQ(guide->mapLine->GetPosition(i).y, 0.05f);
    EXPECT_FLOAT_EQ(guide->mapLine->GetPosition(i).x, worldLine->GetPosition(i).x);
  }
  EXPECT_NEAR(worldLine->GetPosition(n - 1).z, 6, 0.3) << "the world line ends at the target";
  EXPECT_FLOAT_EQ(worldLine->startWidth, 0.2f);
  EXPECT_FLOAT_EQ(guide->mapLine->endWidth, 0.5f);

  manager->CompleteMission();
  // No frame has run since CompleteMission, so the call itself must clear the lines.
  EXPECT_EQ(worldLine->positionCount(), 0) << "cleared at once";
  EXPECT_EQ(guide->mapLine->positionCount(), 0);
  // Further frames show that the per-frame update does not draw the old path again.
  Frames(2);
  EXPECT_EQ(worldLine->positionCount(), 0) << "the next mission has no target";
  EXPECT_TRUE(target->activeSelf()) << "a completed mission's target stays on";
}

TEST_F(Missions, APartialPathShowsNoLine) {
  Build(1);
  GameObject& island = Make("Island");
  // The ground ends at x = 20 and the island begins at x = 35, so the bake yields two separate
  // pieces of mesh. Both must exist before BakeAndFrame.
  island.transform().SetPosition({40, -0.5f, 0});
  island.AddComponent<NavMeshSurface>()->size = {10, 1, 10};
  target->transform().SetPosition({40, 0, 0});  // on the mesh, but not reachable from the player
  BakeAndFrame();
  NavMeshPath probe;
  // The probe confirms that the path is partial, so the empty lines below cannot be put down to a
  // path that failed outright.
  NavMesh::CalculatePath(guide->transform().position(), target->transform().position(), NavMesh::AllAreas, probe);
  ASSERT_EQ(probe.status(), NavMeshPathStatus::PathPartial);
  EXPECT_EQ(worldLine->positionCount(), 0);
  EXPECT_EQ(guide->mapLine->positionCount(), 0);
}

TEST_F(Missions, AnUnreachableOrCoincidentTargetShowsNoLine) {
  Build(1);
  target->transform().SetPosition({100, 0, 100});  // off the mesh
  BakeAndFrame();
  EXPECT_EQ(worldLine->positionCount(), 0);
  EXPECT_EQ(guide->mapLine->positionCount(), 0);
  // The target moves without a new bake, so one frame is enough only if the path is worked out
  // again from the current positions.
  target->transform().SetPosition(guide->transform().position());
  Frames(1);
  EXPECT_LT(worldLine->positionCount(), 2) << "fewer than two corners draw nothing";
}

TEST_F(Missions, ASecondManagerRemovesItself) {
  Build(2);
  Ref<MissionManager> first = manager;
  GameObject& extra = Make("MoreMissions");
  Ref<MissionManager> second = extra.AddComponent<MissionManager>();
  Frames(1);
  // A Ref to a destroyed component tests false, which is how the removal shows.
  EXPECT_FALSE(second);
  EXPECT_TRUE(MissionManager::Instance == first);
}

TEST_F(Missions, LoadFromASceneFile) {
  // References are given by object name and may point forward: the HUD names "Title" before that
  // object is listed. The HUD has no description text, and the missions must start and advance
  // without it.
  const char* json = R"({ "objects": [
    { "name": "Hud", "components": [ { "component": "UIManager", "missionTitleText": "Title" } ] },
    { "name": "Title", "components": [ { "component": "Text" } ] },
    { "name": "Player", "components": [ { "component": "LineRenderer" }, { "component": "PlayerController" } ] },
    { "name": "Fire", "active": false },
    { "name": "Missions", "components": [ { "component": "MissionManager", "missions": [
        { "missionId": 0, "missionName": "Gather wood", "missionDescription": "Pick up three logs" },
        { "missionId": 1, "missionName": "Light the fire", "arrowTarget": "Fire" } ] } ] }
  ] })";
  LoadSceneText(json, "game.json");
  ASSERT_TRUE(MissionManager::Instance);
  EXPECT_EQ(MissionManager::Instance->GetCurrentMissionId(), 0);
  EXPECT_EQ(UIManager::Instance->missionTitleText->text, "Gather wood");
  MissionManager::Instance->CompleteMission();
  EXPECT_EQ(UIManager::Instance->missionTitleText->text, "Light the fire");
  EXPECT_TRUE(engine().Find("Fire"));
}

}  // namespace
