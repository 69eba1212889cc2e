#pragma once
// Scene, template and build-list files (JSON). The engine's core runs scenes and keeps templates
// but knows nothing of files; this module fills its build list and its templates from the assets
// folder. Reading a file only stages objects: nothing a file describes runs until the engine
// commits it (a scene) or keeps it (a template).
//
// A link field holds an object path of the same file ("World/Fire"), "template:Name" or null. A link
// to a component takes the first component of the field's type on that object; "World/Fire#1" takes
// the second (counted from 0 among the components of that type), so '#' followed by digits ends a
// link path and is refused in a link to an object.
//
// A file that cannot be used is refused whole with one message naming the file ("assets/..." for
// files under the engine's assets folder), the object path and the field; what it quotes of a file
// is made printable (engine/core/printable.h). One load (a scene with the templates it reads on the
// way) nests templates at most 32 deep and stages at most 100000 objects.
#include "engine/core/engine.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class SceneFiles {
 public:
  // Reads <assets>/build.json into the engine's build list, each scene named by its file's stem;
  // false with an error line when it cannot, and the engine's list stays as it was.
  static bool LoadBuildList(Engine& e);

  // The template added under this name, else <assets>/templates/<name>.json, read and added on
  // first use. Absent with a message in `error` (or an error line, without one) when it cannot be.
  static Ref<GameObject> GetTemplate(Engine& e, const std::string& name, std::string* error = nullptr);

  // On failure `out` still lists every object staged so far (the caller discards them) and
  // `error` holds the one message.
  static bool ReadScene(Engine& e, std::string_view jsonText, const std::string& fileLabel, StagedScene& out,
                        std::string& error);
  static bool ReadSceneFile(Engine& e, const std::filesystem::path& file, StagedScene& out, std::string& error);

  // How messages name a file.
  static std::string AssetLabel(const Engine& e, const std::filesystem::path& file);
};

}  // namespace engine
