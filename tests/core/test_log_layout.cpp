// Log layouts recognised without configuration: for each family, lines as its writers write
// them (a thread name with blanks, a level padded to five characters, a missing level, JSON with
// nested objects and escapes, epoch times in seconds and milliseconds), the layout decided for
// the file, the Level, Source and Message of each line, and lines that fit no layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/LogLayout.h"
#include "model/TimeStamp.h"
#include "support/TestUtil.h"

#include <cctype>
#include <ctime>

using namespace mirvan;

namespace {

// What one line must yield once the layout of its whole case is known. The level is given as the
// word LevelWord returns, so CRITICAL is expected as "ERROR" and a JSON level of 60 as "FATAL".
struct Expected {
    const char* line;
    const char* level;  // canonical word, "" for none
    const char* source;
    const char* message;  // nullptr: the whole line (it does not fit)
};

// The lines of a case are treated as one file: the layout is decided from all of them together, so
// adding or removing a line can change the result for the others.
struct LayoutCase {
    const char* name;
    ELayout kind;
    std::vector<Expected> lines;
};

// Ends each line with a line feed, the last one too, as in a finished log file.
std::string TextOf(const std::vector<Expected>& aLines) {
    std::string text;
    for (const Expected& e : aLines) text += std::string(e.line) + "\n";
    return text;
}

// The table is built on the first call and handed out by reference, so an index means the same
// case in the test and in the instantiation.
const std::vector<LayoutCase>& Cases() {
    // Some expected levels are derived, not read as words. A syslog priority counts by its
    // remainder by 8: 11 gives 3 (ERROR), 14 gives 6 (INFO), 165 gives 5 (NOTICE). HTTP status 399
    // is still INFO, 400 is WARN and 503 is ERROR. A numeric JSON level of 59 reads like 50, while
    // 60 is FATAL. The misspelt "eror" yields no level. JSON and logfmt keys without a role are
    // appended to the message as key=value, with quotes where the value holds a blank.
    static const std::vector<LayoutCase> cases = {
        {"syslog",
         ELayout::Syslog,
         {{"Jun 14 15:16:01 combo sshd(pam_unix)[19939]: check pass; user unknown", "", "sshd(pam_unix)[19939]",
           "check pass; user unknown"},
          {"Jun  9 06:06:20 combo kernel: error: out of memory", "ERROR", "kernel", "error: out of memory"},
          {"Jun 14 15:16:02 combo NetworkManager[812]: <warn>  [1718370962.1] dhcp4: timeout", "WARN",
           "NetworkManager[812]", "<warn>  [1718370962.1] dhcp4: timeout"},
          {"Jun 14 15:16:03 combo -- MARK --", "", "", nullptr}}},
        {"syslog with priority",
         ELayout::Syslog,
         {{"<11>Jun 14 15:16:01 web01 app[5]: disk failed", "ERROR", "app[5]", "disk failed"},
          {"<14>Jun 14 15:16:02 web01 app[5]: started", "INFO", "app[5]", "started"},
          {"<12>Jun 14 15:16:03 web01 app[5]: slow", "WARN", "app[5]", "slow"}}},
        {"rsyslog ISO",
         ELayout::Syslog,
         {{"2024-06-14T15:16:01.123456+02:00 web01 systemd[1]: Started Session 4.", "", "systemd[1]",
           "Started Session 4."},
          {"2024-06-14T15:16:02.000001+02:00 web01 CRON[2211]: (root) CMD (run-parts)", "", "CRON[2211]",
           "(root) CMD (run-parts)"}}},
        {"RFC 5424",
         ELayout::Syslog5424,
         {{"<34>1 2003-10-11T22:14:15.003Z mymachine.example.com su - ID47 - 'su root' failed", "ERROR", "su",
           "'su root' failed"},
          {"<165>1 2003-10-11T22:14:15.003Z host evntslog - ID47 [exampleSDID@32473 iut=\"3\" x=\"a]\"] An event",
           "NOTICE", "evntslog", "An event"},
          {"<14>1 2024-01-02T10:00:00.000Z host - - - - started", "INFO", "", "started"}}},
        {"log4j with the thread before the level",
         ELayout::Leveled,
         {{"2015-10-18 18:01:47,978 [main] INFO  org.apache.hadoop.Foo - Starting", "INFO", "org.apache.hadoop.Foo",
           "Starting"},
          {"2015-10-18 18:01:48,100 [IPC Server handler 5 on 8020] WARN  org.apache.hadoop.ipc.Server - slow", "WARN",
           "org.apache.hadoop.ipc.Server", "slow"},
          {"java.lang.IllegalStateException: closed", "", "", nullptr},
          {"\tat org.example.Main.run(Main.java:12)", "", "", nullptr}}},
        {"Hadoop with the level before the thread",
         ELayout::Leveled,
         {{"2015-10-18 18:01:47,978 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Created MRAppMaster",
           "INFO", "org.apache.hadoop.mapreduce.v2.app.MRAppMaster", "Created MRAppMaster"},
          {"2015-10-18 18:01:50,001 ERROR [Executor task launch worker-0] org.apache.spark.executor.Executor: "
           "Exception in task 0.0",
           "ERROR", "org.apache.spark.executor.Executor", "Exception in task 0.0"}}},
        {"Spark, no thread",
         ELayout::Leveled,
         {{"17/06/09 20:10:40 INFO executor.CoarseGrainedExecutorBackend: Registered signal handlers", "INFO",
           "executor.CoarseGrainedExecutorBackend", "Registered signal handlers"},
          {"17/06/09 20:10:41 WARN storage.BlockManager: Block rdd_2_3 already exists", "WARN",
           "storage.BlockManager", "Block rdd_2_3 already exists"}}},
        {"Spring Boot",
         ELayout::Leveled,
         {{"2024-01-02T10:00:00.123+01:00  INFO 12345 --- [           main] o.s.b.Application                  : "
           "Started in 2.1 s",
           "INFO", "o.s.b.Application", "Started in 2.1 s"},
          {"2024-01-02T10:00:01.123+01:00 ERROR 12345 --- [nio-8080-exec-1] o.a.c.c.C.[Tomcat]                 : "
           "Servlet failed",
           "ERROR", "o.a.c.c.C.[Tomcat]", "Servlet failed"}}},
        {"Python logging",
         ELayout::Leveled,
         {{"2024-01-02 10:00:00,123 - myapp.db - INFO - connected", "INFO", "myapp.db", "connected"},
          {"2024-01-02 10:00:01,123 - myapp.db - CRITICAL - lost", "ERROR", "myapp.db", "lost"}}},
        {"Python basic and java.util.logging second lines",
         ELayout::Leveled,
         {{"WARNING:root:low disk", "WARN", "root", "low disk"}, {"SEVERE: cannot bind", "ERROR", "", "cannot bind"},
          {"FINE: cache hit", "DEBUG", "", "cache hit"}}},
        {"generic stamp, process number, level, component",
         ELayout::Leveled,
         {{"2024-01-02 10:00:00.001 4711 ERROR db: connection lost", "ERROR", "db", "connection lost"},
          {"2024-01-02 10:00:00.002 4711 info starting without component", "INFO", "", "starting without component"},
          {"2024-01-02 10:00:00.003 [WARN ] [worker 1] cache: evicting", "WARN", "cache", "evicting"},
          {"2024-01-02 10:00:00.004 4711 WARN [worker 1", "WARN", "", "[worker 1"},
          {"2024-01-02 10:00:00.005 4711 ERROR", "ERROR", "", ""}}},
        {"TAB-separated",
         ELayout::Leveled,
         {{"2026-12-14 08:00:01.148\tINFO\thttp\tGET /api/orders 200 in 12 ms", "INFO", "http",
           "GET /api/orders 200 in 12 ms"},
          {"2026-12-14 08:00:04.420\tERROR\thttp\trequest timeout after 30 s", "ERROR", "http",
           "request timeout after 30 s"}}},
        {"a file name before the stamp",
         ELayout::Leveled,
         {{"node1/app.log: 2024-01-02 10:00:00,001 DEBUG Pool: opened", "DEBUG", "Pool", "opened"},
          {"node1/app.log: 2024-01-02 10:00:00,002 TRACE Pool: idle", "TRACE", "Pool", "idle"}}},
        {"Apache error log",
         ELayout::Leveled,
         {{"[Sun Dec 04 04:47:44 2005] [error] [client 10.0.0.1] File does not exist: /var/www/favicon.ico", "ERROR",
           "10.0.0.1", "File does not exist: /var/www/favicon.ico"},
          {"[Sun Dec 04 04:47:45 2005] [notice] Apache/2.2 configured", "NOTICE", "", "Apache/2.2 configured"},
          {"[Wed Oct 11 14:32:52.123456 2000] [core:error] [pid 35708:tid 4328636416] [client 72.15.99.187] AH00037: "
           "Symbolic link not allowed",
           "ERROR", "core", "AH00037: Symbolic link not allowed"}}},
        {"nginx error log",
         ELayout::Leveled,
         {{"2024/01/02 10:00:00 [error] 1234#5678: *1 open() \"/x\" failed", "ERROR", "1234#5678",
           "*1 open() \"/x\" failed"},
          {"2024/01/02 10:00:01 [warn] 1234#5678: *2 upstream slow", "WARN", "1234#5678", "*2 upstream slow"}}},
        {"combined access log",
         ELayout::Access,
         {{"127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /apache_pb.gif HTTP/1.0\" 200 2326 \"-\" \"curl\"",
           "INFO", "127.0.0.1", "\"GET /apache_pb.gif HTTP/1.0\" 200 2326 \"-\" \"curl\""},
          {"10.1.1.1 - - [10/Oct/2000:13:55:37 -0700] \"GET /missing HTTP/1.1\" 404 0", "WARN", "10.1.1.1",
           "\"GET /missing HTTP/1.1\" 404 0"},
          {"10.1.1.2 - - [10/Oct/2000:13:55:38 -0700] \"POST /api \\\"x\\\" HTTP/1.1\" 503 12", "ERROR", "10.1.1.2",
           "\"POST /api \\\"x\\\" HTTP/1.1\" 503 12"},
          {"10.1.1.3 - - [10/Oct/2000:13:55:39 -0700] \"GET /bad HTTP/1.1\" 400 0", "WARN", "10.1.1.3",
           "\"GET /bad HTTP/1.1\" 400 0"},
          {"10.1.1.4 - - [10/Oct/2000:13:55:40 -0700] \"GET /ok HTTP/1.1\" 399 0", "INFO", "10.1.1.4",
           "\"GET /ok HTTP/1.1\" 399 0"}}},
        {"logcat threadtime",
         ELayout::Logcat,
         {{"03-17 16:13:38.811  1702  2395 D WindowManager: printFreezingDisplayLogs", "DEBUG", "WindowManager",
           "printFreezingDisplayLogs"},
          {"03-17 16:13:38.819  1702  8671 E PowerManagerService: release:lock=1", "ERROR", "PowerManagerService",
           "release:lock=1"},
          {"03-17 16:13:38.900   512   512 I chatty  : uid=1000 expire 3 lines", "INFO", "chatty",
           "uid=1000 expire 3 lines"},
          {"03-17 16:13:39.000  1702  1702 F libc    : Fatal signal 6", "FATAL", "libc", "Fatal signal 6"}}},
        {"logcat time",
         ELayout::Logcat,
         {{"03-17 16:13:38.811 W/ActivityManager( 1702): Slow operation", "WARN", "ActivityManager", "Slow operation"},
          {"03-17 16:13:38.812 V/Zygote(  512): forked", "TRACE", "Zygote", "forked"}}},
        {"glog",
         ELayout::Glog,
         {{"I0102 15:04:05.000000    1234 server.go:42] listening on :8080", "INFO", "server.go:42",
           "listening on :8080"},
          {"E0102 15:04:06.123456    1234 client.go:7] dial failed", "ERROR", "client.go:7", "dial failed"}}},
        {"bar-separated",
         ELayout::Pipe,
         {{"2024-01-02 10:00:00.000 | ERROR | storage | volume 3 degraded", "ERROR", "storage", "volume 3 degraded"},
          {"2024-01-02 10:00:01.000|INFO|health|all checks passed", "INFO", "health", "all checks passed"},
          {"2024-01-02 10:00:02.000 | scheduler | tick", "", "scheduler", "tick"},
          {"2024-01-02 10:00:03.000 | main | ERROR | volume degraded", "ERROR", "", "volume degraded"}}},
        {"JSON lines",
         ELayout::Json,
         {{R"({"ts":1704189600.5,"level":"error","logger":"api","msg":"Cannot \"open\"\tfile \u00e9","user":{"id":1,"tags":["a","b"]},"k":"a b"})",
           "ERROR", "api", "Cannot \"open\" file \xC3\xA9 user={\"id\":1,\"tags\":[\"a\",\"b\"]} k=\"a b\""},
          {R"({"@timestamp":"2024-01-02T10:00:00Z","severity":"WARNING","name":"db","message":"slow"})", "WARN", "db",
           "slow"},
          {R"({"time":1704189600123,"level":50,"msg":"pino error","pid":7})", "ERROR", "", "pino error pid=7"},
          {R"({"time":"2024-01-02T10:00:00Z","level":60,"msg":"disk gone"})", "FATAL", "", "disk gone"},
          {R"({"time":"2024-01-02T10:00:00Z","level":59,"msg":"almost"})", "ERROR", "", "almost"},
          {R"({"msg":"no level"})", "", "", "no level"},
          {R"({"msg":"cut short)", "", "", nullptr}}},
        {"logfmt",
         ELayout::Logfmt,
         {{"time=2024-01-02T10:00:00Z level=info msg=\"user logged in\" user=ann id=42", "INFO", "",
           "user logged in user=ann id=42"},
          {"ts=2024-01-02T10:00:01Z lvl=eror caller=main.go:12 msg=\"bad \\\"quote\\\"\" err=EOF", "", "main.go:12",
           "bad \"quote\" err=EOF"},
          {"level=warn component=cache msg=full", "WARN", "cache", "full"}}},
        {"one key and value a line is no logfmt",
         ELayout::None,
         {{"level=info starting up", "", "", nullptr}, {"level=error disk full", "", "", nullptr}}},
    };
    return cases;
}

// The parameter is an index into Cases(), not the case itself, which is why the test adds the name
// of the case to its trace.
class LayoutTable : public ::testing::TestWithParam<size_t> {};

// Runs one case in two passes. The first checks that the stamp place found by the time reader
// never changes the level, be it right or wrong; the second compares the fields of each line and
// checks that the shorter routes to the level and the time agree with the full split.
TEST_P(LayoutTable, DecidesTheLayoutAndCutsEachLine) {
    const LayoutCase& c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    const std::string text = TextOf(c.lines);
    // Lines that do not fit take part in the decision too: two of the four lines in the first
    // log4j case are a stack trace, and the layout is still Leveled.
    const TLogLayout layout = DecideLayout(text);
    EXPECT_EQ(LayoutName(layout.kind), LayoutName(c.kind));
    // Loading hands the layout the place where the time reader parsed each stamp.
    TTimeReader reader(TTimePattern(), 1704189600);
    // The reader sees the whole text before it is asked for single lines, just as the layout was
    // decided from the whole text.
    reader.Decide(text);
    TLocalZone zone;
    for (const Expected& e : c.lines) {
        // A new place for each line, so that a line without a readable stamp cannot pass on the
        // place of the line before it.
        TStampPlace place;
        reader.Read(e.line, zone, &place);
        // The place only saves looking for the stamp again. The level must be the same with it and
        // without it, also for lines on which the reader found no stamp.
        EXPECT_EQ(LineLevel(layout, e.line, place), LineLevel(layout, e.line)) << e.line;
        // A place other than the layout's own is not taken for its stamp.
        const ETimeFamily other = layout.family == ETimeFamily::Iso ? ETimeFamily::Syslog : ETimeFamily::Iso;
        // Two wrong places are tried: the right family one byte too far on, and another family at
        // the right offset. Family and offset must both agree with the layout before a place may
        // be used; otherwise the level would be looked for at the wrong spot in the line.
        for (const TStampPlace elsewhere : {TStampPlace{layout.family, layout.offset + 1u, 3},
                                            TStampPlace{other, layout.offset, 4}})
            EXPECT_EQ(LineLevel(layout, e.line, elsewhere), LineLevel(layout, e.line)) << e.line;
    }
    for (const Expected& e : c.lines) {
        SCOPED_TRACE(e.line);
        TLineFields f;
        SplitFields(layout, e.line, true, f);
        EXPECT_EQ(LevelWord(f.level), e.level);
        EXPECT_EQ(f.fits, e.message != nullptr);
        EXPECT_EQ(f.source, e.source);
        // A line that does not fit loses nothing: its message is the line as it stands.
        EXPECT_EQ(f.message, e.message ? e.message : e.line);
        // LineLevel reads the level without filling the other fields, so the two routes have to be
        // kept in step when either of them changes.
        EXPECT_EQ(LineLevel(layout, e.line), f.level);
        // Only these two layouts keep the time as the value of a key; in the others it is a stamp
        // at a place in the line.
        if (layout.kind == ELayout::Json || layout.kind == ELayout::Logfmt) {
            // Loading reads the level and the time together: the same as read one by one.
            std::string_view time = "unset";
            EXPECT_EQ(KeyedLevelAndTime(layout, e.line, time), f.level);
            // The variable starts as "unset", so a call that left it untouched for a line without
            // a time key would be noticed here.
            EXPECT_EQ(time, KeyedTimeText(layout, e.line));
        }
    }
}

TEST(LogLayout, EscapesAnywhereInLongStrings) {
    // Strings are looked through 16 bytes at a time: an escape or a closing quote at every place
    // around those steps, and a backslash that ends the line.
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    // The text {"msg":" takes 8 bytes, so the first escape stands at byte 8 + at: at 8 puts it on
    // byte 16 and at 24 on byte 32, with the other values covering the bytes on both sides of
    // these borders.
    for (size_t at = 0; at < 40; ++at) {
        SCOPED_TRACE(at);
        // The tail has 37 bytes for at 0, 1 byte for at 36 and 37 again for at 37. It is never
        // empty, so plain text always follows the second escape.
        const std::string before(at, 'a'), after(37 - at % 37, 'b');
        TLineFields f;
        SplitFields(json, R"({"msg":")" + before + R"(\"q\\)" + after + R"(","level":"warn"})", true, f);
        EXPECT_TRUE(f.fits);
        // The input holds an escaped quote, a q and an escaped backslash, which come out as a
        // quote, a q and one backslash. The second escape ends right before the tail, so a
        // backslash that is counted twice would swallow a b.
        EXPECT_EQ(f.message, before + "\"q\\" + after);
        EXPECT_EQ(f.level, ELevel::Warn);
        // The line ends inside the string, right after a backslash. The parser must not step over
        // a character that is not there, and the level read earlier does not make the line fit.
        SplitFields(json, R"({"level":"warn","msg":")" + before + "\\", true, f);
        EXPECT_FALSE(f.fits);
        // Here the quote that closes the string moves through all the places instead. The same f
        // is filled again, so the message must replace what the calls before left in it.
        SplitFields(json, R"({"level":"warn","msg":")" + before + R"("})", true, f);
        EXPECT_EQ(f.message, before);
    }
}

