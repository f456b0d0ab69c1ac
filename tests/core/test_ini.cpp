/*
 * These tests pin down how ini text becomes settings, at two levels: the configuration object with
 * its typed values and defaults, and the reader below it that finds sections, keys and encodings.
 * Most cases write a small file into a temporary folder, load it and compare what the getters
 * return. Defaults come in with Load, so an object that has not been loaded, or whose load stopped
 * half way, gives zero or empty values instead. The shared instance is the one state that outlives
 * a test, so its test releases it at the end.
 */
#include <gtest/gtest.h>

#include "settings/IniFileIo.h"
#include "settings/QuorvelIniFile.h"
#include "support/TestUtil.h"
#include "util/Exception.h"

using namespace mirvan;

namespace {
// A configuration object loaded from the given ini text.
struct Loaded {
    test::TempDir dir;
    TIniFileIo io;
    // The file name matters as well as the text, because the user key extension is derived from
    // it. An exception from Load leaves the constructor and fails the calling test.
    explicit Loaded(const std::string& text, const std::string& name = "Mirvan.ini") {
        io.Load(FromUtf8(dir.Write(name, text)));
    }
};

// The character is copied into a string of its own, so the result outlives the temporary object it
// was read from.
UString Separator(const std::string& value) {
    return UString(1, Loaded("[LineView]\nSeparator=" + value + "\n").io.LvSeparator());
}
} // namespace

TEST(IniFileIo, DefaultsWithoutFile) {
    test::TempDir dir;
    TIniFileIo io;
    // A missing file is no error: Load returns true and fills in the defaults checked below.
    EXPECT_TRUE(io.Load(dir.UFile("none.ini")));
    EXPECT_EQ(io.FileFilter(), u"");
    EXPECT_EQ(io.HighlightingList(),
              (std::vector<UString>{u"Orange=407FFF", u"Gelb=00FFFF", u"Hellgr\u00FCn=00FF7F",
                                    u"Hellblau=FF7F00"}));
    EXPECT_TRUE(io.LineTypeList().empty());
    EXPECT_EQ(io.LvFontName(), u"");
    EXPECT_EQ(io.LvFontSize(), 0);
    EXPECT_EQ(io.LvColCount(), 12);
    EXPECT_EQ(io.LvDefaultColWidth(), 80);
    EXPECT_EQ(io.LvSeparator(), u'\t');
    EXPECT_EQ(io.LvSeparatorSubstitute(), u" \u00BB ");
    EXPECT_EQ(io.GetHeader(0, u"d"), u"#");
    EXPECT_EQ(io.GetHeader(1, u"d"), u"File");
    EXPECT_EQ(io.GetHeader(2, u"d"), u"Line");
    // Only the first three columns have built-in headers; from index 3 on the caller's fallback is
    // returned.
    EXPECT_EQ(io.GetHeader(3, u"d"), u"d");
    EXPECT_EQ(io.UserKeyExtension(), u"none");
    EXPECT_EQ(io.LastError(), u"");
}

TEST(IniFileIo, ReadsEveryKey) {
    // Section and key names differ in case from those in the other tests, and some equals signs
    // have blanks around them; neither may change the result.
    Loaded l("; a comment\n"
             "[general]\n"
             "FileFilter = Log files (*.log)|*.log|All files|*.*\n"
             "[HighlightingColors]\n"
             "\"ERROR\"=0000FF\n"
             "\"WARN\" = 00FFFF\n"
             "[LineTypes]\n"
             "Error=ERROR\n"
             "Tab=\\09\n"
             "[LINEVIEW]\n"
             "fontname=DejaVu Sans Mono\n"
             "FontSize=10\n"
             "ColumnCount=0x10\n"
             "DefaultColWidth=$20\n"
             "Separator=\\3B\n"
             "SeparatorSubstitute=\" | \"\n"
             "Headers=Id;File;Line;Time\n");
    const TIniFileIo& io = l.io;
    EXPECT_EQ(io.FileFilter(), u"Log files (*.log)|*.log|All files|*.*");
    EXPECT_EQ(io.HighlightingList(), (std::vector<UString>{u"\"ERROR\"=0000FF", u"\"WARN\"=00FFFF"}));
    // Line types keep the tag as written, while the separator below has its tag turned into a
    // character.
    EXPECT_EQ(io.LineTypeList(), (std::vector<UString>{u"Error=ERROR", u"Tab=\\09"}));
    EXPECT_EQ(io.LvFontName(), u"DejaVu Sans Mono");
    EXPECT_EQ(io.LvFontSize(), 10);
    EXPECT_EQ(io.LvColCount(), 16);
    EXPECT_EQ(io.LvDefaultColWidth(), 32);
    EXPECT_EQ(io.LvSeparator(), u';');
    EXPECT_EQ(io.LvSeparatorSubstitute(), u" | ");
    EXPECT_EQ(io.GetHeader(3, u"A"), u"Time");
    EXPECT_EQ(io.GetHeader(4, u"B"), u"B");
}

