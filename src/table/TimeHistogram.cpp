#include "table/TimeHistogram.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

#include "model/Highlighting.h"
#include "model/Line.h"
#include "table/LineTable.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {

constexpr int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour,
                  kWeek = 7 * kDay;
// 1970-01-05 was a Monday.
constexpr int64_t kFirstMonday = 4 * kDay;

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back; the years are
// counted from March so that the leap day ends them.
int64_t DaysOf(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void DateOf(int64_t z, TTimeFields& t) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
}

// The column of a line's rule, found in a small table by the rule's address: the rules of
// neighbouring lines differ often, and a test whether the rule is the last one's would mostly be
// guessed wrong by the processor. Rules that share a place with another are looked up.
class TColumnTable {
public:
    explicit TColumnTable(const std::vector<const THighlighting*>& aRules) : fRules(aRules) {
        // Lines of no rule (nullptr) count in the last column.
        for (size_t c = aRules.size() + 1; c-- > 0;) {
            const THighlighting* rule = c < aRules.size() ? aRules[c] : nullptr;
            Slot& slot = fSlots[SlotOf(rule)];
            if (!slot.used || c < slot.column) slot = {rule, c, true};
        }
    }
    size_t Column(const THighlighting* aRule) const {
        const Slot& slot = fSlots[SlotOf(aRule)];
        if (slot.used && slot.rule == aRule) return slot.column;
        return static_cast<size_t>(std::find(fRules.begin(), fRules.end(), aRule) - fRules.begin());
    }

private:
    struct Slot {
        const THighlighting* rule = nullptr;
        size_t column = 0;
        bool used = false;
    };
    static size_t SlotOf(const THighlighting* aRule) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(aRule) >> 3) * 0x9E3779B97F4A7C15ull >> 58);
    }
    const std::vector<const THighlighting*>& fRules;
    std::array<Slot, 64> fSlots{};
};

// How far the lines' range may reach beyond its middle part: at least this much.
constexpr int64_t kMinReach = kHour;
// Counting asks its progress every this many lines.
constexpr size_t kProgressStep = size_t{1} << 20;
// The times the range is found from: at most this many, taken at even steps through the lines.
constexpr size_t kSampleSize = size_t{1} << 16;
// A width that would need more buckets is not counted.
constexpr int64_t kMaxBuckets = int64_t{1} << 22;

} // namespace

int64_t TimeMillis(TTimeValue aTime) {
    const TTimeFields t = UnpackTime(aTime);
    return DaysOf(t.year, t.month, t.day) * kDay + t.hour * kHour + t.minute * kMinute + t.second * kSecond + t.milli;
}

TTimeValue MillisTime(int64_t aMillis) {
    TTimeFields t;
    const int64_t days = FloorDiv(aMillis, kDay);
    int64_t rest = aMillis - days * kDay;
    DateOf(days, t);
    t.hour = static_cast<int>(rest / kHour);
    rest %= kHour;
    t.minute = static_cast<int>(rest / kMinute);
    rest %= kMinute;
    t.second = static_cast<int>(rest / kSecond);
    t.milli = static_cast<int>(rest % kSecond);
    return PackTime(t);
}

int64_t TTimeBucket::Index(TTimeValue aTime) const {
    if (Months > 0) {
        const TTimeFields t = UnpackTime(aTime);
        return FloorDiv(int64_t{t.year} * 12 + t.month - 1, Months);
    }
    const int64_t origin = Millis % kWeek == 0 ? kFirstMonday : 0;
    return FloorDiv(TimeMillis(aTime) - origin, Millis);
}

TTimeValue TTimeBucket::Start(int64_t aIndex) const {
    if (Months > 0) {
        const int64_t months = aIndex * Months;
        TTimeFields t;
        t.year = static_cast<int>(FloorDiv(months, 12));
        t.month = static_cast<int>(months - int64_t{t.year} * 12) + 1;
        t.day = 1;
        return PackTime(t);
    }
    const int64_t origin = Millis % kWeek == 0 ? kFirstMonday : 0;
    return MillisTime(aIndex * Millis + origin);
}

std::string TTimeBucket::Text() const {
    if (Months > 0) return Months % 12 == 0 ? std::to_string(Months / 12) + "y" : std::to_string(Months) + "mo";
    static const std::pair<int64_t, const char*> kUnits[] = {
        {kWeek, "w"}, {kDay, "d"}, {kHour, "h"}, {kMinute, "m"}, {kSecond, "s"}};
    for (const auto& [size, unit] : kUnits)
        if (Millis % size == 0) return std::to_string(Millis / size) + unit;
    return std::to_string(Millis) + "ms";
}

