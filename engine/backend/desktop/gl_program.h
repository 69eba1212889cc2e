#pragma once
// Shader programs for the desktop renderers: compiled and linked from GLSL text, each failure
// written as one error line naming the renderer (`who`).
#include <string>

namespace engine::desktop {

// The program's GL name; a program that failed still comes back, and draws nothing.
unsigned LinkProgram(const std::string& vertex, const std::string& fragment, const char* who);

}  // namespace engine::desktop
