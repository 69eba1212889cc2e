#pragma once
// The stand-ins' record of what was sent: one JSON object per line, with the time, appended to
// <data folder>/services.jsonl (nothing is written when the engine has no data folder).
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace sdk {

struct RunLogField {
  std::string key;
  // A field's value: text, a number, or absent (written as null).
  enum class Kind { Text, Number, Null } kind = Kind::Text;
  std::string text;
  double number = 0;
};

// Appends {"time": <UTC, ISO 8601>, "service": service, "kind": kind, <fields>...}.
void AppendRunLog(engine::Engine& e, const std::string& service, const std::string& kind,
                  const std::vector<RunLogField>& fields);

}  // namespace sdk