bool ParseTimeBucket(std::string_view aText, TTimeBucket& aBucket) {
    int64_t n = 0;
    const auto [end, error] = std::from_chars(aText.data(), aText.data() + aText.size(), n);
    if (error != std::errc() || end == aText.data() || n <= 0) return false;
    const std::string_view unit(end, static_cast<size_t>(aText.data() + aText.size() - end));
    static const std::pair<std::string_view, int64_t> kUnits[] = {
        {"ms", 1}, {"s", kSecond}, {"m", kMinute}, {"h", kHour}, {"d", kDay}, {"w", kWeek}};
    TTimeBucket b;
    // At most ten thousand years.
    if (unit == "mo" || unit == "y") {
        const int64_t months = unit == "y" ? n * 12 : n;
        if (n > 120000 || months > 120000) return false;
        b.Months = static_cast<int32_t>(months);
    } else {
        const auto u = std::find_if(std::begin(kUnits), std::end(kUnits), [&](const auto& p) { return p.first == unit; });
        if (u == std::end(kUnits) || n > 10000 * 366 * kDay / u->second) return false;
        b.Millis = n * u->second;
    }
    aBucket = b;
    return true;
}

const std::vector<TTimeBucket>& StandardTimeBuckets() {
    static const std::vector<TTimeBucket> kList = [] {
        std::vector<TTimeBucket> out;
        for (int64_t ms : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{10}, int64_t{20}, int64_t{50}, int64_t{100},
                           int64_t{200}, int64_t{500}, kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond,
                           15 * kSecond, 30 * kSecond, kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute,
                           15 * kMinute, 30 * kMinute, kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour, kDay,
                           2 * kDay, kWeek})
            out.push_back({ms, 0});
        for (int32_t months : {1, 3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400, 6000, 12000, 24000, 60000, 120000})
            out.push_back({0, months});
        return out;
    }();
    return kList;
}

TTimeBucket ChooseTimeBucket(TTimeValue aFirst, TTimeValue aLast, size_t aMaxBars) {
    const auto& list = StandardTimeBuckets();
    const int64_t most = static_cast<int64_t>(std::max<size_t>(aMaxBars, 1));
    for (const TTimeBucket& b : list)
        if (b.Index(aLast) - b.Index(aFirst) + 1 <= most) return b;
    return list.back();
}

namespace {

// The range of n times in order, aAt(k) the k-th of them: it reads only the few it needs.
template <class At>
TTimeRange RangeOfSorted(size_t n, At&& aAt) {
    if (n == 0) return {};
    const size_t lo = (n - 1) * 5 / 1000, hi = n - 1 - lo;
    const int64_t low = TimeMillis(aAt(lo)), high = TimeMillis(aAt(hi));
    const int64_t reach = std::max(high - low, kMinReach);
    // The first of the times where aBefore no longer holds.
    const auto firstNot = [&](auto&& aBefore) {
        size_t b = 0, e = n;
        while (b < e) {
            const size_t mid = b + (e - b) / 2;
            if (aBefore(aAt(mid)))
                b = mid + 1;
            else
                e = mid;
        }
        return b;
    };
    // The first and the last time within reach.
    TTimeRange r;
    const TTimeValue from = MillisTime(std::max(low - reach, DaysOf(0, 1, 1) * kDay));
    r.Limit = MillisTime(high + reach);
    r.First = aAt(firstNot([&](TTimeValue t) { return t < from; }));
    r.Last = aAt(firstNot([&](TTimeValue t) { return t <= r.Limit; }) - 1);
    return r;
}

} // namespace

TTimeRange MainTimeRange(const std::vector<TTimeValue>& aSortedTimes) {
    return RangeOfSorted(aSortedTimes.size(), [&](size_t k) { return aSortedTimes[k]; });
}

void TTimeHistogram::Clear() {
    fRules.clear();
    fiMaxBars = 0;
    fBucket = {};
    fRange = {};
    fiFirstIndex = 0;
    fiBars = 0;
    fCounts.clear();
    fTotals.clear();
    fFirstRows.clear();
    fBefore = fAfter = fUntimed = Apart{};
}

size_t TTimeHistogram::ColumnOf(const THighlighting* aRule) const {
    if (aRule == nullptr) return fRules.size();
    return static_cast<size_t>(std::find(fRules.begin(), fRules.end(), aRule) - fRules.begin());
}

void TTimeHistogram::Add(Apart& aApart, size_t aColumn, int64_t aRow, TTimeValue aTime) {
    if (aApart.Lines++ == 0) aApart.FirstRow = aRow;
    ++aApart.Counts[aColumn];
    if (aTime == 0) return;
    if (aApart.First == 0 || aTime < aApart.First) aApart.First = aTime;
    aApart.Last = std::max(aApart.Last, aTime);
}

