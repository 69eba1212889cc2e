/*
 * Logs handler failures for Event::Raise, so event.h needs no logger include.
 */
#include "sdk/common/event.h"

#include "engine/core/log.h"

namespace sdk::detail {

void ReportHandlerFailure(const char* what) { engine::Log::Error(std::string("sdk event handler failed: ") + what); }

}  // namespace sdk::detail
