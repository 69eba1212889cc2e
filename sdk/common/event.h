#pragma once
// The sdk stand-ins' events: multicast, handlers run in subscription order, and nothing is ever
// unsubscribed (the services behave so). A handler that throws is logged and the others still run.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sdk {

namespace detail {
void ReportHandlerFailure(const char* what);
}

template <typename... A>
class Event {
 public:
  using Handler = std::function<void(A...)>;
  Event& operator+=(Handler h) {
    handlers_.push_back(std::move(h));
    return *this;
  }
  void Raise(const A&... args) const {
    const auto copy = handlers_;
    for (const auto& h : copy) {
      try {
        h(args...);
      } catch (const std::exception& e) {
        detail::ReportHandlerFailure(e.what());
      } catch (...) {
        detail::ReportHandlerFailure("unknown exception");
      }
    }
  }
  size_t subscriberCount() const { return handlers_.size(); }

 private:
  std::vector<Handler> handlers_;
};

// Thrown by a stand-in call that fails (a send, a record); its text is the service's message.
class SdkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sdk
