#pragma once
// Recognising the time stamps of log lines and bringing them into one form, so that lines of
// files with different time-stamp formats can be ordered by time.
//
// A time is kept as a 64-bit value whose integer order is the order in time: the year, month,
// day, hour, minute, second and millisecond packed from the highest bits down; 0 stands for "no
// time stamp". Its text is "YYYY-MM-DD HH:MM:SS.mmm".
//
// Each file's lines are read in one format, decided from the file's first lines that carry a
// time stamp: the format that most of them use, and where in the line it starts. A line is then
// read only in that format and at that place, so that a date inside a message (a stack trace, a
// wrapped text) is not taken for the line's time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/UString.h"

namespace mirvan {

using TTimeValue = uint64_t;

struct TTimeFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
};

TTimeValue PackTime(const TTimeFields& aFields);
TTimeFields UnpackTime(TTimeValue aValue);

// The text of a time: kTimeTextLength characters, or none for the value 0.
inline constexpr size_t kTimeTextLength = 23;
// Writes the kTimeTextLength characters of a non-zero value into out.
void FormatTime(TTimeValue aValue, char* out);
void FormatTime(TTimeValue aValue, UChar* out);
std::string TimeText(TTimeValue aValue);

// A time stamp starts within the first this many bytes of its line.
inline constexpr size_t kTimeStampReach = 64;

// The families of time stamps that are recognised without configuration, and a configured pattern.
enum class ETimeFamily : uint8_t {
    None,
    Iso,        // 2015-10-18 18:01:47,978  2015-10-18T18:01:47.978+02:00  2005-06-03-15.42.50.675872
    Syslog,     // Jul 10 12:00:01  Jul  1 12:00:01
    Ctime,      // [Sun Dec 04 04:47:44 2005]
    CommonLog,  // [10/Oct/2000:13:55:36 -0700]
    SlashDate,  // 17/06/09 20:10:40  2024/06/09 20:10:40
    Compact,    // 081109 203615
    MonthDay,   // 03-17 16:13:38.811
    Dense,      // 20171223-22:15:29:606
    Pattern,    // [LineView] TimeFormat
    Glog,       // I0102 15:04:05.000000 (a severity letter, then month and day)
};

// The length of a stamp of the family at aOffset of the line (its fields unchecked), 0 for none.
// A configured pattern is not looked at.
size_t StampLength(ETimeFamily aFamily, std::string_view aLine, size_t aOffset);

// Local time of UTC seconds, remembered for the last quarter of an hour asked for (zones change
// their offset only at such points). One for each thread.
class TLocalZone {
public:
    // Seconds to add to UTC seconds for the local time at that moment (TZ).
    int64_t OffsetAt(int64_t aUtcSeconds);
    // The date of a day counted from 1970-01-01, remembered for the last day asked for (the lines
    // of a log mostly share their day).
    void DateOfDay(int64_t aDays, int& aYear, int& aMonth, int& aDay);
    // The reverse: the day of a date, counted from 1970-01-01, remembered for the last date.
    int64_t DayOfDate(int aYear, int aMonth, int aDay);

private:
    friend TTimeValue LocalTimeOfEpoch(int64_t aMilliseconds, TLocalZone& aZone);
    friend class TTimeReader;
    int64_t fBucket = INT64_MIN;
    int64_t fOffset = 0;
    int64_t fDays = INT64_MIN;
    int fYear = 0, fMonth = 0, fDay = 0;
    int fDateYear = 0, fDateMonth = 0, fDateDay = 0;
    int64_t fDateDays = 0;
    // The local time of the last UTC second LocalTimeOfEpoch was asked for (the lines of a log
    // mostly come many to a second), its milliseconds 0.
    int64_t fEpochSecond = INT64_MIN;
    TTimeValue fEpochValue = 0;
    // The last stamp a reader read, its bytes and the byte after them: the lines of a log with
    // stamps of whole seconds share them many at a time.
    static constexpr size_t kStampBytes = 48;
    const void* fStampReader = nullptr;
    ETimeFamily fStampFamily = ETimeFamily::None;
    uint8_t fStampLength = 0;
    char fStampText[kStampBytes];
    TTimeValue fStampValue = 0;
};

// The local time of a moment given in milliseconds since 1970 (UTC); 0 outside the years 1-9999.
TTimeValue LocalTimeOfEpoch(int64_t aMilliseconds, TLocalZone& aZone);

// A strftime-style pattern of a time stamp: %Y (four digits), %y (two digits: 70-99 are 19xx,
// 00-69 20xx), %m, %d (also %e; one or two digits, a leading blank allowed), %H, %M, %S, %j (day
// of the year), %b (an English month name, three letters or whole), %a (a weekday name, skipped),
// %f (the fraction of the second: one to nine digits, cut to milliseconds), %z (a zone: Z, +hh:mm,
// +hhmm or +hh) and %% (a percent sign). A blank stands for one or more blanks; any other
// character stands for itself. Names match in any letter case.
class TTimePattern {
public:
    TTimePattern() = default;
    // False (and no pattern) when it holds an unknown directive or no field of the time.
    bool Parse(std::string_view aPattern);
    bool Empty() const { return fItems.empty(); }

    struct Item {
        char directive;  // 0 for a literal byte
        char literal;
    };
    const std::vector<Item>& Items() const { return fItems; }

private:
    std::vector<Item> fItems;
};

// What Find gives: the family, the offset of the stamp in the line and its time (0: none found).
struct TTimeStampAt {
    ETimeFamily family = ETimeFamily::None;
    size_t offset = 0;
    TTimeValue value = 0;
};

// The place where a line's stamp was looked for first: the family and offset, and the length of
// what parses there as a stamp of the family (0: nothing), its time valid or not.
struct TStampPlace {
    ETimeFamily family = ETimeFamily::None;
    size_t offset = 0;
    size_t length = 0;
};

// Reads the time stamps of one file's lines.
class TTimeReader {
public:
    // aPattern: the configured pattern, or an empty one for detection. aModifiedUtc: the file's
    // modification time in seconds since 1970 (UTC); a date without a year takes its year in
    // local time, the year before when the date's month is later than the time's month.
    TTimeReader(const TTimePattern& aPattern, int64_t aModifiedUtc);

    // The first time stamp that starts within the line's first kTimeStampReach bytes, in any
    // family (in the pattern only, when one is given).
    TTimeStampAt Find(std::string_view aLine, TLocalZone& aZone) const;

    // Decides the file's format from the first lines of the text that carry a time stamp. Until
    // it is called (or when no line has one), Read finds nothing.
    void Decide(std::string_view aText);
    ETimeFamily Family() const { return fFamily; }

    // The time of the line's stamp in the decided format, or 0. aPlace, when given, receives
    // what was found at the decided place.
    TTimeValue Read(std::string_view aLine, TLocalZone& aZone, TStampPlace* aPlace = nullptr) const;

private:
    // The time of a stamp of the family at the offset, or 0; aLength, when given, receives the
    // length of what parses there as a stamp (0: nothing), its time valid or not.
    TTimeValue ReadAt(ETimeFamily aFamily, std::string_view aLine, size_t aOffset, TLocalZone& aZone,
                      size_t* aLength = nullptr) const;

    TTimePattern fPattern;
    int fYear = 1970;
    int fMonth = 1;
    ETimeFamily fFamily = ETimeFamily::None;
    size_t fOffset = 0;
    char fBefore = 0;
};

} // namespace mirvan
