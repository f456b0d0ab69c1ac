// The ANSI code page as Windows decodes it, against the program's own tables.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/CodePage.h"

using namespace mirvan;

namespace {

// The system's character for one byte; 0 when it has none.
UChar SystemChar(UINT aCodePage, unsigned char aByte) {
    const char in = static_cast<char>(aByte);
    wchar_t out = 0;
    return MultiByteToWideChar(aCodePage, 0, &in, 1, &out, 1) == 1 ? static_cast<UChar>(out) : 0;
}

// The system's byte for one character; -1 when it has none (no best-fit replacement).
int SystemByte(UINT aCodePage, UChar aChar) {
    const auto in = static_cast<wchar_t>(aChar);
    char out = 0;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(aCodePage, WC_NO_BEST_FIT_CHARS, &in, 1, &out, 1, nullptr, &usedDefault);
    return n == 1 && !usedDefault ? static_cast<unsigned char>(out) : -1;
}

} // namespace

TEST(AnsiCodePage, EveryByteDecodesAsWindowsDecodesIt) {
    const struct {
        const char* what;
        const TextCodec& codec;
        UINT codePage;
    } cases[] = {
        {"Windows-1252", TextCodec::Windows1252(), 1252},
        {"the ANSI code page", TextCodec::Ansi(), CP_ACP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.codec.SingleByte());
        for (int b = 0; b < 256; ++b) {
            const UChar expected = SystemChar(c.codePage, static_cast<unsigned char>(b));
            EXPECT_EQ(c.codec.DecodeByte(static_cast<unsigned char>(b)), expected) << "byte " << b;
            EXPECT_EQ(SystemByte(c.codePage, expected), b) << "character " << static_cast<int>(expected);
        }
    }
    EXPECT_EQ(TextCodec::Ansi().CodePage(), GetACP());
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageHaveNoByte) {
    for (const UChar c : {u'\u0100', u'\u4E2D', u'\u2212', u'\uFFFD'}) {
        EXPECT_EQ(TextCodec::Windows1252().EncodeChar(c), -1) << static_cast<int>(c);
        EXPECT_EQ(SystemByte(1252, c), -1) << static_cast<int>(c);
    }
}

// Other single-byte code pages come from the system, one character a byte, both ways.
TEST(AnsiCodePage, OtherSingleByteCodePages) {
    const struct {
        unsigned codePage;
        unsigned char byte;
        UChar character;
    } cases[] = {
        {1250, 0x8A, u'\u0160'},  // Central European: S with caron
        {1250, 0xB9, u'\u0105'},  // a with ogonek
        {1251, 0xC0, u'\u0410'},  // Cyrillic A
        {1253, 0xE1, u'\u03B1'},  // Greek alpha
        {437, 0xB3, u'\u2502'},   // box drawing
    };
    for (const auto& c : cases) {
        const TextCodec codec(c.codePage);
        SCOPED_TRACE(c.codePage);
        ASSERT_TRUE(codec.SingleByte());
        EXPECT_EQ(codec.CodePage(), c.codePage);
        EXPECT_EQ(codec.DecodeByte(c.byte), c.character);
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
        std::string again;
        ASSERT_TRUE(codec.Encode(codec.Decode(all), again));
        EXPECT_EQ(again, all) << "the bytes don't map one-to-one";
    }
}

// A multi-byte code page is held as UTF-8.
TEST(AnsiCodePage, MultiByteCodePageBecomesUtf8) {
    const TextCodec shiftJis(932);
    ASSERT_FALSE(shiftJis.SingleByte());
    const std::string raw = "\x93\xFA\x96\x7B log A\x83\x5C";  // "日本 log Aソ" in Shift-JIS
    const UString text = u"\u65E5\u672C log A\u30BD";
    std::string bytes = raw;
    ASSERT_TRUE(shiftJis.TranscodeFileBytes(bytes));
    EXPECT_EQ(bytes, ToUtf8(text));
    EXPECT_EQ(shiftJis.Decode(bytes), text);
    EXPECT_EQ(shiftJis.DecodeRaw(raw), text);
    std::string encoded;
    ASSERT_TRUE(shiftJis.Encode(text, encoded));
    EXPECT_EQ(encoded, bytes);

    std::string empty;
    EXPECT_TRUE(shiftJis.TranscodeFileBytes(empty));
    EXPECT_EQ(empty, "");
    std::string single = raw;
    EXPECT_FALSE(TextCodec::Windows1252().TranscodeFileBytes(single));
    EXPECT_EQ(single, raw);
}