TEST(LogLayout, NumbersEndAnywhereInLongValues) {
    // Values without quotes are looked through 16 bytes at a time: numbers of every length up to
    // past two such steps, ended by each byte that can end one, and one that runs to the line's end.
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    // Length 1 gives "1", length 3 gives "100" and length 39 passes the second step of 16 bytes.
    for (size_t length = 1; length < 40; ++length) {
        const std::string number = "1" + std::string(length - 1, '0');
        SCOPED_TRACE(number);
        // A comma, a closing brace, a blank, a TAB and a carriage return each end the number once.
        // None of them may become part of the value.
        for (const char* end : {",\"level\":\"warn\"}", "}", " }", "\t,\"level\":\"warn\"}", "\r}"}) {
            const std::string line = R"({"ts":)" + number + end;
            SCOPED_TRACE(line);
            EXPECT_EQ(KeyedTimeText(json, line), number);
            TLineFields f;
            SplitFields(json, line, true, f);
            EXPECT_TRUE(f.fits);
            // The expected level comes from the ending itself: the two that carry a level key give
            // Warn, the others no level.
            EXPECT_EQ(f.level, std::string_view(end).find("warn") != std::string_view::npos ? ELevel::Warn : ELevel::None);
        }
        // Inside an array the first number is ended by a comma and the second by the bracket. The
        // array is copied as it stands, so length 1 gives the message "m ids=[1,1]".
        const std::string inArray = R"({"ids":[)" + number + "," + number + R"(],"msg":"m"})";
        TLineFields f;
        SplitFields(json, inArray, true, f);
        EXPECT_EQ(f.message, "m ids=[" + number + "," + number + "]");
        // A number that runs to the end of the line leaves the object open, so the line does not
        // fit even though its message was complete.
        SplitFields(json, R"({"msg":"m","ts":)" + number, true, f);
        EXPECT_FALSE(f.fits);
    }
}

