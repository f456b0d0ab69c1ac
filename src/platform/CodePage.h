#pragma once
// The system's 8-bit (ANSI) code page, in which log files and unmarked configuration files are
// written. On Windows it is the system's ANSI code page; elsewhere Windows-1252.
//
// Log text is kept in memory in its file's bytes and decoded on demand. For a single-byte code
// page every byte is one character and the mapping is one-to-one, so a text can be searched for
// in the bytes after encoding it. A multi-byte ANSI code page (Windows only) is transcoded to
// UTF-8 when the file is read, which keeps the same property; so is a UTF-16 file, and a UTF-8
// file stays in its bytes (Utf8() decodes them).

#include <array>
#include <string>
#include <string_view>

#include "util/UString.h"

namespace mirvan {

class TextCodec {
public:
    // The code page of this process, created on first use.
    static const TextCodec& Ansi();
    // Windows-1252, the portable code page (also used by tests on every platform).
    static const TextCodec& Windows1252();
    // The text of a UTF-8 or UTF-16 file, which is kept in memory as UTF-8.
    static const TextCodec& Utf8();
    static constexpr unsigned kUtf8CodePage = 65001;

    // True: bytes map one-to-one to characters through a table. False: bytes are UTF-8.
    bool SingleByte() const { return fSingleByte; }
    unsigned CodePage() const { return fCodePage; }

    UChar DecodeByte(unsigned char b) const { return fToUnicode[b]; }
    // The byte of a character, or -1 when the code page has no byte for it (single-byte only).
    int EncodeChar(UChar c) const;

    // Decodes text in the in-memory form (table bytes, or UTF-8 for a multi-byte code page).
    UString Decode(std::string_view bytes) const;
    // Decodes raw bytes as written in the code page.
    UString DecodeRaw(std::string_view raw) const;
    // Encodes a text into the in-memory form of log text. Returns false when a character has
    // no byte in this code page (the text can then not occur in log text).
    bool Encode(UStringView text, std::string& out) const;

    // Turns a file's raw bytes into the in-memory form (only a multi-byte ANSI code page changes
    // them; the result is UTF-8). Returns false and leaves `bytes` untouched otherwise.
    bool TranscodeFileBytes(std::string& bytes) const;

    explicit TextCodec(unsigned aCodePage);

private:
    void BuildReverse();

    bool fSingleByte = true;
    unsigned fCodePage = 1252;
    std::array<UChar, 256> fToUnicode{};
    // Characters below U+0100 map through this table; the rest through fHigh.
    std::array<int16_t, 256> fLow{};
    std::basic_string<UChar> fHighChars;
    std::string fHighBytes;
};

} // namespace mirvan
