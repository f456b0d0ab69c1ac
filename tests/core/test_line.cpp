#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/Line.h"
#include "model/LineMatcher.h"
#include "platform/CodePage.h"
#include "util/MsgExceptions.h"

using namespace mirvan;

namespace {

// Keeps a line's text alive in the in-memory form that TLine points at.
struct LineText {
    std::string bytes;
    explicit LineText(const UString& text) {
        EXPECT_TRUE(TextCodec::Ansi().Encode(text, bytes));
        bytes.push_back('\n');
    }
    TLine Line(UChar fileId = u'A', uint32_t lineNo = 1) const { return TLine(fileId, lineNo, bytes.data()); }
};

// Sets the line-model settings for one test and restores them afterwards.
struct ModelScope {
    int32_t c = giColumnCount;
    UChar s = gcSeparator;
    UString t = gsSeparatorSubstitute;
    bool m = gbMergeSeparators, f = gbFindInLine;
    ModelScope(int32_t count, UChar sep, const UString& subst, bool merge = false, bool findInLine = false) {
        giColumnCount = count;
        gcSeparator = sep;
        gsSeparatorSubstitute = subst;
        gbMergeSeparators = merge;
        gbFindInLine = findInLine;
    }
    ~ModelScope() {
        giColumnCount = c;
        gcSeparator = s;
        gsSeparatorSubstitute = t;
        gbMergeSeparators = m;
        gbFindInLine = f;
    }
};

std::vector<UString> Columns(const UString& text, uint32_t lineNo = 1, UChar fileId = u'A') {
    LineText lt(text);
    const TLine line = lt.Line(fileId, lineNo);
    std::vector<UString> cols;
    for (int i = 0; i < giColumnCount; ++i) cols.push_back(line.GetCol(i));
    return cols;
}

// The columns the way a line is built when every column is its own text.
std::vector<UString> ReferenceColumns(UChar fileId, uint32_t lineNo, const UString& aLine, int count,
                                      UChar sep, const UString& subst) {
    std::vector<UString> cols(count);
    cols[0] = TLine::LineId(UStringView(&fileId, 1), lineNo);
    cols[1] = UString(1, fileId);
    cols[2] = UIntToStr(lineNo);
    size_t p = 0;  // 0-based current position
    for (int c = 3; c < count; ++c) {
        while (p < aLine.size() && aLine[p] != sep) cols[c].push_back(aLine[p++]);
        if (p < aLine.size()) ++p;  // the separator is consumed
        else p = aLine.size() + 1;
    }
    if (count == 3) p = 0;
    if (p < aLine.size()) {
        UString& last = cols[count - 1];
        last.push_back(sep);
        last += aLine.substr(p);
        if (!subst.empty()) {
            UString r;
            for (UChar ch : last) {
                if (ch == sep) r += subst;
                else r.push_back(ch);
            }
            last = r;
        }
    }
    return cols;
}

// The columns when runs of separators are merged: the line is cut into its fields as awk cuts at
// blanks, and the last column shows the text from its field to the end of the line's last field.
std::vector<UString> ReferenceMergedColumns(UChar fileId, uint32_t lineNo, const UString& aLine, int count,
                                            UChar sep, const UString& subst) {
    std::vector<std::pair<size_t, size_t>> fields;  // [begin, end) of every field
    for (size_t p = 0; p < aLine.size();) {
        if (aLine[p] == sep) {
            ++p;
            continue;
        }
        const size_t b = p;
        while (p < aLine.size() && aLine[p] != sep) ++p;
        fields.emplace_back(b, p);
    }
    const auto shown = [&](UString t) {
        if (subst.empty()) return t;
        UString r;
        for (UChar ch : t) {
            if (ch == sep) r += subst;
            else r.push_back(ch);
        }
        return r;
    };
    std::vector<UString> cols(count);
    cols[0] = TLine::LineId(UStringView(&fileId, 1), lineNo);
    cols[1] = UString(1, fileId);
    cols[2] = UIntToStr(lineNo);
    for (int c = 3; c < count; ++c) {
        const size_t k = static_cast<size_t>(c - 3);
        if (k >= fields.size()) break;
        if (c + 1 < count)
            cols[c] = aLine.substr(fields[k].first, fields[k].second - fields[k].first);
        else
            cols[c] = shown(aLine.substr(fields[k].first, fields.back().second - fields[k].first));
    }
    if (count == 3 && !fields.empty())
        cols[2] = shown(cols[2] + sep + aLine.substr(fields[0].first, fields.back().second - fields[0].first));
    return cols;
}

bool ReferenceFind(const std::vector<UString>& cols, const UString& text) {
    if (text.empty()) return false;
    for (size_t k = cols.size(); k-- > 0;)
        if (cols[k].find(text) != UString::npos) return true;
    return false;
}

} // namespace