TEST(LogLayout, WordsEndAnywhereNearTheLineEnd) {
    // Words are looked through 16 bytes at a time, the last bytes of a line as the 16 that end
    // it: a tag and a level word that end the line, or end just before it, at every length.
    const TLogLayout syslog = DecideLayout("Jun 14 15:16:01 combo sshd[1]: text\n", 1);
    // The checks below mean something only for a syslog layout, so the test stops here if another
    // one was decided.
    ASSERT_EQ(syslog.kind, ELayout::Syslog);
    for (size_t length = 2; length < 40; ++length) {
        const std::string tag(length, 't');
        SCOPED_TRACE(tag);
        // The endings put the end of the line right after the colon, after one or two blanks,
        // after a level word with its colon, a little behind one, and after a TAB. With the
        // growing tag in front, each of them falls on every position of a 16-byte step.
        for (const char* end : {"", " ", "  ", " warn:", " warning: x", "\t"}) {
            // The fields point into the line.
            const std::string line = "Jun 14 15:16:01 combo " + tag + ":" + end;
            TLineFields f;
            SplitFields(syslog, line, true, f);
            EXPECT_TRUE(f.fits);
            // The colon closes the tag and does not belong to the source, even when nothing
            // follows it.
            EXPECT_EQ(f.source, tag);
            // Syslog without a priority has no level of its own, so a level word that opens the
            // message counts as the level.
            EXPECT_EQ(f.level, std::string_view(end).find("warn") != std::string_view::npos ? ELevel::Warn : ELevel::None);
        }
        TLineFields f;
        // After the stamp there is a single word and no colon, so no tag can be told from the host
        // and the line does not fit.
        SplitFields(syslog, "Jun 14 15:16:01 " + tag, true, f);
        EXPECT_FALSE(f.fits);
    }
}

