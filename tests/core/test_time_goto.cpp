#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"
#include "table/TimeGoto.h"

using namespace mirvan;

namespace {

TTimeValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return PackTime({y, mo, d, h, mi, s, ms});
}

// Midnight packs as the value 0, which TimeText leaves empty: the fields are written here.
std::string TimeOfDayText(TTimeValue aTime) {
    const TTimeFields f = UnpackTime(aTime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", f.hour, f.minute, f.second, f.milli);
    return buf;
}

std::string Text(const TTypedTime& t) {
    switch (t.Kind) {
    case TTypedTime::EKind::Unreadable:
        return "unreadable";
    case TTypedTime::EKind::TimeOfDay:
        return "time of day " + TimeOfDayText(t.Time);
    case TTypedTime::EKind::Stamp:
        break;
    }
    return TimeText(t.Time);
}

} // namespace

// Each kind of input: a time of day, a date, the formats the time column recognises (a year
// taken from the reference time where the stamp has none), and texts that read as no time.
TEST(TimeGoto, ReadingTypedTimes) {
    const TTimeValue october = At(2015, 10, 18, 12, 0);
    const struct {
        const char* text;
        TTimeValue reference;
        const char* expected;
    } cases[] = {
        {"18:01", october, "time of day 18:01:00.000"},
        {" 8:05:07 ", october, "time of day 08:05:07.000"},
        {"18:01:47.9", october, "time of day 18:01:47.900"},
        {"18:01:47,978", october, "time of day 18:01:47.978"},
        {"00:00:00.123456", october, "time of day 00:00:00.123"},
        {"00:00", october, "time of day 00:00:00.000"},
        {"2015-10-18 18:01:47,978", october, "2015-10-18 18:01:47.978"},
        {"2016-02-29T07:08:09.5", october, "2016-02-29 07:08:09.500"},
        {"2015-10-18 18:01", october, "2015-10-18 18:01:00.000"},
        {"2015-10-18", october, "2015-10-18 00:00:00.000"},
        {"Oct 18 18:01:47", october, "2015-10-18 18:01:47.000"},
        // A month after the reference's is of the year before.
        {"Dec  4 04:47:44", october, "2014-12-04 04:47:44.000"},
        {"Jul 10 12:00:01", At(2009, 12, 31), "2009-07-10 12:00:01.000"},
        {"[Sun Dec 04 04:47:44 2005]", october, "2005-12-04 04:47:44.000"},
        {"17/06/09 20:10:40", october, "2017-06-09 20:10:40.000"},
        {"081109 203615", october, "2008-11-09 20:36:15.000"},
        {"20171223-22:15:29:606", october, "2017-12-23 22:15:29.606"},
        {"", october, "unreadable"},
        {"   ", october, "unreadable"},
        {"noon", october, "unreadable"},
        {"25:00", october, "unreadable"},
        {"18:60", october, "unreadable"},
        {"18:1", october, "unreadable"},
        {"18:01:", october, "unreadable"},
        {"18:01:47.", october, "unreadable"},
        {"18:01 tomorrow", october, "unreadable"},
        {"2015-13-18 18:01:47", october, "unreadable"},
        {"at 2015-10-18 18:01:47", october, "unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(ReadTypedTime(c.text, TTimePattern(), c.reference)), c.expected);
    }

    // A configured pattern first; the recognised formats still read.
    TTimePattern pattern;
    ASSERT_TRUE(pattern.Parse("%d.%m.%Y %H:%M:%S"));
    EXPECT_EQ(Text(ReadTypedTime("18.10.2015 18:01:47", pattern, october)), "2015-10-18 18:01:47.000");
    EXPECT_EQ(Text(ReadTypedTime("2015-10-18 18:01:47", pattern, october)), "2015-10-18 18:01:47.000");
    EXPECT_EQ(Text(ReadTypedTime("18:01", pattern, october)), "time of day 18:01:00.000");
}

// A time of day takes the day it is given; a stamp keeps its own.
TEST(TimeGoto, TimeOfDayOnADay) {
    const TTypedTime tod = ReadTypedTime("07:30", TTimePattern(), 0);
    EXPECT_EQ(TimeText(tod.On(At(2026, 3, 2, 23, 59, 59, 999))), "2026-03-02 07:30:00.000");
    EXPECT_EQ(tod.On(0), 0u);
    // Midnight, whose time of day packs as 0, is a time all the same.
    EXPECT_EQ(TimeText(ReadTypedTime("00:00", TTimePattern(), 0).On(At(2026, 3, 2, 12))), "2026-03-02 00:00:00.000");
    const TTypedTime stamp = ReadTypedTime("2015-10-18 18:01:47", TTimePattern(), 0);
    EXPECT_EQ(TimeText(stamp.On(At(2026, 3, 2))), "2015-10-18 18:01:47.000");
    EXPECT_EQ(ReadTypedTime("noon", TTimePattern(), 0).On(At(2026, 3, 2)), 0u);
}

namespace {

// Two files of different time formats, a line without a time, a hidden line and one on the next
// day.
class TimeGotoTableTest : public test::TableFixture {
protected:
    std::unique_ptr<THighlighting> hide;

    void SetUp() override {
        Configure("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n");
        Add("a.log",
            "2026-03-02 10:00:00.000;a1\n"
            "2026-03-02 10:05:00.000;a2\n"
            "no time;a3\n"
            "2026-03-02 10:10:00.000;a4 HIDE\n"
            "2026-03-02 10:20:00.000;a5\n");
        Add("b.log",
            "26/03/02 10:01:00;b1\n"
            "26/03/02 10:07:30;b2\n"
            "26/03/02 10:10:00;b3\n"
            "26/03/03 09:00:00;b4\n");
        table->Complete();
        hide = std::make_unique<THighlighting>(UString(), u"0000FF");
        hide->SetText(u"HIDE");
        hide->ChangeState(2);
        bool sort = true;
        table->UpdateHighlighting(SettleRules({hide.get()}, sort), sort);
    }
    void Add(const std::string& name, const std::string& text) { AddFile(name, text); }
    // "a1" for the first line of file A; "none" for -1.
    std::string Name(int64_t aEntry) const {
        if (aEntry < 0) return "none";
        const TLine& line = table->Entry(static_cast<size_t>(aEntry));
        return std::string(1, static_cast<char>(line.FileId() - u'A' + 'a')) + std::to_string(line.LineNo());
    }
    int64_t IndexOf(const std::string& aName) const {
        for (size_t i = 0; i < table->VisibleLines(); ++i)
            if (Name(static_cast<int64_t>(i)) == aName) return static_cast<int64_t>(i);
        return -1;
    }
};

} // namespace

// Sorted by time: the first shown line at or after the time (a hidden line is passed by, the
// last line when none is at or after); otherwise the shown line nearest in time, the first of
// equally near ones in the arranged order.
TEST_F(TimeGotoTableTest, TheLineForATime) {
    const struct {
        bool byTime;
        TTimeValue time;
        const char* expected;
    } cases[] = {
        {true, At(2026, 3, 2, 9, 0), "a1"},
        {true, At(2026, 3, 2, 10, 0), "a1"},
        {true, At(2026, 3, 2, 10, 0, 0, 1), "b1"},
        {true, At(2026, 3, 2, 10, 6), "b2"},
        {true, At(2026, 3, 2, 10, 10), "b3"},
        {true, At(2026, 3, 2, 10, 9, 59, 999), "b3"},
        {true, At(2026, 3, 2, 10, 15), "a5"},
        {true, At(2026, 3, 3, 9, 0), "b4"},
        {true, At(2026, 3, 3, 10, 0), "b4"},
        {false, At(2026, 3, 2, 10, 6), "a2"},
        {false, At(2026, 3, 2, 10, 9), "b3"},
        {false, At(2026, 3, 2, 10, 0, 30), "a1"},
        {false, At(2026, 3, 2, 10, 0, 31), "b1"},
        {false, At(2026, 3, 2, 10, 15), "a5"},
        {false, At(2026, 3, 3, 8, 0), "b4"},
        {false, At(1999, 1, 1), "a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.byTime ? "by time, " : "by line id, ") << TimeText(c.time));
        table->SetSortColCount(c.byTime ? 1 : 0);
        ASSERT_EQ(table->TimeLeadsSort(), c.byTime);
        EXPECT_EQ(Name(EntryAtTime(*table, c.time)), c.expected);
    }
    // Sorted by another column first: nearest in time.
    table->MoveColumn(2, 1);
    table->SetSortColCount(2);
    EXPECT_FALSE(table->TimeLeadsSort());
    EXPECT_EQ(Name(EntryAtTime(*table, At(2026, 3, 2, 10, 9))), "b3");
    EXPECT_EQ(Name(EntryAtTime(*table, At(2026, 3, 2, 10, 6))), "a2");
}

// The day a time of day is taken on: the selected line's, or above it the nearest line's with
// a time, or the first line's with one.
TEST_F(TimeGotoTableTest, TheDayOfTheSelectedLine) {
    table->SetSortColCount(0);  // a1 a2 a3 a5 b1 b2 b3 b4
    const struct {
        const char* selected;
        const char* expected;
    } cases[] = {{"b4", "2026-03-03 09:00:00.000"}, {"a3", "2026-03-02 10:05:00.000"},
                 {"a1", "2026-03-02 10:00:00.000"}, {"none", "2026-03-02 10:00:00.000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        EXPECT_EQ(TimeText(TimeNearEntry(*table, IndexOf(c.selected))), c.expected);
    }
    table->SetSortColCount(1);  // a3 first
    EXPECT_EQ(TimeText(TimeNearEntry(*table, IndexOf("a3"))), "2026-03-02 10:00:00.000");
    // No lines: none.
    TLineTable empty(ini, &grid);
    EXPECT_EQ(TimeNearEntry(empty, -1), 0u);
    EXPECT_EQ(EntryAtTime(empty, At(2026, 3, 2)), -1);
}

// The entries with their lines and times, read in a batch, as line by line.
TEST_F(TimeGotoTableTest, VisitingEntries) {
    for (int depth : {1, 0}) {
        SCOPED_TRACE(depth);
        table->SetSortColCount(depth);
        size_t next = 1;
        table->VisitEntries(1, table->LineCount(), [&](size_t i, const TLine& line, TTimeValue t) {
            EXPECT_EQ(i, next++);
            EXPECT_EQ(&line, &table->Entry(i));
            EXPECT_EQ(t, table->TimeOf(table->Entry(i)));
        });
        EXPECT_EQ(next, table->LineCount());
    }
}
