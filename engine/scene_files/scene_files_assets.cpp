// The assets folder: the build list, templates read on first use, and how messages name files.
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"
#include "engine/scene_files/scene_files_internal.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine {

namespace scene_files {

// Lists and objects are described by kind or size alone, so dump only runs on small values such as
// numbers, booleans and null. A list of three gives "a list of 3 item(s)".
std::string Describe(const json& v) {
  switch (v.type()) {
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      return "\"" + Printable(s, 40) + "\"";
    }
    case json::value_t::array: return v.empty() ? "an empty list" : "a list of " + std::to_string(v.size()) + " item(s)";
    case json::value_t::object: return "an object";
    default: return v.dump();
  }
}

std::string ParseErrorText(const json::exception& ex) {
  std::string what = ex.what();
  // The tag is cut only when the text starts with it, so a "] " inside a message without a tag is
  // left alone.
  if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what.erase(0, close + 2);
  return Printable(what, 300);  // the parser quotes the bytes it stopped at
}

bool ReadText(const std::filesystem::path& file, std::string& text, std::string& error) {
  std::error_code ec;
  // The overloads taking an error_code return false instead of throwing, so a path that cannot be
  // looked up is also reported as missing.
  if (!std::filesystem::exists(file, ec)) {
    error = "no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();  // an empty file reads nothing, which the parser then reports
  text = ss.str();
  return true;
}

// Shared by every nested read: GetTemplate finds cycles and measures depth by the names stacked
// here.
Load& CurrentLoad() {
  static Load load;
  return load;
}

std::string ChainText(const std::vector<std::string>& names) {
  constexpr size_t kEnds = 4;  // names kept at each end of a long chain
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // A gap is made only when it hides at least two names. Of 10 names, 0 to 3 are printed, then
    // "(2 more)"; i becomes 5, the loop's increment makes it 6, and 6 to 9 follow. Nine names are
    // printed in full.
    if (i == kEnds && names.size() > 2 * kEnds + 1) {
      out += " -> ... (" + std::to_string(names.size() - 2 * kEnds) + " more)";
      i = names.size() - kEnds - 1;
      continue;
    }
    if (i) out += " -> ";
    out += Printable(names[i], 40);
  }
  return out;
}

}  // namespace scene_files

namespace {

using namespace scene_files;

// Judges the text alone, without touching the disk. Backslashes are refused on every platform
// because Windows reads them as separators, and a root name is refused because "C:x" has one
// without being absolute.
bool SafeRelativePath(const std::string& p) {
  if (p.empty() || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos) return false;
  const std::filesystem::path path(p);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
  // Compared part by part, so "scenes/../x.json" is refused while "a..b.json" passes.
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

}  // namespace

std::string SceneFiles::AssetLabel(const Engine& e, const std::filesystem::path& file) {
  // Purely lexical, so files that do not exist can be named too. A file outside the assets folder
  // gives a path starting with "..", or an empty one, and is shown by its own path.
  const std::filesystem::path rel = file.lexically_normal().lexically_relative(e.assetsDir().lexically_normal());
  if (!rel.empty() && *rel.begin() != ".." && rel.is_relative()) return Printable("assets/" + rel.generic_string(), 300);
  return Printable(file.generic_string(), 300);
}

bool SceneFiles::LoadBuildList(Engine& e) {
  const std::filesystem::path file = e.assetsDir() / "build.json";
  const std::string label = AssetLabel(e, file);
  auto fail = [&](const std::string& what) {
    Log::Error(label + ": " + what);
    return false;
  };
  std::string text, error;
  if (!ReadText(file, text, error)) return fail(error);
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& ex) {
    return fail("invalid JSON: " + ParseErrorText(ex));
  }
  if (!doc.is_object()) return fail("expected an object with a 'scenes' list, got " + Describe(doc));
  // Checked before looking for "scenes", so a misspelt "scene" is named in the message instead of
  // being reported as a missing list.
  for (const auto& [key, value] : doc.items())
    if (key != "scenes") return fail("unknown key " + Quote(key));
  const json* scenes = FindKey(doc, "scenes");
  if (!scenes) return fail("missing 'scenes'");
  if (!scenes->is_array()) return fail("'scenes': expected a list of scene paths, got " + Describe(*scenes));
  if (scenes->empty()) return fail("'scenes' lists no scene");

