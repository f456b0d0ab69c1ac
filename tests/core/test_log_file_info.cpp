/*
 * Checks how log lines are matched against an ordered list of line types and how a file's record
 * turns the counts into display columns. The type list holds running counters: lines are
 * registered through a record, and ApplyLineTypes moves the totals into that record's columns and
 * leaves the shared counters at zero. Several records can therefore use one list, as long as each
 * is applied before the next one starts counting. Further tests cover the ids files are given and
 * the records made for a batch of new names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/LogFileInfo.h"
#include "util/Exception.h"
#include "util/MsgExceptions.h"

using namespace mirvan;

namespace {
// Reads exactly ColumnCount() columns, so comparing a row checks the number of columns as well as
// their texts.
std::vector<UString> Row(const TLogFileInfo& f) {
    std::vector<UString> row;
    for (int i = 0; i < f.ColumnCount(); ++i) row.push_back(f.GetColumn(i));
    return row;
}
} // namespace

TEST(LineTypes, FirstMatchingTypeCounts) {
    // Each entry is a name, an equals sign and the text to look for; the escape \09 is decoded to
    // a TAB character.
    TLineTypeList types({u"Error=ERROR", u"Warn=WARN", u"Tab=\\09", u"Empty="});
    ASSERT_EQ(types.NumberOfLineTypes(), 4);
    EXPECT_EQ(types.GetLineType(2).Criterion(), u"\t");
    // The five lines give one count each to Error, Warn and Tab: "a\tWARN" goes to Warn, which
    // stands before Tab, and the lower-case line matches nothing.
    types.Count(u"ERROR and WARN");
    types.Count(u"error in lower case");
    types.Count(u"a\tWARN");
    types.Count(u"a\tb");
    types.Count(u"");
    EXPECT_EQ(types.GetLineType(0).Counter(), 1u);
    EXPECT_EQ(types.GetLineType(1).Counter(), 1u);
    EXPECT_EQ(types.GetLineType(2).Counter(), 1u);
    // An empty criterion matches no line, not even the empty one counted above.
    EXPECT_EQ(types.GetLineType(3).Counter(), 0u);
    EXPECT_EQ(types.MatchBytes("x WARN ERROR"), 0);
    EXPECT_EQ(types.MatchBytes("x\ty"), 2);
    EXPECT_EQ(types.MatchBytes("nothing"), -1);
}

// Lines scanned in their order give the type MatchBytes gives each line: a text found further
// on is kept for the line that holds it, a later type found earlier in the text does not win
// over the first type of a line, one-byte texts are matched line by line.
TEST(LineTypes, AScanOfTheLinesInOrderAgreesWithEachLineMatched) {
    const TLineTypeList types({u"Error=ERROR", u"Warn=WARN", u"Tab=\\09", u"Empty=", u"X=x"});
    const std::vector<std::string> texts = {
        "",
        "ERROR\nERROR\n\nERROR",
        "WARN then ERROR\nERROR then WARN\nWARN\nx\nWARN",
        "ERR\nOR\nWA RN\nWAR\nN ERROR",
        "a\tb\nno\nERROR\tWARN\n\n\nwarn x\nWARNWARN\nERRORERROR",
        "the end holds ERROR",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const char* const end = text.data() + text.size();
        TLineTypeScan scan(types, false, end);
        // The condition is p <= end, so an empty text, or an empty last line, is still checked
        // once; p then becomes end + 1 and the loop stops.
        for (const char* p = text.data(); p <= end;) {
            const char* lf = std::find(p, end, '\n');
            const std::string_view line(p, static_cast<size_t>(lf - p));
            EXPECT_EQ(scan.TypeOf(p, lf), types.MatchBytes(line)) << line;
            p = lf + 1;
        }
    }
}

TEST(LineTypes, ErrorsAndIndexes) {
    TLineTypeList two({u"A=a", u"B=b"});
    try {
        two.GetLineType(-1);
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Message(), u"020102:-1");
    }
    // With two types the valid indexes are 0 and 1, so the count itself is already out of range.
    EXPECT_THROW(two.GetLineType(2), EMsg);
    try {
        // A criterion that cannot be decoded makes the constructor throw, so no list with a
        // half-read type comes into being.
        TLineTypeList bad({u"Bad=\\zz"});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Unknown tag in string \"\\zz\"!");
    }
}

TEST(LogFileInfo, HeaderAndRows) {
    TLineTypeList types({u"Error=ERROR", u"Warn=WARN"});
    TLogFileInfo header(types);
    header.InitHeaderObject();
    EXPECT_EQ(Row(header), (std::vector<UString>{u"#", u"File Name", u"Line Count", u"Error", u"Warn"}));
    EXPECT_EQ(header.FileId(), u'#');
    EXPECT_EQ(header.GetNextFileId(), u'A');

    TLogFileInfo a(types);
    a.SetFileId(u'A');
    a.SetFileName(u"/logs/a.log");
    // "ERROR WARN" counts for Error alone, which gives Error 2 and Warn 1; "plain" adds to
    // neither.
    for (const char16_t* line : {u"ERROR x", u"WARN y", u"ERROR WARN", u"plain"}) a.RegisterLineType(line);
    a.SetLineCount(4);
    a.ApplyLineTypes();
    EXPECT_EQ(Row(a), (std::vector<UString>{u"A", u"/logs/a.log", u"4", u"2", u"1"}));
    EXPECT_EQ(types.GetLineType(0).Counter(), 0u);
    // Three fixed columns and two types make 0 to 4 the valid range; outside it the answer is a
    // question mark, not an exception.
    EXPECT_EQ(a.GetColumn(5), u"?");
    EXPECT_EQ(a.GetColumn(-1), u"?");

    TLogFileInfo b(types);
    b.SetFileId(a.GetNextFileId());
    b.SetFileName(u"b.log");
    b.RegisterLineType(u"WARN");
    b.SetLineCount(1);
    b.ApplyLineTypes();
    // Warn is 1 and Error 0 here, so nothing counted for the first record has leaked into the
    // second.
    EXPECT_EQ(Row(b), (std::vector<UString>{u"B", u"b.log", u"1", u"0", u"1"}));
}

TEST(LogFileInfo, ChangedMark) {
    TLineTypeList none(std::vector<UString>{});
    TLogFileInfo f(none);
    f.SetFileId(u'A');
    f.SetFileName(u"a.log");
    f.SetLineCount(120);
    f.ApplyLineTypes();
    EXPECT_EQ(Row(f), (std::vector<UString>{u"A", u"a.log", u"120"}));
    EXPECT_EQ(f.GetColumn(3), u"?");
    f.SetChanged(true);
    f.SetChanged(true);
    EXPECT_EQ(f.GetColumn(1), u"a.log*");
    f.Reset();
    EXPECT_FALSE(f.Changed());
    EXPECT_EQ(f.GetColumn(1), u"a.log");
    EXPECT_EQ(f.LineCount(), 0);
    // Reset clears the number but not the column text, so LineCount() and column 2 differ at this
    // point.
    EXPECT_EQ(f.GetColumn(2), u"120");
}

TEST(LogFileInfo, NextFileIds) {
    TLineTypeList none(std::vector<UString>{});
    TLogFileInfo f(none);
    // Ids below 'A' lead to 'A'; above it the next code unit follows, except that 0xD7FF jumps
    // over the surrogates to 0xE000 and 0xFFFD, the last id, gives 0.
    struct Case {
        UChar id;
        UChar next;
    } cases[] = {
        {0, u'A'},       {u'#', u'A'},      {u'@', u'A'},      {u'A', u'B'},     {u'Z', u'['},
        {u'`', u'a'},    {u'z', u'{'},      {0xD7FF, 0xE000},  {0xFFFC, 0xFFFD}, {0xFFFD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.id));
        f.SetFileId(c.id);
        EXPECT_EQ(f.GetNextFileId(), c.next);
    }
}

TEST(NewFileRecords, NamesSortedAndIdsTakenInTurnUntilNoneIsLeft) {
    TLineTypeList types({u"Error=ERROR"});
    std::vector<UString> names{u"c.log", u"a.log", u"b.log"};
    SortNamesForAdding(names);
    ASSERT_EQ(names, (std::vector<UString>{u"a.log", u"b.log", u"c.log"}));

    // Ids follow the order of the names as passed, so sorting has to come first for a.log to get
    // 'A'.
    const auto records = NewFileRecords(names, u'A', types);
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->FileId(), static_cast<UChar>(u'A' + i));
        EXPECT_EQ(records[i]->FileName(), names[i]);
    }
    // The last id goes to the first name; the others have none and get no record.
    const auto last = NewFileRecords(names, TLogFileInfo::kLastFileId, types);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]->FileId(), TLogFileInfo::kLastFileId);
    // A first id of 0 means that no id is left, so no record is made.
    EXPECT_TRUE(NewFileRecords(names, 0, types).empty());
}
