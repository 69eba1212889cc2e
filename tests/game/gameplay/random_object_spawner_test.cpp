// The spawner: one placement attempt per interval at the next free point in turn, destroyed copies
// freeing their points, attempts used up by absent points and templates, and a paused game.
#include "game/gameplay/random_object_spawner.h"

#include <string>
#include <vector>

#include "support/engine_fixture.h"

using namespace engine;
using namespace game;
using testing_support::EngineTest;

namespace {

// Build lays out points and templates, NextAttempt steps from one timer restart to the next, and
// Filled and Copies show what the attempt did. Slot i of spawnedAtPoints belongs to point i, so
// the expected lists are point numbers.
class Spawner : public EngineTest {
 protected:
  // `points` says which of the spawn points (at x = 0, 5, 10, ...) are set. Every template is a
  // plain object with a renderer, named after the template.
  void Build(const std::vector<bool>& points, const std::vector<std::string>& templates, float interval = 10) {
    auto scene = Stage();
    for (const std::string& t : templates)
      if (!t.empty()) scene.Template(t).AddComponent<MeshRenderer>();
    GameObject& g = scene.Object("Spawner");
    spawner = g.AddComponent<RandomObjectSpawner>();
    spawner->spawnInterval = interval;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!points[i]) {
        // An unset point still takes its place in the list, so later points keep their index and
        // with it their x of 5 * i and their turn of 30 * i degrees.
        spawner->spawnPoints.emplace_back();
        continue;
      }
      const Vec3 at{5.0f * static_cast<float>(i), 0, 0};
      spawner->spawnPoints.emplace_back(scene.Object(
          "Point" + std::to_string(i), {.position = at, .rotation = {0, 30.0f * static_cast<float>(i), 0}}));
    }
    // The templates are looked up after this, once the stage is committed. The list is filled late
    // but in time, because the first attempt comes a whole interval after the start.
    scene.Commit();
    // An empty name stands for an unset entry.
    for (const std::string& t : templates)
      spawner->spawnTemplates.push_back(t.empty() ? Ref<GameObject>() : engine().FindTemplate(t));
  }
  // Steps to the frame of the next placement attempt (where the timer starts again); the frames stepped.
  int NextAttempt() {
    // The timer grows until an attempt sets it back, so a drop from one frame to the next marks
    // the attempt, even one that places nothing. The limit of 2000 frames covers three intervals
    // of 10 s at 60 frames a second.
    float last = spawner->timer;
    return FramesUntil(
        [&] {
          const bool restarted = spawner->timer < last;
          // Has to follow the timer on each frame: held at its first value, which is near 0 just
          // after an attempt, it might never see a lower one.
          last = spawner->timer;
          return restarted;
        },
        2000);
  }
  // The slots that hold a live copy.
  std::vector<int> Filled() const {
    std::vector<int> out;
    // A reference to a destroyed copy tests false, so its slot counts as free without being
    // cleared here.
    for (size_t i = 0; i < spawner->spawnedAtPoints.size(); ++i)
      if (spawner->spawnedAtPoints[i]) out.push_back(static_cast<int>(i));
    return out;
  }
  // Neither the spawner nor its points have a renderer, so each one found is a placed copy.
  size_t Copies() { return engine().FindObjectsOfType<MeshRenderer>().size(); }

  Ref<RandomObjectSpawner> spawner;
};