TEST(Line, SplittingIntoColumns) {
    ModelScope scope(6, u';', u" \u00BB ");
    struct Case {
        const char16_t* text;
        std::vector<UString> fields;
    } cases[] = {
        {u"a;b;c", {u"a", u"b", u"c"}},
        {u"a;b", {u"a", u"b", u""}},
        {u"", {u"", u"", u""}},
        {u"a;b;c;d;e", {u"a", u"b", u"c \u00BB d \u00BB e"}},
        {u"a;b;c;x", {u"a", u"b", u"c \u00BB x"}},
        {u"a;b;c;", {u"a", u"b", u"c"}},
        {u"a;b;c;;", {u"a", u"b", u"c \u00BB  \u00BB "}},
        {u";;;", {u"", u"", u""}},
        {u";;;;", {u"", u"", u" \u00BB  \u00BB "}},
        {u"\u00FC\u20AC;", {u"\u00FC\u20AC", u"", u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        const auto cols = Columns(c.text, 17);
        EXPECT_EQ(cols[0], u"A00000011");
        EXPECT_EQ(cols[1], u"A");
        EXPECT_EQ(cols[2], u"17");
        EXPECT_EQ(std::vector<UString>(cols.begin() + 3, cols.end()), c.fields);
    }
}

TEST(Line, EmptySubstituteKeepsSeparators) {
    ModelScope scope(6, u';', u"");
    EXPECT_EQ(Columns(u"a;b;c;d")[5], u"c;d");
}

TEST(Line, ThreeColumnsPutTheWholeTextBehindTheLineNumber) {
    ModelScope scope(3, u';', u" \u00BB ");
    EXPECT_EQ(Columns(u"a;b", 17)[2], u"17 \u00BB a \u00BB b");
    EXPECT_EQ(Columns(u"", 17)[2], u"17");
    EXPECT_EQ(Columns(u"x", 5)[2], u"5 \u00BB x");
}

TEST(Line, LineIds) {
    EXPECT_EQ(TLine::LineId(u"A", 1), u"A00000001");
    EXPECT_EQ(TLine::LineId(u"B", 255), u"B000000FF");
    UChar id = 0;
    int32_t no = 0;
    EXPECT_TRUE(TLine::SplitLineId(u"A0000001F", id, no));
    EXPECT_EQ(id, u'A');
    EXPECT_EQ(no, 31);
    EXPECT_TRUE(TLine::SplitLineId(u"b0000001f", id, no));
    EXPECT_EQ(id, u'b');
    EXPECT_EQ(no, 31);
    id = u'x';
    no = 7;
    EXPECT_FALSE(TLine::SplitLineId(u"A1F", id, no));
    EXPECT_EQ(id, u'x');
    EXPECT_EQ(no, 7);
    try {
        TLine::SplitLineId(u"C0000001G", id, no);
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Message(), u"030100:0");
        EXPECT_EQ(id, u'C');
    }
}

TEST(Line, GetColBeyondTheColumnsRaises) {
    ModelScope scope(6, u';', u" \u00BB ");
    LineText lt(u"a;b");
    const TLine line = lt.Line();
    try {
        line.GetCol(6);
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Message(), u"030206:6");
    }
    try {
        line.GetCol(300);
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x030200u + 300u);  // the index carries into the routine number
    }
}