TEST(IniFileIo, SeparatorValues) {
    // A backslash and two hexadecimal digits name a character code: 3B is the semicolon. A doubled
    // backslash stands for one, of a longer text only the first character counts, and an empty
    // value gives the tab.
    EXPECT_EQ(Separator("\\3B"), u";");
    EXPECT_EQ(Separator("\\09"), u"\t");
    EXPECT_EQ(Separator("\\\\"), u"\\");
    EXPECT_EQ(Separator(";"), u";");
    EXPECT_EQ(Separator("ab"), u"a");
    EXPECT_EQ(Separator(""), u"\t");
}

TEST(IniFileIo, UnknownSeparatorTagFailsAndIsKept) {
    test::TempDir dir;
    TIniFileIo io;
    // The file holds a backslash and the letter t, not a tab. ColumnCount is read before the
    // separator fails, so its 5 must survive.
    const UString path = FromUtf8(dir.Write("x.ini", "[General]\nFileFilter=*.log\n[LineView]\nColumnCount=5\nSeparator=\\t\n"));
    try {
        io.Load(path);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Unknown tag in string \"\\t\"!");
    }
    EXPECT_EQ(io.LastError(), u"Unknown tag in string \"\\t\"!");
    // Values before the failing step are read, the later ones keep their earlier values.
    EXPECT_EQ(io.FileFilter(), u"*.log");
    EXPECT_EQ(io.LvColCount(), 5);
    // The object was new, so the earlier values are the unloaded ones: a null character rather
    // than the default tab, and no header "#" for column 0.
    EXPECT_EQ(io.LvSeparator(), u'\0');
    EXPECT_EQ(io.LvSeparatorSubstitute(), u"");
    EXPECT_EQ(io.GetHeader(0, u"d"), u"d");
}

TEST(IniFileIo, IntegerValues) {
    // Both 0x and $ introduce hexadecimal, so "$10" is 16. Text that is no number, an empty value
    // and one too large for 32 bits give the default 12, while -3 is returned as it is.
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"0x10", 16}, {"$10", 16}, {"0X1f", 31}, {"abc", 12}, {"", 12}, {"2", 2},
                 {"-3", -3},   {"12x", 12}, {"99999999999", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Loaded(std::string("[LineView]\nColumnCount=") + c.value + "\n").io.LvColCount(),
                  c.expected);
    }
}

TEST(IniFileIo, HighlightingSectionsAndSubstitute) {
    EXPECT_EQ(Loaded("[HighlightingColors]\nOnly=FF0000\n").io.HighlightingList(),
              std::vector<UString>{u"Only=FF0000"});
    // A section without entries still gives the four default colours; a single entry, as above,
    // replaces the whole list.
    EXPECT_EQ(Loaded("[HighlightingColors]\n[LineView]\nSeparatorSubstitute=\n").io.HighlightingList().size(), 4u);
    EXPECT_EQ(Loaded("[LineView]\nSeparatorSubstitute=\n").io.LvSeparatorSubstitute(), u" \u00BB ");
}

// An empty value, quoted or not, takes the default substitute; quotes keep blanks at the ends.
TEST(IniFileIo, SeparatorSubstituteValues) {
    const struct {
        const char* value;
        const char16_t* expected;
    } cases[] = {{"", u" \u00BB "}, {"\"\"", u" \u00BB "}, {"''", u" \u00BB "}, {"  \"\"  ", u" \u00BB "},
                 {"\" | \"", u" | "}, {" - ", u"-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Loaded(std::string("[LineView]\nSeparatorSubstitute=") + c.value + "\n").io.LvSeparatorSubstitute(),
                  c.expected);
    }
}

TEST(IniFileIo, Headers) {
    Loaded l("[LineView]\nHeaders=a;;b\n");
    EXPECT_EQ(l.io.GetHeader(0, u"d"), u"a");
    // An empty entry keeps its position, so "b" stays at index 2 and index 1 takes the fallback,
    // as do indexes outside the list.
    EXPECT_EQ(l.io.GetHeader(1, u"d"), u"d");
    EXPECT_EQ(l.io.GetHeader(2, u"d"), u"b");
    EXPECT_EQ(l.io.GetHeader(3, u"d"), u"d");
    EXPECT_EQ(l.io.GetHeader(-1, u"d"), u"d");
    // A semicolon inside quotes does not split the entry, and the quotes remain part of the
    // header.
    Loaded quoted("[LineView]\nHeaders= \"x;y\" ; z\n");
    EXPECT_EQ(quoted.io.GetHeader(0, u"d"), u"\"x;y\"");
    EXPECT_EQ(quoted.io.GetHeader(1, u"d"), u"z");
    Loaded empty("[LineView]\nHeaders=\n");
    EXPECT_EQ(empty.io.GetHeader(0, u"d"), u"d");
}