TEST_F(Spawner, FreePointsFillInTurnAndADestroyedCopyFreesItsPoint) {
  Build({true, true, true}, {"Mushroom"});
  ASSERT_EQ(spawner->spawnedAtPoints.size(), 3u) << "one slot per point, all free";
  Seconds(9.9);
  EXPECT_EQ(Copies(), 0u) << "nothing is placed at once";
  // 9.9 s is 594 frames and 10 s is 600, so 7 more leave one frame for rounding.
  EXPECT_LE(NextAttempt(), 7) << "the first attempt comes 10 s after the start";
  ASSERT_EQ(Filled(), std::vector<int>{0});
  const Transform& first = spawner->spawnedAtPoints[0]->transform();
  EXPECT_EQ(first.position(), Vec3(0, 0, 0));
  EXPECT_NEAR(first.eulerAngles().y, 0, 1e-3);

  EXPECT_NEAR(NextAttempt(), 600, 1) << "one attempt every 10 s";
  EXPECT_EQ(Filled(), (std::vector<int>{0, 1}));
  const Transform& second = spawner->spawnedAtPoints[1]->transform();
  EXPECT_EQ(second.position(), Vec3(5, 0, 0));
  EXPECT_NEAR(second.eulerAngles().y, 30, 1e-3) << "placed with the point's rotation";
  NextAttempt();
  EXPECT_EQ(Filled(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(spawner->nextSpawnIndex, 0);

  // Kept to tell an untouched copy from a replacement, which the count of 3 alone would not show.
  const Ref<GameObject> kept = spawner->spawnedAtPoints[0];
  NextAttempt();
  EXPECT_EQ(Copies(), 3u) << "all points occupied: nothing placed";
  EXPECT_EQ(spawner->nextSpawnIndex, 0) << "the search ends where it started";
  EXPECT_TRUE(spawner->spawnedAtPoints[0] == kept);

  // The index is 0 here: the search passes the occupied point 0, fills 1 and leaves the index at
  // 2.
  Destroy(spawner->spawnedAtPoints[1]);
  NextAttempt();
  EXPECT_EQ(Filled(), (std::vector<int>{0, 1, 2})) << "the freed point 1 is refilled";
  EXPECT_EQ(spawner->nextSpawnIndex, 2);
  EXPECT_EQ(Copies(), 3u);

  // Points 0 and 2 freed: the search starts at 2, so 2 is refilled before 0.
  Destroy(spawner->spawnedAtPoints[0]);
  Destroy(spawner->spawnedAtPoints[2]);
  NextAttempt();
  EXPECT_EQ(Filled(), (std::vector<int>{1, 2}));
  // Filling the last point wraps the index from 2 to 0, where the next attempt finds the other
  // free point.
  EXPECT_EQ(spawner->nextSpawnIndex, 0);
  NextAttempt();
  EXPECT_EQ(Filled(), (std::vector<int>{0, 1, 2}));
}

// `filled` and `next` need the same length, as the loop runs over the first and indexes both.
struct AttemptCase {
  const char* name;
  std::vector<bool> points;
  std::vector<std::string> templates;    // "" is an unset entry
  std::vector<std::vector<int>> filled;  // after each attempt
  std::vector<int> next;                 // nextSpawnIndex after each attempt
};
class Attempts : public Spawner, public testing::WithParamInterface<AttemptCase> {};
TEST_P(Attempts, EachIntervalMakesOneAttemptThatCanBeUsedUp) {
  const AttemptCase& c = GetParam();
  Build(c.points, c.templates);
  for (size_t i = 0; i < c.filled.size(); ++i) {
    NextAttempt();
    EXPECT_EQ(Filled(), c.filled[i]) << "after attempt " << i + 1;
    EXPECT_EQ(spawner->nextSpawnIndex, c.next[i]) << "after attempt " << i + 1;
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}
// In the first case attempt 1 fills point 0, attempt 2 meets the unset point 1 and places nothing,
// and attempt 3 fills point 2. Attempt 4 passes the occupied point 0, is used up at point 1 and
// leaves the index at 2. Missing templates still move the index on; with no points it stays at 0.
const AttemptCase kAttempts[] = {
    {"AnAbsentPointIsPassedByItsOwnAttempt",
     {true, false, true},
     {"Mushroom"},
     {{0}, {0}, {0, 2}, {0, 2}},
     {1, 2, 0, 2}},
    {"AnEmptyTemplateList", {true, true}, {}, {{}, {}, {}}, {1, 0, 1}},
    {"AnUnsetTemplateDrawn", {true, true}, {""}, {{}, {}, {}}, {1, 0, 1}},
    {"NoSpawnPoints", {}, {"Mushroom"}, {{}, {}}, {0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Spawner, Attempts, testing::ValuesIn(kAttempts),
                         [](const testing::TestParamInfo<AttemptCase>& i) { return std::string(i.param.name); });

TEST_F(Spawner, TemplatesAreDrawnFromTheWholeList) {
  std::vector<bool> points(60, true);
  Build(points, {"Mushroom", "Berry"}, 0.1f);
  // 60 points at 0.1 s each take 6 s; the rest is slack.
  Seconds(6.5);
  ASSERT_EQ(Filled().size(), 60u);
  int berries = 0;
  for (const Ref<GameObject>& copy : spawner->spawnedAtPoints)
    berries += copy->name().find("Berry") != std::string::npos;
  // An even draw gives about 30 of 60 with a spread near 4, so the bounds catch a one-sided draw
  // and leave ordinary luck alone.
  EXPECT_GT(berries, 10);
  EXPECT_LT(berries, 50);
}

TEST_F(Spawner, APausedGameStopsTheTimer) {
  Build({true}, {"Mushroom"});
  Seconds(5);
  const float timer = spawner->timer;
  Time::SetTimeScale(0);
  // Three intervals of real time, which would place a copy if the timer ran on unscaled time.
  RealSeconds(30);
  EXPECT_EQ(Copies(), 0u);
  EXPECT_FLOAT_EQ(spawner->timer, timer);
  Time::SetTimeScale(1);
  // 5 + 4.9 s stays just under the interval and the next 0.2 s passes it, so the time before the
  // pause must have been kept.
  Seconds(4.9);
  EXPECT_EQ(Copies(), 0u);
  Seconds(0.2);
  EXPECT_EQ(Copies(), 1u);
}

TEST_F(Spawner, ReadFromASceneFile) {
  auto scene = Stage();
  scene.Template("Mushroom").AddComponent<MeshRenderer>();
  // The template is committed before the load, because the file refers to it by name.
  scene.Commit();
  const char* json = R"({ "objects": [
    { "name": "Glade", "position": [2, 0, 3], "rotation": [0, 90, 0] },
    { "name": "Spawner", "components": [ { "component": "RandomObjectSpawner", "spawnTemplates": ["template:Mushroom"],
        "spawnInterval": 2, "spawnPoints": ["Glade"] } ] }
  ] })";
  LoadSceneText(json, "game.json");
  spawner = engine().Find("Spawner")->GetComponent<RandomObjectSpawner>();
  Seconds(2.1);
  ASSERT_EQ(Filled(), std::vector<int>{0});
  EXPECT_EQ(spawner->spawnedAtPoints[0]->transform().position(), Vec3(2, 0, 3));
  EXPECT_NEAR(spawner->spawnedAtPoints[0]->transform().eulerAngles().y, 90, 1e-3);
}

}  // namespace
