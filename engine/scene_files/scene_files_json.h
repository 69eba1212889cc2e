#pragma once
// Inside the scene-files module only: the JSON helpers its readers share.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace engine::scene_files {

using json = nlohmann::json;

// A short description of a value for messages; never the whole of a (possibly huge or deep) value.
std::string Describe(const json& v);

inline const json* FindKey(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The parser's own words without its exception tag: "parse error at line 3, column 7: ...".
std::string ParseErrorText(const json::exception& ex);

// The whole file; false with the reason ("no such file", ...) in `error`.
bool ReadText(const std::filesystem::path& file, std::string& text, std::string& error);

}  // namespace engine::scene_files
