#include "engine/core/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/printable.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same type as Preferences::values_; the compiler says so if they part.
using ValueMap = std::map<std::string, std::variant<int, float, std::string>, std::less<>>;

constexpr int kFormat = 1;
// Settings files are a few kilobytes; anything this big is not ours, and parsing it would stall.
constexpr off_t kMaxFileBytes = 4 << 20;
// Our files nest three deep (root, values, entry). The limit stops a file of "[[[[..." from
// building millions of levels before it fails.
constexpr int kMaxDepth = 8;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path WithSuffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

bool SameValue(int a, int b) { return a == b; }
// Bitwise, so that 0 and -0 differ and re-setting the same NaN is no change.
bool SameValue(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameValue(const std::string& a, std::string_view b) { return a == b; }

// Returns whether anything changed.
template <typename T, typename In>
bool Put(ValueMap& values, std::string_view key, const In& in) {
  auto it = values.find(key);
  if (it == values.end()) {
    values.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                   std::forward_as_tuple(std::in_place_type<T>, in));
    return true;
  }
  if (const T* old = std::get_if<T>(&it->second); old && SameValue(*old, in)) return false;
  it->second.template emplace<T>(in);
  return true;
}

template <typename T>
const T* Find(const ValueMap& values, std::string_view key) {
  auto it = values.find(key);
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

// ---- the file format ----------------------------------------------------------------------
// {"format": 1, "values": {"<key>": {"type": "int" | "float" | "string", "value": ...}}}

json FloatToJson(float f) {
  // JSON has no NaN or infinity; a plain number there would come back as null and break the file.
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  // The shortest decimal keeps the file readable ("0.8", not "0.800000011920929"). It is used only
  // when it reads back, through double, to the very same float: all but +-7.038531e-26 do.
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = 0;
  std::from_chars(buf, end, d);
  if (!SameValue(static_cast<float>(d), f)) d = f;
  return d;
}

std::string Serialize(const ValueMap& values) {
  json entries = json::object();
  for (const auto& [key, value] : values) {
    json entry = json::object();
    if (const int* i = std::get_if<int>(&value)) {
      entry["type"] = "int";
      entry["value"] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      entry["type"] = "float";
      entry["value"] = FloatToJson(*f);
    } else {
      entry["type"] = "string";
      entry["value"] = std::get<std::string>(value);
    }
    entries[key] = std::move(entry);
  }
  json root = json::object();
  root["format"] = kFormat;
  root["values"] = std::move(entries);
  // Replacing bad UTF-8 keeps one odd string from making every later save fail.
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

struct TooDeep {};

// Empty on success, else what is wrong with the text.
std::string Parse(const std::string& text, ValueMap& out) {
  json root;
  try {
    root = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return "nested more than " + std::to_string(kMaxDepth) + " levels deep";
  } catch (const json::exception& e) {
    std::string_view what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto tag = what.find("] "); !what.empty() && what[0] == '[' && tag != what.npos) what.remove_prefix(tag + 2);
    return Printable(what, 300);  // the parser quotes the bytes it stopped at
  }
  if (!root.is_object()) return std::string("the top level is ") + root.type_name() + ", not an object";
  auto format = root.find("format");
  if (format == root.end() || !format->is_number_integer()) return "it has no \"format\" number";
  if (*format != kFormat) return "format " + format->dump() + " is not one this build reads";
  auto entries = root.find("values");
  if (entries == root.end() || !entries->is_object()) return "it has no \"values\" object";

  ValueMap values;
  for (const auto& [key, entry] : entries->items()) {
    const std::string name = "\"" + Printable(key, 60) + "\"";
    if (!entry.is_object()) return name + " is " + entry.type_name() + ", not an object";
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || !type->is_string()) return name + " has no \"type\" string";
    if (value == entry.end()) return name + " has no \"value\"";
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "int") {
      bool fits = false;
      if (value->is_number_unsigned()) {
        fits = value->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max());
      } else if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        fits = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
      }
      if (!fits) return name + " is an int but its value " + Printable(value->dump(), 60) + " is not one";
      values.emplace(key, value->get<int>());
    } else if (t == "float") {
      float f = 0;
      if (value->is_number()) {
        // Rounds as the save did: the shortest decimal of FLT_MAX lies a little above it.
        f = static_cast<float>(value->get<double>());
        if (std::isinf(f)) return name + " is a float but " + Printable(value->dump(), 60) + " is out of range";
      } else if (value->is_string() && *value == "nan") {
        f = std::numeric_limits<float>::quiet_NaN();
      } else if (value->is_string() && *value == "inf") {
        f = std::numeric_limits<float>::infinity();
      } else if (value->is_string() && *value == "-inf") {
        f = -std::numeric_limits<float>::infinity();
      } else {
        return name + " is a float but its value " + Printable(value->dump(), 60) + " is not a number";
      }
      values.emplace(key, f);
    } else if (t == "string") {
      if (!value->is_string()) return name + " is a string but its value is " + value->type_name();
      values.emplace(key, value->get<std::string>());
    } else {
      return name + " has the unknown type \"" + Printable(t, 30) + "\"";
    }
  }
  out = std::move(values);
  return {};
}

// ---- files ---------------------------------------------------------------------------------

enum class ReadStatus { Missing, Ok, Bad };

