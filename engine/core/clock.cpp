/*
 * Reads the machine's time as tick-based date-times, deriving local time from UTC and the zone's
 * present offset.
 */
#include "engine/core/clock.h"

#include <chrono>
#include <ctime>

namespace engine {
namespace {

class SystemClock : public WallClock {
 public:
  DateTime UtcNow() const override {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime::FromUnixSeconds(static_cast<double>(us) / 1e6);
  }
  DateTime LocalNow() const override {
    const DateTime utc = UtcNow();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The offset is in seconds east of UTC, daylight saving included: 7200 turns 10:00 UTC into
    // 12:00.
    return utc + TimeSpan::FromSeconds(static_cast<double>(local.tm_gmtoff));
  }
};

}  // namespace

std::unique_ptr<WallClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace engine
