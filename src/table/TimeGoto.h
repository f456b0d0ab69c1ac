#pragma once
// Going to a time: reading a time the user typed, and finding the shown line for it.

#include <cstdint>
#include <string_view>

#include "model/TimeStamp.h"

namespace mirvan {

class TLineTable;

// What a typed time reads as.
struct TTypedTime {
    enum class EKind : uint8_t { Unreadable, Stamp, TimeOfDay };
    EKind Kind = EKind::Unreadable;
    // A stamp's time; of a time of day only the hour, minute, second and millisecond are set.
    TTimeValue Time = 0;
    bool Readable() const { return Kind != EKind::Unreadable; }
    // The time it means: a stamp as it reads, a time of day on the day of aDay (none without one).
    TTimeValue On(TTimeValue aDay) const;
};

// Reads a time as the time column does (in the configured pattern or any recognised format:
// "2015-10-18 18:01:47,978", "Jul 10 12:00:01", "[10/Oct/2000:13:55:36 -0700]", ...), a date
// alone ("2015-10-18", meaning its midnight), or a time of day alone: "H:MM", "H:MM:SS" or
// "H:MM:SS.mmm". Blanks around it are ignored. A stamp without a year takes the year of
// aReference (a time, 0 for today), the year before when its month is later than aReference's.
TTypedTime ReadTypedTime(std::string_view aText, const TTimePattern& aPattern, TTimeValue aReference);

// The shown line (its entry in the line list) to go to for a time: when the time column leads
// the sort, the first shown line at or after it in the arranged order (the last line with a time
// when none is); otherwise the shown line nearest to it in time, the first of equally near ones.
// -1 when no shown line has a time.
int64_t EntryAtTime(const TLineTable& aTable, TTimeValue aTime);

// The time of the entry, or when it has none, of the nearest entry above it that has one, else of
// the first shown entry that has one; 0 for none. aEntry may be -1 (no line selected).
TTimeValue TimeNearEntry(const TLineTable& aTable, int64_t aEntry);

} // namespace mirvan
