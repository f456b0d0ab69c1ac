/*
 * Reads time stamps from log lines, in nine built-in formats or a given pattern, and packs them
 * into 64-bit values of local time that compare in time order and can be written back as text.
 * TTimeReader::Decide samples the first lines to settle the format and its offset, and Read then
 * looks there in each line; both end in ReadAt, which parses with a Cursor, checks the ranges and
 * converts zones. A value of 0 means no time. The readers keep their caches in the TLocalZone
 * passed in, written without a lock, so threads must not share one.
 */
#include "model/TimeStamp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace mirvan {

namespace {

// Bits of each field in a time value, from the millisecond up.
constexpr int kMilliBits = 10, kSecondBits = 6, kMinuteBits = 6, kHourBits = 5, kDayBits = 5, kMonthBits = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 turns an ASCII capital into its small letter, so one range test covers both
// cases. Bytes beyond ASCII count as neither letter nor digit.
bool IsAlnum(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

constexpr std::array<const char*, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<const char*, 7> kWeekdays = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday",
                                                  "saturday"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February are counted with the year before, so the leap day comes last in the
    // shifted year and the month formula below need not know of it.
    y -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. Taking 399 off first makes the
    // division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: the month term gives 0, 31, 61 and 92 for March to June.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01 itself era is 4, yoe 369,
    // doy 306 and doe 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The leap days passed so far are taken out before dividing by 365. For 1970-01-01, doe is
    // 135080 and (135080 - 92 + 3) / 365 gives 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // mp counts months from March, so January and February (10 and 11) belong to the next calendar
    // year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table; ReadAt checks the month before it calls this.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// A stamp as read: its fields, whether it named the year, and its zone.
struct Parsed {
    TTimeFields f;
    // Cleared for a stamp without a year; ReadAt then works the year out from the file's last
    // write time.
    bool hasYear = true;
    bool hasZone = false;
    // Minutes ahead of UTC: +05:30 gives 330, -0800 gives -480.
    int zoneMinutes = 0;
    // The day of the year (%j), when given in place of month and day.
    int dayOfYear = 0;
};

// A cursor over the bytes of a line from the stamp's start.
class Cursor {
public:
    Cursor(const char* p, const char* e) : fP(p), fE(e) {}

    // The zero byte at the end is no digit and no separator, so callers can test the next byte
    // without a bounds check of their own.
    char Peek() const { return fP < fE ? *fP : '\0'; }
    bool Char(char c) {
        if (fP < fE && *fP == c) {
            ++fP;
            return true;
        }
        return false;
    }
    bool OneOf(const char* set, char& which) {
        if (fP >= fE) return false;
        for (const char* s = set; *s; ++s)
            if (*fP == *s) {
                which = *fP++;
                return true;
            }
        return false;
    }
    const char* Position() const { return fP; }
    // Exactly n digits.
    bool Digits(int n, int& out) {
        // On failure neither the cursor nor out changes, so a caller can try another form from the
        // same place, as the SlashDate case does with its two year widths.
        if (fE - fP < n) return false;
        int v = 0;
        for (int i = 0; i < n; ++i) {
            if (!IsDigit(fP[i])) return false;
            v = v * 10 + (fP[i] - '0');
        }
        fP += n;
        out = v;
        return true;
    }
    // One to n digits, as many as there are.
    bool UpTo(int n, int& out) {
        int v = 0, k = 0;
        while (k < n && fP + k < fE && IsDigit(fP[k])) v = v * 10 + (fP[k++] - '0');
        if (k == 0) return false;
        fP += k;
        out = v;
        return true;
    }
    // A day of the month: two digits, a blank and a digit, or one digit.
    bool Day(int& out) {
        // In "Jun  9" the caller takes the first blank as the separator, and this takes the second
        // one together with the digit.
        if (Peek() == ' ' && fE - fP >= 2 && IsDigit(fP[1])) {
            out = fP[1] - '0';
            fP += 2;
            return true;
        }
        return UpTo(2, out);
    }
    // The digits of a fraction of a second, as milliseconds.
    bool Fraction(int& milli) {
        int k = 0, v = 0;
        while (fP + k < fE && IsDigit(fP[k])) {
            // Digits past the third are consumed but dropped, so the value is cut and not rounded:
            // 675872 gives 675.
            if (k < 3) v = v * 10 + (fP[k] - '0');
            ++k;
        }
        if (k == 0 || k > 9) return false;
        // Short fractions are scaled up: "5" gives 500 and "05" gives 50.
        for (int i = k; i < 3; ++i) v *= 10;
        fP += k;
        milli = v;
        return true;
    }
    // An English name of the list, three letters or whole, in any case; out is its index.
    template <size_t N>
    bool Name(const std::array<const char*, N>& names, int& out) {
        if (fE - fP < 3) return false;
        for (size_t i = 0; i < N; ++i) {
            const char* n = names[i];
            // The first three letters differ between all the names of a list, so at most one entry
            // gets past this test.
            if (Lower(fP[0]) != n[0] || Lower(fP[1]) != n[1] || Lower(fP[2]) != n[2]) continue;
            size_t k = 3;
            while (n[k] != '\0' && fP + k < fE && Lower(fP[k]) == n[k]) ++k;
            // Three letters or the whole name, not followed by a letter.
            if (n[k] != '\0' && k != 3) k = 3;
            // "Jun" and "June" pass. "Sept" falls back to three letters and is refused for the 't'
            // after them. A digit may follow the name.
            if (fP + k < fE && IsAlnum(fP[k]) && !IsDigit(fP[k])) return false;
            fP += k;
            out = static_cast<int>(i);
            return true;
        }
        return false;
    }
    // HH:MM:SS
    bool Clock(Parsed& r, char sep = ':') {
        // A failure can leave the cursor moved and some fields filled, so the callers give up the
        // whole parse.
        return Digits(2, r.f.hour) && Char(sep) && Digits(2, r.f.minute) && Char(sep) && Digits(2, r.f.second);
    }
    // An optional fraction after '.' or ','.
    void OptionalFraction(Parsed& r) {
        // A digit must follow, so a full stop or comma that merely ends the stamp is left outside
        // it.
        if ((Peek() == '.' || Peek() == ',') && fE - fP >= 2 && IsDigit(fP[1])) {
            const char* keep = fP;
            ++fP;
            // Fraction refuses more than nine digits; the stamp then ends before the separator.
            if (!Fraction(r.f.milli)) fP = keep;
        }
    }
    // A zone: Z, +hh:mm, +hhmm or +hh (also with '-').
    bool Zone(Parsed& r) {
        if (Char('Z')) {
            r.hasZone = true;
            r.zoneMinutes = 0;
            return true;
        }
        // Each failure from here on leaves the cursor where the sign was, so callers for whom the
        // zone is optional can ignore the result.
        char sign = 0;
        const char* keep = fP;
        if (!OneOf("+-", sign)) return false;
        int hh = 0, mm = 0;
        if (!Digits(2, hh)) {
            fP = keep;
            return false;
        }
        if (Char(':')) {
            if (!Digits(2, mm)) {
                fP = keep;
                return false;
            }
        } else if (!Digits(2, mm)) {
            // Only hours were given, as in "+02".
            mm = 0;
        }
        // A digit left over means this is no zone: in "+053" the minutes fail to read and the '3'
        // remains. The largest offset in use is 14 hours.
        if (IsDigit(Peek()) || hh > 14 || mm > 59) {
            fP = keep;
            return false;
        }
        r.hasZone = true;
        r.zoneMinutes = (sign == '-' ? -1 : 1) * (hh * 60 + mm);
        return true;
    }

private:
    const char* fP;
    const char* fE;
};

// The century turns at 70: 70 gives 1970 and 69 gives 2069.
int TwoDigitYear(int yy) { return yy >= 70 ? 1900 + yy : 2000 + yy; }

// Checks only the form, not the ranges: month 13 passes here and is refused in ReadAt. On success
// the cursor stands just after the stamp, which gives its length; on failure the cursor and r may
// be half changed and must be dropped.
bool ParseFamily(ETimeFamily aFamily, Cursor& c, Parsed& r) {
    switch (aFamily) {
    case ETimeFamily::Iso: {
        if (!c.Digits(4, r.f.year) || !c.Char('-') || !c.Digits(2, r.f.month) || !c.Char('-') || !c.Digits(2, r.f.day))
            return false;
        char sep = 0;
        if (!c.OneOf("T -", sep)) return false;
        if (sep == '-') {
            // 2005-06-03-15.42.50.675872
            if (!c.Clock(r, '.')) return false;
            c.OptionalFraction(r);
            return true;
        }
        if (!c.Digits(2, r.f.hour) || !c.Char(':') || !c.Digits(2, r.f.minute)) return false;
        // Seconds may be missing, as in "2024-06-09T20:10", but a second colon must have them
        // after it.
        if (c.Char(':')) {
            if (!c.Digits(2, r.f.second)) return false;
            c.OptionalFraction(r);
        }
        // The zone is optional, so the result is ignored; it counts only when it follows the time
        // directly.
        c.Zone(r);
        return true;
    }
    case ETimeFamily::Syslog: {
        if (!c.Name(kMonths, r.f.month) || !c.Char(' ') || !c.Day(r.f.day) || !c.Char(' ') || !c.Clock(r)) return false;
        // Name gives an index from 0, while months count from 1.
        ++r.f.month;
        c.OptionalFraction(r);
        r.hasYear = false;
        return true;
    }
    case ETimeFamily::Ctime: {
        int weekday = 0;
        if (!c.Name(kWeekdays, weekday) || !c.Char(' ') || !c.Name(kMonths, r.f.month) || !c.Char(' ') ||
            !c.Day(r.f.day) || !c.Char(' ') || !c.Clock(r))
            return false;
        ++r.f.month;
        c.OptionalFraction(r);
        // Here the year comes last, after the clock; a fifth digit would make it some other
        // number.
        return c.Char(' ') && c.Digits(4, r.f.year) && !IsDigit(c.Peek());
    }
    case ETimeFamily::CommonLog: {
        if (!c.Digits(2, r.f.day) || !c.Char('/') || !c.Name(kMonths, r.f.month) || !c.Char('/') ||
            !c.Digits(4, r.f.year) || !c.Char(':') || !c.Clock(r))
            return false;
        ++r.f.month;
        c.OptionalFraction(r);
        // The zone after a blank is optional.
        if (c.Char(' ')) c.Zone(r);
        return true;
    }
    case ETimeFamily::SlashDate: {
        int yy = 0;
        // 2024/06/09 20:10:40 (nginx) beside the two-digit year.
        if (c.Digits(4, r.f.year)) {
            if (!c.Char('/') || !c.Digits(2, r.f.month) || !c.Char('/') || !c.Digits(2, r.f.day) || !c.Char(' ') ||
                !c.Clock(r))
                return false;
            c.OptionalFraction(r);
            return true;
        }
        if (!c.Digits(2, yy) || !c.Char('/') || !c.Digits(2, r.f.month) || !c.Char('/') || !c.Digits(2, r.f.day) ||
            !c.Char(' ') || !c.Clock(r))
            return false;
        r.f.year = TwoDigitYear(yy);
        c.OptionalFraction(r);
        return true;
    }
    case ETimeFamily::Compact: {
        int yy = 0;
        // Nothing separates the digits within each half, so the last test is what keeps "240609
        // 2010401" from being read as a stamp with a digit left over.
        if (!c.Digits(2, yy) || !c.Digits(2, r.f.month) || !c.Digits(2, r.f.day) || !c.Char(' ') ||
            !c.Digits(2, r.f.hour) || !c.Digits(2, r.f.minute) || !c.Digits(2, r.f.second) || IsDigit(c.Peek()))
            return false;
        r.f.year = TwoDigitYear(yy);
        return true;
    }
    case ETimeFamily::MonthDay: {
        // The fraction is mandatory here, unlike in the other formats that take one of varying
        // length.
        if (!c.Digits(2, r.f.month) || !c.Char('-') || !c.Digits(2, r.f.day) || !c.Char(' ') || !c.Clock(r) ||
            !c.Char('.') || !c.Fraction(r.f.milli))
            return false;
        r.hasYear = false;
        return true;
    }
    case ETimeFamily::Dense: {
        // As in "20240609-20:10:40:123", with a colon before exactly three digits of milliseconds.
        if (!c.Digits(4, r.f.year) || !c.Digits(2, r.f.month) || !c.Digits(2, r.f.day) || !c.Char('-') || !c.Clock(r) ||
            !c.Char(':') || !c.Digits(3, r.f.milli) || IsDigit(c.Peek()))
            return false;
        return true;
    }
    case ETimeFamily::Glog: {
        char severity = 0;
        // The leading letter is part of the stamp, so in "I0609 20:10:40.123456" the offset and
        // the length include the 'I'.
        if (!c.OneOf("IWEF", severity) || !c.Digits(2, r.f.month) || !c.Digits(2, r.f.day) || !c.Char(' ') ||
            !c.Clock(r))
            return false;
        c.OptionalFraction(r);
        r.hasYear = false;
        return true;
    }
    default:
        return false;
    }
}

// Walks the items in order and, like ParseFamily, checks little beyond the form. The same rules
// hold for the cursor and r afterwards.
bool ParsePattern(const TTimePattern& aPattern, Cursor& c, Parsed& r) {
    bool year = false, month = false, day = false;
    for (const TTimePattern::Item& item : aPattern.Items()) {
        switch (item.directive) {
        case 0:
            // A blank in the pattern stands for one or more, so "%b %d" reads both "Jun 9" and
            // "Jun  9".
            if (item.literal == ' ') {
                if (!c.Char(' ')) return false;
                while (c.Char(' ')) {
                }
            } else if (!c.Char(item.literal)) {
                return false;
            }
            break;
        case 'Y':
            if (!c.Digits(4, r.f.year)) return false;
            year = true;
            break;
        case 'y': {
            int yy = 0;
            if (!c.Digits(2, yy)) return false;
            r.f.year = TwoDigitYear(yy);
            year = true;
            break;
        }
        case 'm':
            if (!c.UpTo(2, r.f.month)) return false;
            month = true;
            break;
        case 'b':
            if (!c.Name(kMonths, r.f.month)) return false;
            ++r.f.month;
            month = true;
            break;
        case 'd':
        case 'e':
            if (!c.Day(r.f.day)) return false;
            day = true;
            break;
        case 'j':
            if (!c.UpTo(3, r.dayOfYear) || r.dayOfYear < 1) return false;
            // Counts as both, so that the defaults below leave them alone; ReadAt turns the day of
            // the year into month and day.
            month = day = true;
            break;
        case 'a': {
            int weekday = 0;
            if (!c.Name(kWeekdays, weekday)) return false;
            break;
        }
        case 'H':
            if (!c.UpTo(2, r.f.hour)) return false;
            break;
        case 'M':
            if (!c.UpTo(2, r.f.minute)) return false;
            break;
        case 'S':
            if (!c.UpTo(2, r.f.second)) return false;
            break;
        case 'f':
            if (!c.Fraction(r.f.milli)) return false;
            break;
        case 'z':
            if (!c.Zone(r)) return false;
            break;
        default:
            return false;
        }
    }
    r.hasYear = year;
    // A pattern without a month or a day takes the first of them.
    if (!month) r.f.month = 1;
    // A pattern of "%H:%M:%S" alone thus gives 1 January, in the year that ReadAt fills in.
    if (!day) r.f.day = 1;
    return true;
}

} // namespace

// The year goes in the highest bits and the millisecond in the lowest, so comparing two values
// compares their times. Fields are not masked: one too large for its width would spill into the
// next, so callers check the ranges first. A month of at least 1 keeps a real time from being 0.
TTimeValue PackTime(const TTimeFields& t) {
    uint64_t v = static_cast<uint64_t>(t.year);
    v = (v << kMonthBits) | static_cast<uint64_t>(t.month);
    v = (v << kDayBits) | static_cast<uint64_t>(t.day);
    v = (v << kHourBits) | static_cast<uint64_t>(t.hour);
    v = (v << kMinuteBits) | static_cast<uint64_t>(t.minute);
    v = (v << kSecondBits) | static_cast<uint64_t>(t.second);
    v = (v << kMilliBits) | static_cast<uint64_t>(t.milli);
    return v;
}

TTimeFields UnpackTime(TTimeValue v) {
    TTimeFields t;
    // Cuts the lowest field off v, so the calls below must run in the reverse order of PackTime.
    // What is left at the end is the year.
    const auto take = [&](int bits) {
        const int x = static_cast<int>(v & ((uint64_t{1} << bits) - 1));
        v >>= bits;
        return x;
    };
    t.milli = take(kMilliBits);
    t.second = take(kSecondBits);
    t.minute = take(kMinuteBits);
    t.hour = take(kHourBits);
    t.day = take(kDayBits);
    t.month = take(kMonthBits);
    t.year = static_cast<int>(v);
    return t;
}

// Writes 23 characters, as in "2024-06-09 20:10:40.123", and no terminating zero; out must have
// room for them.
void FormatTime(TTimeValue aValue, char* out) {
    const TTimeFields t = UnpackTime(aValue);
    const auto put = [&](int value, int digits) {
        // Filled from the last digit back, which gives the leading zeros: 7 in three digits
        // becomes "007".
        for (int i = digits - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += digits;
    };
    put(t.year, 4);
    *out++ = '-';
    put(t.month, 2);
    *out++ = '-';
    put(t.day, 2);
    *out++ = ' ';
    put(t.hour, 2);
    *out++ = ':';
    put(t.minute, 2);
    *out++ = ':';
    put(t.second, 2);
    *out++ = '.';
    put(t.milli, 3);
}

void FormatTime(TTimeValue aValue, UChar* out) {
    char buf[kTimeTextLength];
    FormatTime(aValue, buf);
    for (size_t i = 0; i < kTimeTextLength; ++i) out[i] = static_cast<UChar>(buf[i]);
}

std::string TimeText(TTimeValue aValue) {
    if (aValue == 0) return {};
    std::string s(kTimeTextLength, ' ');
    FormatTime(aValue, s.data());
    return s;
}

// Measures a stamp by its form alone, so one with fields out of range still has a length. Pattern
// gives 0, as there is no pattern at hand here.
size_t StampLength(ETimeFamily aFamily, std::string_view aLine, size_t aOffset) {
    if (aOffset >= aLine.size() || aFamily == ETimeFamily::None || aFamily == ETimeFamily::Pattern) return 0;
    if (aOffset > 0 && IsAlnum(aLine[aOffset - 1])) return 0;
    const char* const begin = aLine.data() + aOffset;
    const char* const end = aLine.data() + aLine.size();
    Cursor c(begin, end);
    Parsed r;
    if (!ParseFamily(aFamily, c, r)) return 0;
    return static_cast<size_t>(c.Position() - begin);
}

TTimeValue LocalTimeOfEpoch(int64_t aMilliseconds, TLocalZone& aZone) {
    // Rounds down, also before 1970, so the milliseconds stay within 0 to 999: -1 gives second -1
    // and 999 ms.
    const int64_t utc = aMilliseconds >= 0 ? aMilliseconds / 1000 : (aMilliseconds - 999) / 1000;
    const int milli = static_cast<int>(aMilliseconds - utc * 1000);
    // The value is kept with its millisecond bits at zero, so they can simply be put in. A kept 0
    // stands for a second whose year is out of range.
    if (utc == aZone.fEpochSecond) return aZone.fEpochValue == 0 ? 0 : aZone.fEpochValue | static_cast<TTimeValue>(milli);
    aZone.fEpochSecond = utc;
    aZone.fEpochValue = 0;
    const int64_t local = utc + aZone.OffsetAt(utc);
    const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t rest = local - days * 86400;
    TTimeFields f;
    aZone.DateOfDay(days, f.year, f.month, f.day);
    if (f.year < 1 || f.year > 9999) return 0;
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest / 60 % 60);
    f.second = static_cast<int>(rest % 60);
    f.milli = 0;
    aZone.fEpochValue = PackTime(f);
    return aZone.fEpochValue | static_cast<TTimeValue>(milli);
}

void TLocalZone::DateOfDay(int64_t aDays, int& aYear, int& aMonth, int& aDay) {
    // Neighbouring lines mostly share a date, so the last day converted is kept and the calendar
    // arithmetic is skipped.
    if (aDays != fDays) {
        CivilFromDays(aDays, fYear, fMonth, fDay);
        fDays = aDays;
    }
    aYear = fYear;
    aMonth = fMonth;
    aDay = fDay;
}

// The same idea as DateOfDay in the other direction, with a cache of its own. The date must be a
// valid one.
int64_t TLocalZone::DayOfDate(int aYear, int aMonth, int aDay) {
    if (aYear != fDateYear || aMonth != fDateMonth || aDay != fDateDay) {
        fDateDays = DaysFromCivil(aYear, aMonth, aDay);
        fDateYear = aYear;
        fDateMonth = aMonth;
        fDateDay = aDay;
    }
    return fDateDays;
}

int64_t TLocalZone::OffsetAt(int64_t aUtcSeconds) {
    // The offset is taken to be constant within a quarter of an hour: seconds 0 to 899 share
    // bucket 0, and -1 falls in bucket -1. This spares most calls of the system's conversion.
    const int64_t bucket = aUtcSeconds >= 0 ? aUtcSeconds / 900 : (aUtcSeconds - 899) / 900;
    if (bucket == fBucket) return fOffset;
    const auto t = static_cast<std::time_t>(aUtcSeconds);
    std::tm local{};
#ifdef _WIN32
    const bool ok = localtime_s(&local, &t) == 0;
#else
    const bool ok = localtime_r(&t, &local) != nullptr;
#endif
    // If the system cannot convert the time, the offset stays 0, which reads as UTC, and is kept
    // for the bucket like any other.
    int64_t offset = 0;
    if (ok) {
        // The local clock time is counted as if it were UTC; its distance from the real UTC
        // seconds is the offset, with summer time included.
        const int64_t localSeconds = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
                                     local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        offset = localSeconds - aUtcSeconds;
    }
    fBucket = bucket;
    fOffset = offset;
    return offset;
}

bool TTimePattern::Parse(std::string_view aPattern) {
    // Cleared first and filled only at the end, so a refused pattern leaves no items behind.
    fItems.clear();
    std::vector<Item> items;
    bool anyField = false;
    for (size_t i = 0; i < aPattern.size(); ++i) {
        const char c = aPattern[i];
        if (c != '%') {
            items.push_back({0, c});
            continue;
        }
        // A lone '%' at the end is refused.
        if (++i >= aPattern.size()) return false;
        const char d = aPattern[i];
        if (d == '%') {
            items.push_back({0, '%'});
            continue;
        }
        if (std::string_view("YymbdejaHMSfz").find(d) == std::string_view::npos) return false;
        // A weekday or a zone alone does not tell a time, so a pattern of only these is refused
        // below.
        if (d != 'a' && d != 'z') anyField = true;
        items.push_back({d, 0});
    }
    if (!anyField) return false;
    fItems = std::move(items);
    return true;
}

// Keeps the local year and month of the file's last write, from which ReadAt fills in a missing
// year.
TTimeReader::TTimeReader(const TTimePattern& aPattern, int64_t aModifiedUtc) : fPattern(aPattern) {
    TLocalZone zone;
    const int64_t local = aModifiedUtc + zone.OffsetAt(aModifiedUtc);
    const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int d = 1;
    CivilFromDays(days, fYear, fMonth, d);
}

TTimeValue TTimeReader::ReadAt(ETimeFamily aFamily, std::string_view aLine, size_t aOffset, TLocalZone& aZone,
                               size_t* aLength) const {
    if (aLength != nullptr) *aLength = 0;
    if (aOffset >= aLine.size()) return 0;
    // A stamp does not begin inside a word or a number.
    if (aOffset > 0 && IsAlnum(aLine[aOffset - 1])) return 0;
    // The same bytes as the last stamp read, and the same byte after them: the same time.
    const size_t cached = aZone.fStampLength;
    // The reader and the format must match too, since the pattern and the year filled in depend on
    // them. The byte after counts because a digit there can lengthen the stamp: "10:00:00.5" and
    // "10:00:00.57" differ. The size test keeps that byte within the line.
    if (aZone.fStampReader == this && aZone.fStampFamily == aFamily && cached > 0 &&
        aLine.size() - aOffset > cached && std::memcmp(aLine.data() + aOffset, aZone.fStampText, cached + 1) == 0) {
        if (aLength != nullptr) *aLength = cached;
        return aZone.fStampValue;
    }
    Cursor c(aLine.data() + aOffset, aLine.data() + aLine.size());
    Parsed r;
    const bool ok = aFamily == ETimeFamily::Pattern ? ParsePattern(fPattern, c, r) : ParseFamily(aFamily, c, r);
    if (!ok) return 0;
    const size_t length = static_cast<size_t>(c.Position() - (aLine.data() + aOffset));
    // Set as soon as the form fits, even if the ranges below fail and the value is 0.
    if (aLength != nullptr) *aLength = length;
    const TTimeValue value = [&]() -> TTimeValue {
        TTimeFields& f = r.f;
        // For a file last written in March 2024, a stamp of February gets 2024 and one of December
        // gets 2023 by the step further down.
        if (!r.hasYear) f.year = fYear;
        if (r.dayOfYear > 0) {
            // Day 60 is 29 February in 2024 but 1 March in 2023, and day 366 exists only in leap
            // years.
            if (r.dayOfYear > (LeapYear(f.year) ? 366 : 365)) return 0;
            int y = 0;
            CivilFromDays(DaysFromCivil(f.year, 1, 1) + r.dayOfYear - 1, y, f.month, f.day);
        }
        // Must come before DaysInMonth, which uses the month as an index.
        if (f.month < 1 || f.month > 12) return 0;
        // A date without a year lies before the file was last written.
        if (!r.hasYear && f.month > fMonth) --f.year;
        // Second 60 is let through for leap seconds.
        if (f.year < 1 || f.year > 9999 || f.day < 1 || f.day > DaysInMonth(f.year, f.month) || f.hour > 23 ||
            f.minute > 59 || f.second > 60)
            return 0;
        // A stamp without a zone is kept as written. With one it goes through UTC: 10:00 at +02:00
        // is 08:00 UTC, which a local offset of one hour shows as 09:00.
        if (r.hasZone) {
            const int64_t utc = aZone.DayOfDate(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 +
                                f.second - int64_t{r.zoneMinutes} * 60;
            const int64_t local = utc + aZone.OffsetAt(utc);
            const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
            const int64_t rest = local - days * 86400;
            aZone.DateOfDay(days, f.year, f.month, f.day);
            // The shift can carry a date at either end of the range out of it.
            if (f.year < 1 || f.year > 9999) return 0;
            f.hour = static_cast<int>(rest / 3600);
            f.minute = static_cast<int>(rest / 60 % 60);
            f.second = static_cast<int>(rest % 60);
        }
        return PackTime(f);
    }();
    // Only valid stamps with a byte after them are kept, and length + 1 bytes must fit in
    // kStampBytes.
    if (value != 0 && length < TLocalZone::kStampBytes && aLine.size() - aOffset > length) {
        aZone.fStampReader = this;
        aZone.fStampFamily = aFamily;
        aZone.fStampLength = static_cast<uint8_t>(length);
        std::memcpy(aZone.fStampText, aLine.data() + aOffset, length + 1);
        aZone.fStampValue = value;
    }
    return value;
}

// Tries the places from left to right and, at each, the formats in the order of the list, so the
// earliest stamp wins whatever its format. Only the start of a stamp must lie within
// kTimeStampReach.
TTimeStampAt TTimeReader::Find(std::string_view aLine, TLocalZone& aZone) const {
    static constexpr ETimeFamily kFamilies[] = {ETimeFamily::Iso,       ETimeFamily::Dense,     ETimeFamily::Ctime,
                                                ETimeFamily::CommonLog, ETimeFamily::Syslog,    ETimeFamily::SlashDate,
                                                ETimeFamily::Compact,   ETimeFamily::MonthDay,  ETimeFamily::Glog};
    const size_t reach = std::min(aLine.size(), kTimeStampReach);
    for (size_t at = 0; at < reach; ++at) {
        if (at > 0 && IsAlnum(aLine[at - 1])) continue;
        if (!fPattern.Empty()) {
            if (const TTimeValue v = ReadAt(ETimeFamily::Pattern, aLine, at, aZone)) return {ETimeFamily::Pattern, at, v};
            // With a pattern set, the built-in formats are not tried at all.
            continue;
        }
        // Each built-in format begins with a letter or a digit, while a pattern may begin with a
        // bracket or the like, so this test comes after it.
        if (!IsAlnum(aLine[at])) continue;
        for (const ETimeFamily family : kFamilies)
            if (const TTimeValue v = ReadAt(family, aLine, at, aZone)) return {family, at, v};
    }
    return {};
}

void TTimeReader::Decide(std::string_view aText) {
    // The first few lines with a time stamp, among the first lines of the file.
    constexpr int kStamped = 8;
    constexpr int kLines = 10000;
    struct Candidate {
        ETimeFamily family;
        size_t offset;
        char before;
        int count;
    };
    std::vector<Candidate> candidates;
    TLocalZone zone;
    int stamped = 0;
    size_t pos = 0;
    for (int n = 0; n < kLines && pos < aText.size() && stamped < kStamped; ++n) {
        size_t end = aText.find('\n', pos);
        if (end == std::string_view::npos) end = aText.size();
        const std::string_view line = aText.substr(pos, end - pos);
        pos = end + 1;
        const TTimeStampAt at = Find(line, zone);
        if (at.value == 0) continue;
        ++stamped;
        const char before = at.offset > 0 ? line[at.offset - 1] : '\0';
        // The same format at another offset is a separate candidate, as Read needs one fixed place
        // to look first.
        const auto same = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
            return c.family == at.family && c.offset == at.offset;
        });
        if (same != candidates.end())
            ++same->count;
        else
            candidates.push_back({at.family, at.offset, before, 1});
    }
    // With no stamp found the offset and the byte before keep their old values; Read does not look
    // at them for None.
    fFamily = ETimeFamily::None;
    if (candidates.empty()) return;
    // The format most of them have; of equals, the first met.
    const Candidate* best = &candidates[0];
    for (const Candidate& c : candidates)
        if (c.count > best->count) best = &c;
    fFamily = best->family;
    fOffset = best->offset;
    fBefore = best->before;
}

