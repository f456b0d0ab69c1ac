/*
 * Finds out which encoding a file's bytes have and turns them into text for the program, mostly
 * UTF-8. DetectEncoding obeys a fixed setting or, for Auto, tries byte-order marks, the NUL
 * pattern of UTF-16 and a UTF-8 scan in that order; ToTextInMemory then converts by the encoding
 * found. ScanUtf8 is the shared check, run in parts over a large text and piece by piece by
 * TUtf8Look over a growing one. TextEnds finds the 0x1A that ends a text and the end of its last
 * whole line.
 */
#include "platform/TextEncoding.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <bit>
#include <cstring>
#include <vector>

#include "util/Parallel.h"

namespace mirvan {

namespace {

// b must be in lower case, since only a is folded, and only its letters A to Z.
bool EqualNoCase(UStringView a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        UChar c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<UChar>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// The length of the valid UTF-8 sequence at p (a byte of 0x80 and above), or 0.
inline int SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned b0 = p[0];
    const size_t left = static_cast<size_t>(end - p);
    // C0 and C1 could only start overlong forms of characters below 0x80, so they count as
    // invalid, like a continuation byte on its own.
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        if (b0 == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (b0 == 0xED && p[1] >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
        if (b0 == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// The offset of the first byte of 0x80 and above among the 16 at p, or 16.
inline unsigned FirstHighByte(const unsigned char* p) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    a &= 0x8080808080808080ull;
    b &= 0x8080808080808080ull;
    if ((a | b) == 0) return 16;
    // In little-endian words the lowest set bit belongs to the first high byte: one at offset 3
    // sets bit 31, and 31 / 8 = 3.
    if constexpr (std::endian::native == std::endian::little) {
        return a != 0 ? static_cast<unsigned>(std::countr_zero(a)) / 8
                      : 8 + static_cast<unsigned>(std::countr_zero(b)) / 8;
    } else {
        unsigned i = 0;
        while (p[i] < 0x80) ++i;
        return i;
    }
}

// Whether the 64 bytes at p are all below 0x80 (one test for a cache line of plain text).
inline bool Ascii64(const unsigned char* p) {
    uint64_t any = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        any |= w;
    }
    return (any & 0x8080808080808080ull) == 0;
}

// Scans a stretch that begins at a character; 1: valid with a multi-byte sequence, 0: valid
// ASCII (or stopped), -1: invalid.
int ScanUtf8(const unsigned char* p, const unsigned char* end, const std::atomic<bool>* aStop) {
    bool multi = false;
    // The stop flag is looked at about once per MiB, and only where a block of ASCII has just been
    // passed. A stopped scan returns 0, so the caller must test the flag before it uses the
    // result.
    const unsigned char* nextLook = p + (1u << 20);
    while (p < end) {
        if (end - p >= 64 && Ascii64(p)) {
            p += 64;
            if (aStop != nullptr && p >= nextLook) {
                if (aStop->load(std::memory_order_relaxed)) return 0;
                nextLook = p + (1u << 20);
            }
            continue;
        }
        if (end - p >= 16) {
            const unsigned skip = FirstHighByte(p);
            p += skip;
            if (skip == 16) {
                if (aStop != nullptr && p >= nextLook) {
                    if (aStop->load(std::memory_order_relaxed)) return 0;
                    nextLook = p + (1u << 20);
                }
                continue;
            }
        } else if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = SequenceLength(p, end);
        if (n == 0) return -1;
        multi = true;
        p += n;
    }
    return multi ? 1 : 0;
}

// Writes one to four bytes and returns the place after them; U+20AC becomes E2 82 AC. Neither room
// nor surrogates are checked, so callers must see to both.
inline char* PutUtf8(char* o, uint32_t cp) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

constexpr uint32_t kReplacement = 0xFFFD;

// Whether the first kilobytes look like UTF-16 of that byte order: a NUL in every other byte
// (where at most one character in eight may lie beyond U+00FF), and mostly none in the bytes
// between.
bool LooksLikeUtf16(std::string_view aBytes, bool aBigEndian) {
    const size_t pairs = std::min<size_t>(aBytes.size(), 4096) / 2;
    if (pairs == 0) return false;
    size_t nulHigh = 0, nulLow = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const char first = aBytes[2 * i], second = aBytes[2 * i + 1];
        const char high = aBigEndian ? first : second;
        const char low = aBigEndian ? second : first;
        nulHigh += high == 0;
        nulLow += low == 0;
    }
    // Of 2048 pairs at least 1792 need a NUL high byte and fewer than 1024 may have a NUL low
    // byte. The second test keeps a run of zero bytes from passing.
    return nulHigh * 8 >= pairs * 7 && nulLow * 2 < pairs;
}

// ScanUtf8 over the whole bytes: the parts of a large text are scanned side by side, each from
// the first character that begins in it.
int ScanUtf8Parts(std::string_view aBytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(aBytes.data());
    const size_t size = aBytes.size();
    const unsigned parts = PartsForBytes(size);
    if (parts == 1) return ScanUtf8(data, data + size, nullptr);
    std::vector<size_t> starts{0};
    for (unsigned k = 1; k < parts; ++k) {
        size_t p = std::max(size * k / parts, starts.back());
        // Up to three continuation bytes belong to a character begun in the part before, which is
        // scanned up to this place and so gets it whole. A fourth cannot belong to valid text and
        // makes this part fail.
        for (int i = 0; i < 3 && p < size && (data[p] & 0xC0) == 0x80; ++i) ++p;
        starts.push_back(p);
    }
    starts.push_back(size);
    std::vector<int> result(parts, 0);
    // Shared by the parts, so that an invalid one lets the others stop early.
    std::atomic<bool> invalid{false};
    ParallelRanges(parts, parts, [&](unsigned, size_t first, size_t last) {
        for (size_t part = first; part < last; ++part) {
            result[part] = ScanUtf8(data + starts[part], data + starts[part + 1], &invalid);
            if (result[part] < 0) invalid = true;
        }
    });
    // Tested first, as a stopped part reports 0 just like plain ASCII.
    if (invalid) return -1;
    return std::find(result.begin(), result.end(), 1) != result.end() ? 1 : 0;
}

} // namespace

bool ParseEncodingSetting(UStringView aName, TEncodingSetting& aSetting) {
    static const struct {
        const char* name;
        TEncodingSetting setting;
    } kNames[] = {{"auto", TEncodingSetting::Auto},        {"ansi", TEncodingSetting::Ansi},
                  {"utf-8", TEncodingSetting::Utf8},       {"utf-16le", TEncodingSetting::Utf16Le},
                  {"utf-16be", TEncodingSetting::Utf16Be}};
    for (const auto& n : kNames)
        if (EqualNoCase(aName, n.name)) {
            aSetting = n.setting;
            return true;
        }
    return false;
}

bool IsValidUtf8Text(std::string_view aBytes) { return ScanUtf8Parts(aBytes) >= 0; }

int Utf8Kind(std::string_view aBytes) { return ScanUtf8Parts(aBytes); }

// aText is the text so far from its first byte, and fDone counts the bytes of it already scanned,
// so a call scans only what is new. Once fKind is -1 nothing more is looked at.
void TUtf8Look::Look(const char* aText, size_t aSize) {
    if (fKind < 0 || aSize <= fDone) return;
    // Up to the start of a character that may go on past the end: back over up to three
    // continuation bytes to the byte that starts them. (Where none starts them the bytes are no
    // UTF-8 whatever follows, and the scan finds that.)
    const auto* const data = reinterpret_cast<const unsigned char*>(aText);
    size_t end = aSize;
    for (size_t back = 1; back <= 3 && back <= aSize - fDone; ++back) {
        const unsigned char c = data[aSize - back];
        if ((c & 0xC0) == 0x80) continue;
        // A two-byte character at the end is held back even when it is complete: of 41 C3 A9 only
        // 41 is scanned, and C3 A9 wait for the next call or for Kind.
        if (c >= 0xC0) end = aSize - back;
        break;
    }
    if (end <= fDone) return;
    const int kind = ScanUtf8(data + fDone, data + end, nullptr);
    // A 1 found earlier stays, even if the new bytes are plain ASCII.
    fKind = kind < 0 ? -1 : std::max(fKind, kind);
    fDone = end;
}

// Scans the bytes held back by Look too, so a character cut off at aSize makes the text invalid.
int TUtf8Look::Kind(const char* aText, size_t aSize) {
    if (fKind >= 0 && aSize > fDone) {
        const auto* const data = reinterpret_cast<const unsigned char*>(aText);
        const int kind = ScanUtf8(data + fDone, data + aSize, nullptr);
        fKind = kind < 0 ? -1 : std::max(fKind, kind);
        fDone = aSize;
    }
    return fKind;
}

TEncodingOfFile DetectEncoding(std::string_view aBytes, TEncodingSetting aSetting) {
    return DetectEncoding(aBytes, aSetting, 2);
}

// A result of Utf8Kind or TUtf8Look::Kind passed as aUtf8Kind spares the scan here.
TEncodingOfFile DetectEncoding(std::string_view aBytes, TEncodingSetting aSetting, int aUtf8Kind) {
    const auto startsWith = [&](std::string_view mark) { return aBytes.substr(0, mark.size()) == mark; };
    constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3), kLeMark("\xFF\xFE", 2), kBeMark("\xFE\xFF", 2);
    switch (aSetting) {
    case TEncodingSetting::Ansi: return {TFileEncoding::Ansi, 0};
    case TEncodingSetting::Utf8: return {TFileEncoding::Utf8, startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0};
    case TEncodingSetting::Utf16Le: return {TFileEncoding::Utf16Le, startsWith(kLeMark) ? kLeMark.size() : 0};
    case TEncodingSetting::Utf16Be: return {TFileEncoding::Utf16Be, startsWith(kBeMark) ? kBeMark.size() : 0};
    case TEncodingSetting::Auto: break;
    }
    if (startsWith(kUtf8Mark)) return {TFileEncoding::Utf8, kUtf8Mark.size()};
    if (startsWith(kLeMark)) return {TFileEncoding::Utf16Le, kLeMark.size()};
    if (startsWith(kBeMark)) return {TFileEncoding::Utf16Be, kBeMark.size()};
    // Must come before the UTF-8 scan: English text in UTF-16 consists of bytes below 0x80, NULs
    // among them, and would pass as ASCII.
    if (LooksLikeUtf16(aBytes, false)) return {TFileEncoding::Utf16Le, 0};
    if (LooksLikeUtf16(aBytes, true)) return {TFileEncoding::Utf16Be, 0};

