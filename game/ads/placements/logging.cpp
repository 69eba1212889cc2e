/*
 * Forwards the given text unchanged to the engine log at info level.
 */
#include "game/ads/placements/logging.h"

namespace game {

WH_REGISTER_COMPONENT(Logging)

void Logging::Log(const std::string& message) { engine::Log::Info(message); }

}  // namespace game