// Looks at the offset that Decide settled on, which is the usual case and cheap, and searches the
// start of the line only if that fails.
TTimeValue TTimeReader::Read(std::string_view aLine, TLocalZone& aZone, TStampPlace* aPlace) const {
    if (aPlace != nullptr) *aPlace = {fFamily, fOffset, 0};
    if (fFamily == ETimeFamily::None) return 0;
    if (const TTimeValue v = ReadAt(fFamily, aLine, fOffset, aZone, aPlace ? &aPlace->length : nullptr)) return v;
    // At offset 0 no byte goes before the stamp, so there is nothing to search for.
    if (fOffset == 0) return 0;
    // A stamp after a prefix of varying width (a host name, a process id): where the same byte
    // goes before it as in the first lines.
    const size_t reach = std::min(aLine.size(), kTimeStampReach);
    for (const char* p = aLine.data(); reach > 1;) {
        // The search stops one byte short of reach, so that the place after the byte found is
        // still within it. Once p gets there the size is 0 and memchr finds nothing, which ends
        // the loop.
        p = static_cast<const char*>(std::memchr(p, fBefore, static_cast<size_t>(aLine.data() + reach - 1 - p)));
        if (p == nullptr) break;
        const size_t at = static_cast<size_t>(++p - aLine.data());
        // This place was tried above.
        if (at == fOffset) continue;
        if (const TTimeValue v = ReadAt(fFamily, aLine, at, aZone)) return v;
    }
    return 0;
}

} // namespace mirvan
