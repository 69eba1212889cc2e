#pragma once
// Scene and template files: JSON read into staged objects, which the engine then commits (scenes)
// or keeps as templates. Nothing a file describes runs until it is committed.
#include "engine/core/engine.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// On failure `out` still lists every object staged so far (the caller discards them) and `error`
// holds one message naming the file, the object path and the field.
bool ReadScene(Engine& e, std::string_view jsonText, const std::string& fileLabel, StagedScene& out, std::string& error);
bool ReadSceneFile(Engine& e, const std::filesystem::path& file, StagedScene& out, std::string& error);

// How messages name a file: "assets/..." for files under the engine's assets folder.
std::string AssetLabel(const Engine& e, const std::filesystem::path& file);

}  // namespace engine
