#pragma once
// The layouts of common log files, recognised without configuration: each file gets the layout
// that most of its first lines fit, and a line is cut into its Level, Source and Message fields by
// that layout when a field is asked for. A line that does not fit its file's layout (a stack
// trace, a wrapped text) is all Message.
//
// Levels are told in one vocabulary whatever the writer's spelling: FATAL, ERROR, WARN, NOTICE,
// INFO, DEBUG and TRACE, in that order of severity.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/TimeStamp.h"

namespace mirvan {

enum class ELevel : uint8_t { None, Fatal, Error, Warn, Notice, Info, Debug, Trace };
inline constexpr int kLevelCount = 8;

// The canonical word of a level ("ERROR"), empty for None.
std::string_view LevelWord(ELevel aLevel);
// A text that orders the levels by severity, the most severe first and None last.
std::string_view LevelSortText(ELevel aLevel);
// The level a writer's word stands for (any letter case), None for other words. Single letters
// (logcat's E, W, I, D, V, F, A; glog's I, W, E, F) count only with aLetters.
ELevel CanonicalLevel(std::string_view aWord, bool aLetters = false);
// The level of a syslog priority (the facility's bits are ignored).
ELevel SyslogLevel(int aPriority);
// The level of an HTTP status: 5xx ERROR, 4xx WARN, other statuses INFO.
ELevel HttpStatusLevel(int aStatus);

enum class ELayout : uint8_t {
    None,      // no layout: every line is all Message
    Syslog,    // Jun 14 15:16:01 host tag[pid]: text (a priority <13> before it, or an ISO stamp)
    Syslog5424,// <34>1 2003-10-11T22:14:15.003Z host app procid msgid [data] text
    Json,      // {"time":..., "level":..., "msg":..., ...}
    Logfmt,    // time=... level=... msg="..." key=value
    Access,    // 127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] "GET / HTTP/1.0" 200 2326
    Logcat,    // 03-17 16:13:38.811  1702  2395 D WindowManager: text   03-17 16:13:38.811 D/Tag( 1702): text
    Glog,      // I0102 15:04:05.000000  1234 file.go:42] text
    Pipe,      // 2024-01-02 10:00:00 | ERROR | component | text
    Leveled,   // a stamp, a level word (a thread, a process number around it), a component, the text:
               // log4j, logback, java.util.logging, Python logging, the Apache and nginx error logs
};

// A file's layout: its kind and where its stamps stand (their family and the usual offset).
struct TLogLayout {
    ELayout kind = ELayout::None;
    ETimeFamily family = ETimeFamily::None;
    uint8_t offset = 0;
    bool operator==(const TLogLayout&) const = default;
};

// The name of a layout kind, as tests and messages show it.
std::string_view LayoutName(ELayout aKind);
// Whether the layout's time and level stand under keys anywhere in the line (JSON, logfmt): its
// lines are parsed whole for either.
bool IsKeyed(ELayout aKind);

// The fields of a line. Source and Message are bytes of the line, unless the layout builds the
// message (JSON and logfmt: the message, then the other keys as key=value), when it stands in
// `built` and Message views it.
struct TLineFields {
    ELevel level = ELevel::None;
    std::string_view source;
    std::string_view message;
    std::string built;
    // The line fits the layout (otherwise Message is the whole line).
    bool fits = false;
};

// Cuts the line by the layout. aUtf8: the line's text is UTF-8 (otherwise 8-bit), which decides
// how escaped characters of JSON and logfmt are written into a built message. Without
// aWantMessage, a built message is left empty (the level and source are all that is asked).
void SplitFields(const TLogLayout& aLayout, std::string_view aLine, bool aUtf8, TLineFields& aFields,
                 bool aWantMessage = true);
// The level of the line by the layout.
ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine);
// The same, where the time reader parsed the line's stamp at its place already (aStamp, see
// TTimeReader::Read): the stamp is not parsed again there.
ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine, const TStampPlace& aStamp);

// The layout that most of the first lines of the text fit (at most aLines lines are looked at).
TLogLayout DecideLayout(std::string_view aText, size_t aLines = 200);

// JSON and logfmt lines: the value of the time key as written (without quotes), empty for none.
std::string_view KeyedTimeText(const TLogLayout& aLayout, std::string_view aLine);
// JSON and logfmt lines: the level (as LineLevel gives it) and, in aTime, the value of the time
// key (as KeyedTimeText gives it), the line read once for both. Other layouts give None and no time.
ELevel KeyedLevelAndTime(const TLogLayout& aLayout, std::string_view aLine, std::string_view& aTime);
// The time of such a value: a number is seconds since 1970 (milliseconds when it is 1e11 or more,
// microseconds from 1e14, nanoseconds from 1e17), a text a stamp as the reader finds it.
TTimeValue KeyedTime(std::string_view aValue, const TTimeReader& aReader, TLocalZone& aZone);

} // namespace mirvan
