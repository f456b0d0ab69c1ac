// Log files in UTF-8, UTF-16 and the 8-bit code page, read from real files: what each encoding
// gives as text, and that columns, rules, line types, search and sorting see the same characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "table/LineTable.h"
#include "table/ViewWriter.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "platform/TextEncoding.h"
#include "settings/IniFileIo.h"
#include "support/FakeGrid.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"

using namespace mirvan;

namespace {

// UTF-16 bytes of UTF-8 text.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string out;
    for (const UChar c : FromUtf8(utf8)) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kLeMark = "\xFF\xFE";
const std::string kBeMark = "\xFE\xFF";

class EncodingTest : public test::TableFixture {
protected:
    const TCollator root{""};

    void Configure(const std::string& lineView, const std::string& more = "") {
        // The first value of a key counts: the test's own come before the defaults here.
        TableFixture::Configure("[LineView]\n" + lineView + "ColumnCount=4\nSeparator=;\n" + more);
        table->SetCollator(root);
    }
    void SetUp() override { Configure(""); }
    TFileEncoding EncodingOf(const TLogFileInfo& f) const {
        TFileSource source;
        EXPECT_TRUE(table->FileSource(f.FileId(), source));
        return source.Encoding;
    }
    // The texts of the lines in the line list, as UTF-8.
    std::vector<std::string> Texts(bool aShownOnly = false) const {
        std::vector<std::string> out;
        const size_t n = aShownOnly ? table->VisibleLines() : table->LineCount();
        for (size_t i = 0; i < n; ++i) out.push_back(ToUtf8(LineText(*table, table->Entry(i))));
        return out;
    }
    std::string Col(size_t aEntry, uint32_t aColumn) const {
        return ToUtf8(table->Entry(aEntry).GetCol(aColumn, table->Model()));
    }
};

} // namespace

TEST(EncodingSetting, Names) {
    const struct {
        const char16_t* name;
        bool known;
        TEncodingSetting setting;
    } cases[] = {
        {u"auto", true, TEncodingSetting::Auto},        {u"ANSI", true, TEncodingSetting::Ansi},
        {u"utf-8", true, TEncodingSetting::Utf8},       {u"UTF-16LE", true, TEncodingSetting::Utf16Le},
        {u"utf-16be", true, TEncodingSetting::Utf16Be}, {u"utf8", false, TEncodingSetting::Auto},
        {u"", false, TEncodingSetting::Auto},
    };
    for (const auto& c : cases) {
        TEncodingSetting s = TEncodingSetting::Auto;
        EXPECT_EQ(ParseEncodingSetting(c.name, s), c.known) << ToUtf8(c.name);
        EXPECT_EQ(s, c.setting) << ToUtf8(c.name);
    }
}

