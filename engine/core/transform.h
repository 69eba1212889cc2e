/*
 * Stores only local values and the links between objects; world values are computed on each read
 * by walking up the parents, and nothing is cached. Moving a parent therefore moves its
 * descendants without touching them, and a world read costs more the deeper the object lies. Use
 * SetParent to change the hierarchy, because it updates parent_ and both child lists together.
 */
#pragma once
// Position, rotation and scale of a scene object, relative to its parent.
#include "engine/math/math.h"

#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  const std::vector<Transform*>& children() const { return children_; }
  // Looks at direct children only and returns the first with that name, or null.
  Transform* Find(std::string_view childName) const;
  Transform& root();
  bool IsChildOf(const Transform& other) const;  // also true for itself

  // With keepWorld the object stays where it is in the world; else its local values are kept.
  void SetParent(Transform* parent, bool keepWorld = true);

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p) { localPosition_ = p; }
  // Normalised so that repeated small changes do not let rounding errors build up.
  void SetLocalRotation(const Quat& r) { localRotation_ = glm::normalize(r); }
  void SetLocalScale(const Vec3& s) { localScale_ = s; }
  Vec3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& e) { localRotation_ = math::Euler(e); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& r);
  void SetPositionAndRotation(const Vec3& p, const Quat& r);
  Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
  void SetEulerAngles(const Vec3& e) { SetRotation(math::Euler(e)); }

  Vec3 forward() const { return rotation() * math::kForward; }
  Vec3 right() const { return rotation() * math::kRight; }
  Vec3 up() const { return rotation() * math::kUp; }

  enum class Space { Self, World };
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  // In Self space the delta is rotated but not scaled, so a delta of length 1 moves the object one
  // world unit.
  void Translate(const Vec3& delta, Space space = Space::Self);
  void LookAt(const Vec3& worldPoint, const Vec3& up = math::kUp);

  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  // Leaves out position and scale, so the length is kept, unlike with TransformPoint.
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }

 private:
  friend class GameObject;
  friend class Engine;
  GameObject& owner_;
  Transform* parent_ = nullptr;
  // Plain pointers that do not own the children, in the order they were attached.
  std::vector<Transform*> children_;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
};

}  // namespace engine
