#pragma once
// Text in the program is UTF-16, one 16-bit unit a character, as the program's ids,
// positions and lengths count characters that way.

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvan {

using UChar = char16_t;
using UString = std::u16string;
using UStringView = std::u16string_view;

// UTF-8 <-> UTF-16. Invalid UTF-8 bytes become U+FFFD; lone surrogates become U+FFFD in UTF-8.
UString FromUtf8(std::string_view s);
std::string ToUtf8(UStringView s);

// True when every byte sequence is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);
// UTF-16 text from its bytes (after any byte-order mark); an odd last byte is dropped.
UString FromUtf16Bytes(std::string_view bytes, bool bigEndian);

// Plain ASCII literal to UTF-16 (each byte one character).
UString FromAscii(std::string_view s);

UString IntToStr(int64_t v);
UString UIntToStr(uint64_t v);
// Upper-case hexadecimal, zero-padded to at least `digits` digits.
UString IntToHex(uint64_t v, int digits);

// Removes leading and trailing characters of code 32 or below.
UString Trim(UStringView s);
UString TrimRight(UStringView s);

inline bool IsHexDigit(UChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
inline int HexValue(UChar c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Letters A to Z become a to z; every other character stays.
UString AsciiLowerCase(UStringView s);

// Reads a 32-bit integer the way the configuration does: decimal, or hexadecimal after "$",
// "0x" or "0X", with an optional sign. Hexadecimal values up to FFFFFFFF wrap to negative.
// Returns false when the text is empty or no such number.
bool TryStrToInt(UStringView s, int32_t& out);

} // namespace mirvan
