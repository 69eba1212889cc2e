// Settings files, read once per engine and kept in that engine's cache.
#include "engine/scene_files/settings_file.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"
#include "engine/scene_files/scene_files_internal.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace engine {

using scene_files::json;

struct SettingsFile::Data {
  // Starts as an empty object, so after a failed read each lookup finds nothing and the getters
  // give their fallbacks.
  json doc = json::object();
  // A wrong value warns once per path; a getter read every frame would otherwise flood the log.
  mutable std::set<std::string, std::less<>> warned;
};

struct SettingsFileAccess {
  static SettingsFile Read(Engine& e, std::string_view name);
  static const json* Find(const SettingsFile& f, std::string_view path);
  static void WrongType(const SettingsFile& f, std::string_view path, const char* expected, const json& got);
};

namespace {

// The engine's files, by name; each engine reads its own.
class SettingsCache : public EngineSystem {
 public:
  explicit SettingsCache(Engine&) {}
  // References returned by Get point into this map. A std::map does not move its elements when
  // others are added, so they stay valid; a container that relocates its elements would break
  // callers.
  std::map<std::string, SettingsFile, std::less<>> files;
};
const SystemRegistrar<SettingsCache> registrar;

// The name becomes part of a path, so separators, a leading dot and ".." are refused: "audio.low"
// passes, "a/b", ".audio" and "a..b" do not. The cast matters because isalnum is undefined for
// negative char values.
bool SafeName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return name.find("..") == std::string_view::npos && name.front() != '.';
}

}  // namespace

// Gives back a usable object in every case. On failure it logs one error and returns a file with
// its label, an empty document and loaded_ still false.
SettingsFile SettingsFileAccess::Read(Engine& e, std::string_view name) {
  SettingsFile f;
  f.data_ = new SettingsFile::Data;
  if (!SafeName(name)) {
    f.label_ = "assets/settings/" + Printable(name, 60) + ".json";
    Log::Error(f.label_ + ": not a settings file name (letters, digits, '_', '-' and '.' only)");
    return f;
  }
  const std::filesystem::path file = e.assetsDir() / "settings" / (std::string(name) + ".json");
  f.label_ = SceneFiles::AssetLabel(e, file);
  std::string text, error;
  if (!scene_files::ReadText(file, text, error)) {
    Log::Error(f.label_ + ": " + error);
    return f;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& ex) {
    Log::Error(f.label_ + ": invalid JSON: " + scene_files::ParseErrorText(ex));
    return f;
  }
  if (!doc.is_object()) {
    Log::Error(f.label_ + ": expected an object, got " + scene_files::Describe(doc));
    return f;
  }
  f.data_->doc = std::move(doc);
  f.loaded_ = true;
  return f;
}

// Walks one key per dot: "audio.music" looks up "audio" in the document, then "music" in that
// value. It returns null if a key is missing or a value on the way is not an object, so lists
// cannot be entered and a key that itself contains a dot cannot be reached.
const json* SettingsFileAccess::Find(const SettingsFile& f, std::string_view path) {
  if (!f.data_ || path.empty()) return nullptr;
  const json* at = &f.data_->doc;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string_view key = path.substr(start, dot == std::string_view::npos ? path.npos : dot - start);
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
    if (dot == std::string_view::npos) return at;
    start = dot + 1;
  }
}

void SettingsFileAccess::WrongType(const SettingsFile& f, std::string_view path, const char* expected,
                                   const json& got) {
  // emplace reports false when the path is already in the set, which silences repeats even if a
  // different type is asked for later.
  if (!f.data_ || !f.data_->warned.emplace(path).second) return;
  Log::Warning(f.label_ + ": " + scene_files::Quote(path) + ": expected " + expected + ", got " +
               scene_files::Describe(got) + "; using the default");
}

SettingsFile::SettingsFile() = default;
SettingsFile::~SettingsFile() { delete data_; }
// Takes over data_ and leaves null behind, so only one of the two destructors deletes it. Find and
// WrongType both accept the null.
SettingsFile::SettingsFile(SettingsFile&& o) noexcept
    : loaded_(o.loaded_), label_(std::move(o.label_)), data_(std::exchange(o.data_, nullptr)) {
  o.loaded_ = false;
}
SettingsFile& SettingsFile::operator=(SettingsFile&& o) noexcept {
  // Without this test, a self-move would delete the very data it is about to take.
  if (this != &o) {
    delete data_;
    data_ = std::exchange(o.data_, nullptr);
    loaded_ = std::exchange(o.loaded_, false);
    label_ = std::move(o.label_);
  }
  return *this;
}

const SettingsFile& SettingsFile::Get(std::string_view name) {
  static const SettingsFile empty;
  if (!Engine::HasCurrent()) return empty;
  return Get(Engine::Current(), name);
}

const SettingsFile& SettingsFile::Get(Engine& e, std::string_view name) {
  static const SettingsFile empty;
  auto* cache = e.system<SettingsCache>();
  if (!cache) return empty;  // only while the engine builds its systems, before the cache exists
  auto it = cache->files.find(name);
  // Failed reads are cached too, so a missing file is logged once per engine and not tried again
  // on later calls.
  if (it == cache->files.end()) it = cache->files.emplace(std::string(name), SettingsFileAccess::Read(e, name)).first;
  return it->second;
}

// Looks at the disk without reading or caching. With the error_code overload, a file system error
// gives false instead of an exception.
bool SettingsFile::Exists(const Engine& e, std::string_view name) {
  std::error_code ec;
  return SafeName(name) && std::filesystem::exists(e.assetsDir() / "settings" / (std::string(name) + ".json"), ec);
}

// A key whose value is null counts as present.
bool SettingsFile::Has(std::string_view path) const { return SettingsFileAccess::Find(*this, path) != nullptr; }

// A missing path gives the fallback silently, a value of another type gives it with a warning. The
// other getters follow the same rule.
std::string SettingsFile::GetString(std::string_view path, std::string fallback) const {
  const json* v = SettingsFileAccess::Find(*this, path);
  if (!v) return fallback;
  if (!v->is_string()) {
    SettingsFileAccess::WrongType(*this, path, "a text", *v);
    return fallback;
  }
  return v->get<std::string>();
}

double SettingsFile::GetDouble(std::string_view path, double fallback) const {
  const json* v = SettingsFileAccess::Find(*this, path);
  if (!v) return fallback;
  if (!v->is_number()) {
    SettingsFileAccess::WrongType(*this, path, "a number", *v);
    return fallback;
  }
  return v->get<double>();
}

bool SettingsFile::GetBool(std::string_view path, bool fallback) const {
  const json* v = SettingsFileAccess::Find(*this, path);
  if (!v) return fallback;
  if (!v->is_boolean()) {
    SettingsFileAccess::WrongType(*this, path, "true or false", *v);
    return fallback;
  }
  return v->get<bool>();
}

std::vector<std::string> SettingsFile::GetStringList(std::string_view path) const {
  const json* v = SettingsFileAccess::Find(*this, path);
  if (!v) return {};
  // The array test is needed because an object's values can be iterated as well. An empty list
  // passes without a warning, while one wrong item rejects the whole list: ["a", 1] gives {}.
  const bool texts = v->is_array() && std::all_of(v->begin(), v->end(), [](const json& x) { return x.is_string(); });
  if (!texts) {
    SettingsFileAccess::WrongType(*this, path, "a list of texts", *v);
    return {};
  }
  return v->get<std::vector<std::string>>();
}

}  // namespace engine
