#pragma once
// The base of everything a Ref can name: scene objects, components and routines.
#include "engine/core/ref.h"

namespace engine {

class Object {
 public:
  Object() : handle_(HandleTable::Add(this)) {}
  virtual ~Object() { HandleTable::Release(handle_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Handle handle() const { return handle_; }
  // False from the moment the object is destroyed (or unloaded), although its memory lives on
  // until the end of the frame.
  bool IsLive() const { return HandleTable::Find(handle_) == this; }

 protected:
  // Marks the object absent for every Ref at once.
  void InvalidateHandle() { HandleTable::Invalidate(handle_); }

 private:
  Handle handle_;
};

template <typename T>
Ref<T>::Ref(T* object) {
  if (object) handle_ = static_cast<const Object*>(object)->handle();
}

template <typename T>
bool Ref<T>::operator==(const T* o) const {
  return o ? handle_ == static_cast<const Object*>(o)->handle() : !IsLive();
}

}  // namespace engine
