// A text looked through piece by piece as it comes (as a compressed file's text is while it is
// decompressed) gives what a look at the whole text gives: its UTF-8 kind, its first 0x1A, the
// first CR before it and the line feeds, and so the same lines. The pieces end at awkward places:
// inside a UTF-8 character, between the CR and LF of a line end, inside a line that crosses the
// blocks the text is looked through in, at a 0x1A.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/BigMemory.h"
#include "platform/TextEncoding.h"
#include "table/FileText.h"
#include "util/ByteScan.h"

using namespace mirvan;

namespace {

constexpr size_t kBlock = TTextBytesByBlock::kBlock;

struct TPut {
    size_t at;        // where the bytes are put, over the plain text
    const char* bytes;
};

struct TPiecesCase {
    const char* name;
    size_t size;              // the length of the plain text
    std::vector<TPut> puts;   // bytes put over it
};

void PrintTo(const TPiecesCase& aCase, std::ostream* aOut) { *aOut << aCase.name; }

// Lines of plain ASCII, of lengths that do not divide the blocks, with the given bytes put over them.
std::string TextOf(const TPiecesCase& aCase) {
    std::string text;
    for (size_t k = 0; text.size() < aCase.size; ++k) {
        text += "line " + std::to_string(k) + std::string(k % 97, 'x');
        text += '\n';
    }
    text.resize(aCase.size);
    for (const TPut& put : aCase.puts) text.replace(put.at, std::strlen(put.bytes), put.bytes);
    return text;
}

const TPiecesCase kCases[] = {
    {"Ascii", 3 * kBlock + 1000, {}},
    {"Small", 1000, {{500, "\xC3\xA9"}}},
    {"Empty", 0, {}},
    // A two-, three- and four-byte character across a block's end.
    {"Utf8AcrossBlocks", 5 * kBlock, {{kBlock - 1, "\xC3\xA9"}, {2 * kBlock - 2, "\xE2\x82\xAC"}, {3 * kBlock - 3, "\xF0\x9F\x98\x80"}}},
    // A character cut by the text's end.
    {"Utf8CutAtTheEnd", 2 * kBlock + 10, {{2 * kBlock + 8, "\xE2\x82"}}},
    {"Utf8AtTheEnd", 2 * kBlock + 10, {{2 * kBlock + 7, "\xE2\x82\xAC"}}},
    // Bytes that are no UTF-8 only in the last block, and a lone continuation byte after a block's end.
    {"InvalidLate", 4 * kBlock + 7, {{kBlock + 5, "\xC3\xA9"}, {4 * kBlock + 2, "\xE9t\xE9"}}},
    {"ContinuationAfterBlockEnd", 2 * kBlock, {{kBlock, "\xA9"}}},
    {"LeadWithoutContinuation", 2 * kBlock, {{kBlock - 1, "\xC3"}}},
    // CR LF across a block's end, a lone CR late.
    {"CrLfAcrossBlocks", 5 * kBlock, {{kBlock - 1, "\r\n"}, {3 * kBlock + 17, "\r"}}},
    // 0x1A at a block's start and inside a later block; CR after it does not count.
    {"EofAtBlockStart", 5 * kBlock, {{2 * kBlock, "\x1A"}, {2 * kBlock + 3, "\r\n"}}},
    {"EofLate", 5 * kBlock + 3, {{kBlock + 9, "\r"}, {4 * kBlock + 100, "\x1A\r\n"}}},
    {"EofAtTheEnd", 2 * kBlock, {{2 * kBlock - 1, "\x1A"}}},
};

// What a look at the whole text gives, and what pieces of aPiece bytes give.
void Compare(const std::string& aText, size_t aPiece) {
    std::string block;  // the block the text comes into, which may move as it grows
    TUtf8Look utf8;
    TTextBytesByBlock bytes;
    for (size_t at = 0; at < aText.size();) {
        const size_t n = std::min(aPiece, aText.size() - at);
        block.append(aText, at, n);
        block.reserve(block.size() * 2);
        at += n;
        utf8.Look(block.data(), block.size());
        bytes.Look(block.data(), block.size());
    }
    bytes.Look(block.data(), block.size(), true);
    EXPECT_EQ(utf8.Kind(block.data(), block.size()), Utf8Kind(aText));
    const TTextBytes whole = ScanTextBytes(aText.data(), aText.data() + aText.size());
    EXPECT_EQ(bytes.Whole(), aText.size());
    EXPECT_EQ(bytes.Found().eof, whole.eof);
    EXPECT_EQ(bytes.Found().cr, whole.cr);
    EXPECT_EQ(bytes.Found().lineFeeds, whole.lineFeeds);
    const size_t end = std::min(whole.eof, aText.size());
    for (const size_t x : {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5, end}) {
        if (x > end) continue;
        EXPECT_EQ(bytes.LineFeedsBefore(aText.data(), x), CountByte(aText.data(), aText.data() + x, '\n')) << x;
    }
}

class TextInPieces : public ::testing::TestWithParam<TPiecesCase> {};

TEST_P(TextInPieces, FindsWhatALookAtTheWholeFinds) {
    const std::string text = TextOf(GetParam());
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{4093}, kBlock - 1, kBlock + 3, text.size() + 1}) {
        if (piece == 1 && text.size() > 2 * kBlock + 100) continue;
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Compare(text, piece);
    }
}

// The lines of a text divided with what was found as it came, and without: the same text, length
// and lines.
TEST_P(TextInPieces, SplitLinesWithWhatWasFoundGivesTheSameLines) {
    const std::string text = TextOf(GetParam());
    TTextBytesByBlock found;
    for (size_t at = 0; at < text.size(); at += 65537) found.Look(text.data(), std::min(text.size(), at + 65537));
    found.Look(text.data(), text.size(), true);
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "cut");
        BigBytes plain(text.size() + 1), known(text.size() + 1);
        ASSERT_TRUE(plain && known);
        std::memcpy(plain.get(), text.data(), text.size());
        std::memcpy(known.get(), text.data(), text.size());
        size_t plainSize = text.size(), knownSize = text.size();
        const TSplitResult a = SplitLines(plain.get(), plainSize, u'A', complete, nullptr);
        const TSplitResult b = SplitLines(known.get(), knownSize, u'A', complete, nullptr, sizeof(TLine), false,
                                          nullptr, &found);
        ASSERT_EQ(knownSize, plainSize);
        EXPECT_EQ(std::memcmp(plain.get(), known.get(), plainSize + 1), 0);
        ASSERT_EQ(b.lines.size(), a.lines.size());
        for (size_t i = 0; i < a.lines.size(); ++i) {
            ASSERT_EQ(b.lines[i].TextStart() - known.get(), a.lines[i].TextStart() - plain.get()) << i;
            ASSERT_EQ(b.lines[i].LineNo(), a.lines[i].LineNo());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextInPieces, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPiecesCase>& aInfo) { return std::string(aInfo.param.name); });

} // namespace
