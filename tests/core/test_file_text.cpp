// Dividing a file's text into lines: lines of every length around the 64-byte steps the line
// feeds are looked for in, texts long enough to be divided on several threads (with a line longer
// than a part among them), a last line with
// and without line end, CR LF line ends, and the line types counted on the way, all against
// the lines as a plain reading finds them; a byte 0x1A ends the text. The end, CRs and line feeds
// of a text found 64 bytes at a time, as a plain loop finds them. A sink that looks at the
// lines as they are made sees each once, with its text. The line feeds found 16 and
// 64 bytes at a time, as a plain loop finds them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/LogFileInfo.h"
#include "platform/BigMemory.h"
#include "table/FileText.h"
#include "util/ByteScan.h"

using namespace mirvan;

namespace {

struct TextCase {
    const char* name;
    size_t lines;      // how many lines are written
    bool finalLf;      // the last line has its line end
    bool crlf;         // lines end with CR LF
    size_t eofLine = SIZE_MAX;  // a byte 0x1A, and text after it, stands before this line
    size_t longLine = SIZE_MAX; // this line is 3 MB long (longer than a part of the text)
};

// Line k: k % 131 bytes (an empty line among them), "ERROR" in every seventh line.
std::string LineOf(size_t k) {
    std::string line;
    if (k % 7 == 3) line = "ERROR ";
    while (line.size() < k % 131) line.push_back(static_cast<char>('a' + k % 26));
    line.resize(k % 131);
    return line;
}

// The text of the case, and the lines a plain reading finds in it.
void MakeText(const TextCase& c, std::string& text, std::vector<std::string>& expected) {
    for (size_t k = 0; k < c.lines; ++k) {
        if (k == c.eofLine) text += "\x1A\r\nafter the end\r\n";
        expected.push_back(k == c.longLine ? std::string(3 << 20, 'L') : LineOf(k));
        text += expected.back();
        if (k + 1 < c.lines || c.finalLf) text += c.crlf ? "\r\n" : "\n";
    }
    if (!c.finalLf && !expected.empty() && expected.back().empty()) expected.pop_back();
    if (c.eofLine < expected.size()) expected.resize(c.eofLine);
}

class SplitLinesTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(SplitLinesTable, GivesTheLinesAPlainReadingFinds) {
    const TextCase& c = GetParam();
    std::string text;
    std::vector<std::string> expected;
    MakeText(c, text, expected);
    size_t errors = 0;
    for (const std::string& line : expected) errors += line.find("ERROR") != std::string::npos;