// KeyedLevelAndTime reads both values in one go, while LineLevel and KeyedTimeText read one each.
// The test holds the three together, so a change in the ranking or in what counts as a broken line
// has to reach all of them.
TEST(LogLayout, LevelAndTimeTogetherAsOneByOne) {
    // Keys of each role in any order and rank, numbered levels, lines that are no JSON or logfmt,
    // a logfmt line with a time but neither level nor message.
    const std::string lines[] = {
        R"({"t":"a","ts":1704189600,"lvl":"warn","level":"error","msg":"x"})",
        R"({"severity":50,"time":"2024-01-02T10:00:00Z","msg":"x"})",
        R"({"level":{"name":"info"},"ts":1,"msg":"x"})",
        R"({"loglevel":"E","timestamp":"2024-01-02 10:00:00","time":"late","message":"m"})",
        R"({"msg":"no level","@timestamp":"2024-01-02T10:00:00.5Z"})",
        R"({"level":"info","ts":1704189600)",
        R"({"level":"info"} {"ts":1})",
        R"({"level":"info","ts":1,"ts":2})",
        R"({})",
        "time=2024-01-02T10:00:00Z level=warn msg=x",
        "ts=1704189600 lvl=3 msg=\"a b\" level=debug",
        "time=2024-01-02T10:00:00Z user=a id=7",
        "time=2024-01-02T10:00:00Z msg=only",
        "level=info",
        "level=\"info msg=x",
        "just some text",
        "",
    };
    // Each line is read under each layout, so JSON text also goes through the logfmt reader and
    // the other way round. What comes out matters less than that both routes agree on it.
    for (const ELayout kind : {ELayout::Json, ELayout::Logfmt, ELayout::Leveled}) {
        const TLogLayout layout{kind, ETimeFamily::None, 0};
        for (const std::string& line : lines) {
            SCOPED_TRACE(std::string(LayoutName(kind)) + ": " + line);
            std::string_view time = "unset";
            const ELevel level = KeyedLevelAndTime(layout, line, time);
            // A layout without keys has nothing to read here: the level is None and the time is
            // emptied, not left at "unset".
            if (kind == ELayout::Leveled) {
                EXPECT_EQ(level, ELevel::None);
                EXPECT_EQ(time, "");
                continue;
            }
            EXPECT_EQ(level, LineLevel(layout, line));
            EXPECT_EQ(time, KeyedTimeText(layout, line));
        }
    }
}