TEST(IniFileIo, UserKeyExtension) {
    // The name is cut at its first dot, not its last.
    EXPECT_EQ(Loaded("", "site.test.ini").io.UserKeyExtension(), u"site");
    EXPECT_EQ(Loaded("", "Mirvan.ini").io.UserKeyExtension(), u"Mirvan");
    EXPECT_EQ(Loaded("", "noext").io.UserKeyExtension(), u"noext");
}

TEST(IniFileIo, InstanceLivesUntilReleased) {
    test::TempDir dir;
    ASSERT_TRUE(TIniFileIo::Instance().Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=7\n"))));
    EXPECT_EQ(TIniFileIo::Instance().LvColCount(), 7);
    TIniFileIo::InstanceRelease();
    // Releasing discards the loaded 7; the next call makes a new object, which has 0 and not the
    // default 12 until it is loaded.
    EXPECT_EQ(TIniFileIo::Instance().LvColCount(), 0);
    TIniFileIo::InstanceRelease();
}

TEST(QuorvelIniFile, ReadingRules) {
    test::TempDir dir;
    const std::string text = "[S]\r\n"
                             "  Key  =  value with blanks  \r\n"
                             "key=second wins not\r\n"
                             "q1=\"  quoted  \"\r\n"
                             "q2='single'\r\n"
                             "q3=\"unbalanced'\r\n"
                             "# comment=1\r\n"
                             "no equals sign\r\n"
                             "long=" + std::string(3000, 'x') + "\r\n"
                             "hex=41 42 43\r\n"
                             "odd=414\r\n"
                             "bad=4G\r\n"
                             "[s]\r\n"
                             "later=1\r\n";
    const TQuorvelIniFile ini(FromUtf8(dir.Write("a.ini", text)));
    // Names match without regard to case, and the first of two equal keys wins.
    EXPECT_EQ(ini.ReadString(u"s", u"KEY", u"d"), u"value with blanks");
    EXPECT_EQ(ini.ReadString(u"S", u"q1", u"d"), u"  quoted  ");
    EXPECT_EQ(ini.ReadString(u"S", u"q2", u"d"), u"single");
    EXPECT_EQ(ini.ReadString(u"S", u"q3", u"d"), u"\"unbalanced'");
    EXPECT_EQ(ini.ReadString(u"S", u"# comment", u"d"), u"d");
    // The second section of the same name is not merged into the first, so its key is not found.
    EXPECT_EQ(ini.ReadString(u"S", u"later", u"d"), u"d");
    // The 3000 characters are cut to 2047.
    EXPECT_EQ(ini.ReadString(u"S", u"long", u"d").size(), 2047u);
    EXPECT_EQ(ini.ReadString(u"Missing", u"Key", u"d"), u"d");
    EXPECT_EQ(ini.ReadHexString(u"S", u"hex", u""), u"ABC");
    EXPECT_THROW(ini.ReadHexString(u"S", u"odd", u""), Exception);
    EXPECT_THROW(ini.ReadHexString(u"S", u"bad", u""), EConvertError);
    std::vector<UString> list{u"stale"};
    ini.ReadSectionValues(u"s", list);
    // The old list content is replaced. Nine entries remain, duplicates included; the comment and
    // the line without an equals sign are left out.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0], u"Key=value with blanks");
    EXPECT_EQ(list[1], u"key=second wins not");
}

TEST(QuorvelIniFile, Encodings) {
    const UString want = u"Hellgr\u00FCn";
    const std::string utf8 = "[A]\nk=Hellgr\xC3\xBCn\n";
    // A lone FC byte is not valid UTF-8, so this text has to be read in the 8-bit code page.
    const std::string latin = "[A]\nk=Hellgr\xFCn\n";
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    // Each character is written low byte first for one form and high byte first for the other:
    // 00FC becomes FC 00 and 00 FC.
    for (UChar c : UString(u"[A]\nk=") + want + u"\n") {
        utf16le.push_back(static_cast<char>(c & 0xFF));
        utf16le.push_back(static_cast<char>(c >> 8));
        utf16be.push_back(static_cast<char>(c >> 8));
        utf16be.push_back(static_cast<char>(c & 0xFF));
    }
    for (const auto& bytes : {utf8, "\xEF\xBB\xBF" + utf8, latin, utf16le, utf16be}) {
        test::TempDir dir;
        const TQuorvelIniFile ini(FromUtf8(dir.Write("e.ini", bytes)));
        EXPECT_EQ(ini.ReadString(u"a", u"K", u""), want);
    }
}
