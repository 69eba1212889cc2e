#pragma once
// The preference store: small settings (volume, key bindings, the last profile) kept by key across
// runs in one JSON file. Saving is crash-safe: the file on disk is always the old or the new one,
// never a mix, and the previous good file is kept beside it as <file>.bak. A file that cannot be
// read is set aside as <file>.bad and the store falls back to the backup, then to defaults, so a
// damaged file costs the player their settings at worst, never the game.
//
// Not thread-safe: use it from the main thread.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Preferences {
 public:
  // Memory only: nothing is read, and Save() writes nothing and returns true.
  Preferences();
  // Loads the file at once; see above for what happens to a missing or damaged one.
  explicit Preferences(std::filesystem::path file);

  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  Preferences(Preferences&&) = default;
  Preferences& operator=(Preferences&&) = default;

  // A key holds one value of one type; reading it as another type gives the default.
  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  // Setting a key with another type replaces its value and its type.
  void SetInt(std::string_view key, int value);
  // NaN and infinities are kept as they are (the file spells them "nan", "inf", "-inf").
  void SetFloat(std::string_view key, float value);
  // Strings should be UTF-8; invalid bytes are written to the file as U+FFFD.
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // False when the write failed (already logged as an error); the values stay in memory and a
  // later Save may succeed. The file's folder is created if missing.
  bool Save();
  bool HasUnsavedChanges() const { return dirty_; }
  // Empty for a memory-only store.
  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  // Whether the primary file on disk is one we read or wrote whole; only such a file may become
  // the backup, so an unreadable one can never push out a good backup.
  bool primaryGood_ = false;
};

}  // namespace engine
