/*
 * Runs a tree from its first frame to its removal. An axe contact becomes a one-point TakeHit,
 * which splits by treeType: an apple tree pays out the stock drawn in Start, while a normal tree
 * loses health until ChopDown swaps the models, throws the cut parts and the wood, and schedules
 * the object's destruction. isChopped lets the fall happen once, and applesRemaining drives both
 * the apple mesh and the collider. Start has to come before the first hit, as it fills the health,
 * the stock and treeCollider.
 */
#include "game/gameplay/tree_choppable.h"

#include "game/gameplay/player_health.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace game {

using engine::Log;
using engine::Vec3;

WH_REGISTER_RECORD(IntRange)
void IntRange::Reflect(engine::RecordBuilder<IntRange>& r) { WH_FIELDS(r, x, y); }

WH_REGISTER_COMPONENT(TreeChoppable)
void TreeChoppable::Reflect(engine::TypeBuilder<TreeChoppable>& t) {
  WH_FIELDS(t, treeType, maxHealth, standingModel, cuttedModel, woodTemplate, woodSpawnPoints, appleTemplate,
            applesPerHit, totalAppleRange, appleSpawnRadius, appleMeshObject, spawnImpulse, chopSound, fallSound);
  // The cast picks the overload without arguments; the bare name would be ambiguous.
  t.Method("ChopDown", static_cast<void (TreeChoppable::*)()>(&TreeChoppable::ChopDown));
}

void TreeChoppable::Start() {
  treeCollider = GetComponent<engine::Collider>();
  currentHealth = maxHealth;
  if (treeType == TreeType::AppleTree) {
    // The stock is drawn before the visuals are set from it, so a draw of 0 starts the tree with
    // no apple mesh and its collider off.
    applesRemaining = DrawAppleStock();
    UpdateAppleVisuals();
  }
  if (standingModel) standingModel->SetActive(true);
  if (cuttedModel) cuttedModel->SetActive(false);
}

int TreeChoppable::DrawAppleStock() const {
  int lo = totalAppleRange.x, hi = totalAppleRange.y;
  // A range written the wrong way round still means the numbers between its ends.
  if (lo > hi) std::swap(lo, hi);
  // The engine's draw leaves out its upper bound; shift whichever way cannot overflow.
  if (hi < INT_MAX) return engine::Random::Range(lo, hi + 1);
  // For 5 to INT_MAX this draws from 4 to INT_MAX - 1 and adds 1, so both ends can come up.
  if (lo > INT_MIN) return engine::Random::Range(lo - 1, hi) + 1;
  // Reached for the full int range alone, where neither end can be shifted; INT_MAX itself is then
  // not drawn.
  return engine::Random::Range(lo, hi);
}

void TreeChoppable::UpdateAppleVisuals() {
  const bool stocked = applesRemaining > 0;
  if (appleMeshObject) appleMeshObject->SetActive(stocked);
  if (treeCollider) treeCollider->SetEnabled(stocked);
}

void TreeChoppable::TakeHit(int damage, const Vec3& hitPoint, const Vec3& hitNormal) {
  if (treeType == TreeType::AppleTree) {
    if (applesRemaining < 1) {
      Log::Info("[AppleTree] No more apples left!");
    } else {
      // The last payout may be short: with 2 left and 3 per hit, 2 drop and the stock ends at
      // exactly 0.
      const int n = std::min(applesPerHit, applesRemaining);
      DropApples(n);
      applesRemaining -= n;
      Log::Info(engine::Format("[AppleTree] Dropped {0} apples, {1} left.", n, applesRemaining));
      UpdateAppleVisuals();
    }
    if (chopSound.valid()) engine::AudioSource::PlayClipAtPoint(chopSound, transform().position());
    Shake(kAppleShakeDuration, kAppleShakeMagnitude);
    return;
  }
  // A felled tree stays in the scene until its delayed destruction, so late hits must end here.
  if (isChopped) return;
  // In 64 bits: an outsized damage must not wrap a felled tree back to full health.
  currentHealth = static_cast<int>(std::clamp<int64_t>(int64_t{currentHealth} - damage, INT_MIN, INT_MAX));
  if (chopSound.valid()) engine::AudioSource::PlayClipAtPoint(chopSound, transform().position());
  if (currentHealth <= 0) ChopDown(hitPoint, hitNormal);
  else Shake(kTreeShakeDuration, kTreeShakeMagnitude);
}

void TreeChoppable::Shake(float duration, float magnitude) {
  if (auto camera = engine::FindObjectOfType<engine::FollowCamera>()) camera->ShakeCamera(duration, magnitude);
}

void TreeChoppable::ChopDown() { ChopDown(transform().position(), engine::math::kUp); }

void TreeChoppable::ChopDown(const Vec3& hitPoint, const Vec3& hitNormal) {
  if (isChopped) return;
  isChopped = true;
  if (standingModel) standingModel->SetActive(false);
  if (cuttedModel) {
    cuttedModel->SetActive(true);
    for (const auto& body : cuttedModel->GetComponentsInChildren<engine::Rigidbody>()) {
      // A kinematic body ignores forces, so this has to be cleared before the push.
      body->isKinematic = false;
      body->AddForce(-hitNormal * spawnImpulse, engine::ForceMode::Impulse);
    }
  }
  if (fallSound.valid()) engine::AudioSource::PlayClipAtPoint(fallSound, transform().position());
  if (woodTemplate) {
    for (const auto& point : woodSpawnPoints) {
      if (!point) continue;
      const Vec3 at = point->transform().position();
      auto wood = engine::Instantiate(*woodTemplate, at, point->transform().rotation());
      // The blast is centred 0.5 above the spawn point with a radius of 1, so wood placed at the
      // point lies within reach and is pushed away from that centre.
      if (auto body = wood->GetComponent<engine::Rigidbody>())
        body->AddExplosionForce(spawnImpulse, at + Vec3(0, kWoodBlastLift, 0), kWoodBlastRadius);
    }
  }
  if (treeCollider) treeCollider->SetEnabled(false);
  engine::Destroy(gameObject(), kDestroyDelay);
}

void TreeChoppable::DropApples(int count) {
  if (!appleTemplate) return;
  const Vec3 base = transform().position() + Vec3(0, kAppleHeight, 0);
  for (int i = 0; i < count; ++i)
    engine::Instantiate(*appleTemplate, base + engine::Random::insideUnitSphere() * appleSpawnRadius,
                        engine::math::Identity());
}

void TreeChoppable::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("Axe")) return;
  // When the two positions practically coincide the normal is zero, so the cut parts get no push;
  // normalizing a zero vector would give NaNs instead.
  const Vec3 tree = transform().position();
  const Vec3 axe = other.transform().position();
  const Vec3 hitPoint = other.ClosestPoint(tree);
  // Towards the tree: a tree felled by an axe tips back towards it.
  const Vec3 hitNormal = glm::length(tree - axe) < kMinNormalLength ? Vec3(0) : glm::normalize(tree - axe);
  TakeHit(1, hitPoint, hitNormal);
  if (auto health = PlayerHealth::Instance) health->TakeDamage(1);
}

}  // namespace game