ReadStatus ReadWhole(const fs::path& path, std::string& text, std::string& reason) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the game at start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
    reason = std::strerror(errno);
    return ReadStatus::Bad;
  }
  struct stat st {};
  ReadStatus status = ReadStatus::Bad;
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = "it is a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
  } else if (st.st_size > kMaxFileBytes) {
    reason = "it is " + std::to_string(st.st_size) + " bytes, more than the " +
             std::to_string(kMaxFileBytes) + " a preferences file may have";
  } else if (st.st_size == 0) {
    reason = "it is empty";
  } else {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    status = ReadStatus::Ok;
    for (;;) {
      if (got == text.size()) {
        // The file may have grown since fstat; keep reading, within the limit.
        if (text.size() >= static_cast<size_t>(kMaxFileBytes)) {
          reason = "it is more than " + std::to_string(kMaxFileBytes) + " bytes";
          status = ReadStatus::Bad;
          break;
        }
        text.resize(std::min(text.size() * 2 + 4096, static_cast<size_t>(kMaxFileBytes)));
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = std::strerror(errno);
        status = ReadStatus::Bad;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return status;
}

ReadStatus ReadFile(const fs::path& path, ValueMap& values, std::string& reason) {
  std::string text;
  const ReadStatus status = ReadWhole(path, text, reason);
  if (status != ReadStatus::Ok) return status;
  reason = Parse(text, values);
  return reason.empty() ? ReadStatus::Ok : ReadStatus::Bad;
}

// Moves a damaged file out of the way, replacing an older one there, and says so.
void SetAside(const fs::path& from, const fs::path& to, const std::string& reason) {
  bool moved = ::rename(from.c_str(), to.c_str()) == 0;
  if (!moved && (errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST)) {
    // A file cannot replace a folder, nor a folder a file; clear the old one and try again.
    std::error_code ignored;
    fs::remove(to, ignored);
    moved = ::rename(from.c_str(), to.c_str()) == 0;
  }
  std::string text = "Preferences: cannot read " + Quoted(from) + ": " + reason;
  if (moved) {
    text += "; moved it aside to " + Quoted(to);
  } else {
    text += "; could not move it aside to " + Quoted(to) + ": " + std::strerror(errno);
  }
  Log::Warning(text);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool IsRegularFile(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Preferences::Preferences() = default;

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
  // An empty path would otherwise read ".bak" from the working folder.
  if (!file_.empty()) Load();
}

void Preferences::Load() {
  std::string reason;
  switch (ReadFile(file_, values_, reason)) {
    case ReadStatus::Ok:
      primaryGood_ = true;
      return;
    case ReadStatus::Bad:
      SetAside(file_, WithSuffix(file_, ".bad"), reason);
      break;
    case ReadStatus::Missing:
      break;
  }
  // Only the backup is left after a crash between the two renames of a save.
  const fs::path backup = WithSuffix(file_, ".bak");
  reason.clear();
  switch (ReadFile(backup, values_, reason)) {
    case ReadStatus::Ok:
      Log::Info("Preferences: using the backup " + Quoted(backup));
      // Until the next save there is no primary file; a save on exit should bring it back.
      dirty_ = true;
      return;
    case ReadStatus::Bad:
      SetAside(backup, WithSuffix(backup, ".bad"), reason);
      break;
    case ReadStatus::Missing:
      break;
  }
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
  const int* v = Find<int>(values_, key);
  return v ? *v : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  const float* v = Find<float>(values_, key);
  return v ? *v : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
  const std::string* v = Find<std::string>(values_, key);
  return v ? *v : std::string(defaultValue);
}

void Preferences::SetInt(std::string_view key, int value) { dirty_ |= Put<int>(values_, key, value); }
void Preferences::SetFloat(std::string_view key, float value) { dirty_ |= Put<float>(values_, key, value); }
void Preferences::SetString(std::string_view key, std::string_view value) {
  dirty_ |= Put<std::string>(values_, key, value);
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::DeleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
    dirty_ = true;
  }
}

void Preferences::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Preferences::Save() {
  if (file_.empty()) {
    dirty_ = false;
    return true;
  }
  const std::string text = Serialize(values_);
  auto fail = [&](const std::string& what) {
    Log::Error("Preferences: cannot save " + Quoted(file_) + ": " + what);
    return false;
  };

  const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("cannot create the folder " + Quoted(folder) + ": " + ec.message());

  const fs::path temp = WithSuffix(file_, ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + Quoted(temp) + ": " + std::strerror(errno));
  const char* step = nullptr;
  if (!WriteAll(fd, text)) {
    step = "writing";
  } else if (::fsync(fd) != 0) {
    step = "flushing";
  }
  int err = errno;
  // close can report a deferred write error (on NFS, for one).
  if (::close(fd) != 0 && !step) {
    step = "closing";
    err = errno;
  }
  if (step) {
    ::unlink(temp.c_str());
    return fail(std::string(step) + " " + Quoted(temp) + " failed: " + std::strerror(err));
  }

  // Only a file we read or wrote whole becomes the backup; after a fallback the backup is kept.
  const fs::path backup = WithSuffix(file_, ".bak");
  const bool rotate = primaryGood_ && IsRegularFile(file_);
  if (rotate && ::rename(file_.c_str(), backup.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return fail("cannot move the old file to " + Quoted(backup) + ": " + std::strerror(err));
  }
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    err = errno;
    if (rotate) ::rename(backup.c_str(), file_.c_str());
    ::unlink(temp.c_str());
    return fail("cannot move " + Quoted(temp) + " into place: " + std::strerror(err));
  }
  dirty_ = false;
  primaryGood_ = true;

  // The renames are durable only once the folder is; the new file is in place either way.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || (::fsync(dir) != 0 && errno != EINVAL)) {
    Log::Warning("Preferences: saved " + Quoted(file_) + " but could not flush its folder: " +
                 std::strerror(errno));
  }
  if (dir >= 0) ::close(dir);
  return true;
}

}  // namespace engine