// The end of the range is exclusive, so the indexes run from 0 to the last case. A case added to
// the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTable, ::testing::Range<size_t>(0, Cases().size()));

TEST(LogLayout, CanonicalLevels) {
    struct {
        const char* word;
        // Whether single letters count as levels. "E" is Error when this is set and no level when
        // it is not, so a lone capital in ordinary text is not taken for a level.
        bool letters;
        ELevel level;
    } const cases[] = {
        {"ERROR", false, ELevel::Error},   {"err", false, ELevel::Error},      {"SEVERE", false, ELevel::Error},
        {"crit", false, ELevel::Error},    {"alert", false, ELevel::Error},    {"emerg", false, ELevel::Fatal},
        {"Fatal", false, ELevel::Fatal},   {"warning", false, ELevel::Warn},   {"WARN", false, ELevel::Warn},
        {"notice", false, ELevel::Notice}, {"INFO", false, ELevel::Info},      {"CONFIG", false, ELevel::Info},
        {"FINE", false, ELevel::Debug},    {"debug", false, ELevel::Debug},    {"FINER", false, ELevel::Trace},
        {"FINEST", false, ELevel::Trace},  {"trace", false, ELevel::Trace},    {"E", true, ELevel::Error},
        {"W", true, ELevel::Warn},         {"I", true, ELevel::Info},          {"D", true, ELevel::Debug},
        {"V", true, ELevel::Trace},        {"F", true, ELevel::Fatal},         {"A", true, ELevel::Fatal},
        {"E", false, ELevel::None},        {"I", false, ELevel::None},         {"errors", false, ELevel::None},
        {"", true, ELevel::None},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalLevel(c.word, c.letters), c.level) << c.word;
    // Indexed by the severity in the priority, from 0 to 7: 0 is the only Fatal, and 1 to 3 all
    // become Error.
    const ELevel priorities[] = {ELevel::Fatal, ELevel::Error, ELevel::Error, ELevel::Error,
                                 ELevel::Warn,  ELevel::Notice, ELevel::Info, ELevel::Debug};
    // Adding 8 * 3 sets other bits above the severity, giving the priorities 24 to 31. They must
    // not matter: 27 has the remainder 3 and is Error, the same as 3 would be.
    for (int p = 0; p < 8; ++p) EXPECT_EQ(SyslogLevel(p + 8 * 3), priorities[p]) << p;
    // Both ends of the 5xx range are tried, since the level goes by the hundreds and not by single
    // codes.
    EXPECT_EQ(HttpStatusLevel(500), ELevel::Error);
    EXPECT_EQ(HttpStatusLevel(599), ELevel::Error);
    EXPECT_EQ(HttpStatusLevel(404), ELevel::Warn);
    EXPECT_EQ(HttpStatusLevel(304), ELevel::Info);
    EXPECT_EQ(HttpStatusLevel(200), ELevel::Info);
    // Severity order: the sort texts ascend from FATAL to TRACE, and no level comes last.
    for (int l = 1; l + 1 < kLevelCount; ++l)
        EXPECT_LT(LevelSortText(static_cast<ELevel>(l)), LevelSortText(static_cast<ELevel>(l + 1)));
    EXPECT_LT(LevelSortText(ELevel::Trace), LevelSortText(ELevel::None));
}

