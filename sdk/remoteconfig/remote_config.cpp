// The remote configuration stand-in. Outcomes are decided when a request settles (autoplay at the
// end of a frame, or a control call) and posted to the engine's queue, so the game sees them at
// the next frame's queue step, as it would see a service's callback marshalled to the main thread.
#include "sdk/remoteconfig/remote_config_control.h"

#include "engine/core/log.h"
#include "engine/core/printable.h"
#include "engine/scene_files/settings_file.h"
#include "sdk/ad_sandbox/ad_sandbox.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace sdk::remoteconfig {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const engine::SystemRegistrar<RemoteConfigSandbox> registrar;

constexpr double kTimeSlack = 1e-6;  // real time sums float frame times
constexpr const char* kSettingsName = "remote_config";
constexpr const char* kCacheName = "remote_config_cache.json";

std::string Quoted(const fs::path& p) { return "'" + engine::Printable(p.string(), 300) + "'"; }

fs::path SettingsPath(const engine::Engine& e) { return e.assetsDir() / "settings" / (std::string(kSettingsName) + ".json"); }

bool ReadWhole(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream os;
  os << in.rdbuf();
  text = os.str();
  return !in.bad();
}

// A JSON value as a configuration value; nullopt for the kinds a configuration cannot hold.
std::optional<Value> ToValue(const json& v) {
  if (v.is_boolean()) return Value(v.get<bool>());
  if (v.is_number()) return Value(v.get<double>());
  if (v.is_string()) return Value(v.get<std::string>());
  return std::nullopt;
}

json ToJson(const Values& values) {
  json out = json::object();
  // A non-finite number has no JSON form; nlohmann writes it as null, which reads back as absent.
  for (const auto& [key, v] : values) std::visit([&out, &key](const auto& x) { out[key] = x; }, v);
  return out;
}

// The settings file's "values": each a bool, a number or a text; anything else is left out.
Values ServerValuesFromFile(engine::Engine& e, const engine::SettingsFile& f) {
  Values out;
  if (!f.loaded() || !f.Has("values")) return out;
  // The settings file reads values by known paths only; the server's keys are the file's own.
  std::string text;
  json doc;
  if (!ReadWhole(SettingsPath(e), text)) return out;
  try {
    doc = json::parse(text);
  } catch (const json::exception&) {
    return out;  // the settings file already named the fault
  }
  const json& values = doc["values"];
  if (!values.is_object()) {
    engine::Log::Warning(f.label() + ": 'values': expected an object of keys and values; the server has none");
    return out;
  }
  for (const auto& [key, v] : values.items()) {
    if (auto value = ToValue(v)) {
      out[key] = std::move(*value);
    } else {
      engine::Log::Warning(f.label() + ": 'values." + engine::Printable(key, 80) +
                           "': expected true or false, a number or a text; left out");
    }
  }
  return out;
}

// Writes the file whole beside itself, then renames it into place: a crash leaves the old file
// or the new one, never a part. Empty on success, else the reason.
std::string WriteAtomically(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return "cannot create the folder " + Quoted(file.parent_path()) + ": " + ec.message();
  fs::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + Quoted(temp);
    out << text;
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return "writing " + Quoted(temp) + " failed";
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temp, ec);
    return "cannot move " + Quoted(temp) + " into place: " + why;
  }
  return {};
}

}  // namespace

const char* OriginName(ConfigOrigin o) {
  switch (o) {
    case ConfigOrigin::Default: return "Default";
    case ConfigOrigin::Cached: return "Cached";
    case ConfigOrigin::Remote: return "Remote";
  }
  return "?";
}

RemoteConfigSettings RemoteConfigSettings::FromFile(engine::Engine& e) {
  RemoteConfigSettings s;
  // An assets folder without the file (a test's own) keeps the defaults without an error line.
  if (!engine::SettingsFile::Exists(e, kSettingsName)) return s;
  const engine::SettingsFile& f = engine::SettingsFile::Get(e, kSettingsName);
  if (f.Has("autoplay")) s.autoplay = f.GetBool("autoplay", true);
  s.reachable = f.GetBool("reachable", s.reachable);
  s.initDelaySeconds = std::max(0.0, f.GetDouble("initDelaySeconds", s.initDelaySeconds));
  s.fetchDelaySeconds = std::max(0.0, f.GetDouble("fetchDelaySeconds", s.fetchDelaySeconds));
  if (f.Has("initFailure")) s.initFailure = f.GetString("initFailure", "");
  return s;
}

// ---- the sandbox ------------------------------------------------------------------------------

RemoteConfigSandbox::RemoteConfigSandbox(engine::Engine& e) : engine_(e), settings_(RemoteConfigSettings::FromFile(e)) {
  if (engine::SettingsFile::Exists(e, kSettingsName)) server_ = ServerValuesFromFile(e, engine::SettingsFile::Get(e, kSettingsName));
}

RemoteConfigSandbox& RemoteConfigSandbox::Get() {
  auto* s = engine::Engine::Current().system<RemoteConfigSandbox>();
  if (!s) throw std::logic_error("the remote configuration stand-in is not running");
  return *s;
}

bool RemoteConfigSandbox::autoplay() const {
  if (settings_.autoplay) return *settings_.autoplay;
  const AdSandbox* ads = engine_.system<AdSandbox>();
  return !ads || ads->settings().autoplay;
}

double RemoteConfigSandbox::now() const { return engine_.time().realtimeSinceStartup; }

void RemoteConfigSandbox::RemoveServerValue(std::string_view key) {
  if (auto it = server_.find(key); it != server_.end()) server_.erase(it);
}

fs::path RemoteConfigSandbox::cacheFile() const {
  if (engine_.dataDir().empty()) return {};
  return engine_.dataDir() / kCacheName;
}

