#pragma once
// Refills a set of spawn points: every spawnInterval it places a copy of a random template at the
// next free point, taking the points in turn. A point is free until something placed there is
// destroyed; the spawner is never told, it only looks.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class RandomObjectSpawner : public engine::Behaviour {
  WH_COMPONENT(RandomObjectSpawner, engine::Behaviour)
 public:
  std::vector<engine::Ref<engine::GameObject>> spawnTemplates;  // "template:Name" in scene data
  float spawnInterval = 10;                                     // seconds
  std::vector<engine::Ref<engine::GameObject>> spawnPoints;
  // One slot per spawn point, made on the first frame: what was placed there, if anything.
  std::vector<engine::Ref<engine::GameObject>> spawnedAtPoints;
  float timer = 0;
  int nextSpawnIndex = 0;

  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<RandomObjectSpawner>& t);

 private:
  void TrySpawn();
  void SpawnAt(int index);
};

}  // namespace game
