/*
 * Tests for time buckets, for the choice of a bucket width and a time range, and for the histogram
 * that counts a table's lines per bucket and highlighting rule. The first tests check the
 * arithmetic alone against fixed values. The later ones write small log files, load them into a
 * table through a shared fixture, and compare the histogram with expectations found another way:
 * tallies from the generator's own record, a plain scan over the rows, hand-worked numbers or a
 * fresh count. The last test appends to the files on disk and updates an existing histogram, so
 * each of its cases starts from the table the previous one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"
#include "table/TimeHistogram.h"

using namespace mirvan;

namespace {

// Only the date is required, so a date alone means midnight. The fields go to PackTime in the
// order year, month, day, hour, minute, second, millisecond.
TTimeValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return PackTime({y, mo, d, h, mi, s, ms});
}

// A 64-bit constant, so that products such as 11016 * kDay are computed in 64 bits; in int they
// would overflow.
constexpr int64_t kDay = 86400000;

} // namespace

// Milliseconds against dates whose day numbers are known, leap days and centuries among them,
// and back again.
TEST(TimeHistogram, MillisecondsOfTimes) {
    // 2000 has a leap day, so 1 March is day 11017, one after 29 February; 1900 has none. Year 0
    // is a leap year too: its first day lies 719528 - 719162 = 366 days before that of year 1. The
    // -1 case is the last millisecond before 1970, where rounding toward zero instead of down
    // would give the wrong day.
    const struct {
        TTimeValue time;
        int64_t millis;
    } cases[] = {
        {At(1970, 1, 1), 0},
        {At(1970, 1, 1, 0, 0, 0, 1), 1},
        {At(1969, 12, 31, 23, 59, 59, 999), -1},
        {At(2000, 2, 29), 11016 * kDay},
        {At(2000, 3, 1), 11017 * kDay},
        {At(1900, 3, 1), -25508 * kDay},
        {At(2026, 12, 15, 21, 46, 34, 120), 1797371194120},
        {At(1, 1, 1), -719162 * kDay},
        {At(0, 1, 1), -719528 * kDay},
        {At(9999, 12, 31, 23, 59, 59, 999), 253402300799999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TimeText(c.time));
        EXPECT_EQ(TimeMillis(c.time), c.millis);
        // The way back must give the identical packed value, so each field has to survive, also
        // for negative milliseconds.
        EXPECT_EQ(MillisTime(c.millis), c.time);
    }
}

TEST(TimeHistogram, ReadingWidths) {
    // A width is held either in milliseconds or in months, and the other member is 0, because
    // months and years have no fixed length. The column back is what Text() gives, which is not
    // always what was read: 7d comes back as 1w, while 90m stays, being no whole number of hours,
    // and 18mo stays, being no whole number of years.
    const struct {
        const char* text;
        int64_t millis;
        int32_t months;
        const char* back;
    } good[] = {
        {"1s", 1000, 0, "1s"},     {"10s", 10000, 0, "10s"},   {"1m", 60000, 0, "1m"},
        {"90m", 5400000, 0, "90m"}, {"1h", 3600000, 0, "1h"},  {"1d", kDay, 0, "1d"},
        {"2w", 14 * kDay, 0, "2w"}, {"7d", 7 * kDay, 0, "1w"},  {"250ms", 250, 0, "250ms"},
        {"3mo", 0, 3, "3mo"},       {"1y", 0, 12, "1y"},       {"18mo", 0, 18, "18mo"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        TTimeBucket b;
        ASSERT_TRUE(ParseTimeBucket(c.text, b));
        EXPECT_EQ(b.Millis, c.millis);
        EXPECT_EQ(b.Months, c.months);
        EXPECT_EQ(b.Text(), c.back);
    }
    // Refused are a missing number or unit, zero, a sign, a fraction, a space, an exponent, an
    // unknown unit and a number of years too large to hold.
    for (const char* bad : {"", "s", "0s", "-1s", "1x", "1.5s", "1 s", "s1", "1", "99999999999y", "1e3s"}) {
        TTimeBucket b;
        EXPECT_FALSE(ParseTimeBucket(bad, b)) << bad;
    }
}

// Each width's buckets lie end to end and hold their times; those of days begin at midnight,
// of weeks on Mondays, of months on the first.
TEST(TimeHistogram, BucketsHoldTheirTimes) {
    // Two of the times lie before 1970, where bucket indexes counted from there are negative and
    // have to be rounded down; 2000-02-29 ends a leap February in its last millisecond.
    const TTimeValue times[] = {At(2026, 12, 15, 21, 46, 34, 120), At(1970, 1, 1), At(1969, 7, 20, 20, 17),
                                At(2000, 2, 29, 23, 59, 59, 999), At(1, 1, 1, 0, 0, 1)};
    for (const TTimeBucket& b : StandardTimeBuckets()) {
        for (TTimeValue t : times) {
            SCOPED_TRACE(b.Text() + " " + TimeText(t));
            const int64_t i = b.Index(t);
            // A bucket includes its start and excludes the start of the next one, so neighbouring
            // buckets share no time and leave no gap between them.
            EXPECT_LE(b.Start(i), t);
            EXPECT_GT(b.Start(i + 1), t);
            // The start itself belongs to its own bucket; a start one step too early would pass
            // the two checks above but fall into bucket i - 1 here.
            EXPECT_EQ(b.Index(b.Start(i)), i);
        }
    }
    TTimeBucket week, day, quarter;
    ASSERT_TRUE(ParseTimeBucket("1w", week) && ParseTimeBucket("1d", day) && ParseTimeBucket("3mo", quarter));
    // 15 December 2026 is a Tuesday, so its week starts on Monday the 14th. 1 January 1970 was a
    // Thursday, hence plain division of the day number by 7 would start weeks on Thursdays. The
    // quarter of December starts on 1 October.
    const TTimeValue tuesday = At(2026, 12, 15, 21, 46);
    EXPECT_EQ(week.Start(week.Index(tuesday)), At(2026, 12, 14));
    EXPECT_EQ(day.Start(day.Index(tuesday)), At(2026, 12, 15));
    EXPECT_EQ(quarter.Start(quarter.Index(tuesday)), At(2026, 10, 1));
}

// The narrowest width that keeps the number of buckets within the limit, over ranges from
// milliseconds to thousands of years.
TEST(TimeHistogram, ChoosingTheWidth) {
    // Both ends of the range count, which decides the close cases: 2 s in steps of 10 ms touch 201
    // buckets, one over the limit of 200, so 20ms is expected with 101. An hour in steps of 15 s
    // touches 241, too many for 200 bars but not for 300, which is why the same range gives 30s
    // once and 15s once.
    const struct {
        TTimeValue first, last;
        size_t bars;
        const char* width;
    } cases[] = {
        {At(2015, 10, 18, 18, 1, 0, 0), At(2015, 10, 18, 18, 1, 0, 0), 200, "1ms"},
        {At(2015, 10, 18, 18, 1, 0, 0), At(2015, 10, 18, 18, 1, 0, 50), 200, "1ms"},
        {At(2015, 10, 18, 18, 1, 0, 0), At(2015, 10, 18, 18, 1, 2, 0), 200, "20ms"},
        {At(2015, 10, 18, 18, 1, 0, 0), At(2015, 10, 18, 18, 1, 59, 0), 200, "500ms"},
        {At(2015, 10, 18, 18, 0), At(2015, 10, 18, 18, 10), 200, "5s"},
        {At(2015, 10, 18, 18, 0), At(2015, 10, 18, 19, 0), 200, "30s"},
        {At(2015, 10, 18, 18, 0), At(2015, 10, 18, 19, 0), 300, "15s"},
        {At(2015, 10, 18), At(2015, 10, 18, 23, 59, 59), 200, "10m"},
        {At(2015, 10, 18), At(2015, 10, 18, 23, 59, 59), 100, "15m"},
        {At(2015, 10, 1), At(2015, 10, 21, 23), 200, "3h"},
        {At(2024, 1, 1), At(2025, 12, 31), 200, "1w"},
        {At(1996, 1, 1), At(2025, 12, 31), 200, "3mo"},
        {At(1970, 1, 1), At(2026, 12, 15), 200, "6mo"},
        {At(1, 1, 1), At(9999, 12, 31), 200, "50y"},
        {At(1, 1, 1), At(9999, 12, 31), 1, "10000y"},
    };
    const auto& list = StandardTimeBuckets();
    for (const auto& c : cases) {
        SCOPED_TRACE(TimeText(c.first) + " to " + TimeText(c.last) + ", " + std::to_string(c.bars) + " bars");
        const TTimeBucket b = ChooseTimeBucket(c.first, c.last, c.bars);
        EXPECT_EQ(b.Text(), c.width);
        const auto bars = [&](const TTimeBucket& w) { return w.Index(c.last) - w.Index(c.first) + 1; };
        const auto at = std::find(list.begin(), list.end(), b);
        ASSERT_NE(at, list.end());
        // The next narrower width must break the limit, or the choice was too wide. The first
        // width in the list has no narrower neighbour to try.
        if (at != list.begin()) {
            EXPECT_GT(bars(*(at - 1)), static_cast<int64_t>(c.bars));
        }
        // The widest width is exempt, since nothing wider is left to choose when even that one
        // gives too many buckets.
        if (at + 1 != list.end()) {
            EXPECT_LE(bars(b), static_cast<int64_t>(c.bars));
        }
    }
}

// The range leaves out times farther from the middle 99 % of the times than its span (an hour
// at least), and only those.
TEST(TimeHistogram, RangeWhereMostTimesLie) {
    const TTimeValue base = At(2026, 3, 2, 12, 0);
    // Spaces n times evenly from base to base + span, both ends included. It divides by n - 1, so
    // n must be at least 2. The sums are made in milliseconds, as a packed time can't be added to.
    const auto spread = [&](int n, int64_t span) {
        std::vector<TTimeValue> out;
        for (int i = 0; i < n; ++i) out.push_back(MillisTime(TimeMillis(base) + span * i / (n - 1)));
        return out;
    };
    const auto plus = [&](int64_t ms) { return MillisTime(TimeMillis(base) + ms); };
    const int64_t hour = 3600000;
    // In each case n even times are joined by the extra ones. The margin is measured from the
    // middle 99 %, but the result ends at the outermost times kept, so an even spread gives its
    // own first and last time. The margin is at least an hour, which is why a log of one second
    // keeps a time almost an hour earlier. Twenty strays among 1020 times are about 2 %, too many
    // to be cut off, so the middle itself reaches back to 1970.
    const struct {
        const char* name;
        std::vector<TTimeValue> extra;
        int n;
        int64_t span;
        TTimeValue first, last;
    } cases[] = {
        {"evenly", {}, 1000, kDay, base, plus(kDay)},
        {"a stamp of 1970", {At(1970, 1, 1)}, 1000, kDay, base, plus(kDay)},
        {"a year too late", {At(2027, 3, 2, 13, 0)}, 1000, kDay, base, plus(kDay)},
        {"both", {At(1970, 1, 1), At(2027, 3, 2, 13, 0)}, 1000, kDay, base, plus(kDay)},
        {"within the span", {plus(-kDay / 2), plus(kDay * 3 / 2)}, 1000, kDay, plus(-kDay / 2), plus(kDay * 3 / 2)},
        {"beyond the span", {plus(-kDay - 1000), plus(2 * kDay + 1000)}, 1000, kDay, base, plus(kDay)},
        {"within an hour of a short log", {plus(-hour + 1000)}, 1000, 1000, plus(-hour + 1000), plus(1000)},
        {"beyond an hour of a short log", {plus(-hour - 1)}, 1000, 1000, base, plus(1000)},
        {"many strays stay", std::vector<TTimeValue>(20, At(1970, 1, 1)), 1000, kDay, At(1970, 1, 1), plus(kDay)},
        {"one time", {}, 1, 0, base, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A single time bypasses spread, which would divide by zero for n = 1.
        std::vector<TTimeValue> times = c.n > 1 ? spread(c.n, c.span) : std::vector<TTimeValue>{base};
        times.insert(times.end(), c.extra.begin(), c.extra.end());
        // The extra times were put at the end, whichever side they belong to; MainTimeRange gets
        // its times in ascending order.
        std::sort(times.begin(), times.end());
        const TTimeRange r = MainTimeRange(times);
        EXPECT_EQ(TimeText(r.First), TimeText(c.first));
        EXPECT_EQ(TimeText(r.Last), TimeText(c.last));
    }
}

namespace {

// Two files of different time formats, with lines of three kinds and lines without a time, and
// what the test knows of each line.
class HistogramTableTest : public test::TableFixture {
protected:
    // Owns the rules for the length of the test. Each is allocated on its own, so the raw pointers
    // handed to the table and the histogram stay valid while this vector grows.
    std::vector<std::unique_ptr<THighlighting>> rules;

    struct Known {
        int64_t millis;  // -1: no time
        int kind;        // 0 ERR, 1 WARN, 2 INFO, 3 plain
    };
    // By file id, one entry per line in file order, lines without a time included; otherwise the
    // line numbers would no longer match the positions.
    std::map<UChar, std::vector<Known>> known;

    void SetUp() override {
        Configure("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n");
        table->SetSortColCount(1);
    }
    void AddFile(const std::string& name, const std::string& bytes, std::vector<Known> lines) {
        // The id the file is going to get is worked out before the fixture adds it, while
        // files.back() is still the previous file. After the call, it would be the id of the file
        // after this one.
        known[files.empty() ? u'A' : files.back()->GetNextFileId()] = std::move(lines);
        TableFixture::AddFile(name, bytes);
    }
    static const char* Word(int kind) {
        static const char* const kWords[] = {"ERR", "WARN", "INFO", "plain"};
        return kWords[kind];
    }
    // Lines at random times over about aSpan ms from aBase, every tenth one without a time.
    void Generate(int64_t aBase, int64_t aSpan, int aLines, unsigned aSeed) {
        // Takes the generator's raw output with %, not a distribution: the standard fixes the
        // numbers of mt19937 for a seed, while distributions may differ between libraries. The
        // same seed thus gives the same lines everywhere.
        std::mt19937 rng(aSeed);
        std::string iso, slash;
        std::vector<Known> isoKnown, slashKnown;
        for (int i = 0; i < aLines; ++i) {
            const int kind = static_cast<int>(rng() % 4);
            const bool second = rng() % 2 == 0;
            int64_t ms = aBase + static_cast<int64_t>(rng() % static_cast<uint64_t>(aSpan));
            // The slash format has no milliseconds, so the remembered time is cut to what the file
            // can hold. As aBase is a whole second in these tests, the cut never falls before it.
            if (second) ms -= ms % 1000;
            const TTimeFields t = UnpackTime(MillisTime(ms));
            char buf[128];
            // Every tenth line gets no time but still a kind and a file, and is remembered with
            // -1, so rules still apply to it and the numbering of its file stays in step.
            if (i % 10 == 9) {
                (second ? slash : iso) += std::string("    continued;") + Word(kind) + "\n";
                (second ? slashKnown : isoKnown).push_back({-1, kind});
            } else if (second) {
                std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d;%s;x\n", t.year % 100, t.month, t.day,
                              t.hour, t.minute, t.second, Word(kind));
                slash += buf;
                slashKnown.push_back({ms, kind});
            } else {
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d;%s;y\n", t.year, t.month, t.day,
                              t.hour, t.minute, t.second, t.milli, Word(kind));
                iso += buf;
                isoKnown.push_back({ms, kind});
            }
        }
        AddFile("iso.log", iso, isoKnown);
        AddFile("slash.log", slash, slashKnown);
        table->Complete();
    }
    // Rules for ERR (marked), WARN (hidden) and INFO (no state).
    std::vector<const THighlighting*> ApplyRules() {
        // The rules stand in the order of the kinds, so rule k matches kind k, and its column in
        // the histogram has the same number.
        const int states[] = {1, 2, 0};
        std::vector<THighlighting*> list;
        for (int k = 0; k < 3; ++k) {
            rules.push_back(std::make_unique<THighlighting>(UString(), u"0000FF"));
            rules.back()->SetText(FromUtf8(Word(k)));
            rules.back()->ChangeState(states[k]);
            list.push_back(rules.back().get());
        }
        bool sort = true;
        table->UpdateHighlighting(SettleRules(list, sort), sort);
        return {list.begin(), list.end()};
    }
    // Line numbers start at 1, the list at 0. Works just for files whose lines were passed to
    // AddFile; with an empty list there is nothing to index.
    const Known& KnownOf(const TLine& aLine) { return known[aLine.FileId()][aLine.LineNo() - 1]; }
    // Whether the test takes a line of the kind for shown.
    bool Shown(int aKind) const { return table->FilterMode() ? aKind == 0 || aKind == 2 : aKind != 1; }
};

} // namespace

// The counts of each bar, per rule, and its first row, against counts the test makes from what it
// knows of every line (its time, its kind), in the original mode and in filter mode.
TEST_F(HistogramTableTest, CountsPerRuleInBothModes) {
    const int64_t base = TimeMillis(At(2015, 10, 18, 18, 0));
    Generate(base, 3 * 3600000, 3000, 5);
    const std::vector<const THighlighting*> ruleList = ApplyRules();
    // Sorted by time the range is read at the ends; otherwise from every line. The lines are
    // counted in one part or in several.
    for (const auto& [filter, depth, parts] : {std::tuple{false, 1, 1u}, std::tuple{true, 1, 1u}, std::tuple{false, 0, 1u},
                                                 std::tuple{true, 0, 3u}, std::tuple{false, 1, 4u}}) {
        SCOPED_TRACE(::testing::Message() << (filter ? "filter mode" : "original mode") << ", depth " << depth
                                          << ", parts " << parts);
        table->SetFilterMode(filter);
        table->SetSortColCount(depth);
        table->RefreshLines();
        TTimeHistogram h;
        h.SetParts(parts);
        ASSERT_TRUE(h.Count(*table, ruleList, 100));
        ASSERT_FALSE(h.Empty());
        // Three hours need about 180 buckets of one minute, over the limit of 100, and about 90 of
        // two minutes.
        EXPECT_EQ(h.Bucket().Text(), "2m");
        ASSERT_EQ(h.Rules(), 3u);

        const int64_t width = h.Bucket().Millis, first = TimeMillis(h.BarStart(0));
        // Four columns for three rules: the last one takes lines that no rule matches, here the
        // plain ones.
        std::vector<std::vector<uint64_t>> counts(h.Bars(), std::vector<uint64_t>(4, 0));
        std::vector<uint64_t> untimed(4, 0);
        uint64_t shown = 0;
        for (const auto& [id, lines] : known) {
            for (const Known& k : lines) {
                if (!Shown(k.kind)) continue;
                ++shown;
                const size_t column = k.kind == 3 ? 3 : static_cast<size_t>(k.kind);
                if (k.millis < 0) {
                    ++untimed[column];
                    continue;
                }
                // Plain division works because the width is a fixed two minutes and the first
                // bar's start is the origin. For a width in months, Millis would be 0.
                const int64_t bar = (k.millis - first) / width;
                ASSERT_GE(bar, 0);
                ASSERT_LT(bar, static_cast<int64_t>(h.Bars()));
                ++counts[static_cast<size_t>(bar)][column];
            }
        }
        // Checks the test's own idea of what is shown against the table, so that a difference in
        // the counts below can be put down to the histogram.
        EXPECT_EQ(shown, table->VisibleLines());
        uint64_t counted = 0;
        for (size_t b = 0; b < h.Bars(); ++b) {
            uint64_t total = 0;
            for (size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(h.Count(b, c), counts[b][c]) << "bar " << b << ", column " << c;
                total += counts[b][c];
            }
            EXPECT_EQ(h.Total(b), total);
            counted += total;
        }
        EXPECT_EQ(h.Untimed().Counts, untimed);
        EXPECT_EQ(h.Untimed().Lines, untimed[0] + untimed[1] + untimed[2] + untimed[3]);
        EXPECT_EQ(counted + h.Untimed().Lines, shown);
        // All generated times lie within three hours, so none is far enough out to be set apart.
        EXPECT_EQ(h.Before().Lines + h.After().Lines, 0u);

        // The first row of each bar: the first shown row whose time falls in it.
        std::vector<int64_t> firstRows(h.Bars(), -1);
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            // Looks the line up by file and line number, so this holds for whatever order the rows
            // are in; the row index i is the result wanted.
            const Known& k = KnownOf(table->Entry(i));
            if (k.millis < 0) continue;
            int64_t& f = firstRows[static_cast<size_t>((k.millis - first) / width)];
            if (f < 0) f = static_cast<int64_t>(i);
        }
        for (size_t b = 0; b < h.Bars(); ++b) EXPECT_EQ(h.FirstRow(b), firstRows[b]) << "bar " << b;
        // The two-bar form takes the bars in either order and includes both: 7 and 3 mean bars 3
        // to 7. The minimum is right as long as none of the five is empty, since the -1 of an
        // empty bar would win.
        EXPECT_EQ(h.FirstRow(7, 3), *std::min_element(firstRows.begin() + 3, firstRows.begin() + 8));
    }
}

// The first row of a bar is the first in the arranged order, whatever the sort columns are.
TEST_F(HistogramTableTest, FirstRowsFollowTheArrangement) {
    Generate(TimeMillis(At(2015, 10, 18, 18, 0)), 600000, 400, 9);
    const auto rulesList = ApplyRules();
    // The column moved at depth 1 stays moved for depths 2 and 0, so the order of this list
    // matters.
    for (int depth : {1, 2, 0}) {
        SCOPED_TRACE(depth);
        // By the file, by the file and the time, by line id.
        if (depth == 1) table->MoveColumn(2, 1);  // #, File, When, ...
        table->SetSortColCount(depth);
        TTimeHistogram h;
        ASSERT_TRUE(h.Count(*table, rulesList, 50));
        for (size_t b = 0; b < h.Bars(); ++b) {
            int64_t expected = -1;
            // A plain scan from the top that stops at the first hit. Apart from sorting by time,
            // the rows of one bar needn't be neighbours, so the first must be found among all of
            // them. A bar without lines keeps -1.
            for (size_t i = 0; i < table->VisibleLines() && expected < 0; ++i) {
                const TTimeValue t = table->TimeOf(table->Entry(i));
                if (t >= h.BarStart(b) && t < h.BarEnd(b)) expected = static_cast<int64_t>(i);
            }
            EXPECT_EQ(h.FirstRow(b), expected) << "bar " << b;
        }
    }
}

// Stray times are counted at the edges, with their first rows; the bars cover the rest.
TEST_F(HistogramTableTest, StrayTimesAtTheEdges) {
    std::string text;
    // One line a minute from 08:00 to 16:19, every seventh an ERR: i = 0, 7, ..., 497, which makes
    // 72. In buckets of 2 minutes this would take 250 bars, over 200; in buckets of 5 it takes
    // exactly 100.
    for (int i = 0; i < 500; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "2026-03-02 %02d:%02d:00.000;%s;z\n", 8 + i / 60, i % 60, i % 7 == 0 ? "ERR" : "ok");
        text += buf;
    }
    // One time far too early and two far too late, few enough among 503 times to stay outside the
    // middle 99 %. Written after the others, they get rows 500 to 502 in file order.
    text += "1970-01-01 00:00:00.000;ERR;early\n";
    text += "2027-03-02 09:00:00.000;ok;late\n";
    text += "2027-03-02 10:00:00.000;ok;later\n";
    text += "no time at all;ERR\n";
    AddFile("a.log", text, {});
    table->Complete();
    table->SetSortColCount(1);
    const auto ruleList = ApplyRules();
    for (const auto& [depth, parts] : {std::pair{1, 1u}, std::pair{0, 1u}, std::pair{1, 3u}, std::pair{0, 2u}}) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth << ", parts " << parts);
        table->SetSortColCount(depth);
        TTimeHistogram h;
        h.SetParts(parts);
        ASSERT_TRUE(h.Count(*table, ruleList, 200));
        EXPECT_EQ(h.Bars(), 100u);
        EXPECT_EQ(h.Before().Lines, 1u);
        EXPECT_EQ(h.Before().Counts[0], 1u);
        EXPECT_EQ(h.After().Lines, 2u);
        EXPECT_EQ(TimeText(h.After().First), "2027-03-02 09:00:00.000");
        EXPECT_EQ(TimeText(h.After().Last), "2027-03-02 10:00:00.000");
        EXPECT_EQ(h.Untimed().Lines, 1u);
        // In file order: the 500 lines, the strays, the line without a time.
        if (depth == 0) {
            EXPECT_EQ(h.FirstRow(0), 0);
            EXPECT_EQ(h.Before().FirstRow, 500);
            EXPECT_EQ(h.After().FirstRow, 501);
            EXPECT_EQ(h.Untimed().FirstRow, 503);
        }
    }
    table->SetSortColCount(1);
    TTimeHistogram h;
    ASSERT_TRUE(h.Count(*table, ruleList, 200));
    EXPECT_EQ(TimeText(h.BarStart(0)), "2026-03-02 08:00:00.000");
    EXPECT_EQ(h.Bucket().Text(), "5m");
    EXPECT_EQ(h.Bars(), 100u);
    EXPECT_EQ(h.Before().Lines, 1u);
    EXPECT_EQ(h.Before().Counts[0], 1u);
    EXPECT_EQ(TimeText(h.Before().First), "1970-01-01 00:00:00.000");
    EXPECT_EQ(h.After().Lines, 2u);
    // The late lines say ok, which no rule matches, so both are counted in the last column.
    EXPECT_EQ(h.After().Counts[3], 2u);
    EXPECT_EQ(TimeText(h.After().Last), "2027-03-02 10:00:00.000");
    EXPECT_EQ(h.Untimed().Lines, 1u);
    // Sorted by time (the time column leads), the line without a time comes first, then 1970.
    EXPECT_EQ(h.Untimed().FirstRow, 0);
    EXPECT_EQ(h.Before().FirstRow, 1);
    EXPECT_EQ(h.FirstRow(0), 2);
    // One line without a time, one of 1970 and the 500 in the bars come before it: 1 + 1 + 500 =
    // 502.
    EXPECT_EQ(h.After().FirstRow, 502);
    uint64_t inBars = 0, errs = 0;
    for (size_t b = 0; b < h.Bars(); ++b) inBars += h.Total(b), errs += h.Count(b, 0);
    EXPECT_EQ(inBars, 500u);
    EXPECT_EQ(errs, 72u);
    EXPECT_EQ(h.MaxTotal(), 5u);
    // BarOf gives -1 for a time before the bars and the number of bars for one after them. 08:07
    // lies in the second bar, 08:05 to 08:10.
    EXPECT_EQ(h.BarOf(At(1970, 1, 1)), -1);
    EXPECT_EQ(h.BarOf(At(2026, 3, 2, 8, 7)), 1);
    EXPECT_EQ(h.BarOf(At(2027, 1, 1)), 100);

    // A width given: the same range, counted in it.
    TTimeBucket hour;
    ASSERT_TRUE(ParseTimeBucket("1h", hour));
    ASSERT_TRUE(h.Count(*table, ruleList, 200, hour));
    // The hours 8 to 16 make nine bars; the last holds just 16:00 to 16:19, hence 20 lines.
    EXPECT_EQ(h.Bars(), 9u);
    EXPECT_EQ(h.Total(0), 60u);
    EXPECT_EQ(h.Total(8), 20u);
    // Too many buckets are not counted.
    TTimeBucket milli;
    ASSERT_TRUE(ParseTimeBucket("1ms", milli));
    // 499 minutes are nearly 30 million milliseconds. The refusal also drops the counts by the
    // hour that h held until now.
    EXPECT_FALSE(h.Count(*table, ruleList, 200, milli));
    EXPECT_TRUE(h.Empty());
}

// Without a time column, or without a time on any shown line, there are no bars; stopping the
// counting leaves nothing.
TEST_F(HistogramTableTest, NoBars) {
    AddFile("a.log", "no;time\nhere;either\n", {});
    table->Complete();
    TTimeHistogram h;
    // Finding no time is no failure: Count returns true, has no bars, and still counts the two
    // lines as untimed.
    ASSERT_TRUE(h.Count(*table, {}, 200));
    EXPECT_TRUE(h.Empty());
    EXPECT_EQ(h.Untimed().Lines, 2u);

    // Adds lines with times, so that the empty result below comes from the callback's false and
    // not from a lack of times.
    Generate(TimeMillis(At(2015, 10, 18)), 1000, 10, 1);
    EXPECT_FALSE(h.Count(*table, {}, 200, {}, [](double) { return false; }));
    EXPECT_TRUE(h.Empty());
}

namespace {

// Everything a histogram holds, against another.
void ExpectSameCounts(const TTimeHistogram& a, const TTimeHistogram& b) {
    EXPECT_EQ(a.Bucket().Text(), b.Bucket().Text());
    EXPECT_EQ(TimeText(a.Range().First), TimeText(b.Range().First));
    EXPECT_EQ(TimeText(a.Range().Last), TimeText(b.Range().Last));
    // The loops below index both histograms by the sizes of a, so unequal sizes end the comparison
    // here. The assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ(a.Bars(), b.Bars());
    ASSERT_EQ(a.Rules(), b.Rules());
    for (size_t bar = 0; bar < a.Bars(); ++bar) {
        EXPECT_EQ(a.BarStart(bar), b.BarStart(bar)) << "bar " << bar;
        EXPECT_EQ(a.Total(bar), b.Total(bar)) << "bar " << bar;
        EXPECT_EQ(a.FirstRow(bar), b.FirstRow(bar)) << "bar " << bar;
        // Runs up to and including Rules(), as the column after the rules holds the lines no rule
        // matches.
        for (size_t c = 0; c <= a.Rules(); ++c) EXPECT_EQ(a.Count(bar, c), b.Count(bar, c)) << "bar " << bar << ", column " << c;
    }
    const auto same = [](const TTimeHistogram::Apart& x, const TTimeHistogram::Apart& y, const char* aWhich) {
        EXPECT_EQ(x.Lines, y.Lines) << aWhich;
        EXPECT_EQ(x.Counts, y.Counts) << aWhich;
        EXPECT_EQ(x.FirstRow, y.FirstRow) << aWhich;
        EXPECT_EQ(x.First, y.First) << aWhich;
        EXPECT_EQ(x.Last, y.Last) << aWhich;
    };
    same(a.Before(), b.Before(), "before");
    same(a.After(), b.After(), "after");
    same(a.Untimed(), b.Untimed(), "without a time");
}

} // namespace

// Lines read while following are added to the counts without counting anew: the counts then
// equal those made afresh over the whole table, in each arrangement and mode. Where only counting
// anew can tell (a time before the range or beyond its reach, more bars than the width has),
// nothing is added.
TEST_F(HistogramTableTest, AppendedLinesAddToTheirBars) {
    // With about 90 bars of two minutes and room for 100, the bars can grow to roughly span + 20
    // minutes. The cases rely on this: span + 15 minutes still fits, span + 1 hour would need
    // about 120 bars.
    const int64_t base = TimeMillis(At(2015, 10, 18, 18, 0)), span = 3 * 3600000, minute = 60000;
    Generate(base, span, 3000, 7);
    const std::vector<const THighlighting*> ruleList = ApplyRules();
    constexpr int64_t kNoTime = INT64_MIN;
    // The cases build on each other, as the lines appended by one stay in the files and the table.
    // The later times therefore rise from case to case, so that each lies past the end the former
    // ones left. The three that can't be added stand last, because they widen the range or leave
    // strays for whatever follows.
    const struct {
        const char* name;
        int depth;  // -1: not sorted
        bool filter;
        bool toSlash;  // the lines go to the second file
        std::vector<std::pair<int64_t, int>> lines;  // time after base (kNoTime: none), kind
        bool added;
    } cases[] = {
        {"later, by time", 1, false, false, {{span + 1000, 0}, {span + 30000, 3}, {span + 3 * minute, 1}, {span + 4 * minute, 2}}, true},
        {"within the range, by time", 1, false, true, {{5 * minute, 0}, {minute, 1}, {span / 2, 3}, {2 * minute, 2}}, true},
        {"within the range, by line id", 0, false, false, {{7 * minute, 0}, {minute, 2}, {span - 1, 3}}, true},
        {"later, by line id", 0, false, true, {{span + 10 * minute, 3}, {span + 5 * minute, 0}}, true},
        {"later, not sorted", -1, false, false, {{span + 12 * minute, 3}, {2 * minute, 0}, {span / 3, 1}}, true},
        {"filter mode, by time", 1, true, false, {{span + 13 * minute, 0}, {3 * minute, 1}, {9 * minute, 2}, {20 * minute, 3}}, true},
        {"filter mode, by line id", 0, true, true, {{span + 14 * minute, 2}, {11 * minute, 0}}, true},
        {"without a time", 1, false, false, {{kNoTime, 0}, {kNoTime, 3}, {span + 15 * minute, 3}}, true},
        {"without a time, by line id", 0, false, true, {{kNoTime, 1}, {kNoTime, 2}}, true},
        {"more bars than the width", 1, false, false, {{span + 3600000, 3}}, false},
        {"beyond the reach", 1, false, false, {{span + 10 * 3600000 * int64_t{24}, 3}}, false},
        {"before the range", 0, false, false, {{-3600000 * int64_t{24} * 400, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->SetFilterMode(c.filter);
        table->SetSortColCount(c.depth);
        table->RefreshLines();
        TTimeHistogram h;
        ASSERT_TRUE(h.Count(*table, ruleList, 100));
        // A copy to compare with when nothing may be added: AddEntries must then leave the
        // histogram untouched, not half updated.
        const TTimeHistogram before = h;

        std::string text;
        for (const auto& [ms, kind] : c.lines) {
            char buf[128];
            if (ms == kNoTime) {
                std::snprintf(buf, sizeof buf, "    more;%s\n", Word(kind));
            } else {
                const TTimeFields t = UnpackTime(MillisTime(base + ms - (c.toSlash ? (base + ms) % 1000 : 0)));
                if (c.toSlash)
                    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d;%s;z\n", t.year % 100, t.month, t.day,
                                  t.hour, t.minute, t.second, Word(kind));
                else
                    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d;%s;z\n", t.year, t.month, t.day,
                                  t.hour, t.minute, t.second, t.milli, Word(kind));
            }
            text += buf;
        }
        TLogFileInfo& file = *files[c.toSlash ? 1 : 0];
        {
            // Appends in binary mode, so line ends are written as they are on each platform. The
            // file must be closed before ReadAppended, or the text could still sit in the stream's
            // buffer.
            std::FILE* out = std::fopen(ToUtf8(file.FileName()).c_str(), "ab");
            ASSERT_NE(out, nullptr);
            std::fputs(text.c_str(), out);
            std::fclose(out);
        }
        // Taken before the new lines are in, as the only mark that tells old lines from new ones
        // in the check below.
        const uint32_t oldLines = static_cast<uint32_t>(file.LineCount());
        TAppendedLines added;
        // Two steps: ReadAppended collects the new lines in added, then Append moves them into the
        // table. The entries are asked for after that, since they are rows of the table as it
        // stands with the new lines.
        ASSERT_EQ(table->ReadAppended(file, added), TFollowStatus::Appended);
        table->Append(file, std::move(added));
        // The entries are the shown ones among the new lines, ascending.
        std::vector<size_t> entries, expected;
        ASSERT_TRUE(table->AppendedEntries(entries));
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const TLine& line = table->Entry(i);
            // Hidden lines never turn up among the visible rows, so an appended WARN, or a plain
            // line in filter mode, is missing from both lists.
            if (line.FileId() == file.FileId() && line.LineNo() > oldLines) expected.push_back(i);
        }
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(h.AddEntries(*table, entries), c.added);
        TTimeHistogram fresh;
        // Counted over the whole grown table with the same rules and limit. It takes the place of
        // the generator's record, which isn't extended by the appended lines.
        ASSERT_TRUE(fresh.Count(*table, ruleList, 100));
        if (c.added) {
            ExpectSameCounts(h, fresh);
        } else {
            // Nothing changed.
            ExpectSameCounts(h, before);
        }
    }
}
