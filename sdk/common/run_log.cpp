// The run log is the one place of the sdk that speaks JSON.
#include "sdk/common/run_log.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace sdk {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// "2027-01-15T08:00:00.000Z", to the millisecond.
std::string IsoUtc(engine::DateTime t) {
  const int64_t ms = (t.ticks - engine::DateTime::kUnixEpochTicks) / 10'000;
  int64_t secs = ms / 1000, milli = ms % 1000;
  if (milli < 0) {
    milli += 1000;
    --secs;
  }
  int64_t days = secs / 86400, rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t y;
  unsigned mo, d;
  CivilFromDays(days, y, mo, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), mo, d,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                static_cast<int>(milli));
  return buf;
}

void Put(nlohmann::ordered_json& into, const RunLogField& f) {
  switch (f.kind) {
    case RunLogField::Kind::Text: into[f.key] = f.text; break;
    case RunLogField::Kind::Number:
      if (std::isfinite(f.number)) into[f.key] = f.number;
      else into[f.key] = nullptr;  // JSON has no infinities
      break;
    case RunLogField::Kind::Null: into[f.key] = nullptr; break;
    case RunLogField::Kind::Object: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const RunLogField& c : f.fields) Put(object, c);
      into[f.key] = std::move(object);
      break;
    }
  }
}

std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void AppendRunLog(engine::Engine& e, const std::string& service, const std::string& kind,
                  const std::vector<RunLogField>& fields) {
  if (e.dataDir().empty()) return;
  // Keys in the order written, so a line reads time, service, kind, then the fields.
  nlohmann::ordered_json line;
  line["time"] = IsoUtc(e.clock().UtcNow());
  line["service"] = service;
  line["kind"] = kind;
  for (const RunLogField& f : fields) Put(line, f);
  // Texts from the game may hold any bytes; invalid UTF-8 is replaced rather than refused.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::filesystem::path file = e.dataDir() / "services.jsonl";
  std::lock_guard lock(FileMutex());
  std::error_code ec;
  std::filesystem::create_directories(e.dataDir(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (out) out << text;
  if (!out) engine::Log::Warning("services.jsonl: cannot append to " + file.generic_string());
}

}  // namespace sdk