    // Valid UTF-8 with a multi-byte sequence.
    // 2: not known yet.
    const int kind = aUtf8Kind == 2 ? ScanUtf8Parts(aBytes) : aUtf8Kind;
    if (kind > 0) return {TFileEncoding::Utf8, 0, true};
    // The last flag tells plain ASCII, and an empty text, from bytes that failed the scan; both
    // are reported as Ansi.
    return {TFileEncoding::Ansi, 0, false, kind == 0};
}

std::string RepairUtf8(std::string_view aBytes) {
    std::string out;
    out.reserve(aBytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
    const auto* const end = p + aBytes.size();
    while (p < end) {
        if (*p < 0x80) {
            out.push_back(static_cast<char>(*p++));
            continue;
        }
        const int n = SequenceLength(p, end);
        // Only one byte is passed over, so that a character right after it is not lost: 41 C3 28
        // becomes 41 EF BF BD 28. A cut E2 82 at the end gives two replacements.
        if (n == 0) {
            char buf[4];
            out.append(buf, static_cast<size_t>(PutUtf8(buf, kReplacement) - buf));
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
        }
    }
    return out;
}

// Returns the number of input bytes used. With aFinal false a lone byte or a high surrogate at the
// end is not used, and the caller has to pass it again in front of the next bytes. aOut needs room
// for three bytes per unit, and three more for a last odd byte.
size_t Utf16ToUtf8(std::string_view aBytes, bool aBigEndian, bool aFinal, char* aOut, size_t& aWritten) {
    const auto* in = reinterpret_cast<const unsigned char*>(aBytes.data());
    const size_t n = aBytes.size();
    char* o = aOut;
    const auto unit = [&](size_t i) -> uint32_t {
        return aBigEndian ? (uint32_t{in[i]} << 8) | in[i + 1] : (uint32_t{in[i + 1]} << 8) | in[i];
    };
    size_t i = 0;
    while (i + 2 <= n) {
        const uint32_t u = unit(i);
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            i += 2;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > n) {
                if (!aFinal) break;  // its partner may follow
                o = PutUtf8(o, kReplacement);
                i += 2;
                continue;
            }
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                o = PutUtf8(o, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 4;
            } else {
                // Only the high surrogate is used up; the unit after it is read again as a
                // character of its own.
                o = PutUtf8(o, kReplacement);
                i += 2;
            }
            continue;
        }
        o = PutUtf8(o, u >= 0xDC00 && u <= 0xDFFF ? kReplacement : u);
        i += 2;
    }
    // Just one odd byte can be left here, as the loop uses up the whole units when aFinal is true.
    if (aFinal && i < n) {
        o = PutUtf8(o, kReplacement);
        i = n;
    }
    aWritten = static_cast<size_t>(o - aOut);
    return i;
}

