#pragma once
// Writing code points as UTF-8.

#include <cstdint>
#include <string>

namespace mirvan {

// Appends the UTF-8 bytes of a code point (not a surrogate, at most U+10FFFF).
void AppendUtf8(uint32_t aCodePoint, std::string& aOut);

} // namespace mirvan
