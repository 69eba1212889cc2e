#pragma once
// Settings files: <assets>/settings/<name>.json, read-only data for play (ad network keys and
// units, the ad sandbox's fill rates). Values are addressed by dotted paths into nested objects
// ("max.sdkKey"). A file is read once per engine, on first use, and kept.
//
// A missing or damaged file logs one error line naming it ("assets/settings/ads.json: ...") and
// reads as empty: every getter returns its fallback. A value of the wrong type logs one warning
// naming the file and the path, and the getter returns its fallback. Nothing is ever written.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

class SettingsFile {
 public:
  // The file of the current engine; with no engine running, an empty one.
  static const SettingsFile& Get(std::string_view name);
  static const SettingsFile& Get(Engine& e, std::string_view name);
  // Whether the file is there at all: data for play that a test's own assets folder may leave out.
  static bool Exists(const Engine& e, std::string_view name);

  bool loaded() const { return loaded_; }
  const std::string& label() const { return label_; }
  bool Has(std::string_view path) const;
  std::string GetString(std::string_view path, std::string fallback = {}) const;
  double GetDouble(std::string_view path, double fallback = 0) const;
  bool GetBool(std::string_view path, bool fallback = false) const;
  std::vector<std::string> GetStringList(std::string_view path) const;

  struct Data;  // the parsed file (settings_file.cpp)
  SettingsFile();
  ~SettingsFile();
  SettingsFile(SettingsFile&&) noexcept;
  SettingsFile& operator=(SettingsFile&&) noexcept;

 private:
  friend struct SettingsFileAccess;
  bool loaded_ = false;
  std::string label_;
  Data* data_ = nullptr;
};

}  // namespace engine