size_t AppendUtf16AsUtf8(std::string_view aBytes, bool aBigEndian, bool aFinal, std::string& aOut) {
    const size_t before = aOut.size();
    // Grown to the size that Utf8SizeOfUtf16 gives, then cut to what was written; the text already
    // in aOut stays in front.
    aOut.resize(before + Utf8SizeOfUtf16(aBytes.size()));
    size_t written = 0;
    const size_t taken = Utf16ToUtf8(aBytes, aBigEndian, aFinal, aOut.data() + before, written);
    aOut.resize(before + written);
    return taken;
}

// Takes the bytes as a complete text, so a cut character at the end becomes a replacement. No mark
// is removed here: one left in UTF-16 bytes would come out as U+FEFF.
void ToTextInMemory(std::string& aBytes, TFileEncoding aEncoding, const TextCodec& aCodec) {
    switch (aEncoding) {
    case TFileEncoding::Utf16Le:
    case TFileEncoding::Utf16Be: {
        std::string text;
        AppendUtf16AsUtf8(aBytes, aEncoding == TFileEncoding::Utf16Be, true, text);
        aBytes.swap(text);
        break;
    }
    case TFileEncoding::Utf8:
        if (!IsValidUtf8Text(aBytes)) aBytes = RepairUtf8(aBytes);
        break;
    case TFileEncoding::Ansi:
        if (!aCodec.SingleByte()) aCodec.TranscodeFileBytes(aBytes);
        break;
    }
}

