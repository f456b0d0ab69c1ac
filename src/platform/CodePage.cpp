/*
 * Holds a table from byte to character for one code page, with a reverse lookup built from it, and
 * converts text both ways. The constructor settles one of two modes: table bytes, one per
 * character, or UTF-8, where Decode and Encode bypass the tables. Raw bytes of a multi-byte code
 * page must go through TranscodeFileBytes before Decode can read them; DecodeRaw does both steps.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace mirvan {

namespace {
// The 32 characters of Windows-1252 for the bytes 0x80 to 0x9F. The five bytes that the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the
// same code, as Windows does.
constexpr UChar kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

// The table starts as the identity, so a byte that no later step sets keeps its own code.
TextCodec::TextCodec(unsigned aCodePage) : fCodePage(aCodePage) {
    for (int b = 0; b < 256; ++b) fToUnicode[b] = static_cast<UChar>(b);
    if (aCodePage == kUtf8CodePage) {
        fSingleByte = false;
        BuildReverse();
        return;
    }
    if (aCodePage == 1252) {
        for (int b = 0x80; b < 0xA0; ++b) fToUnicode[b] = kCp1252High[b - 0x80];
        BuildReverse();
        return;
    }
#ifdef _WIN32
    CPINFO info{};
    if (GetCPInfo(aCodePage, &info) && info.MaxCharSize == 1) {
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            wchar_t out = 0;
            if (MultiByteToWideChar(aCodePage, 0, &in, 1, &out, 1) == 1)
                fToUnicode[b] = static_cast<UChar>(out);
        }
        BuildReverse();
        // A table that maps two bytes to one character cannot be searched byte-wise.
        std::array<UChar, 256> sorted = fToUnicode;
        // Sorting brings equal characters next to each other. It works on a copy because
        // fToUnicode is indexed by byte and must keep its order.
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
    }
    // fCodePage keeps its number here, as TranscodeFileBytes needs it to convert the file to
    // UTF-8.
    fSingleByte = false;
#else
    // Without the system's tables any other number falls back to Windows-1252, and CodePage() then
    // reports 1252 instead of the number asked for.
    for (int b = 0x80; b < 0xA0; ++b) fToUnicode[b] = kCp1252High[b - 0x80];
    fCodePage = 1252;
    BuildReverse();
#endif
}

// Must run after the last change to fToUnicode. In Windows-1252 the byte 0x80 stands for U+20AC
// and goes to the sorted part, while fLow[0x80] stays -1 because no byte gives U+0080.
void TextCodec::BuildReverse() {
    fLow.fill(-1);
    fHighChars.clear();
    fHighBytes.clear();
    std::vector<std::pair<UChar, unsigned char>> high;
    for (int b = 0; b < 256; ++b) {
        const UChar c = fToUnicode[b];
        if (c < 256)
            fLow[c] = static_cast<int16_t>(b);
        else
            high.emplace_back(c, static_cast<unsigned char>(b));
    }
    // Pairs sort by character first, which gives EncodeChar the ascending order its binary search
    // needs; the byte stays at the same index in fHighBytes.
    std::sort(high.begin(), high.end());
    for (const auto& [c, b] : high) {
        fHighChars.push_back(c);
        fHighBytes.push_back(static_cast<char>(b));
    }
}

const TextCodec& TextCodec::Windows1252() {
    static const TextCodec codec(1252);
    return codec;
}

const TextCodec& TextCodec::Utf8() {
    static const TextCodec codec(kUtf8CodePage);
    return codec;
}

const TextCodec& TextCodec::Ansi() {
#ifdef _WIN32
    static const TextCodec codec(GetACP());
    return codec;
#else
    return Windows1252();
#endif
}

int TextCodec::EncodeChar(UChar c) const {
    if (c < 256) return fLow[c];
    const auto it = std::lower_bound(fHighChars.begin(), fHighChars.end(), c);
    if (it == fHighChars.end() || *it != c) return -1;
    // Without the cast a byte such as 0x80 could come out negative and be taken for "no byte".
    return static_cast<unsigned char>(fHighBytes[it - fHighChars.begin()]);
}

UString TextCodec::Decode(std::string_view bytes) const {
    if (!fSingleByte) return FromUtf8(bytes);
    UString out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = fToUnicode[static_cast<unsigned char>(bytes[i])];
    return out;
}

UString TextCodec::DecodeRaw(std::string_view raw) const {
    if (fSingleByte) return Decode(raw);
    std::string copy(raw);
    TranscodeFileBytes(copy);
    return FromUtf8(copy);
}

// On false, out still holds the bytes encoded before the failing character.
bool TextCodec::Encode(UStringView text, std::string& out) const {
    out.clear();
    if (!fSingleByte) {
        out = ToUtf8(text);
        return true;
    }
    out.reserve(text.size());
    for (UChar c : text) {
        const int b = EncodeChar(c);
        if (b < 0) return false;
        out.push_back(static_cast<char>(b));
    }
    return true;
}

bool TextCodec::TranscodeFileBytes(std::string& bytes) const {
    if (fSingleByte || fCodePage == kUtf8CodePage) return false;
#ifdef _WIN32
    if (bytes.empty()) return true;
    // The first call only measures the length in UTF-16 units; the second one fills the buffer.
    const int wlen = MultiByteToWideChar(fCodePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    std::u16string wide(static_cast<size_t>(wlen), u'\0');
    MultiByteToWideChar(fCodePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(wide.data()), wlen);
    bytes = ToUtf8(wide);
    return true;
#else
    (void)bytes;
    return false;
#endif
}

} // namespace mirvan
