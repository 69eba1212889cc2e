#pragma once
// The engine log: info, warning and error lines to the console, and a capture that tests read.
// A line is written whole, byte for byte (a NUL does not end it); text from files should be quoted
// with Printable (engine/core/printable.h) before it reaches the log.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Tests read what was logged; the console can be silenced so test output stays readable.
  static const std::vector<LogLine>& Captured();
  static void ClearCapture();
  static void SetConsole(bool on);
  // Whether a captured line of this level contains the text.
  static bool Contains(LogLevel level, std::string_view text);
  static size_t Count(LogLevel level);
};

}  // namespace engine
