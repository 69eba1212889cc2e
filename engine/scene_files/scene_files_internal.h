#pragma once
// Inside the scene-files module only: the JSON helpers its readers share, and the state of one load.
#include "engine/core/printable.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::scene_files {

using json = nlohmann::json;

// Text of a file, quoted for a message: 'like this', printable and short.
inline std::string Quote(std::string_view text) {
  // Appended piecewise: "'" + string trips a false -Wrestrict in g++ 12.
  std::string out = "'";
  out += Printable(text, 120);
  out += '\'';
  return out;
}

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

// Each template read inside a read nests one call chain deeper (reader -> template -> reader), so
// the depth is bounded before the stack is; a few levels are all that real assets use.
constexpr size_t kMaxTemplateDepth = 32;
// Templates that place copies of templates can grow without end; the cap stops a load long
// before memory runs out.
constexpr size_t kMaxStagedObjects = 100000;

// One load: the outermost read (a scene file, or a template asked for outside any read) and every
// template it reads on the way. One engine runs at a time, so there is one.
struct Load {
  std::vector<std::string> templates;  // being read, outermost first
  int readers = 0;                     // reads in progress
  size_t staged = 0;                   // objects staged, copies of templates included
};
Load& CurrentLoad();

// A limit of the whole load was hit: thrown through the nested reads, each discarding what it
// staged, to the outermost reader, which reports it with its file, object and field.
struct LoadLimit {
  std::string message;
};

// "A -> B -> C", printable; the middle of a long chain is left out.
std::string ChainText(const std::vector<std::string>& names);

}  // namespace engine::scene_files
