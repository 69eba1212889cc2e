#pragma once
// Statics of the game: instance handles (`static inline StaticRef<UIManager> Instance;`) and
// static events (night started, day started). They belong to one engine: when an engine ends,
// every StaticRef is emptied and every StaticEvent loses its subscribers, so nothing set in one
// run (or one test) reaches the next. Within one run nothing clears them, scene loads included.
//
// A StaticValue is a plain value of the run (a flag, a time mark, a callback); the ending engine
// puts its construction value back.
//
// A StaticEvent raised with no subscriber does nothing; handlers run synchronously, in the order
// they subscribed, from a copy of the list taken when the event is raised.
#include "engine/core/ref.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
// Every static of the game links itself into one list, which the ending engine walks.
class EngineStatic {
 public:
  // Called by the engine as it ends, after its objects' destroy steps.
  static void ClearAll();

 protected:
  EngineStatic();
  EngineStatic(const EngineStatic&) : EngineStatic() {}
  EngineStatic& operator=(const EngineStatic&) { return *this; }
  virtual ~EngineStatic();
  virtual void ClearForNextEngine() = 0;

 private:
  EngineStatic* prev_ = nullptr;
  EngineStatic* next_ = nullptr;
};
}  // namespace detail

template <typename T>
class StaticRef : public Ref<T>, private detail::EngineStatic {
 public:
  StaticRef() = default;
  StaticRef(const StaticRef&) = default;
  StaticRef(const Ref<T>& r) : Ref<T>(r) {}
  StaticRef(T* object) : Ref<T>(object) {}
  StaticRef& operator=(const StaticRef&) = default;
  StaticRef& operator=(const Ref<T>& r) {
    Ref<T>::operator=(r);
    return *this;
  }
  StaticRef& operator=(T* object) { return *this = Ref<T>(object); }

 private:
  void ClearForNextEngine() override { this->Reset(); }
};

template <typename T>
class StaticValue : private detail::EngineStatic {
 public:
  StaticValue() : initial_(), value_() {}
  StaticValue(T initial) : initial_(initial), value_(std::move(initial)) {}
  StaticValue(const StaticValue& o) : detail::EngineStatic(o), initial_(o.initial_), value_(o.value_) {}
  StaticValue& operator=(const StaticValue& o) {
    value_ = o.value_;
    return *this;
  }
  StaticValue& operator=(T v) {
    value_ = std::move(v);
    return *this;
  }
  operator const T&() const { return value_; }
  const T& get() const { return value_; }
  T& get() { return value_; }
  // Pointer-like values (shared_ptr, optional) read through: `RemoteSetting::instance->Adon`.
  const T& operator->() const { return value_; }
  T& operator->() { return value_; }

 private:
  void ClearForNextEngine() override { value_ = initial_; }
  T initial_;
  T value_;
};

template <typename... Args>
class StaticEvent : private detail::EngineStatic {
 public:
  using Handler = std::function<void(Args...)>;
  using Token = uint64_t;

  Token Subscribe(Handler h) {
    const Token t = ++lastToken_;
    handlers_.push_back({t, std::move(h)});
    return t;
  }
  void Unsubscribe(Token t) {
    std::erase_if(handlers_, [t](const Entry& e) { return e.token == t; });
  }
  bool HasSubscribers() const { return !handlers_.empty(); }
  size_t subscriberCount() const { return handlers_.size(); }
  void Clear() { handlers_.clear(); }
  void Raise(Args... args) const {
    if (handlers_.empty()) return;
    const auto copy = handlers_;
    for (const auto& e : copy) e.handler(args...);
  }

 private:
  void ClearForNextEngine() override { Clear(); }
  struct Entry {
    Token token;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  Token lastToken_ = 0;
};

}  // namespace engine