// Each encoding with and without its mark, invalid sequences, and what "ansi" keeps as it is.
TEST_F(EncodingTest, FilesOfEachEncoding) {
    const std::string text = "caf\xC3\xA9;1\nZo\xC3\xAB;\xE2\x82\xAC\n";  // café;1 / Zoë;€
    const std::vector<std::string> lines = {"caf\xC3\xA9;1", "Zo\xC3\xAB;\xE2\x82\xAC"};
    const struct {
        const char* name;
        const char* setting;
        std::string bytes;
        TFileEncoding encoding;
        std::vector<std::string> lines;
    } cases[] = {
        {"UTF-8 with mark", "auto", kUtf8Mark + text, TFileEncoding::Utf8, lines},
        {"UTF-8 without mark", "auto", text, TFileEncoding::Utf8, lines},
        {"UTF-8 mark before ASCII", "auto", kUtf8Mark + "a;b\n", TFileEncoding::Utf8, {"a;b"}},
        {"only non-ASCII byte at the very end", "auto", "a\nb\nc\xC3\xA9", TFileEncoding::Utf8, {"a", "b", "c\xC3\xA9"}},
        {"ASCII only", "auto", "a;b\n", TFileEncoding::Ansi, {"a;b"}},
        {"8-bit text", "auto", "caf\xE9;\x80\n", TFileEncoding::Ansi, {"caf\xC3\xA9;\xE2\x82\xAC"}},
        {"valid UTF-8 before an invalid byte is 8-bit", "auto", "\xC3\xA9\nx\xFF\n", TFileEncoding::Ansi,
         {"\xC3\x83\xC2\xA9", "x\xC3\xBF"}},
        {"truncated sequence at the end is 8-bit", "auto", "\xC3\xA9\n\xE2\x82", TFileEncoding::Ansi,
         {"\xC3\x83\xC2\xA9", "\xC3\xA2\xE2\x80\x9A"}},
        // ED A0 80 would be U+D800, which UTF-8 never encodes: í, a no-break space and € here.
        {"an encoded surrogate is 8-bit", "auto", "a\xED\xA0\x80\n", TFileEncoding::Ansi,
         {"a\xC3\xAD\xC2\xA0\xE2\x82\xAC"}},
        {"the last character before the surrogates is UTF-8", "auto", "a\xED\x9F\xBF\n", TFileEncoding::Utf8,
         {"a\xED\x9F\xBF"}},
        {"UTF-16LE with mark", "auto", kLeMark + Utf16(text, false), TFileEncoding::Utf16Le, lines},
        {"UTF-16LE without mark", "auto", Utf16(text, false), TFileEncoding::Utf16Le, lines},
        {"UTF-16BE with mark", "auto", kBeMark + Utf16(text, true), TFileEncoding::Utf16Be, lines},
        {"UTF-16BE without mark", "auto", Utf16(text, true), TFileEncoding::Utf16Be, lines},
        {"UTF-16 CR LF lines", "auto", Utf16("a\r\nb\r\n", false), TFileEncoding::Utf16Le, {"a", "b"}},
        {"UTF-16 with an odd byte count", "auto", kLeMark + Utf16("a\nb", false) + "x", TFileEncoding::Utf16Le,
         {"a", "b\xEF\xBF\xBD"}},
        {"UTF-16 surrogates, paired and lone", "auto",
         kLeMark + std::string("\x3D\xD8\x00\xDE\n\x00\x00\xD8" "a\x00\n\x00\x00\xDC", 14), TFileEncoding::Utf16Le,
         {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD" "a", "\xEF\xBF\xBD"}},
        {"UTF-16 ending in a high surrogate", "auto", kBeMark + std::string("\x00z\xD8\x3D", 4),
         TFileEncoding::Utf16Be, {"z\xEF\xBF\xBD"}},
        {"UTF-16 character 0x1A ends the text", "auto", Utf16("a\n\x1A" "b\n", false), TFileEncoding::Utf16Le, {"a"}},
        {"named UTF-8 repairs invalid sequences", "utf-8", "a\xFF" "b\n\xC3(\n\xED\xA0\x80\n",
         TFileEncoding::Utf8, {"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD(", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"named UTF-8 skips its mark", "utf-8", kUtf8Mark + "x\n", TFileEncoding::Utf8, {"x"}},
        {"named UTF-16LE without mark", "utf-16le", Utf16("x\xC3\xA9\n", false), TFileEncoding::Utf16Le, {"x\xC3\xA9"}},
        {"named UTF-16BE on ASCII bytes", "utf-16be", "ab\n", TFileEncoding::Utf16Be, {"\xE6\x85\xA2\xEF\xBF\xBD"}},
        {"ansi keeps the UTF-8 mark and bytes", "ansi", kUtf8Mark + "caf\xC3\xA9\n", TFileEncoding::Ansi,
         {"\xC3\xAF\xC2\xBB\xC2\xBF" "caf\xC3\x83\xC2\xA9"}},
        {"ansi keeps UTF-16 bytes", "ansi", kLeMark + std::string("a\x00\n", 3), TFileEncoding::Ansi,
         {std::string("\xC3\xBF\xC3\xBE" "a\x00", 6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(std::string("Encoding=") + c.setting + "\n");
        TLogFileInfo& f = AddFile("t.log", c.bytes);
        EXPECT_EQ(EncodingOf(f), c.encoding);
        EXPECT_EQ(Texts(), c.lines);
        EXPECT_EQ(f.LineCount(), static_cast<int32_t>(c.lines.size()));
    }
}

// Large files are scanned in parts side by side: a character across the border of two parts,
// an invalid byte in the last part and a single character at the very end all count.
TEST_F(EncodingTest, DetectionOfLargeFiles) {
    std::string accents;
    for (int i = 0; i < 700000; ++i) accents += (i % 50 == 49) ? "\n" : "\xC3\xA9";
    std::string euros;
    for (int i = 0; i < 500000; ++i) euros += (i % 40 == 39) ? "\n" : "\xE2\x82\xAC";
    const std::string ascii(3 << 20, 'a');
    const struct {
        const char* name;
        std::string bytes;
        TFileEncoding encoding;
    } cases[] = {
        {"two-byte characters throughout", accents, TFileEncoding::Utf8},
        {"three-byte characters throughout", euros + "x", TFileEncoding::Utf8},
        {"one invalid byte near the end", accents + "\xE9\n", TFileEncoding::Ansi},
        {"one invalid byte in the middle", euros.substr(0, euros.size() / 2) + "\x80" + euros.substr(euros.size() / 2),
         TFileEncoding::Ansi},
        {"ASCII with one character at the very end", ascii + "\xC3\xA9", TFileEncoding::Utf8},
        {"ASCII with a cut character at the very end", ascii + "\xC3", TFileEncoding::Ansi},
        {"ASCII only", ascii, TFileEncoding::Ansi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        EXPECT_EQ(EncodingOf(AddFile("big.log", c.bytes)), c.encoding);
        EXPECT_EQ(IsValidUtf8Text(c.bytes), c.encoding == TFileEncoding::Utf8 || std::string(c.name) == "ASCII only");
    }
}

// A large plain text is looked through a cache line at a time and in parts side by side: a
// character, a faulty byte or a byte 0x1A is found wherever it stands (at each place of a cache
// line, around the middle where the parts meet, at the ends), as a plain loop finds it.
TEST(TextScan, LargePlainTextsAsAPlainLoopFindsThem) {
    const size_t size = (9 << 20) / 2;
    std::string text(size, 'a');
    for (size_t i = 99; i < size; i += 100) text[i] = '\n';
    std::vector<size_t> places;
    for (size_t at = 0; at < 66; ++at) places.push_back(at);
    for (size_t at = size / 2 - 66; at < size / 2 + 66; at += 5) places.push_back(at);
    for (size_t at = size - 66; at < size - 2; at += 3) places.push_back(at);
    // Where the whole lines before a byte 0x1A at aAt end, looked for from aFrom.
    const auto wholeEnd = [&](size_t aFrom, size_t aAt) {
        while (aAt > aFrom && text[aAt - 1] != '\n') --aAt;
        return aAt;
    };
    EXPECT_EQ(Utf8Kind(text), 0);
    EXPECT_FALSE(TextEnds(text, 0, TFileEncoding::Ansi).ended);
    for (const size_t at : places) {
        SCOPED_TRACE(at);
        const std::string was = text.substr(at, 2);
        text.replace(at, 2, "\xC3\xA9");
        EXPECT_EQ(Utf8Kind(text), 1);
        text[at + 1] = 'b';
        EXPECT_EQ(Utf8Kind(text), -1);
        text.replace(at, 2, was);
        const char before = text[at];
        text[at] = '\x1A';
        text[size - 1] = '\x1A';
        for (const size_t from : {size_t{0}, at / 2, at}) {
            const TTextEnds ends = TextEnds(text, from, TFileEncoding::Utf8);
            EXPECT_TRUE(ends.ended);
            EXPECT_EQ(ends.textEnd, at);
            EXPECT_EQ(ends.wholeEnd, wholeEnd(from, at));
        }
        text[at] = before;
        text[size - 1] = 'a';
    }
}

TEST_F(EncodingTest, AbsentOrUnknownSettingDetects) {
    for (const char* config : {"", "Encoding=latin-1\n"}) {
        SCOPED_TRACE(config);
        Configure(config);
        EXPECT_EQ(ini.LvEncoding(), TEncodingSetting::Auto);
        EXPECT_EQ(EncodingOf(AddFile("u.log", kUtf8Mark + "x\n")), TFileEncoding::Utf8);
    }
}

// The columns of a UTF-8 line are its characters, the last one with the substitute; a multi-byte
// separator splits UTF-8 and 8-bit files alike.
TEST_F(EncodingTest, ColumnsOfDecodedText) {
    // Two field columns: the second is the last and holds the rest of the line.
    Configure("ColumnCount=4\nSeparatorSubstitute=\" / \"\n");
    AddFile("u.log", "\xC3\xA9t\xC3\xA9;caf\xC3\xA9;\xE2\x82\xAC\n");
    AddFile("w.log", Utf16("\xC3\xA9t\xC3\xA9;caf\xC3\xA9;\xE2\x82\xAC\n", true));
    AddFile("a.log", "\xE9t\xE9;caf\xE9;\x80\n");
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Col(i, 3), "\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(Col(i, 4), "caf\xC3\xA9 / \xE2\x82\xAC");
        EXPECT_EQ(ToUtf8(table->Entry(i).GetCol(4, table->Model(), 5)), "caf\xC3\xA9 ");
    }
    // A separator of the code page's upper half: one byte in the 8-bit file, two in UTF-8.
    Configure("ColumnCount=4\nSeparator=\xC2\xA7\nSeparatorSubstitute=\" / \"\n");
    AddFile("u.log", "\xC3\xA9\xC2\xA7x\xC2\xA7y\n");
    AddFile("a.log", "\xE9\xA7x\xA7y\n");
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Col(i, 3), "\xC3\xA9");
        EXPECT_EQ(Col(i, 4), "x / y");
    }
}

namespace {
std::vector<THighlighting*> MakeRules(std::vector<std::unique_ptr<THighlighting>>& owned,
                                      const std::vector<std::u16string>& texts) {
    owned.clear();
    std::vector<THighlighting*> list;
    for (const auto& text : texts) {
        owned.push_back(std::make_unique<THighlighting>(u"\"" + text + u"\"", u"0000FF"));
        list.push_back(owned.back().get());
    }
    return list;
}
} // namespace

// A rule, a line type and a search find "café" in each file as its encoding writes it; a text
// that the code page lacks matches nothing in an 8-bit file.
TEST_F(EncodingTest, RulesLineTypesAndSearchSeeTheCharacters) {
    // One field column: the line's text stands in it with the separators shown as " » ".
    Configure("ColumnCount=3\n", "[LineTypes]\nCafe=caf\xC3\xA9\nEuro=\xE2\x82\xAC\nArrow=\xE2\x86\x92\n");
    TLogFileInfo& u = AddFile("u.log", "caf\xC3\xA9;1\nx;caf\xC3\xA9\nplain\n\xE2\x86\x92 \xE2\x82\xAC\n");
    TLogFileInfo& w = AddFile("w.log", kLeMark + Utf16("caf\xC3\xA9\n\xE2\x86\x92\n", false));
    TLogFileInfo& a = AddFile("a.log", "caf\xE9\ncaf\xC3\xA9\n\x80\n?\n");
    EXPECT_EQ(EncodingOf(a), TFileEncoding::Ansi);
    // Line types count per file: Cafe, Euro, Arrow (the first that matches counts).
    EXPECT_EQ(u.GetColumn(3), u"2");
    EXPECT_EQ(u.GetColumn(4), u"1");
    EXPECT_EQ(u.GetColumn(5), u"0");
    EXPECT_EQ(w.GetColumn(3), u"1");
    EXPECT_EQ(w.GetColumn(5), u"1");
    EXPECT_EQ(a.GetColumn(3), u"1");
    EXPECT_EQ(a.GetColumn(4), u"1");
    EXPECT_EQ(a.GetColumn(5), u"0");

    table->Complete();
    table->SetSortColCount(0);
    std::vector<std::unique_ptr<THighlighting>> owned;
    const auto rules = MakeRules(owned, {u"caf\u00E9", u"\u2192", u"\u00E9 \u00BB 1", u"CAF\u00C9"});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(owned[0]->Counter(), 4);  // u: 2, w: 1, a: 1 (its UTF-8 bytes are other characters)
    EXPECT_EQ(owned[1]->Counter(), 2);  // not in the 8-bit file, where "?" stands for it
    EXPECT_EQ(owned[2]->Counter(), 1);  // across the separator's substitute
    EXPECT_EQ(owned[3]->Counter(), 0);  // letter case counts

    const struct {
        const char16_t* text;
        std::vector<std::string> lines;
    } searches[] = {
        {u"caf\u00E9", {"A1", "A2", "B1", "C1"}},
        {u"\u2192", {"A4", "B2"}},
        {u"\u20AC", {"A4", "C3"}},
        {u"\u00E9 \u00BB 1", {"A1"}},
        {u"\u00E9;1", {}},
        {u"\u00C3\u00A9", {"C2"}},  // the UTF-8 bytes of "é" read as 8-bit text
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(ToUtf8(c.text));
        std::vector<TLine*> hits;
        table->Search(c.text, hits);
        std::vector<std::string> found;
        for (const TLine* l : hits) found.push_back(ToUtf8(UString(1, l->FileId())) + std::to_string(l->LineNo()));
        EXPECT_EQ(found, c.lines);
    }
}

// The scan over whole file texts finds what a look at every column finds, in UTF-8 and 8-bit
// files side by side.
TEST_F(EncodingTest, ScanningFindsWhatTheColumnsShow) {
    std::mt19937 rng(16);
    const std::vector<std::string> pieces = {"a", "\xC3\xA9", "\xE2\x82\xAC", ";", "\n", " ", "\xC3\xA4"};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        Configure("ColumnCount=" + std::to_string(3 + rng() % 4) + "\nSeparatorSubstitute=\" \xC3\xA9 \"\n");
        std::string text;
        for (int i = 0, n = static_cast<int>(rng() % 300); i < n; ++i) text += pieces[rng() % pieces.size()];
        AddFile("u.log", text + "\xC3\xA9");
        std::string ansi;
        for (const UChar c : FromUtf8(text)) ansi.push_back(static_cast<char>(c == u'\u20AC' ? 0x80 : c));
        AddFile("a.log", ansi);
        table->Complete();
        table->SetSortColCount(1);
        const auto columns = static_cast<uint32_t>(table->Model().ColumnCount());
        for (const char16_t* needle : {u"\u00E9", u"a\u00E9", u"\u20AC;a", u"; \u00E9", u"\u00E9 \u00E9", u"\u00E4\u20AC", u"B"}) {
            std::vector<TLine*> hits;
            table->Search(needle, hits);
            std::vector<TLine*> want;
            for (size_t i = 0; i < table->VisibleLines(); ++i) {
                TLine& line = table->Entry(i);
                for (uint32_t c = 0; c < columns; ++c)
                    if (line.GetCol(c, table->Model()).find(needle) != UString::npos) {
                        want.push_back(&line);
                        break;
                    }
            }
            ASSERT_EQ(hits, want) << ToUtf8(needle);
        }
    }
}

// Sorting weighs the decoded characters: a UTF-8 file, a UTF-16 file and an 8-bit file of the
// same names sort alike, each name's lines side by side in file order, and the names in the
// collation's order. Few distinct names and many distinct names take different ways. (No two
// names differ in accents alone: the line id after them would decide first.)
TEST_F(EncodingTest, SortingComparesDecodedText) {
    const std::vector<std::string> names = {"Zo\xC3\xAB", "zora", "\xC3\x89mile", "Eva", "\xC3\xA4ndern", "Anton",
                                            "\xE2\x82\xAC" "5", "Stra\xC3\x9F" "e", "strasze"};
    for (const int many : {0, 1}) {
        SCOPED_TRACE(many);
        Configure("");
        std::string utf8, ansi;
        std::vector<std::string> keys;
        const int lines = many ? 5000 : 9;
        for (int i = 0; i < lines; ++i) {
            std::string key = names[static_cast<size_t>(i) % names.size()];
            if (many) key += " " + std::to_string(1000 + i % 1000);  // no key begins another
            keys.push_back(key);
            utf8 += key + ";x\n";
        }
        for (const UChar c : FromUtf8(utf8)) ansi.push_back(static_cast<char>(c == u'\u20AC' ? 0x80 : c));
        AddFile("u.log", utf8);
        AddFile("w.log", kBeMark + Utf16(utf8, true));
        AddFile("a.log", ansi);
        table->MoveColumn(3, 1);
        table->Complete();
        table->SetSortColCount(1);
        ASSERT_EQ(table->VisibleLines(), 3u * lines);
        std::vector<UString> sorted;
        for (const auto& k : keys) sorted.push_back(FromUtf8(k));
        std::stable_sort(sorted.begin(), sorted.end(), [&](const UString& x, const UString& y) { return root.Compare(x, y) < 0; });
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const TLine& l = table->Entry(i);
            ASSERT_EQ(l.FileId(), u"ABC"[i % 3]) << i;
            ASSERT_EQ(root.Compare(l.GetCol(3, table->Model()), sorted[i / 3]), 0) << i;
        }
    }
}

// mirvan-merge's writer gives the same UTF-8 for a line of each encoding.
TEST_F(EncodingTest, ViewWriterWritesTheCharacters) {
    AddFile("u.log", "caf\xC3\xA9;\xE2\x82\xAC\n");
    AddFile("w.log", kLeMark + Utf16("caf\xC3\xA9;\xE2\x82\xAC\n", false));
    AddFile("a.log", "caf\xE9;\x80\n");
    table->Complete();
    table->SetSortColCount(0);
    for (const bool columns : {false, true}) {
        std::string out;
        {
            TUtf8Output o([&](std::string_view s) { out += s; });
            TViewFormat format;
            format.Columns = columns;
            WriteView(*table, format, o);
        }
        const std::string line = columns ? "caf\xC3\xA9\t\xE2\x82\xAC" : "caf\xC3\xA9;\xE2\x82\xAC";
        EXPECT_NE(out.find(line + "\n" ), std::string::npos) << out;
        size_t count = 0;
        for (size_t p = 0; (p = out.find(line, p)) != std::string::npos; p += line.size()) ++count;
        EXPECT_EQ(count, 3u) << out;
    }
}

// Lines of a file still being written: a character cut by the end of what is read stays out, and
// the whole lines are read in the file's encoding.
TEST_F(EncodingTest, WholeLinesOfAFileBeingWritten) {
    const struct {
        const char* name;
        std::string bytes;
        TFileEncoding encoding;
        std::vector<std::string> lines;
        uint64_t bytesTaken;
        std::string appended = {};                 // written to the file after it was read
        std::vector<std::string> linesAfter = {};  // the lines once that is read on
    } cases[] = {
        {"UTF-8 cut inside a character", "\xC3\xA9\nab\xE2\x82", TFileEncoding::Utf8, {"\xC3\xA9"}, 3},
        {"UTF-16 cut inside a unit", kLeMark + Utf16("a\nb", false) + "\n", TFileEncoding::Utf16Le, {"a"}, 6},
        {"UTF-16 line end with a high byte", kLeMark + std::string("\x0A\x01\n\x00", 4), TFileEncoding::Utf16Le,
         {"\xC4\x8A"}, 6},
        // Without the line being written, the zero bytes would pass for UTF-16: the text as a
        // whole decides that it is none.
        {"8-bit whose whole lines alone look like UTF-16", std::string("X\0X\0X\0X\0X\0X\0X\0\nZZZZ", 19),
         TFileEncoding::Ansi, {std::string("X\0X\0X\0X\0X\0X\0X\0", 14)}, 15},
        // No line end yet: the text is UTF-16 all the same, and what follows is read as such.
        {"UTF-16 without a whole line", std::string("a\0b\0", 4), TFileEncoding::Utf16Le, {}, 0,
         std::string("c\0\n\0", 4), {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        auto f = std::make_unique<TLogFileInfo>(*types);
        f->SetFileId(u'A');
        f->SetFileName(FromUtf8(dir.Write("t.log", c.bytes)));
        table->LoadFile(*f, true);
        TFileSource source;
        ASSERT_TRUE(table->FileSource(u'A', source));
        EXPECT_EQ(source.Encoding, c.encoding);
        EXPECT_EQ(source.Bytes, c.bytesTaken);
        EXPECT_EQ(Texts(), c.lines);
        if (c.appended.empty()) continue;
        {
            std::ofstream out(dir.File("t.log"), std::ios::binary | std::ios::app);
            out << c.appended;
        }
        TAppendedLines lines;
        ASSERT_EQ(table->ReadAppended(*f, lines), TFollowStatus::Appended);
        table->Append(*f, std::move(lines));
        EXPECT_EQ(Texts(), c.linesAfter);
    }
}
