// Dividing a file's text into lines: lines of every length around the 64-byte steps the line
// feeds are looked for in, texts long enough to be divided on several threads, a last line with
// and without line end, CR LF line ends, and the line types counted on the way, all against
// the lines as a plain reading finds them; a byte 0x1A ends the text. The line feeds found 16 and
// 64 bytes at a time, as a plain loop finds them.

#include <gtest/gtest.h>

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
};

// Line k: k % 131 bytes (an empty line among them), "ERROR" in every seventh line.
std::string LineOf(size_t k) {
    std::string line;
    if (k % 7 == 3) line = "ERROR ";
    while (line.size() < k % 131) line.push_back(static_cast<char>('a' + k % 26));
    line.resize(k % 131);
    return line;
}

class SplitLinesTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(SplitLinesTable, GivesTheLinesAPlainReadingFinds) {
    const TextCase& c = GetParam();
    std::string text;
    std::vector<std::string> expected;
    for (size_t k = 0; k < c.lines; ++k) {
        if (k == c.eofLine) text += "\x1A\r\nafter the end\r\n";
        expected.push_back(LineOf(k));
        text += expected.back();
        if (k + 1 < c.lines || c.finalLf) text += c.crlf ? "\r\n" : "\n";
    }
    if (!c.finalLf && !expected.empty() && expected.back().empty()) expected.pop_back();
    if (c.eofLine < expected.size()) expected.resize(c.eofLine);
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

INSTANTIATE_TEST_SUITE_P(Texts, SplitLinesTable,
                         ::testing::Values(TextCase{"one", 1, false, false}, TextCase{"oneEnded", 1, true, false},
                                           TextCase{"short", 300, true, false}, TextCase{"shortOpen", 301, false, false},
                                           TextCase{"shortCrLf", 300, true, true},
                                           TextCase{"parts", 40000, true, false}, TextCase{"partsOpen", 40001, false, false},
                                           TextCase{"partsCrLf", 40000, false, true},
                                           TextCase{"ended", 300, true, false, 17},
                                           TextCase{"partsEnded", 40000, true, false, 30000},
                                           TextCase{"partsEndedEarly", 40000, true, true, 100}),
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

} // namespace
