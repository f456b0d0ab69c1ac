// Recognising the time stamps of log lines: every family, padded days, zones, years inferred from
// the file's modification time, two-digit years, configured patterns, and the per-file decision
// that keeps dates inside messages from being taken for a line's time.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "model/TimeStamp.h"
#include "support/TestUtil.h"

using namespace mirvan;

namespace {

// Modification times (UTC seconds).
constexpr int64_t k20240315 = 1710504000;  // 2024-03-15 12:00
constexpr int64_t k20250110 = 1736510400;  // 2025-01-10 12:00

// Sets the local zone for the test; localtime_r reads TZ only when tzset is called.
class ZoneScope {
public:
    // The restored zone is applied in the fixture's TearDown.
    explicit ZoneScope(const char* aZone) : fEnv("TZ", aZone) { Apply(); }
    // Static, so that TearDown can call it with no scope left: the C library keeps the zone it
    // read last until it is told to read TZ again.
    static void Apply() {
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    }

private:
    test::ScopedEnv fEnv;
};

class TimeStampTest : public ::testing::Test {
protected:
    // Runs after the test body, when its ZoneScope is gone and TZ is restored; the library still
    // has the test's zone loaded until this call.
    void TearDown() override { ZoneScope::Apply(); }

    // Looks at one line by itself, with no Decide before it, so this tests the search within a
    // line. An empty pattern leaves detection on; the result is "" when there is no stamp.
    static std::string FindText(const std::string& line, int64_t modified = k20240315,
                                const std::string& pattern = "") {
        TTimePattern p;
        if (!pattern.empty()) {
            EXPECT_TRUE(p.Parse(pattern)) << pattern;
        }
        const TTimeReader reader(p, modified);
        TLocalZone zone;
        return TimeText(reader.Find(line, zone).value);
    }
};

struct Case {
    const char* line;
    const char* time;  // "" for none
};

// The offset is taken off to reach UTC, which is local time here: 18:01:47.5+02:00 becomes
// 16:01:47.500. The date can move too: 10:00 on 1 March 2024 at +14:00 is 20:00 on 29 February.
// With +15:00, out of range, the stamp is kept and only the offset is ignored.
TEST_F(TimeStampTest, RecognisesEveryFamilyWithoutConfiguration) {
    ZoneScope utc("UTC0");
    // Rules at the edges: digits past the milliseconds are cut, so .9999 gives .999; year 69 is
    // 2069 and 70 is 1970; a month later than the file's March belongs to the year before.
    // Impossible dates give no stamp instead of rolling over, so 2015-02-30 does not become 2
    // March.
    const Case cases[] = {
        // ISO 8601 and its variants
        {"2015-10-18 18:01:47,978 INFO [main] start", "2015-10-18 18:01:47.978"},
        {"2015-10-18T18:01:47.978123 INFO start", "2015-10-18 18:01:47.978"},
        {"2015-10-18T18:01:47.9999 cut, not rounded", "2015-10-18 18:01:47.999"},
        {"2015-10-18 18:01:47 INFO no fraction", "2015-10-18 18:01:47.000"},
        {"2015-10-18T18:01:47Z INFO", "2015-10-18 18:01:47.000"},
        {"2015-10-18T18:01:47.5+02:00 INFO", "2015-10-18 16:01:47.500"},
        {"2015-10-18T18:01:47+0200 INFO", "2015-10-18 16:01:47.000"},
        {"2015-10-18T01:01:47-05:30 INFO", "2015-10-18 06:31:47.000"},
        {"2015-10-18T23:30:00-01:00 INFO", "2015-10-19 00:30:00.000"},
        // The zones furthest from UTC: +14:00 and -12:00.
        {"2024-03-01T10:00:00+14:00 INFO", "2024-02-29 20:00:00.000"},
        {"2024-03-01T10:00:00+13:00 INFO", "2024-02-29 21:00:00.000"},
        {"2024-03-01T10:00:00+1345 INFO", "2024-02-29 20:15:00.000"},
        {"2024-03-01T10:00:00-12:00 INFO", "2024-03-01 22:00:00.000"},
        {"2024-03-01T10:00:00+15:00 no such zone: as it stands", "2024-03-01 10:00:00.000"},
        {"2005-06-03-15.42.50.675872 RAS KERNEL INFO", "2005-06-03 15:42:50.675"},
        {"level=info ts=2015-10-18T18:01:47.978Z msg=x", "2015-10-18 18:01:47.978"},
        // syslog: the year from the modification time (2024-03); later months belong to 2023
        {"Jul 10 12:00:01 host sshd[1]: accepted", "2023-07-10 12:00:01.000"},
        {"Jul  1 02:03:04 host sshd[1]: accepted", "2023-07-01 02:03:04.000"},
        {"Mar  5 02:03:04 host cron[2]: run", "2024-03-05 02:03:04.000"},
        {"jan 02 00:00:00 host any case", "2024-01-02 00:00:00.000"},
        {"DEC 31 23:59:59 host", "2023-12-31 23:59:59.000"},
        // Apache error log
        {"[Sun Dec 04 04:47:44 2005] [error] mod_jk child", "2005-12-04 04:47:44.000"},
        {"[Mon Dec  5 04:47:44.123456 2005] [notice] padded", "2005-12-05 04:47:44.123"},
        // common log format: the zone is converted to local time
        {"127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200", "2000-10-10 20:55:36.000"},
        // yy/MM/dd HH:mm:ss, two-digit years
        {"17/06/09 20:10:40 INFO spark.SecurityManager", "2017-06-09 20:10:40.000"},
        {"98/12/31 23:59:59 INFO old", "1998-12-31 23:59:59.000"},
        {"69/01/01 00:00:00 INFO 20xx", "2069-01-01 00:00:00.000"},
        {"70/01/01 00:00:00 INFO 19xx", "1970-01-01 00:00:00.000"},
        // yyMMdd HHmmss
        {"081109 203615 148 INFO dfs.DataNode", "2008-11-09 20:36:15.000"},
        // MM-dd HH:mm:ss.SSS
        {"03-17 16:13:38.811  1702  2395 D WindowManager", "2024-03-17 16:13:38.811"},
        {"11-30 16:13:38.811  1702  2395 D last year", "2023-11-30 16:13:38.811"},
        // yyyyMMdd-HH:mm:ss:SSS
        {"20171223-22:15:29:606|Step_LSC|30002312|onStandStepChanged", "2017-12-23 22:15:29.606"},
        // none
        {"", ""},
        {"\tat com.example.Foo.bar(Foo.java:42)", ""},
        {"java.lang.IllegalStateException: no time here 12:00", ""},
        {"2015-13-01 00:00:00 no month 13", ""},
        {"2015-02-30 00:00:00 no such day", ""},
        {"2015-10-18 24:00:00 no such hour", ""},
        {"A2015-10-18 18:01:47 inside a word", ""},
        {"03-17 16:13:38 without the milliseconds", ""},
        {"0123456789012345678901234567890123456789012345678901234567890123 2015-10-18 18:01:47", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindText(c.line), c.time) << c.line;
}

TEST_F(TimeStampTest, StampsStartingAnywhereInTheFirst64Bytes) {
    ZoneScope utc("UTC0");
    // With the space the stamp starts at offset 64, one too far; without it at 63, the last one
    // allowed. Only the start is limited: the 19 characters of the second stamp run on to offset
    // 81.
    const std::string pad(63, '.');
    EXPECT_EQ(FindText(pad + " 2015-10-18 18:01:47"), "");
    EXPECT_EQ(FindText(pad + "2015-10-18 18:01:47"), "2015-10-18 18:01:47.000");
}

TEST_F(TimeStampTest, YearInferenceAcrossANewYear) {
    ZoneScope utc("UTC0");
    // Written on 2025-01-10: December is of 2024, January of 2025.
    EXPECT_EQ(FindText("Dec 31 23:59:59 host x", k20250110), "2024-12-31 23:59:59.000");
    EXPECT_EQ(FindText("Jan  1 00:00:01 host x", k20250110), "2025-01-01 00:00:01.000");
    EXPECT_EQ(FindText("12-31 23:59:59.999 1 2 D x", k20250110), "2024-12-31 23:59:59.999");
    // Feb 29 of the inferred year exists only in leap years (written 2025-01-10: February is of
    // 2024; written 2025-06-01: of 2025).
    EXPECT_EQ(FindText("Feb 29 10:00:00 host x", k20250110), "2024-02-29 10:00:00.000");
    // February is not later than June, so the year is 2025, which has no 29 February: the line
    // gets no stamp, neither 1 March nor the leap year before.
    EXPECT_EQ(FindText("Feb 29 10:00:00 host x", 1748779200), "");
}

TEST_F(TimeStampTest, ZonesAreShownInLocalTime) {
    {
        // Three hours east of UTC, all year.
        ZoneScope east("XST-3");
        // TZ counts the other way round from ISO offsets: XST-3 is ahead of UTC. So 12:00 at
        // +02:00 is 10:00 UTC and 13:00 here, while a stamp without a zone is taken as local
        // already and stays as written.
        const Case cases[] = {
            {"2015-07-01T12:00:00Z", "2015-07-01 15:00:00.000"},
            {"2015-01-01T12:00:00.250Z", "2015-01-01 15:00:00.250"},
            {"2015-12-31T23:30:00Z new year", "2016-01-01 02:30:00.000"},
            {"2015-07-01T12:00:00+02:00", "2015-07-01 13:00:00.000"},
            {"2015-07-01T12:00:00+0300 same zone", "2015-07-01 12:00:00.000"},
            {"2015-07-01 12:00:00 no zone: as it stands", "2015-07-01 12:00:00.000"},
            {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET\"", "2000-10-10 16:55:36.000"},
        };
        for (const Case& c : cases) EXPECT_EQ(FindText(c.line), c.time) << c.line;
    }
#ifndef _WIN32
    // Central European time, from the rules in TZ: +1, in summer +2.
    ZoneScope cet("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(FindText("2015-07-01T12:00:00Z summer"), "2015-07-01 14:00:00.000");
    EXPECT_EQ(FindText("2015-01-01T12:00:00Z winter"), "2015-01-01 13:00:00.000");
    // Summer time starts on the last Sunday of March, at 01:00 UTC: one second apart in UTC, these
    // two stamps are 01:59:59 and 03:00:00 on the clock. One offset for the whole day would get
    // one of them wrong.
    EXPECT_EQ(FindText("2015-03-29T00:59:59Z before the change"), "2015-03-29 01:59:59.000");
    EXPECT_EQ(FindText("2015-03-29T01:00:00Z after it"), "2015-03-29 03:00:00.000");
#endif
}

TEST_F(TimeStampTest, ConfiguredPatternTakesThePlaceOfDetection) {
    ZoneScope utc("UTC0");
    struct PatternCase {
        const char* pattern;
        const char* line;
        const char* time;
    };
    // Day 060 of 2016 is 31 days of January and 29 of February, so 29 February. A time that the
    // pattern leaves out is midnight, and a year comes from the modification time. The ISO line
    // gives nothing under %d.%m.%Y, as the built-in families are not tried beside a pattern.
    const PatternCase cases[] = {
        {"%d.%m.%Y %H:%M:%S,%f", "18.10.2015 18:01:47,978123 INFO x", "2015-10-18 18:01:47.978"},
        {"%d.%m.%Y %H:%M:%S", "INFO 2015-10-18 18:01:47 detection is off", ""},
        {"%Y%j %H%M%S", "2016060 120000 day of the year", "2016-02-29 12:00:00.000"},
        {"%b %e %H:%M:%S", "Jul  1 02:03:04 host: year inferred", "2023-07-01 02:03:04.000"},
        {"%y%m%d", "pid 7 151018 date only", "2015-10-18 00:00:00.000"},
        {"%Y-%m-%d %H:%M:%S %z", "2015-10-18 18:01:47 +0200 x", "2015-10-18 16:01:47.000"},
        {"[%a %b %d %H:%M:%S %Y]", "[Sun Dec 04 04:47:44 2005] x", "2005-12-04 04:47:44.000"},
        {"%H:%M:%S.%f %d %B", "12:00:00.5 4 not-a-directive-but-literal", ""},
        {"100%% %Y-%m-%d", "100% 2015-10-18", "2015-10-18 00:00:00.000"},
        {"%d/%b/%Y:%H:%M:%S", "x [10/october/2000:13:55:36] whole month name", "2000-10-10 13:55:36.000"},
    };
    for (const PatternCase& c : cases) {
        TTimePattern p;
        // A refused pattern passes only where the row expects no time; in any other row the
        // comparison with "" fails and names the pattern.
        if (!p.Parse(c.pattern)) {
            EXPECT_STREQ(c.time, "") << c.pattern;
            continue;
        }
        EXPECT_EQ(FindText(c.line, k20240315, c.pattern), c.time) << c.pattern << " on " << c.line;
    }
    // One object takes three refused patterns in a row. That it is still empty afterwards shows
    // that a failed Parse leaves nothing behind, not even the valid %Y before the lone % sign.
    TTimePattern p;
    EXPECT_FALSE(p.Parse("%Q"));
    EXPECT_FALSE(p.Parse("%a"));  // no field of the time
    EXPECT_FALSE(p.Parse("%Y %"));
    EXPECT_TRUE(p.Empty());
}

std::vector<std::string> ReadFile(const std::string& text, int64_t modified = k20240315,
                                  const std::string& pattern = "") {
    TTimePattern p;
    if (!pattern.empty()) {
        EXPECT_TRUE(p.Parse(pattern));
    }
    TTimeReader reader(p, modified);
    // Has to come before the first Read: it settles from the text which format the stamps have and
    // where they stand, and Read goes by that.
    reader.Decide(text);
    TLocalZone zone;
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line feed runs to the end of the text. After a final line feed pos
        // equals the size and the loop stops, so no empty line is added.
        if (end == std::string::npos) end = text.size();
        out.push_back(TimeText(reader.Read(std::string_view(text).substr(pos, end - pos), zone)));
        pos = end + 1;
    }
    return out;
}

TEST_F(TimeStampTest, ADateInAMessageBodyIsNotTheLinesTime) {
    ZoneScope utc("UTC0");
    // The date in the second line starts at offset 44, within the 64 bytes that are searched, so
    // it is the decision for the file that keeps it out: stamps here stand at the line start.
    const std::string trace =
        "2015-10-18 18:01:47,978 ERROR [main] failed\n"
        "java.lang.IllegalStateException: expired on 2015-01-01 00:00:00\n"
        "\tat com.example.Foo.bar(Foo.java:42)\n"
        "Caused by: 2015-01-02 00:00:00 was the date\n"
        "2015-10-18 18:01:48,000 INFO [main] done\n";
    const std::vector<std::string> expected = {"2015-10-18 18:01:47.978", "", "", "", "2015-10-18 18:01:48.000"};
    EXPECT_EQ(ReadFile(trace), expected);

    // The format of most of the first stamped lines wins over a header line's date.
    const std::string syslog =
        "log opened at 2024-01-01 00:00:00\n"
        "Mar  1 10:00:00 host a: message mentions 2024-02-02 00:00:00\n"
        "Mar  1 10:00:01 host a: b\n"
        "Mar  1 10:00:02 host a: c\n";
    // Three lines speak for the syslog form and one for ISO, so the header line goes without a
    // time although its date is valid.
    const std::vector<std::string> syslogExpected = {"", "2024-03-01 10:00:00.000", "2024-03-01 10:00:01.000",
                                                     "2024-03-01 10:00:02.000"};
    EXPECT_EQ(ReadFile(syslog), syslogExpected);
}

TEST_F(TimeStampTest, StampAfterAPrefixOfVaryingWidth) {
    ZoneScope utc("UTC0");
    // The stamps start at offsets 13 and 21, so their place cannot be a fixed column; what the two
    // lines share is the bracket before the stamp. The third line has a readable date without it
    // and gets nothing.
    const std::string access =
        "1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /a\" 200\n"
        "10.20.30.40 - frank [10/Oct/2000:13:55:37 +0000] \"GET /b\" 200\n"
        "no stamp 11/Oct/2000:13:55:37 +0000 without the bracket\n";
    const std::vector<std::string> expected = {"2000-10-10 13:55:36.000", "2000-10-10 13:55:37.000", ""};
    EXPECT_EQ(ReadFile(access), expected);
}

TEST_F(TimeStampTest, FilesWithoutStampsAndEmptyFiles) {
    ZoneScope utc("UTC0");
    EXPECT_EQ(ReadFile("plain text\nmore text\n"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ReadFile(""), std::vector<std::string>{});
    // A pattern decides the place too.
    EXPECT_EQ(ReadFile("a 18.10.2015\nb 19.10.2015\nc\n", k20240315, "%d.%m.%Y"),
              (std::vector<std::string>{"2015-10-18 00:00:00.000", "2015-10-19 00:00:00.000", ""}));
}

TEST_F(TimeStampTest, ValuesOrderLikeTheirTexts) {
    // From 2000-01-01 on, each step raises a higher field and puts the ones below it back to their
    // lowest value, so a packing that gave a lower field more weight would fail. The last entry
    // has second 60, a leap second, which must survive as it is.
    const TTimeFields times[] = {{1970, 1, 1, 0, 0, 0, 0},      {1999, 12, 31, 23, 59, 59, 999},
                                 {2000, 1, 1, 0, 0, 0, 0},      {2000, 1, 1, 0, 0, 0, 1},
                                 {2000, 1, 1, 0, 0, 1, 0},      {2000, 1, 1, 0, 1, 0, 0},
                                 {2000, 1, 1, 1, 0, 0, 0},      {2000, 1, 2, 0, 0, 0, 0},
                                 {2000, 2, 1, 0, 0, 0, 0},      {9999, 12, 31, 23, 59, 60, 999}};
    for (size_t i = 0; i + 1 < std::size(times); ++i) {
        const TTimeValue a = PackTime(times[i]), b = PackTime(times[i + 1]);
        EXPECT_LT(a, b);
        EXPECT_LT(TimeText(a), TimeText(b));
        EXPECT_EQ(UnpackTime(a).milli, times[i].milli);
    }
    EXPECT_EQ(TimeText(PackTime(times[9])), "9999-12-31 23:59:60.999");
}

} // namespace