const std::optional<Values>& RemoteConfigSandbox::cachedValues() {
  if (cacheRead_) return cache_;
  cacheRead_ = true;
  const fs::path file = cacheFile();
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) return cache_;
  std::string text, fault;
  if (!ReadWhole(file, text)) {
    fault = "cannot be read";
  } else {
    try {
      const json doc = json::parse(text);
      const json* values = doc.is_object() && doc.contains("values") ? &doc["values"] : nullptr;
      if (!values || !values->is_object()) {
        fault = "expected an object with \"values\"";
      } else {
        Values read;
        for (const auto& [key, v] : values->items()) {
          if (v.is_null()) continue;  // a number with no JSON form: absent
          auto value = ToValue(v);
          if (!value) {
            fault = "'" + engine::Printable(key, 80) + "' holds neither true or false, a number nor a text";
            break;
          }
          read[key] = std::move(*value);
        }
        if (fault.empty()) cache_ = std::move(read);
      }
    } catch (const json::exception& ex) {
      fault = std::string("invalid JSON: ") + ex.what();
    }
  }
  if (!fault.empty()) {
    fs::path aside = file;
    aside += ".bad";
    fs::rename(file, aside, ec);
    engine::Log::Warning("Remote configuration: the cache " + Quoted(file) + " is damaged (" + fault + "); " +
                         (ec ? "could not set it aside: " + ec.message() : "set it aside as " + Quoted(aside)) +
                         "; no cached values");
  }
  return cache_;
}

void RemoteConfigSandbox::StoreCache(const Values& values) {
  cache_ = values;
  cacheRead_ = true;
  const fs::path file = cacheFile();
  if (file.empty()) return;
  const std::string why = WriteAtomically(file, json{{"values", ToJson(values)}}.dump(2) + "\n");
  if (!why.empty()) engine::Log::Warning("Remote configuration: cannot write the cache: " + why);
}

// ---- control ----

bool RemoteConfigSandbox::CompleteInitialization() {
  if (inits_.empty()) return false;
  if (settings_.initFailure) SettleInit({false, *settings_.initFailure});
  else SettleInit({true, {}});
  return true;
}

bool RemoteConfigSandbox::FailInitialization(std::string message) {
  if (inits_.empty()) return false;
  SettleInit({false, std::move(message)});
  return true;
}

bool RemoteConfigSandbox::CompleteFetch() {
  if (fetches_.empty()) return false;
  SettleFetch();
  return true;
}

void RemoteConfigSandbox::SettleInit(InitResult result) {
  PendingInit init = std::move(inits_.front());
  inits_.pop_front();
  initialized_ = result.succeeded;
  engine_.Post([onComplete = std::move(init.onComplete), result = std::move(result)] {
    if (onComplete) onComplete(result);
  });
}

void RemoteConfigSandbox::SettleFetch() {
  fetches_.pop_front();
  ConfigOrigin origin = ConfigOrigin::Default;
  if (origin_) origin = *origin_;
  else if (settings_.reachable && initialized_) origin = ConfigOrigin::Remote;
  else if (cachedValues()) origin = ConfigOrigin::Cached;

  Values values;
  if (origin == ConfigOrigin::Remote) {
    values = server_;
    StoreCache(values);
  } else if (origin == ConfigOrigin::Cached) {
    values = cachedValues().value_or(Values{});
  }
  engine_.Post([this, origin, values = std::move(values)]() mutable {
    active_ = std::move(values);
    fetchCompleted_.Raise(ConfigResponse{origin});
  });
}

void RemoteConfigSandbox::EndFrame() {
  if (!autoplay()) return;
  const double t = now();
  while (!inits_.empty() && t - inits_.front().requestedAt + kTimeSlack >= settings_.initDelaySeconds)
    CompleteInitialization();
  while (!fetches_.empty() && t - fetches_.front() + kTimeSlack >= settings_.fetchDelaySeconds) SettleFetch();
}

// ---- the service's side ----

void RemoteConfigSandbox::StartInitialization(std::function<void(const InitResult&)> onComplete) {
  ++initCount_;
  inits_.push_back({now(), std::move(onComplete)});
}

void RemoteConfigSandbox::StartFetch() {
  ++fetchCount_;
  fetches_.push_back(now());
}

// ---- the service's calls ----

void InitializeAsync(std::function<void(const InitResult&)> onComplete) {
  RemoteConfigSandbox::Get().StartInitialization(std::move(onComplete));
}

Event<ConfigResponse>& FetchCompleted() { return RemoteConfigSandbox::Get().fetchCompleted(); }

void detail::RequestFetch() { RemoteConfigSandbox::Get().StartFetch(); }

namespace {
const Value* Find(std::string_view key) {
  const Values& values = RemoteConfigSandbox::Get().activeValues();
  auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}
}  // namespace

bool AppConfig::GetBool(std::string_view key, bool defaultValue) const {
  const Value* v = Find(key);
  const bool* b = v ? std::get_if<bool>(v) : nullptr;
  return b ? *b : defaultValue;
}

float AppConfig::GetFloat(std::string_view key, float defaultValue) const {
  const Value* v = Find(key);
  const double* d = v ? std::get_if<double>(v) : nullptr;
  if (!d) return defaultValue;
  // Converting a double beyond a float's range is undefined; such a number reads as infinite.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isfinite(*d) && std::abs(*d) > kMax)
    return *d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(*d);
}

std::string AppConfig::GetString(std::string_view key, std::string_view defaultValue) const {
  const Value* v = Find(key);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string(defaultValue);
}

bool AppConfig::HasKey(std::string_view key) const { return Find(key) != nullptr; }

AppConfig appConfig() { return {}; }

}  // namespace sdk::remoteconfig