int64_t TTimeHistogram::BarOf(TTimeValue aTime) const {
    const int64_t bar = fBucket.Index(aTime) - fiFirstIndex;
    return std::clamp<int64_t>(bar, -1, static_cast<int64_t>(fiBars));
}

uint64_t TTimeHistogram::MaxTotal() const {
    return fTotals.empty() ? 0 : *std::max_element(fTotals.begin(), fTotals.end());
}

int64_t TTimeHistogram::FirstRow(size_t aFrom, size_t aTo) const {
    if (aFrom > aTo) std::swap(aFrom, aTo);
    int64_t first = -1;
    for (size_t b = aFrom; b <= aTo && b < fiBars; ++b)
        if (fFirstRows[b] >= 0 && (first < 0 || fFirstRows[b] < first)) first = fFirstRows[b];
    return first;
}

bool TTimeHistogram::Count(const TLineTable& aTable, const std::vector<const THighlighting*>& aRules,
                           size_t aMaxBars, TTimeBucket aBucket, const std::function<bool(double)>& aProgress) {
    Clear();
    fRules = aRules;
    const size_t columns = Columns();
    fBefore.Counts.assign(columns, 0);
    fAfter.Counts.assign(columns, 0);
    fUntimed.Counts.assign(columns, 0);
    const size_t shown = aTable.VisibleLines();
    const auto timeOf = [&](size_t i) { return aTable.TimeOf(aTable.Entry(i)); };
    const auto countUntimed = [&] {
        for (size_t i = 0; i < shown; ++i) Add(fUntimed, ColumnOf(aTable.Entry(i).Highlighting()), static_cast<int64_t>(i), 0);
        return true;
    };
    if (aTable.TimeColumnId() < 0) return countUntimed();

    // Stopping is asked for on the calling thread; the other parts look at the flag.
    std::atomic<bool> stop{false};
    const auto stopped = [&](unsigned part, size_t done, size_t count, double base) {
        if (part == 0 && aProgress && done % kProgressStep == 0 &&
            !aProgress(base + 0.5 * static_cast<double>(done) / static_cast<double>(std::max<size_t>(count, 1))))
            stop = true;
        return stop.load(std::memory_order_relaxed);
    };

    // The range: from the times at either end and a sample at even steps. When the time column
    // leads the sort the shown lines are in the order of their times, those without one first:
    // the ends and the sample are read where they lie.
    const bool byTime = aTable.TimeLeadsSort();
    const auto Parts = [&](size_t aLines) {
        return fiParts > 0 ? fiParts : PartsFor(aLines);
    };
    TTimeValue first = 0;
    // Sorted by time: the lines before this one have no time.
    size_t timedFrom = 0;
    if (byTime) {
        size_t lo = 0, hi = shown;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (timeOf(mid) == 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // In order already: the range is read from the few times it needs.
        timedFrom = lo;
        if (lo < shown) {
            first = timeOf(lo);
            fRange = RangeOfSorted(shown - lo, [&](size_t k) { return timeOf(lo + k); });
        }
    } else {
        std::vector<TTimeValue> sample;
        TTimeValue last = 0;
        const unsigned parts = Parts(shown);
        std::vector<TTimeValue> firsts(parts, 0), lasts(parts, 0);
        std::vector<std::vector<TTimeValue>> samples(parts);
        const size_t step = std::max<size_t>(1, shown / kSampleSize);
        ParallelRanges(shown, parts, [&](unsigned part, size_t b, size_t e) {
            TTimeValue lo = ~TTimeValue{0}, hi = 0;
            aTable.VisitEntries(b, e, [&](size_t i, const TLine&, TTimeValue t) {
                if ((i - b) % kProgressStep == 0 && stopped(part, i - b, e - b, 0)) return false;
                if (t == 0) return true;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
                if (i % step == 0) samples[part].push_back(t);
                return true;
            });
            if (stop) return;
            firsts[part] = hi == 0 ? 0 : lo;
            lasts[part] = hi;
        });
        if (stop) return Clear(), false;
        for (unsigned p = 0; p < parts; ++p) {
            if (firsts[p] != 0 && (first == 0 || firsts[p] < first)) first = firsts[p];
            last = std::max(last, lasts[p]);
            sample.insert(sample.end(), samples[p].begin(), samples[p].end());
        }
        std::sort(sample.begin(), sample.end());
        if (sample.size() < 2) sample = {first, last};
        if (first != 0) {
            sample.front() = first;
            sample.back() = last;
            fRange = MainTimeRange(sample);
        }
    }
    if (first == 0) return countUntimed();
    fBucket = aBucket.Valid() ? aBucket : ChooseTimeBucket(fRange.First, fRange.Last, aMaxBars);
    fiMaxBars = aBucket.Valid() ? 0 : aMaxBars;
    fiFirstIndex = fBucket.Index(fRange.First);
    const int64_t bars = fBucket.Index(fRange.Last) - fiFirstIndex + 1;
    if (bars > kMaxBuckets) return Clear(), false;
    fiBars = static_cast<size_t>(bars);

    // The first time of each bar and after the last: a line's bar is found among them.
    std::vector<TTimeValue> starts(fiBars + 1);
    for (size_t k = 0; k <= fiBars; ++k) starts[k] = fBucket.Start(fiFirstIndex + static_cast<int64_t>(k));
    // Sorted by time the lines of a bar lie together: where the lines of each bar begin, and the
    // lines after the last. The bar of a line then follows from its place, without its time.
    std::vector<size_t> edges;
    if (byTime) {
        edges.resize(fiBars + 1);
        for (size_t k = 0; k <= fiBars; ++k) {
            size_t lo = k > 0 ? edges[k - 1] : timedFrom, hi = shown;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (timeOf(mid) < starts[k])
                    lo = mid + 1;
                else
                    hi = mid;
            }
            edges[k] = lo;
        }
    }

    // The counts, in parts of the lines on their own threads, added up in their order.
    struct Part {
        std::vector<uint64_t> counts, totals;
        std::vector<int64_t> firstRows;
        Apart before, after, untimed;
    };
    const unsigned parts = Parts(shown);
    std::vector<Part> results(parts);
    ParallelRanges(shown, parts, [&](unsigned part, size_t b, size_t e) {
        Part& r = results[part];
        r.counts.assign(fiBars * columns, 0);
        r.totals.assign(fiBars, 0);
        r.firstRows.assign(fiBars, -1);
        for (Apart* a : {&r.before, &r.after, &r.untimed}) a->Counts.assign(columns, 0);
        const TColumnTable columnOf(fRules);
        const auto tally = [&](int64_t aBar, size_t aColumn, int64_t aRow, TTimeValue aTime) {
            if (aBar < 0) {
                Add(r.before, aColumn, aRow, aTime);
            } else if (aBar >= bars) {
                Add(r.after, aColumn, aRow, aTime);
            } else {
                const size_t k = static_cast<size_t>(aBar);
                ++r.counts[k * columns + aColumn];
                if (r.totals[k]++ == 0) r.firstRows[k] = aRow;
            }
        };
        if (byTime) {
            // The bar of the entries from b on (-1 before the first, bars after the last), and
            // where the next begins.
            int64_t bar = std::upper_bound(edges.begin(), edges.end(), b) - edges.begin() - 1;
            size_t next = bar < bars ? edges[static_cast<size_t>(bar + 1)] : SIZE_MAX;
            aTable.VisitEntries<false>(b, e, [&](size_t i, const TLine& line, TTimeValue) {
                if ((i - b) % kProgressStep == 0 && stopped(part, i - b, e - b, 0.5)) return false;
                const size_t column = columnOf.Column(line.Highlighting());
                const int64_t row = static_cast<int64_t>(i);
                if (i < timedFrom) {
                    Add(r.untimed, column, row, 0);
                    return true;
                }
                while (i >= next) next = ++bar < bars ? edges[static_cast<size_t>(bar + 1)] : SIZE_MAX;
                // Stray lines are few: only theirs are read.
                tally(bar, column, row, bar >= 0 && bar < bars ? 0 : aTable.TimeOf(line));
                return true;
            });
            return;
        }
        // The bar of the last time and where it begins and ends: lines in order of time mostly
        // fall into the bar of the line before.
        int64_t bar = -2;
        TTimeValue barStart = 1, barEnd = 0;
        aTable.VisitEntries(b, e, [&](size_t i, const TLine& line, TTimeValue t) {
            if ((i - b) % kProgressStep == 0 && stopped(part, i - b, e - b, 0.5)) return false;
            const size_t column = columnOf.Column(line.Highlighting());
            const int64_t row = static_cast<int64_t>(i);
            if (t == 0) {
                Add(r.untimed, column, row, 0);
                return true;
            }
            if (t < barStart || t >= barEnd) {
                if (t < starts.front()) {
                    bar = -1;
                    barStart = 1;
                    barEnd = starts.front();
                } else if (t >= starts.back()) {
                    bar = bars;
                    barStart = starts.back();
                    barEnd = ~TTimeValue{0};
                } else {
                    bar = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin() - 1;
                    barStart = starts[static_cast<size_t>(bar)];
                    barEnd = starts[static_cast<size_t>(bar) + 1];
                }
            }
            tally(bar, column, row, t);
            return true;
        });
    });
    if (stop) return Clear(), false;
    fCounts.assign(fiBars * columns, 0);
    fTotals.assign(fiBars, 0);
    fFirstRows.assign(fiBars, -1);
    const auto merge = [](Apart& aInto, const Apart& aPart) {
        if (aPart.Lines == 0) return;
        if (aInto.Lines == 0) aInto.FirstRow = aPart.FirstRow;
        aInto.Lines += aPart.Lines;
        for (size_t c = 0; c < aInto.Counts.size(); ++c) aInto.Counts[c] += aPart.Counts[c];
        if (aPart.First != 0 && (aInto.First == 0 || aPart.First < aInto.First)) aInto.First = aPart.First;
        aInto.Last = std::max(aInto.Last, aPart.Last);
    };
    for (const Part& r : results) {
        for (size_t k = 0; k < fCounts.size(); ++k) fCounts[k] += r.counts[k];
        for (size_t k = 0; k < fiBars; ++k) {
            if (fTotals[k] == 0) fFirstRows[k] = r.firstRows[k];
            fTotals[k] += r.totals[k];
        }
        merge(fBefore, r.before);
        merge(fAfter, r.after);
        merge(fUntimed, r.untimed);
    }
    return true;
}