TEST(Line, FindThroughEveryColumn) {
    ModelScope scope(6, u';', u" \u00BB ");
    LineText lt(u"alpha;beta;gamma;delta");
    const TLine line = lt.Line(u'A', 31);
    struct Case {
        const char16_t* text;
        bool found;
    } cases[] = {
        {u"", false},        {u"A", true},         {u"A0000001F", true}, {u"0000001F", true},
        {u"31", true},       {u"beta", true},      {u"a;b", false},      {u"gamma \u00BB d", true},
        {u"Beta", false},    {u"gamma;delta", false}, {u"\u4E2D", false}, {u"1F", true},
        {u"a0000001F", false}, {u"\u00BB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(line.Find(c.text), c.found);
    }
    LineText other(u"x");
    EXPECT_TRUE(other.Line(u'Q', 2).Find(u"Q"));
}

// The compact line must give exactly the columns and matches of the one-text-per-column form.
TEST(Line, CompactFormEqualsReferenceOnGeneratedLines) {
    std::mt19937 rng(20261215);
    const UChar separators[] = {u';', u'\t', u'|', u' ', u'\u00BB', u'1'};
    const UString substitutes[] = {u"", u" \u00BB ", u"|", u"--", u"1"};
    const UString alphabet = u"ab;\t| 1x\u00BB\u00FC\u20AC-";
    for (int round = 0; round < 20000; ++round) {
        const int count = 3 + static_cast<int>(rng() % 13);
        const UChar sep = separators[rng() % std::size(separators)];
        const UString& subst = substitutes[rng() % std::size(substitutes)];
        const bool merge = rng() % 3 == 0, findInLine = rng() % 3 == 0;
        ModelScope scope(count, sep, subst, merge, findInLine);
        UString text;
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
        const uint32_t lineNo = 1 + rng() % 5000;
        const UChar fileId = static_cast<UChar>(u'A' + rng() % 6);
        const auto reference = merge ? ReferenceMergedColumns(fileId, lineNo, text, count, sep, subst)
                                     : ReferenceColumns(fileId, lineNo, text, count, sep, subst);
        ASSERT_EQ(Columns(text, lineNo, fileId), reference)
            << "text '" << ToUtf8(text) << "' count " << count << " sep " << int(sep) << " merged " << merge;
        // Found in the line: its text as it stands, or one of the id columns.
        const std::vector<UString> inLine = {reference[0], reference[1], UIntToStr(lineNo), text};

        LineText lt(text);
        const TLine line = lt.Line(fileId, lineNo);
        std::vector<UString> needles = {UString(1, sep), subst, u"x", u"1", u"ab"};
        for (int n = 0; n < 6; ++n) {
            const UString& col = reference[rng() % reference.size()];
            if (col.empty()) continue;
            const size_t a = rng() % col.size();
            needles.push_back(col.substr(a, 1 + rng() % (col.size() - a)));
            UString random;
            for (int i = 0, l = 1 + static_cast<int>(rng() % 4); i < l; ++i)
                random.push_back(alphabet[rng() % alphabet.size()]);
            needles.push_back(random);
        }
        for (const UString& needle : needles) {
            ASSERT_EQ(line.Find(needle), ReferenceFind(findInLine ? inLine : reference, needle))
                << "count " << count << " separator " << int(sep) << " merged " << merge << " in line "
                << findInLine << " substitute '"
                << ToUtf8(subst) << "' line " << ToUtf8(reference[0]) << " text '" << ToUtf8(text)
                << "' needle '" << ToUtf8(needle) << "'";
        }
    }
}

// Runs of separators end a field once; separators at the start and the end of a line belong to
// no field, while the last column shows the separators inside the rest of the line.
TEST(Line, MergedSeparators) {
    const UString subst = u" \u00BB ";
    struct Case {
        int count;
        const char16_t* text;
        std::vector<UString> fields;  // columns 2 and on
    } cases[] = {
        {6, u"a;b;c", {u"17", u"a", u"b", u"c"}},
        {6, u";;a;;;b;c;;", {u"17", u"a", u"b", u"c"}},
        {6, u"a;;b;;c;;d;;;e;", {u"17", u"a", u"b", u"c \u00BB  \u00BB d \u00BB  \u00BB  \u00BB e"}},
        {6, u"a;;b", {u"17", u"a", u"b", u""}},
        {6, u";;;", {u"17", u"", u"", u""}},
        {6, u"", {u"17", u"", u"", u""}},
        {6, u";a;", {u"17", u"a", u"", u""}},
        {7, u";x;;y;;z;;w", {u"17", u"x", u"y", u"z", u"w"}},
        {8, u"  ;;p;q;;", {u"17", u"  ", u"p", u"q", u"", u""}},
        // One field column: it is the last one and holds the whole text without the outer separators.
        {4, u";;a;;b;;", {u"17", u"a \u00BB  \u00BB b"}},
        {4, u";;", {u"17", u""}},
        // No field column: the line number shows the text behind it.
        {3, u";;a;;b;;", {u"17 \u00BB a \u00BB  \u00BB b"}},
        {3, u";;;", {u"17"}},
        {3, u"", {u"17"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " count " + std::to_string(c.count));
        ModelScope scope(c.count, u';', subst, true);
        const auto cols = Columns(c.text, 17);
        EXPECT_EQ(cols[0], u"A00000011");
        EXPECT_EQ(cols[1], u"A");
        EXPECT_EQ(std::vector<UString>(cols.begin() + 2, cols.end()), c.fields);
    }
    // Without the key the same lines make empty columns.
    ModelScope scope(6, u';', subst);
    EXPECT_EQ(Columns(u";;a;;;b;c;;")[3], u"");
    // A blank substitute shows the rest of a blank-separated line as written.
    ModelScope blank(5, u' ', u" ", true);
    EXPECT_EQ(Columns(u"  Jul  1 09:00:55 host  sshd: Cannot   open  ")[3], u"Jul");
    EXPECT_EQ(Columns(u"  Jul  1 09:00:55 host  sshd: Cannot   open  ")[4], u"1 09:00:55 host  sshd: Cannot   open");
}

// Found in the line, a text is looked for in the line's text as it stands in the file, so that it
// may span fields and the last column's separators, but not the substitute; the id columns
// match as in the columns.
TEST(Line, FindInTheLineAsWritten) {
    const UString text = u"Jul  1 09:00:55 host sshd[12]: Cannot open channel";
    struct Case {
        const char16_t* needle;
        bool inColumns, inLine;
    } cases[] = {
        {u"Cannot open channel", false, true},
        {u"55 host", false, true},
        {u"Jul  1", false, true},
        {u"Jul 1", false, false},
        {u"Cannot \u00BB open", true, false},
        {u"\u00BB", true, false},
        {u"sshd", true, true},
        {u"A0000001F", true, true},
        {u"0000001F", true, true},
        {u"31", true, true},
        {u"A", true, true},
        {u"a0000001F", false, false},
        {u"channel ", false, false},
        {u"", false, false},
        {u"\u4E2D", false, false},
    };
    for (bool merge : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.needle) + (merge ? " merged" : ""));
            LineText lt(text);
            {
                ModelScope scope(6, u' ', u" \u00BB ", merge, false);
                EXPECT_EQ(lt.Line(u'A', 31).Find(c.needle), c.inColumns);
            }
            ModelScope scope(6, u' ', u" \u00BB ", merge, true);
            EXPECT_EQ(lt.Line(u'A', 31).Find(c.needle), c.inLine);
        }
    }
    // The line number column matches by its number also where it is the last column.
    ModelScope scope(3, u';', u" \u00BB ", false, true);
    LineText lt(u"x;y");
    EXPECT_TRUE(lt.Line(u'B', 12).Find(u"12"));
    EXPECT_TRUE(lt.Line(u'B', 12).Find(u"x;y"));
    EXPECT_FALSE(lt.Line(u'B', 12).Find(u"12 \u00BB x"));
}
