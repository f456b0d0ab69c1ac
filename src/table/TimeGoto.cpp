/*
 * Turns a typed text into a time, and moves between times and the shown entries of a line table.
 * ReadTypedTime tries a bare time of day first and a full stamp second; a time of day has no date
 * until On gives it one. EntryAtTime then finds the entry for a time, and TimeNearEntry goes the
 * other way, from an entry to a time. A time value of 0 means no time throughout, and an entry of
 * -1 means none was found.
 */
#include "table/TimeGoto.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "table/LineTable.h"
#include "table/TimeHistogram.h"

namespace mirvan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads 1 to aMost digits (at least aLeast) into aValue.
bool Number(std::string_view& s, size_t aLeast, size_t aMost, int& aValue) {
    // Stops after aMost digits even when more follow: "123" read with at most 2 gives 12 and
    // leaves "3" for the caller to reject. On failure s is untouched, but aValue is already
    // overwritten. Callers ask for at most 9 digits, which an int holds.
    size_t n = 0;
    aValue = 0;
    while (n < s.size() && n < aMost && IsDigit(s[n])) aValue = aValue * 10 + (s[n++] - '0');
    if (n < aLeast) return false;
    s.remove_prefix(n);
    return true;
}

bool Take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// "H:MM", "H:MM:SS", "H:MM:SS.mmm" (also with a comma): the whole text.
bool ReadTimeOfDay(std::string_view s, TTimeFields& t) {
    if (!Number(s, 1, 2, t.hour) || !Take(s, ':') || !Number(s, 2, 2, t.minute)) return false;
    if (Take(s, ':')) {
        if (!Number(s, 2, 2, t.second)) return false;
        if (Take(s, '.') || Take(s, ',')) {
            int digits = 0;
            const size_t before = s.size();
            if (!Number(s, 1, 9, digits)) return false;
            // Scales the fraction to milliseconds by its digit count: ".5" goes 5, 50, 500, while
            // ".123456" is cut down to 123.
            for (size_t n = before - s.size(); n < 3; ++n) digits *= 10;
            for (size_t n = before - s.size(); n > 3; --n) digits /= 10;
            t.milli = digits;
        }
    }
    // Text left over fails the whole reading, so "12:30 x" is no time of day.
    return s.empty() && t.hour < 24 && t.minute < 60 && t.second < 60;
}

// "YYYY-MM-DD" alone.
bool IsDateAlone(std::string_view s) {
    // The length is tested first, which keeps the fixed indexes below in range. Only the shape is
    // checked, not the month or day.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(s[i])) return false;
    return true;
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

TTimeValue TTypedTime::On(TTimeValue aDay) const {
    if (Kind == EKind::Stamp) return Time;
    if (Kind != EKind::TimeOfDay || aDay == 0) return 0;
    // Keeps the hour, minute, second and milliseconds, and replaces just the date.
    TTimeFields t = UnpackTime(Time);
    const TTimeFields day = UnpackTime(aDay);
    t.year = day.year;
    t.month = day.month;
    t.day = day.day;
    return PackTime(t);
}

TTypedTime ReadTypedTime(std::string_view aText, const TTimePattern& aPattern, TTimeValue aReference) {
    while (!aText.empty() && IsBlank(aText.front())) aText.remove_prefix(1);
    while (!aText.empty() && IsBlank(aText.back())) aText.remove_suffix(1);
    TTypedTime typed;
    TTimeFields t;
    if (ReadTimeOfDay(aText, t)) {
        typed.Kind = TTypedTime::EKind::TimeOfDay;
        typed.Time = PackTime(t);
        return typed;
    }
    if (aText.empty() || aText.size() > kTimeStampReach) return typed;
    std::string text(aText);
    // Midnight is added so that a lone date goes through the same stamp readers as a full stamp.
    if (IsDateAlone(aText)) text += " 00:00:00";
    // The reader takes a missing year from a time in seconds since 1970.
    const int64_t reference = aReference != 0 ? TimeMillis(aReference) / 1000 : static_cast<int64_t>(std::time(nullptr));
    TLocalZone zone;
    // The configured pattern first, then every format the column recognises without one.
    for (const TTimePattern* pattern : {&aPattern, static_cast<const TTimePattern*>(nullptr)}) {
        if (pattern != nullptr && pattern->Empty()) continue;
        const TTimeReader reader(pattern != nullptr ? *pattern : TTimePattern(), reference);
        const TTimeStampAt at = reader.Find(text, zone);
        if (at.value == 0) continue;
        // Only punctuation or blanks before the stamp ("[" of "[Sun Dec 04 ...]").
        if (std::any_of(text.begin(), text.begin() + static_cast<ptrdiff_t>(at.offset), IsAlnum)) continue;
        // Text after the stamp is not looked at, so the beginning of a copied line will do.
        typed.Kind = TTypedTime::EKind::Stamp;
        typed.Time = at.value;
        return typed;
    }
    return typed;
}

int64_t EntryAtTime(const TLineTable& aTable, TTimeValue aTime) {
    const size_t shown = aTable.VisibleLines();
    if (aTable.TimeLeadsSort()) {
        // In the order of their times, those without one first.
        const auto timeAt = [&](size_t i) { return aTable.TimeOf(aTable.Entry(i)); };
        // Binary search for the first entry where aPred holds, or shown if there is none; aPred
        // must stay true once it turns true. With times 0, 0, 5, 8, 8 and a search for 6, it
        // returns 3.
        const auto firstWhere = [&](auto&& aPred) {
            size_t lo = 0, hi = shown;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (aPred(timeAt(mid)))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        const size_t timed = firstWhere([](TTimeValue t) { return t != 0; });
        if (timed == shown) return -1;
        // The test for 0 keeps entries without a time out even if aTime is 0.
        const size_t at = firstWhere([&](TTimeValue t) { return t != 0 && t >= aTime; });
        // A time past the last entry gives the last one.
        return static_cast<int64_t>(at < shown ? at : shown - 1);
    }
    const int64_t target = TimeMillis(aTime);
    int64_t best = -1;
    uint64_t bestDistance = UINT64_MAX;
    TTimeValue lastTime = 0;
    uint64_t lastDistance = UINT64_MAX;
    aTable.VisitEntries(0, shown, [&](size_t i, const TLine&, TTimeValue t) {
        if (t == 0) return;
        // Neighbours mostly share their time.
        if (t != lastTime) {
            const int64_t d = TimeMillis(t) - target;
            lastDistance = static_cast<uint64_t>(d < 0 ? -d : d);
            lastTime = t;
        }
        // Strictly less, so of equally distant entries the topmost wins.
        if (lastDistance < bestDistance) {
            bestDistance = lastDistance;
            best = static_cast<int64_t>(i);
        }
    });
    return best;
}

TTimeValue TimeNearEntry(const TLineTable& aTable, int64_t aEntry) {
    const size_t shown = aTable.VisibleLines();
    if (aEntry >= 0 && static_cast<size_t>(aEntry) < shown) {
        // Counts down from aEntry to 0 inclusive without the unsigned index wrapping inside the
        // loop.
        for (size_t i = static_cast<size_t>(aEntry) + 1; i-- > 0;)
            if (const TTimeValue t = aTable.TimeOf(aTable.Entry(i))) return t;
    }
    // Reached when no entry from aEntry upwards has a time, or aEntry is out of range: the first
    // time from the top is taken.
    for (size_t i = 0; i < shown; ++i)
        if (const TTimeValue t = aTable.TimeOf(aTable.Entry(i))) return t;
    return 0;
}

} // namespace mirvan
