/*
 * Builds the message text in one pass over the bytes.
 */
#include "engine/core/printable.h"

#include <cstdio>

namespace engine {

std::string Printable(std::string_view text, size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    // Checked before each byte, so a final \xNN may overrun the limit by three.
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace engine