// Removes the mark as well, which the other overload does not. With aFinal false an unfinished
// unit or pair at the end of UTF-16 is left out of the text. False means that a buffer could not
// be had.
bool ToTextInMemory(BigBytes& aData, size_t& aSize, const TEncodingOfFile& aEncoding, bool aFinal,
                    const TextCodec& aCodec) {
    switch (aEncoding.encoding) {
    case TFileEncoding::Utf16Le:
    case TFileEncoding::Utf16Be: {
        const std::string_view raw(aData.get() + aEncoding.markSize, aSize - aEncoding.markSize);
        BigBytes text(Utf8SizeOfUtf16(raw.size()) + 1);
        if (!text) return false;
        size_t written = 0;
        Utf16ToUtf8(raw, aEncoding.encoding == TFileEncoding::Utf16Be, aFinal, text.get(), written);
        aData = std::move(text);
        aSize = written;
        break;
    }
    case TFileEncoding::Utf8: {
        char* const data = aData.get();
        if (aEncoding.markSize > 0) {
            aSize -= aEncoding.markSize;
            std::memmove(data, data + aEncoding.markSize, aSize);
        }
        // A file taken as UTF-8 for its mark or by the configuration may hold what is no UTF-8:
        // it is kept as the replacement characters that it shows.
        if (!aEncoding.validUtf8 && !IsValidUtf8Text(std::string_view(data, aSize))) {
            const std::string repaired = RepairUtf8(std::string_view(data, aSize));
            BigBytes text(repaired.size() + 1);
            if (!text) return false;
            std::memcpy(text.get(), repaired.data(), repaired.size());
            aData = std::move(text);
            aSize = repaired.size();
        }
        break;
    }
    case TFileEncoding::Ansi:
        if (!aCodec.SingleByte()) {
            std::string bytes(aData.get(), aSize);
            aCodec.TranscodeFileBytes(bytes);
            aData = BigBytes(bytes.size() + 1);
            if (!aData) return false;
            std::copy(bytes.begin(), bytes.end(), aData.get());
            aSize = bytes.size();
        }
        break;
    }
    return true;
}