    BigBytes data(text.size() + 1);
    ASSERT_TRUE(data);
    std::memcpy(data.get(), text.data(), text.size());
    size_t size = text.size();
    TLineTypeList types({u"Error=ERROR", u"Other=ba"});
    const TSplitResult split = SplitLines(data.get(), size, u'A', true, &types, sizeof(TLine), true);
    ASSERT_EQ(split.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(split.lines[i].Text(), expected[i]) << i;
        ASSERT_EQ(split.lines[i].LineNo(), i + 1);
        ASSERT_EQ(split.lines[i].FileId(), u'A');
    }
    ASSERT_EQ(split.lineTypeCounts.size(), 2u);
    EXPECT_EQ(split.lineTypeCounts[0], errors);
    EXPECT_EQ(split.lineTypeCounts[1], 0u);
}

// Records what SplitLines shows it: each line's text as the sink finds it from the run's ends.
class RecordingSink : public TLineSink {
public:
    explicit RecordingSink(bool aWanted) : fWanted(aWanted) {}
    bool Begin(const char* aText, size_t aSize, size_t aLines) override {
        ++began;
        text = aText;
        size = aSize;
        seen.assign(aLines, 0);
        texts.assign(aLines, std::string());
        types.assign(aLines, -3);
        return fWanted;
    }
    void Lines(TLine* aLines, size_t aFirst, size_t aLast, const char* aEndOfLast, const int* aTypes) override {
        ++runs;
        for (size_t i = aFirst; i < aLast; ++i) {
            const char* const start = aLines[i].TextStart();
            const char* const end = i + 1 < aLast ? aLines[i + 1].TextStart() - 1 : aEndOfLast;
            ++seen[i];
            texts[i].assign(start, static_cast<size_t>(end - start));
            types[i] = aTypes ? aTypes[i - aFirst] : -2;
        }
    }
    int began = 0;
    std::atomic<int> runs{0};
    const char* text = nullptr;
    size_t size = 0;
    std::vector<int> seen;
    std::vector<std::string> texts;
    std::vector<int> types;

private:
    bool fWanted;
};

// A sink sees every line once, with the text a plain reading finds and the line type its text
// matched, while the lines are made; a text with CR is left to be read after (no line ends where
// the next begins), as is an empty one, and a sink that wants no lines gets none.
TEST_P(SplitLinesTable, ASinkSeesEachLineOnceWithItsText) {
    const TextCase& c = GetParam();
    std::string text;
    std::vector<std::string> expected;
    MakeText(c, text, expected);
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        BigBytes data(text.size() + 1);
        ASSERT_TRUE(data);
        std::memcpy(data.get(), text.data(), text.size());
        size_t size = text.size();
        RecordingSink sink(wanted);
        const TLineTypeList types({u"Error=ERROR", u"Other=ba", u"Digit=7"});
        const TSplitResult split = SplitLines(data.get(), size, u'A', true, &types, sizeof(TLine), true, &sink);
        ASSERT_EQ(split.lines.size(), expected.size());
        if (c.crlf || size == 0) {
            EXPECT_EQ(sink.began, 0);
            EXPECT_EQ(sink.runs, 0);
            continue;
        }
        ASSERT_EQ(sink.began, 1);
        EXPECT_EQ(sink.text, data.get());
        EXPECT_EQ(sink.size, size);
        EXPECT_EQ(data.get()[size], '\n');
        ASSERT_EQ(sink.seen.size(), expected.size());
        if (!wanted) {
            EXPECT_EQ(sink.runs, 0);
            continue;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(sink.seen[i], 1) << i;
            ASSERT_EQ(sink.texts[i], expected[i]) << i;
            ASSERT_EQ(sink.types[i], types.MatchBytes(expected[i], true)) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitLinesTable,
                         ::testing::Values(TextCase{"one", 1, false, false}, TextCase{"oneEnded", 1, true, false},
                                           TextCase{"short", 300, true, false}, TextCase{"shortOpen", 301, false, false},
                                           TextCase{"shortCrLf", 300, true, true},
                                           TextCase{"parts", 40000, true, false}, TextCase{"partsOpen", 40001, false, false},
                                           TextCase{"partsCrLf", 40000, false, true},
                                           TextCase{"ended", 300, true, false, 17},
                                           TextCase{"partsEnded", 40000, true, false, 30000},
                                           TextCase{"partsEndedEarly", 40000, true, true, 100},
                                           TextCase{"partsLongLine", 40000, true, false, SIZE_MAX, 10000},
                                           TextCase{"partsLongLineOpen", 40001, false, false, SIZE_MAX, 30000},
                                           TextCase{"partsLongLast", 20000, false, false, SIZE_MAX, 19999},
                                           TextCase{"partsLongFirst", 20000, true, true, SIZE_MAX, 0}),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(ByteScan, EveryPlaceTheCountAndTheFirstAsAPlainLoopFindsThem) {
    // Stretches of every length around the 16- and 64-byte steps, from every start within a step,
    // with the byte nowhere, everywhere, and at random places (high bytes among them).
    std::mt19937 engine(7);
    for (const int density : {0, 1, 8, 100}) {
        std::vector<char> bytes(700);
        for (char& b : bytes) {
            const unsigned r = engine() % 100;
            b = static_cast<int>(r) < density ? '\n' : static_cast<char>(r < 50 ? 'a' + r % 26 : 0x80 + r);
        }
        for (size_t from = 0; from < 64; from += 7)
            for (size_t length = 0; from + length <= bytes.size(); length += length < 140 ? 1 : 37) {
                const char* b = bytes.data() + from;
                const char* e = b + length;
                std::vector<const char*> expected, found;
                for (const char* p = b; p < e; ++p)
                    if (*p == '\n') expected.push_back(p);
                ForEachByte(b, e, '\n', [&](const char* p) { found.push_back(p); });
                ASSERT_EQ(found, expected) << density << " " << from << " " << length;
                ASSERT_EQ(CountByte(b, e, '\n'), expected.size());
                ASSERT_EQ(FindByteNear(b, e, '\n'), expected.empty() ? nullptr : expected.front());
            }
    }
}

TEST(ByteScan, TheEndCrAndLineFeedsOfATextAsAPlainLoopFindsThem) {
    // Stretches of every length around the 64-byte steps, from every start within a step, with
    // line feeds, CRs and bytes 0x1A nowhere, here and there or everywhere (and after each other).
    std::mt19937 engine(11);
    for (const int density : {0, 1, 4, 30}) {
        std::vector<char> bytes(700);
        for (char& b : bytes) {
            const unsigned r = engine() % 1000;
            const int d = density;
            b = static_cast<int>(r) < d ? '\x1A' : static_cast<int>(r) < 3 * d ? '\r' : r < 100 ? '\n' : 'a';
        }
        for (size_t from = 0; from < 64; from += 5)
            for (size_t length = 0; from + length <= bytes.size(); length += length < 200 ? 1 : 29) {
                const char* b = bytes.data() + from;
                const char* e = b + length;
                TTextBytes expected;
                for (const char* p = b; p < e; ++p) {
                    if (*p == '\x1A') {
                        expected.eof = static_cast<size_t>(p - b);
                        break;
                    }
                    if (*p == '\r' && expected.cr == SIZE_MAX) expected.cr = static_cast<size_t>(p - b);
                    expected.lineFeeds += *p == '\n';
                }
                const TTextBytes found = ScanTextBytes(b, e);
                ASSERT_EQ(found.eof, expected.eof) << density << " " << from << " " << length;
                ASSERT_EQ(found.cr, expected.cr) << density << " " << from << " " << length;
                ASSERT_EQ(found.lineFeeds, expected.lineFeeds) << density << " " << from << " " << length;
            }
    }
    // Long stretches of nothing but line feeds (more than a byte counts), a CR or a 0x1A at the end.
    for (const char* last : {"", "\r", "\x1A\n"}) {
        SCOPED_TRACE(last);
        const std::string text = std::string(100003, '\n') + last;
        const TTextBytes found = ScanTextBytes(text.data(), text.data() + text.size());
        EXPECT_EQ(found.lineFeeds, 100003u);
        EXPECT_EQ(found.cr, last[0] == '\r' ? 100003u : SIZE_MAX);
        EXPECT_EQ(found.eof, last[0] == '\x1A' ? 100003u : SIZE_MAX);
    }
}

} // namespace
