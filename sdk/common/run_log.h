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
  // A field's value: text, a number, absent (written as null), or an object of fields.
  enum class Kind { Text, Number, Null, Object } kind = Kind::Text;
  std::string text;
  double number = 0;
  std::vector<RunLogField> fields;  // Object

  static RunLogField Text(std::string key, std::string text) { return {std::move(key), Kind::Text, std::move(text), 0, {}}; }
  static RunLogField Number(std::string key, double n) { return {std::move(key), Kind::Number, {}, n, {}}; }
  static RunLogField Null(std::string key) { return {std::move(key), Kind::Null, {}, 0, {}}; }
  static RunLogField Object(std::string key, std::vector<RunLogField> fields) {
    return {std::move(key), Kind::Object, {}, 0, std::move(fields)};
  }
};

// Appends {"time": <UTC, ISO 8601>, "service": service, "kind": kind, <fields>...}.
void AppendRunLog(engine::Engine& e, const std::string& service, const std::string& kind,
                  const std::vector<RunLogField>& fields);

}  // namespace sdk
