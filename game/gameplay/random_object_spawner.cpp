#include "game/gameplay/random_object_spawner.h"

namespace game {

using engine::Ref;

WH_REGISTER_COMPONENT(RandomObjectSpawner)
void RandomObjectSpawner::Reflect(engine::TypeBuilder<RandomObjectSpawner>& t) {
  WH_FIELDS(t, spawnTemplates, spawnInterval, spawnPoints, spawnedAtPoints, timer, nextSpawnIndex);
}

void RandomObjectSpawner::Start() { spawnedAtPoints.assign(spawnPoints.size(), {}); }

void RandomObjectSpawner::Update() {
  timer += engine::Time::deltaTime();
  if (timer < spawnInterval) return;
  timer = 0;
  TrySpawn();
}

void RandomObjectSpawner::TrySpawn() {
  // The slots, not the list of points, give the count: it is fixed once the spawner has started.
  const int n = static_cast<int>(spawnedAtPoints.size());
  if (n == 0) return;
  nextSpawnIndex = (nextSpawnIndex % n + n) % n;
  for (int k = 0; k < n; ++k) {
    const int i = nextSpawnIndex;
    // A destroyed copy tests absent: its point is free again.
    if (!spawnedAtPoints[i]) {
      SpawnAt(i);
      nextSpawnIndex = (i + 1) % n;
      return;
    }
    nextSpawnIndex = (nextSpawnIndex + 1) % n;
  }
}

void RandomObjectSpawner::SpawnAt(int index) {
  if (spawnTemplates.empty() || index >= static_cast<int>(spawnPoints.size())) return;
  const Ref<engine::GameObject>& point = spawnPoints[index];
  if (!point) return;
  // An unset entry drawn uses the attempt up, as an absent point does.
  const Ref<engine::GameObject>& original =
      spawnTemplates[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(spawnTemplates.size())))];
  if (!original) return;
  const engine::Transform& at = point->transform();
  spawnedAtPoints[index] = engine::Instantiate(*original, at.position(), at.rotation());
}

}  // namespace game
