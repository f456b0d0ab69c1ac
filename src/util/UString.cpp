/*
 * Converts between UTF-16 program texts, UTF-8 and raw bytes, and between texts and integers.
 * DecodeUtf8 is the one place that judges UTF-8, so FromUtf8 and IsValidUtf8 agree on what is well
 * formed. Conversions between encodings do not fail: what cannot be represented becomes U+FFFD.
 * The number writers fill a buffer from its end, since the lowest digit is found first.
 * TryStrToInt reports bad input through its result instead of raising an error.
 */
#include "util/UString.h"

#include "util/Utf8.h"

namespace mirvan {

namespace {
// The code point of the well-formed UTF-8 sequence at s[i] and its length; 0 when there is none.
int DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int len;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (s.size() - i < static_cast<size_t>(len)) return 0;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length. It refuses overlong forms: C0 80 decodes to
    // 0, which is below 0x80 and belongs in one byte.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates are halves of UTF-16 pairs and not characters, so they are refused in UTF-8.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
} // namespace

UString FromUtf8(std::string_view s) {
    UString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const int len = DecodeUtf8(s, i, cp);
        if (len == 0) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so decoding resumes at the earliest possible place. A
            // truncated E2 82 therefore gives two replacement characters.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Above 0xFFFF a pair is needed: U+1F600 leaves 0xF600, whose upper ten bits give D83D
            // and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<UChar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<UChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<UChar>(cp));
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const int len = DecodeUtf8(s, i, cp);
        if (len == 0) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

UString FromUtf16Bytes(std::string_view bytes, bool bigEndian) {
    UString out;
    out.reserve(bytes.size() / 2);
    // An odd last byte is dropped. Units are copied unchecked, including a byte order mark or a
    // lone surrogate.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<UChar>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return out;
}

// Expects a valid code point and does not check it; ToUtf8 replaces lone surrogates before
// calling.
void AppendUtf8(uint32_t aCodePoint, std::string& aOut) {
    const uint32_t cp = aCodePoint;
    if (cp < 0x80) {
        aOut.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        aOut.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        aOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        aOut.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        aOut.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        aOut.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        aOut.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ToUtf8(UStringView s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // Joins a high surrogate with the low one after it; either half alone falls to the next
        // branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(cp, out);
    }
    return out;
}

UString FromAscii(std::string_view s) {
    UString out(s.size(), u'\0');
    // Going through unsigned char keeps bytes from 0x80 up at U+0080 to U+00FF; a signed char
    // would be extended to 0xFF80 and above.
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
    return out;
}

UString UIntToStr(uint64_t v) {
    // The largest uint64_t has 20 digits, so the buffer suffices.
    UChar buf[24];
    int p = 24;
    // The test comes last so that 0 still yields one digit.
    do {
        buf[--p] = static_cast<UChar>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return UString(buf + p, buf + 24);
}

UString IntToStr(int64_t v) {
    if (v >= 0) return UIntToStr(static_cast<uint64_t>(v));
    // Unsigned negation covers the lowest int64_t too.
    UString s = UIntToStr(0 - static_cast<uint64_t>(v));
    s.insert(s.begin(), u'-');
    return s;
}

UString IntToHex(uint64_t v, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    UChar buf[32];
    int p = 32;
    do {
        buf[--p] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    UString s(buf + p, buf + 32);
    // digits is a minimum; longer numbers keep all their digits.
    if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), u'0');
    return s;
}

UString TrimRight(UStringView s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] <= 32) --e;
    return UString(s.substr(0, e));
}

// Removes control characters as well as spaces, everything up to code 32; a no-break space (160)
// stays.
UString Trim(UStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= 32) ++b;
    while (e > b && s[e - 1] <= 32) --e;
    return UString(s.substr(b, e - b));
}

// Letters outside A to Z, such as umlauts, stay unchanged.
UString AsciiLowerCase(UStringView s) {
    UString out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<UChar>(c + 32);
    return out;
}

// Takes an optional sign, then decimal digits or hexadecimal ones after "$" or "0x". Spaces are
// not accepted, so callers trim first. out is written only on success.
bool TryStrToInt(UStringView s, int32_t& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        neg = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or a prefix without digits is no number.
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (hex) {
            const int d = HexValue(s[i]);
            if (d < 0) return false;
            v = v * 16 + d;
            // Checking after every digit also keeps v far from overflowing its 64 bits.
            if (v > 0xFFFFFFFFull) return false;
        } else {
            if (s[i] < u'0' || s[i] > u'9') return false;
            v = v * 10 + (s[i] - u'0');
            // Lets 2147483648 through for now, because it is valid with a minus; the check after
            // the loop refuses it without one.
            if (v > 0x80000000ull) return false;
        }
    }
    if (hex) {
        // Hexadecimal digits give the bit pattern, so "$FFFFFFFF" is -1.
        auto u = static_cast<uint32_t>(v);
        if (neg) u = 0u - u;
        out = static_cast<int32_t>(u);
        return true;
    }
    if (!neg && v > 0x7FFFFFFFull) return false;
    out = neg ? static_cast<int32_t>(0 - v) : static_cast<int32_t>(v);
    return true;
}

} // namespace mirvan
