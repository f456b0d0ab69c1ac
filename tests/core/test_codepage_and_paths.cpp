/*
 * Checks the Windows-1252 codec and the path functions by fixed examples of input and result. The
 * codec is tried byte by byte and then on whole strings, in both directions. The path functions
 * are pure text work on names that need not exist, except for the file check, which runs against a
 * real temporary folder. Expected paths for joining differ between Windows and other platforms.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "support/TestUtil.h"

using namespace mirvan;

TEST(Windows1252, EveryByteIsOneDistinctCharacter) {
    const TextCodec& cp = TextCodec::Windows1252();
    ASSERT_TRUE(cp.SingleByte());
    std::set<UChar> seen;
    for (int b = 0; b < 256; ++b) {
        const UChar c = cp.DecodeByte(static_cast<unsigned char>(b));
        // A second byte that decodes to a character already seen makes insert return false.
        // Together with the round trip below, this shows that decoding loses nothing.
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b;
        EXPECT_EQ(cp.EncodeChar(c), b);
    }
    EXPECT_EQ(cp.DecodeByte(0x80), 0x20AC);
    // Bytes to which the code page gives no printable character, such as 0x81 and 0x8D, decode to
    // the control character of the same number, so all 256 bytes stay reversible.
    EXPECT_EQ(cp.DecodeByte(0x81), 0x0081);
    EXPECT_EQ(cp.DecodeByte(0x8D), 0x008D);
    EXPECT_EQ(cp.DecodeByte(0x9F), 0x0178);
    EXPECT_EQ(cp.DecodeByte(0xBB), 0x00BB);
    EXPECT_EQ(cp.DecodeByte(0xFC), 0x00FC);
    EXPECT_EQ(cp.EncodeChar(0x0100), -1);
    EXPECT_EQ(cp.EncodeChar(0x0080), -1);  // byte 0x80 is the euro sign
}

TEST(Windows1252, EncodeDecode) {
    const TextCodec& cp = TextCodec::Windows1252();
    std::string bytes;
    ASSERT_TRUE(cp.Encode(u"Gr\u00FC\u00DFe \u20AC", bytes));
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the e
    // would be read as part of \xDF.
    EXPECT_EQ(bytes, "Gr\xFC\xDF" "e \x80");
    EXPECT_EQ(cp.Decode(bytes), u"Gr\u00FC\u00DFe \u20AC");
    EXPECT_FALSE(cp.Encode(u"\u4E2D", bytes));
}

TEST(Paths, NameParts) {
    EXPECT_EQ(ExtractFilePath(u"/opt/m/Mirvan"), u"/opt/m/");
    EXPECT_EQ(ExtractFileName(u"/opt/m/a.b.ini"), u"a.b.ini");
    // Only the last dot of the file name counts; the dot in the folder m.d must not, as the next
    // case shows.
    EXPECT_EQ(ExtractFileExt(u"/opt/m.d/a.b.ini"), u".ini");
    EXPECT_EQ(ExtractFileExt(u"/opt/m.d/README"), u"");
    EXPECT_EQ(ChangeFileExt(u"/opt/m.d/Mirvan", u".ini"), u"/opt/m.d/Mirvan.ini");
    EXPECT_EQ(ChangeFileExt(u"/opt/m/Mirvan.exe", u".ini"), u"/opt/m/Mirvan.ini");
}

TEST(Paths, CombinePath) {
    // The base names a file, and its last part is dropped before joining: /opt/Mirvan with
    // ../../../x.ini starts from /opt/, and steps above the root stay there, giving /x.ini.
    struct Case {
        const char16_t* base;
        const char16_t* path;
        const char16_t* result;
    } cases[] = {
#ifdef _WIN32
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"site.ini", u"C:\\opt\\mirvan\\site.ini"},
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"..\\conf\\site.ini", u"C:\\opt\\conf\\site.ini"},
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"../conf/site.ini", u"C:\\opt\\conf\\site.ini"},
        {u"C:/opt/mirvan/Mirvan.exe", u"./a/./b/../c.ini", u"C:\\opt\\mirvan\\a\\c.ini"},
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"D:\\etc\\site.ini", u"D:\\etc\\site.ini"},
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"\\etc\\site.ini", u"C:\\etc\\site.ini"},
        {u"C:\\opt\\Mirvan.exe", u"..\\..\\..\\x.ini", u"C:\\x.ini"},
        {u"\\\\server\\share\\Mirvan.exe", u"site.ini", u"\\\\server\\share\\site.ini"},
        {u"C:\\opt\\mirvan\\Mirvan.exe", u"", u"C:\\opt\\mirvan\\"},
#else
        {u"/opt/mirvan/Mirvan", u"site.ini", u"/opt/mirvan/site.ini"},
        {u"/opt/mirvan/Mirvan", u"../conf/site.ini", u"/opt/conf/site.ini"},
        {u"/opt/mirvan/Mirvan", u"./a/./b/../c.ini", u"/opt/mirvan/a/c.ini"},
        {u"/opt/mirvan/Mirvan", u"/etc/site.ini", u"/etc/site.ini"},
        {u"/opt/Mirvan", u"../../../x.ini", u"/x.ini"},
        {u"/opt/mirvan/Mirvan", u"", u"/opt/mirvan/"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(CombinePath(c.base, c.path), c.result);
    }
#ifdef _WIN32
    const UString base = u"C:\\opt\\Mirvan.exe";  // the folder part has 7 characters
#else
    const UString base = u"/opt/Mirvan";  // the folder part has 5 characters
#endif
    const UString folder = ExtractFilePath(base);
    EXPECT_EQ(CombinePath(base, UString(300, u'x')), u"");
    // The longest result allowed has 259 characters: after a folder of 5, a name of 254 fits,
    // while one of 255 makes 260 and gives an empty string.
    EXPECT_EQ(CombinePath(base, UString(259 - folder.size(), u'y')), folder + UString(259 - folder.size(), u'y'));
    EXPECT_EQ(CombinePath(base, UString(260 - folder.size(), u'y')), u"");
}

TEST(Paths, FileExistsOnlyForFiles) {
    test::TempDir dir;
    dir.Write("a.ini", "x");
    EXPECT_TRUE(FileExists(dir.UFile("a.ini")));
    EXPECT_FALSE(FileExists(FromUtf8(dir.Path())));
    EXPECT_FALSE(FileExists(dir.UFile("missing.ini")));
    EXPECT_FALSE(FileExists(u""));
}