bool TTimeHistogram::AddEntries(const TLineTable& aTable, const std::vector<size_t>& aEntries) {
    const size_t columns = Columns();
    if (fUntimed.Counts.size() != columns) return false;
    // What the lines need first: the bars they widen the range by.
    std::vector<TTimeValue> times(aEntries.size());
    int64_t bars = static_cast<int64_t>(fiBars);
    for (size_t j = 0; j < aEntries.size(); ++j) {
        if (aEntries[j] >= aTable.VisibleLines() || (j > 0 && aEntries[j] <= aEntries[j - 1])) return false;
        const TTimeValue t = times[j] = aTable.TimeOf(aTable.Entry(aEntries[j]));
        if (t == 0) continue;
        if (fiBars == 0 || t < fRange.First || t > fRange.Limit) return false;
        if (t > fRange.Last) bars = std::max(bars, fBucket.Index(t) - fiFirstIndex + 1);
    }
    // A chosen width would be chosen again only while the bars fit the width (a narrower one
    // did not fit fewer of them).
    if (bars > (fiMaxBars > 0 ? static_cast<int64_t>(fiMaxBars) : kMaxBuckets)) return false;
    // Later stray lines in a bucket that becomes a bar would join it.
    if (bars > static_cast<int64_t>(fiBars) && fAfter.Lines > 0 && fBucket.Index(fAfter.First) - fiFirstIndex < bars)
        return false;

    // The rows after each new line move down: the j-th new line went in before the row that was
    // at aEntries[j] - j.
    const auto moved = [&](int64_t aRow) {
        if (aRow < 0) return aRow;
        size_t lo = 0, hi = aEntries.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (static_cast<int64_t>(aEntries[mid] - mid) <= aRow)
                lo = mid + 1;
            else
                hi = mid;
        }
        return aRow + static_cast<int64_t>(lo);
    };
    for (int64_t& row : fFirstRows) row = moved(row);
    for (Apart* a : {&fBefore, &fAfter, &fUntimed}) a->FirstRow = moved(a->FirstRow);
    fiBars = static_cast<size_t>(bars);
    fCounts.resize(fiBars * columns, 0);
    fTotals.resize(fiBars, 0);
    fFirstRows.resize(fiBars, -1);
    const auto first = [](int64_t& aFirst, int64_t aRow) {
        if (aFirst < 0 || aRow < aFirst) aFirst = aRow;
    };
    for (size_t j = 0; j < aEntries.size(); ++j) {
        const size_t column = ColumnOf(aTable.Entry(aEntries[j]).Highlighting());
        const int64_t row = static_cast<int64_t>(aEntries[j]);
        const TTimeValue t = times[j];
        if (t == 0) {
            first(fUntimed.FirstRow, row);
            ++fUntimed.Lines;
            ++fUntimed.Counts[column];
            continue;
        }
        fRange.Last = std::max(fRange.Last, t);
        const size_t k = static_cast<size_t>(fBucket.Index(t) - fiFirstIndex);
        ++fCounts[k * columns + column];
        ++fTotals[k];
        first(fFirstRows[k], row);
    }
    return true;
}

} // namespace mirvan
