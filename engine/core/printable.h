#pragma once
// Text from files and other outside sources, made safe to quote in a message: printable ASCII
// stays as it is, every other byte (control bytes, NUL, bytes of UTF-8 sequences) becomes \xNN,
// and text longer than `limit` characters is cut and ends in "...". Already printable text comes
// back unchanged, so a message may quote a message.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

std::string Printable(std::string_view text, size_t limit = 200);

}  // namespace engine