// For each spelling the test builds three ways to write it and then damages each of them in one
// place at a time, so a failure shows both the word in its trace and, for a changed byte, the
// index.
TEST(LogLayout, LevelWordsInAnyCaseAndTheirNearMisses) {
    // Words are compared eight bytes at a time with their capitals lowered: each spelling in
    // every case, within a longer text, and words that differ in one byte, in the bytes beside
    // the capitals ('@', '[', '`', '{'), in length, or in a byte beyond ASCII.
    struct {
        const char* word;
        ELevel level;
    } const spellings[] = {
        {"fatal", ELevel::Fatal},   {"emerg", ELevel::Fatal},        {"emergency", ELevel::Fatal},
        {"panic", ELevel::Fatal},   {"error", ELevel::Error},        {"err", ELevel::Error},
        {"severe", ELevel::Error},  {"crit", ELevel::Error},         {"critical", ELevel::Error},
        {"alert", ELevel::Error},   {"warn", ELevel::Warn},          {"warning", ELevel::Warn},
        {"notice", ELevel::Notice}, {"info", ELevel::Info},          {"information", ELevel::Info},
        {"informational", ELevel::Info}, {"config", ELevel::Info},   {"debug", ELevel::Debug},
        {"dbg", ELevel::Debug},     {"fine", ELevel::Debug},         {"trace", ELevel::Trace},
        {"finer", ELevel::Trace},   {"finest", ELevel::Trace},       {"verbose", ELevel::Trace},
    };
    for (const auto& c : spellings) {
        const std::string lower = c.word;
        std::string upper = lower, mixed = lower;
        for (size_t i = 0; i < lower.size(); ++i) {
            // Taking 32 from a small ASCII letter gives its capital. This holds because the table
            // has only the letters a to z; a digit or a hyphen in a new spelling would turn into
            // something else.
            upper[i] = static_cast<char>(lower[i] - 32);
            // Capitals at the even places only: "error" becomes "ErRoR".
            if (i % 2 == 0) mixed[i] = upper[i];
        }
        for (const std::string& w : {lower, upper, mixed}) {
            SCOPED_TRACE(w);
            EXPECT_EQ(CanonicalLevel(w), c.level);
            // The word as part of a line: only its own bytes count.
            const std::string line = w + "ERROR [main]";
            // The view ends after the word, but the bytes behind it are there to be read. Loading
            // eight bytes for a word of four must not let "ERROR" into the comparison.
            EXPECT_EQ(CanonicalLevel(std::string_view(line).substr(0, w.size())), c.level);
            EXPECT_EQ(CanonicalLevel(line), ELevel::None);
            // One byte short: a spelling only where "finer" loses its r.
            EXPECT_EQ(CanonicalLevel(std::string_view(w).substr(0, w.size() - 1)),
                      lower == "finer" ? ELevel::Debug : ELevel::None);
            // Longer words do not count by their beginning, so "errors" or "warns" in a text is no
            // level.
            EXPECT_EQ(CanonicalLevel(w + "s"), ELevel::None);
            // A short word padded with zeros to eight bytes looks the same as one that really ends
            // in a zero byte. The length has to be compared as well, or "warn" plus a zero byte
            // would pass for "warn".
            EXPECT_EQ(CanonicalLevel(w + std::string(1, '\0')), ELevel::None);
            for (size_t i = 1; i < w.size(); ++i)
                for (const char other : {'@', '[', '`', '{', '\xC1', static_cast<char>(w[i] ^ 0x80)}) {
                    std::string near = w;
                    // '\xC1' is 'A' with its highest bit set, and w[i] ^ 0x80 does the same to the
                    // right letter. A comparison that drops this bit while lowering capitals would
                    // accept both.
                    near[i] = other;
                    EXPECT_EQ(CanonicalLevel(near), ELevel::None) << i;
                }
        }
    }
}