  // Entries are gathered here and handed over only after the last one passes, which keeps the
  // engine's list unchanged on any failure.
  std::vector<SceneEntry> entries;
  for (size_t i = 0; i < scenes->size(); ++i) {
    const json& s = (*scenes)[i];
    const std::string where = "'scenes'[" + std::to_string(i) + "]: ";
    if (!s.is_string()) return fail(where + "expected a path, got " + Describe(s));
    const std::string rel = s.get<std::string>();
    if (!SafeRelativePath(rel)) return fail(where + Quote(rel) + " is not a path inside the assets folder");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(e.assetsDir() / rel, ec))
      return fail(where + "no file " + Printable("assets/" + rel, 300));
    // The lambda copies rel because it runs long after this loop, when the scene is loaded. The
    // stem drops the folder and last extension: "scenes/intro.json" is named "intro".
    entries.push_back({std::filesystem::path(rel).stem().string(),
                       [rel](Engine& en, StagedScene& scene, std::string& err) {
                         return ReadSceneFile(en, en.assetsDir() / rel, scene, err);
                       }});
  }
  e.SetBuildList(std::move(entries));
  return true;
}

Ref<GameObject> SceneFiles::GetTemplate(Engine& e, const std::string& name, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    else Log::Error(what);
    return Ref<GameObject>();
  };
  // Names come from scene data: they must not reach outside the templates folder.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return fail(Quote(name) + " is not a template name (it must be non-empty, without '/', '\\' or '..')");
  // A template is added only after its read succeeds, so one still being read is not found here
  // and a repeated name reaches the cycle check below.
  if (Ref<GameObject> added = e.FindTemplate(name)) return added;

  // A name that comes round again is a cycle.
  std::vector<std::string>& loading = CurrentLoad().templates;
  // Only the loop itself is shown: with A, B, C being read and B asked for again, the message is
  // "B -> C -> B".
  if (auto it = std::find(loading.begin(), loading.end(), name); it != loading.end()) {
    std::vector<std::string> cycle(it, loading.end());
    cycle.push_back(name);
    return fail("template cycle: " + ChainText(cycle));
  }
  // Pop takes the name off on every way out, the throw below included; a name left behind would
  // make the next request for it look like a cycle.
  loading.push_back(name);
  struct Pop {
    std::vector<std::string>& v;
    ~Pop() { v.pop_back(); }
  } pop{loading};
  if (loading.size() > kMaxTemplateDepth)
    throw LoadLimit{"templates nest more than " + std::to_string(kMaxTemplateDepth) + " deep: " + ChainText(loading)};

  const std::filesystem::path file = e.assetsDir() / "templates" / (name + ".json");
  StagedScene staged;
  std::string err;
  bool read = false;
  try {
    read = ReadSceneFile(e, file, staged, err);
  } catch (const LoadLimit&) {
    // Each level discards only its own objects, then passes the same exception on to the read that
    // asked for this template.
    e.DiscardStaged(staged.objects);
    throw;
  }
  if (!read) {
    e.DiscardStaged(staged.objects);
    return fail("template " + Quote(name) + ": " + err);
  }
  GameObject* root = nullptr;
  size_t roots = 0;
  // The staged list holds children as well as roots, so only objects without a parent count. An
  // empty file gives 0 and is refused like one with two roots.
  for (GameObject* g : staged.objects)
    if (!g->transform().parent()) {
      root = root ? root : g;
      ++roots;
    }
  if (roots != 1) {
    e.DiscardStaged(staged.objects);
    return fail("template " + Quote(name) + ": " + AssetLabel(e, file) + ": a template holds one root object, the file has " +
                std::to_string(roots));
  }
  // From here the objects stay alive as the template, so nothing is discarded, and later requests
  // return early through FindTemplate.
  e.AddTemplate(name, *root);
  return Ref<GameObject>(root);
}

}  // namespace engine
