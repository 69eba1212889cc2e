#pragma once
// Static events of the game (night started, day started). Raising one with no subscriber does
// nothing; handlers run synchronously, in the order they subscribed, from a copy of the list taken
// when the event is raised.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

template <typename... Args>
class StaticEvent {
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
  struct Entry {
    Token token;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  Token lastToken_ = 0;
};

}  // namespace engine