// Each key is written in five ways, and each result is checked in all four roles at once: the
// value must turn up under the role of the key and nowhere else.
TEST(LogLayout, EachKeyNameAndItsNearMisses) {
    // Key names are compared as packed numbers by their length: each name of each role, and
    // names one byte longer or shorter or in capitals, which have no role.
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    struct {
        const char* key;
        int role;  // 0 time, 1 level, 2 source, 3 message
    } const keys[] = {
        {"time", 0},   {"timestamp", 0}, {"ts", 0},        {"@timestamp", 0}, {"t", 0},
        {"level", 1},  {"severity", 1},  {"lvl", 1},       {"loglevel", 1},   {"logger", 2},
        {"name", 2},   {"component", 2}, {"caller", 2},    {"source", 2},     {"module", 2},
        {"msg", 3},    {"message", 3},   {"text", 3},      {"log", 3},
    };
    for (const auto& k : keys) {
        const std::string key = k.key;
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The five names are the key itself, the key with an s, without its last byte, in capitals
        // and with an underscore.
        for (const std::string& name : {key, key + "s", key.substr(0, key.size() - 1), upper, key + "_"}) {
            SCOPED_TRACE(name);
            int role = -1;
            // The role is looked up for the changed name again, because a change can lead to
            // another key: "t" with an s is "ts", and "ts" without its last byte is "t". Both are
            // time keys and not near misses.
            for (const auto& other : keys)
                if (name == other.key) role = other.role;
            // The value "warn" serves every role: it is a level word, and as time, source or
            // message it is simply text.
            const std::string line = R"({")" + name + R"(":"warn","x":"1"})";
            TLineFields f;
            SplitFields(json, line, true, f);
            EXPECT_TRUE(f.fits);
            std::string_view time;
            EXPECT_EQ(KeyedLevelAndTime(json, line, time), role == 1 ? ELevel::Warn : ELevel::None);
            // The time is handed over as the text in the line. Whether it can be read as a time is
            // not decided at this step, so "warn" is a valid answer.
            EXPECT_EQ(time, role == 0 ? "warn" : "");
            EXPECT_EQ(f.source, role == 2 ? "warn" : "");
            // A message key gives "warn x=1". A key of another role is left out of the message,
            // which leaves "x=1". A key without a role is appended with its name, as in
            // "times=warn x=1".
            const std::string message = role == 3 ? "warn x=1" : role >= 0 ? "x=1" : name + "=warn x=1";
            EXPECT_EQ(f.message, message);
        }
    }
}

