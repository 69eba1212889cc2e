#pragma once
// Wall clocks. Date-times count 100 ns ticks from 0001-01-01 00:00, so the minimum date-time is a
// real value that any "now" lies after.
#include <cmath>
#include <cstdint>
#include <memory>

namespace engine {

struct TimeSpan {
  int64_t ticks = 0;
  static constexpr int64_t kTicksPerSecond = 10'000'000;
  static TimeSpan FromSeconds(double s) { return {std::llround(s * kTicksPerSecond)}; }
  static TimeSpan FromHours(double h) { return FromSeconds(h * 3600.0); }
  double TotalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
  friend auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
};

struct DateTime {
  int64_t ticks = 0;
  static constexpr DateTime Min() { return {0}; }
  // Ticks from 0001-01-01 to the Unix epoch.
  static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
  static DateTime FromUnixSeconds(double s) { return {kUnixEpochTicks + TimeSpan::FromSeconds(s).ticks}; }
  double ToUnixSeconds() const { return static_cast<double>(ticks - kUnixEpochTicks) / TimeSpan::kTicksPerSecond; }
  friend DateTime operator+(DateTime d, TimeSpan s) { return {d.ticks + s.ticks}; }
  friend DateTime operator-(DateTime d, TimeSpan s) { return {d.ticks - s.ticks}; }
  friend TimeSpan operator-(DateTime a, DateTime b) { return {a.ticks - b.ticks}; }
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual DateTime UtcNow() const = 0;
  virtual DateTime LocalNow() const = 0;
  // Called once per frame with the real time that passed; clocks that simulate time use it.
  virtual void Advance(double realSeconds) {}
};

// The machine's clocks.
std::unique_ptr<WallClock> MakeSystemClock();

// Starts at the given times and moves only with Advance or when set: headless runs and tests.
class ManualClock : public WallClock {
 public:
  ManualClock(DateTime utc, TimeSpan localOffset = {}) : utc_(utc), local_(utc + localOffset) {}
  DateTime UtcNow() const override { return utc_; }
  DateTime LocalNow() const override { return local_; }
  void Advance(double s) override {
    utc_ = utc_ + TimeSpan::FromSeconds(s);
    local_ = local_ + TimeSpan::FromSeconds(s);
  }
  void SetUtc(DateTime t) { utc_ = t; }
  void SetLocal(DateTime t) { local_ = t; }

 private:
  DateTime utc_, local_;
};

}  // namespace engine
