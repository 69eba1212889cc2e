#include "engine/core/log.h"

#include <cstdio>

namespace engine {
namespace {

struct LogState {
  std::vector<LogLine> lines;
  bool console = true;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  // The capture is bounded so that a run of many hours cannot grow it without end.
  constexpr size_t kMaxCaptured = 100000;
  if (s.lines.size() >= kMaxCaptured) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxCaptured / 2);
  s.lines.push_back({level, std::string(text)});
  if (s.console) {
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    // One write of the whole line: text may hold a NUL, which would end a printf of it.
    std::string line = std::string("[") + Prefix(level) + "] ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
  }
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

const std::vector<LogLine>& Log::Captured() { return State().lines; }
void Log::ClearCapture() { State().lines.clear(); }
void Log::SetConsole(bool on) { State().console = on; }

bool Log::Contains(LogLevel level, std::string_view text) {
  for (const auto& l : State().lines)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

size_t Log::Count(LogLevel level) {
  size_t n = 0;
  for (const auto& l : State().lines) n += l.level == level;
  return n;
}

}  // namespace engine
