#pragma once
// The number of shown lines per span of time (a bucket), split by the rule that marks them: what
// the time strip above the grid draws and what mirvan-merge --histogram prints.
//
// The buckets cover the range where most of the lines' times lie. Stray times far away from it
// (a stamp of 1970 in a log of today, a year inferred wrongly) would squeeze every other bar to
// nothing, so the range is the span from the 0.5th to the 99.5th percentile of the times, widened
// on each side by that span (by an hour at least) and by no more than the times reach; lines
// before or after it are counted at the edges. Lines without a time are counted apart.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/TimeStamp.h"

namespace mirvan {

class THighlighting;
class TLineTable;

// Milliseconds since 1970-01-01 00:00 of a time as its stamp gives it (no zone is applied), and
// back. Times before 1970 give negative values.
int64_t TimeMillis(TTimeValue aTime);
TTimeValue MillisTime(int64_t aMillis);

// The width of a bucket: a fixed number of milliseconds (buckets begin at multiples of it since
// 1970-01-01, those of whole weeks on Mondays), or a number of calendar months (beginning at
// multiples of it since the year 0).
struct TTimeBucket {
    int64_t Millis = 0;
    int32_t Months = 0;

    bool Valid() const { return (Millis > 0) != (Months > 0); }
    // The number of the bucket that holds the time, and the first time of a bucket.
    int64_t Index(TTimeValue aTime) const;
    TTimeValue Start(int64_t aIndex) const;
    // "10s", "5m", "1h", "7d", "3mo", "1y", "250ms".
    std::string Text() const;
    bool operator==(const TTimeBucket&) const = default;
};

// Reads a width: a positive whole number and a unit, ms, s, m, h, d, w, mo or y ("10s", "1h").
bool ParseTimeBucket(std::string_view aText, TTimeBucket& aBucket);

// The widths the strip chooses from, narrowest first: 1, 2 and 5 steps from a millisecond up to
// ten thousand years, along the clock's and the calendar's units.
const std::vector<TTimeBucket>& StandardTimeBuckets();
// The narrowest standard width that covers [aFirst, aLast] with at most aMaxBars buckets.
TTimeBucket ChooseTimeBucket(TTimeValue aFirst, TTimeValue aLast, size_t aMaxBars);

// The range the buckets cover, from the lines' times sorted (see the top of this file).
struct TTimeRange {
    TTimeValue First = 0, Last = 0;
    // The latest time the range may reach: lines added later up to it widen the range.
    TTimeValue Limit = 0;
};
TTimeRange MainTimeRange(const std::vector<TTimeValue>& aSortedTimes);

class TTimeHistogram {
public:
    // Counts the shown lines of the table. aRules are the rules whose lines are counted apart, in
    // their order; a line counts for its rule (the first that matches it), lines of none of them
    // count as others. The width is aBucket when valid, else the standard one for at most
    // aMaxBars buckets. aProgress (may be empty) hears the share done now and then and may stop
    // the counting by returning false: Count then returns false and the histogram is empty.
    bool Count(const TLineTable& aTable, const std::vector<const THighlighting*>& aRules, size_t aMaxBars,
               TTimeBucket aBucket = {}, const std::function<bool(double)>& aProgress = {});
    void Clear();
    // Counts the shown lines that were put into the line list at aEntries (ascending, where they
    // are now) as counting anew would have counted them with the others, without counting the
    // others again: lines read while files are followed. Returns false, changing nothing, where
    // only counting anew can tell: a line earlier than the range or later than it may reach,
    // more bars than the width had, the first line with a time.
    bool AddEntries(const TLineTable& aTable, const std::vector<size_t>& aEntries);
    // How many threads count: 0 (the default) as many as the processor has for a large table,
    // one for a small one.
    void SetParts(unsigned aParts) { fiParts = aParts; }

    // No shown line has a time.
    bool Empty() const { return fiBars == 0; }
    const TTimeBucket& Bucket() const { return fBucket; }
    // The range of times the bars were laid over (see the top of this file).
    const TTimeRange& Range() const { return fRange; }
    size_t Bars() const { return fiBars; }
    // Rules(): the rules counted apart; column Rules() of a bar holds the other lines.
    size_t Rules() const { return fRules.size(); }
    const std::vector<const THighlighting*>& RuleList() const { return fRules; }
    TTimeValue BarStart(size_t aBar) const { return fBucket.Start(fiFirstIndex + static_cast<int64_t>(aBar)); }
    // The first time after the bar.
    TTimeValue BarEnd(size_t aBar) const { return BarStart(aBar + 1); }
    // The bar of a time, or -1 before the first and Bars() after the last.
    int64_t BarOf(TTimeValue aTime) const;
    uint64_t Count(size_t aBar, size_t aColumn) const { return fCounts[aBar * Columns() + aColumn]; }
    uint64_t Total(size_t aBar) const { return fTotals[aBar]; }
    uint64_t MaxTotal() const;
    // The first shown line (its index in the line list) whose time falls in the bar, -1 for none.
    int64_t FirstRow(size_t aBar) const { return fFirstRows[aBar]; }
    // The first of the bars aFrom to aTo (either order), -1 for none.
    int64_t FirstRow(size_t aFrom, size_t aTo) const;

    // Lines counted outside the bars: before the first, after the last, without a time.
    struct Apart {
        uint64_t Lines = 0;
        std::vector<uint64_t> Counts;  // by column, as a bar's
        int64_t FirstRow = -1;
        TTimeValue First = 0, Last = 0;  // their times (none without a time)
    };
    const Apart& Before() const { return fBefore; }
    const Apart& After() const { return fAfter; }
    const Apart& Untimed() const { return fUntimed; }

private:
    size_t Columns() const { return fRules.size() + 1; }
    size_t ColumnOf(const THighlighting* aRule) const;
    void Add(Apart& aApart, size_t aColumn, int64_t aRow, TTimeValue aTime);

    std::vector<const THighlighting*> fRules;
    unsigned fiParts = 0;
    // The most bars the width was chosen for, 0 when the width was given.
    size_t fiMaxBars = 0;
    TTimeBucket fBucket;
    TTimeRange fRange;
    int64_t fiFirstIndex = 0;
    size_t fiBars = 0;
    std::vector<uint64_t> fCounts;
    std::vector<uint64_t> fTotals;
    std::vector<int64_t> fFirstRows;
    Apart fBefore, fAfter, fUntimed;
};

} // namespace mirvan