namespace {
// The ends of 8-bit or UTF-8 bytes from aFrom whose first 0x1A is at aEof (SIZE_MAX: none).
TTextEnds EndsAtEof(std::string_view aBytes, size_t aFrom, size_t aEof) {
    // For "ab", LF, "cd", 0x1A, "ef" with aFrom 0 and aEof 5, textEnd is 5 and wholeEnd 3. Without
    // a line feed wholeEnd is aFrom.
    TTextEnds ends{std::min(aEof, aBytes.size()), aFrom, aEof < aBytes.size()};
    size_t end = ends.textEnd;
    while (end > aFrom && aBytes[end - 1] != '\n') --end;
    ends.wholeEnd = end;
    return ends;
}
} // namespace

TTextEnds TextEnds(std::string_view aBytes, size_t aFrom, TFileEncoding aEncoding) {
    TTextEnds ends{aBytes.size(), aFrom, false};
    if (aEncoding == TFileEncoding::Utf16Le || aEncoding == TFileEncoding::Utf16Be) {
        const size_t low = aEncoding == TFileEncoding::Utf16Be ? 1 : 0;
        for (size_t i = aFrom; i + 2 <= aBytes.size(); i += 2) {
            // Both bytes of a unit count: U+0A1A holds the bytes 0A and 1A but is neither a line
            // feed nor an end mark. For the same reason aFrom must lie at the start of a unit.
            if (aBytes[i + 1 - low] != 0) continue;
            if (aBytes[i + low] == '\x1A') return {i, ends.wholeEnd, true};
            if (aBytes[i + low] == '\n') ends.wholeEnd = i + 2;
        }
        return ends;
    }
    // The first byte 0x1A: a large text is looked through in parts side by side.
    size_t eof = SIZE_MAX;
    if (aFrom < aBytes.size()) {
        const size_t n = aBytes.size() - aFrom;
        const unsigned parts = PartsForBytes(n / 4);
        // A part writes only its own entry, as an offset into the whole of aBytes. Parts without a
        // hit keep SIZE_MAX, so the minimum is the first 0x1A of the text.
        std::vector<size_t> eofAt(parts, SIZE_MAX);
        ParallelRanges(n, parts, [&](unsigned part, size_t b, size_t e) {
            if (const void* at = std::memchr(aBytes.data() + aFrom + b, 0x1A, e - b))
                eofAt[part] = static_cast<size_t>(static_cast<const char*>(at) - aBytes.data());
        });
        eof = *std::min_element(eofAt.begin(), eofAt.end());
    }
    return EndsAtEof(aBytes, aFrom, eof);
}

// For a caller that already knows the offset of the first 0x1A; SIZE_MAX says that there is none.
TTextEnds TextEndsAt(std::string_view aBytes, size_t aEof) { return EndsAtEof(aBytes, 0, aEof); }

} // namespace mirvan
