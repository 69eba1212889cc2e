#pragma once
#include <string>

namespace engine {

// Hands an address to the desktop's browser (xdg-open), as one argument and without a shell, so
// nothing in it can run as a command. Engine::OpenURL has already checked the scheme.
bool OpenWithSystemBrowser(const std::string& url);

}  // namespace engine