// Makes the C library read TZ again. It has to follow each change of the variable, because local
// times may otherwise still be worked out with the zone read before.
void ApplyZone() {
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

// The zone the test set is left once the test's own setting is gone.
class KeyedTimes : public ::testing::Test {
protected:
    // Runs after the body of the test, when the local ScopedEnv has already been destroyed, so the
    // zone read here is the one from before the test.
    void TearDown() override { ApplyZone(); }
};

TEST_F(KeyedTimes, InSecondsMillisecondsAndText) {
    // Times are shown in the local zone: UTC here.
    test::ScopedEnv env("TZ", "UTC");
    // Must come after TZ is set and before the first time is converted, since the expected texts
    // below are in UTC.
    ApplyZone();
    const TTimeReader reader(TTimePattern(), 1704189600);
    TLocalZone zone;
    // The size of the number tells its unit: 1704189600 is read as seconds, 1704189600123 as
    // milliseconds, and the longer ones with 16 and 19 digits as micro- and nanoseconds. What lies
    // below a millisecond is cut off. 17041896 seconds are 197 days, 5 hours, 51 minutes and 36
    // seconds, which gives 17 July 1970. Values that are neither a number nor a stamp give an
    // empty text.
    struct {
        const char* value;
        const char* time;
    } const cases[] = {
        {"1704189600", "2024-01-02 10:00:00.000"},          {"1704189600.5", "2024-01-02 10:00:00.500"},
        {"1704189600123", "2024-01-02 10:00:00.123"},       {"1704189600123456", "2024-01-02 10:00:00.123"},
        {"1704189600.123456", "2024-01-02 10:00:00.123"},   {"1704189600.123", "2024-01-02 10:00:00.123"},
        {"1704189600123456789", "2024-01-02 10:00:00.123"}, {"2024-01-02T10:00:00.250Z", "2024-01-02 10:00:00.250"},
        {"soon", ""},                                        {"12.x", ""},
        // Eight digits and the bytes next to the digits ('/' and ':') among them.
        {"17041896", "1970-07-17 05:51:36.000"},            {"1704:89600", ""},
        {"170418/600", ""},                                  {"0017041896.25", "1970-07-17 05:51:36.250"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(KeyedTime(c.value, reader, zone)), c.time) << c.value;
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    // "ts" ranks before "t", so its value is taken although "t" stands first; that "late" could
    // not be read as a time plays no part in this.
    EXPECT_EQ(KeyedTimeText(json, R"({"msg":"x","t":"late","ts":17})"), "17");
    EXPECT_EQ(KeyedTimeText(json, R"({"msg":"x"})"), "");
    const TLogLayout logfmt{ELayout::Logfmt, ETimeFamily::None, 0};
    // The quotes hold the blank within the value and are not part of the text returned.
    EXPECT_EQ(KeyedTimeText(logfmt, "level=info time=\"2024-01-02 10:00:00\" msg=x"), "2024-01-02 10:00:00");
}

// Of several keys of one role the first of the best rank counts, wherever it stands; a line
// that turns out not to be JSON after its best keys has no time and no level.
TEST(LogLayout, KeysOfOneRoleTakeTheFirstOfTheBestRank) {
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    // The third case shows the rank at work: of "t", "@timestamp", "timestamp" and "ts" the value
    // 3 of "timestamp" wins. The fifth has "time" twice, with 5 and 6, and the first one stays. In
    // the last two the keys are good but the line breaks off or goes on after the object, so
    // neither value may be kept.
    const struct {
        const char* line;
        const char* time;
        ELevel level;
    } cases[] = {
        {R"({"ts":1,"time":2})", "2", ELevel::None},
        {R"({"time":1,"ts":2,"time":3})", "1", ELevel::None},
        {R"({"t":1,"@timestamp":2,"timestamp":3,"ts":4})", "3", ELevel::None},
        {R"({"lvl":"debug","level":"error","severity":"warn"})", "", ELevel::Error},
        {R"({"level":"info","time":5,"level":"error","time":6,"msg":"m"})", "5", ELevel::Info},
        {R"({"loglevel":"trace","ts":7,"lvl":"fatal","t":8})", "7", ELevel::Fatal},
        {R"({"time":1,"level":"info","x":)", "", ELevel::None},
        {R"({"time":1,"level":"info"} x)", "", ELevel::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string_view time;
        // The combined read, the read of the time alone and the full split each have to come to
        // the same choice, so all three are checked against one table.
        EXPECT_EQ(KeyedLevelAndTime(json, c.line, time), c.level);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(KeyedTimeText(json, c.line), c.time);
        TLineFields f;
        SplitFields(json, c.line, true, f);
        EXPECT_EQ(f.level, c.level);
    }
}

TEST(LogLayout, BadInputIsAPlainLine) {
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    // One hundred arrays opened and never closed: the reader has to come to an end on such nesting
    // and give the line back.
    const std::string deep = std::string(100, '[');
    const std::string lines[] = {
        R"({"msg":"x")",
        "{\"msg\":" + deep,
        R"({"msg":"x"} trailing)",
        R"({"msg":"\u12"})",
        "{\"a\":" + std::string(200000, '1') + "}",
        "",
        "{",
    };
    // The loop does not fix which of the lines fit. It asks that each one is read to its end and
    // that a line found not to fit comes back whole, including the empty one.
    for (const std::string& line : lines) {
        TLineFields f;
        SplitFields(json, line, true, f);
        if (!f.fits) {
            EXPECT_EQ(f.message, line);
        }
    }
    // A file whose lines fit no layout has none, and its lines are all Message.
    const TLogLayout none = DecideLayout("just some text\nand more of it\n");
    EXPECT_EQ(none.kind, ELayout::None);
    TLineFields f;
    // Without a layout there is nothing to cut, so splitting reports no fit and the caller still
    // gets the text through the message.
    SplitFields(none, "just some text", true, f);
    EXPECT_FALSE(f.fits);
    EXPECT_EQ(f.message, "just some text");
}

TEST(LogLayout, AFileThatChangesItsLayoutKeepsItsFirstOne) {
    // Most of the first lines are log4j; the JSON lines that follow a rotation show whole.
    const std::string text =
        "2024-01-02 10:00:00,001 INFO [main] a.B: one\n"
        "2024-01-02 10:00:00,002 INFO [main] a.B: two\n"
        "{\"level\":\"error\",\"msg\":\"json\"}\n";
    // Two lines speak for Leveled and one for JSON, so the majority decides for the whole file.
    const TLogLayout layout = DecideLayout(text);
    EXPECT_EQ(layout.kind, ELayout::Leveled);
    TLineFields f;
    // The layout stays as decided and is not changed for a single line. The "error" inside the
    // JSON text is therefore not taken as a level.
    SplitFields(layout, "{\"level\":\"error\",\"msg\":\"json\"}", true, f);
    EXPECT_FALSE(f.fits);
    EXPECT_EQ(f.level, ELevel::None);
}

TEST(LogLayout, EscapesInAnEightBitLineStayOneByteACharacter) {
    const TLogLayout json{ELayout::Json, ETimeFamily::None, 0};
    TLineFields f;
    SplitFields(json, R"({"msg":"caf\u00e9 \u20ac"})", false, f);
    EXPECT_EQ(f.message, "caf\xE9 ?");
}

} // namespace

// Compares a zone object used for all the times with one made anew for each time. The new one has
// nothing to remember, so any difference comes from something the kept one should have dropped.
TEST_F(KeyedTimes, OneZoneForManyLinesAsAFreshOneForEach) {
    // A zone remembers the last day and offset it was asked for: times back and forth across
    // days, months, leap days, years and a change of the local offset read as with a fresh zone.
    test::ScopedEnv env("TZ", "Europe/Berlin");
    ApplyZone();
    // In UTC these are the start of 1970, 29 February 2000, the last second of 2023, the second
    // before Berlin goes over to summer time on 31 March 2024, 29 February 2024 and the last day
    // of 1969.
    const int64_t starts[] = {0, 951782400000, 1704067199000, 1711846799000, 1709164800000, -86400000};
    // Lives through both loops, so what it remembers from one start is still there when the next
    // one begins.
    TLocalZone kept;
    for (const int64_t start : starts)
        for (int64_t step = 0; step < 40; ++step) {
            // Odd steps go forward and even ones back, each by a millisecond less than an hour per
            // step: about 1 hour on, 2 back, 3 on, up to 39. Neighbouring times thus lie on
            // different days more and more often.
            const int64_t ms = start + (step % 2 ? 1 : -1) * step * 3599999;
            TLocalZone fresh;
            EXPECT_EQ(TimeText(LocalTimeOfEpoch(ms, kept)), TimeText(LocalTimeOfEpoch(ms, fresh))) << ms;
        }
    // It also remembers the last second: many times within one second and across the next, before
    // and after 1970, at the change of the offset, and seconds beyond the year 9999.
    const int64_t seconds[] = {0, 1711846799000, 1704067199000, -86400000, 253402300799000, 253402300800000};
    for (const int64_t start : seconds)
        for (int64_t step = -6; step < 8; ++step) {
            // Goes from 1998 ms before the start to 2332 ms after it, so about three times fall
            // into each second. The remainder keeps the sign of step in C++: step -5 gives -1665 -
            // 2, which is -1667.
            const int64_t ms = start + step * 333 + (step % 3);
            TLocalZone fresh;
            EXPECT_EQ(LocalTimeOfEpoch(ms, kept), LocalTimeOfEpoch(ms, fresh)) << ms;
            // The same time is asked for again at once, when the kept zone has just dealt with
            // that second, so the answer from memory is compared too.
            EXPECT_EQ(LocalTimeOfEpoch(ms, kept), LocalTimeOfEpoch(ms, fresh)) << ms;
        }
}
