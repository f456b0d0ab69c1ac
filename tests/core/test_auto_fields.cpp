// The line table with Fields=auto: the columns it makes, fields cut per file by each file's
// layout, rules, search and line types that see the canonical level word, arranging by Level in
// order of severity, a mixed set of files interleaving by time in the default configuration, and
// the columns of today when the key is absent. A file's times and levels alike whether they are
// read as its lines are made or after.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "model/LogLayout.h"
#include "platform/CodePage.h"
#include "settings/IniFileIo.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"
#include "table/LogFile.h"

using namespace mirvan;

namespace {

void ApplyZone() {
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

class AutoFieldsTest : public test::TableFixture {
protected:
    void TearDown() override { ApplyZone(); }


    TLogFileInfo& Add(const std::string& name, const std::string& bytes) { return AddFile(name, bytes); }
    std::string Cell(size_t aEntry, int aId) const { return ToUtf8(table->ColumnText(table->Entry(aEntry), aId)); }
    std::vector<std::string> Headers() const {
        std::vector<std::string> out;
        for (const TColumn& c : table->Columns()) out.push_back(ToUtf8(c.Header()) + "=" + std::to_string(c.IdIndex()));
        return out;
    }
};

std::vector<THighlighting*> Rules(std::vector<std::unique_ptr<THighlighting>>& owned,
                                  std::initializer_list<std::pair<const char16_t*, int>> rules) {
    owned.clear();
    std::vector<THighlighting*> list;
    for (const auto& [text, state] : rules) {
        owned.push_back(std::make_unique<THighlighting>(u"\"" + UString(text) + u"\"", u"0000FF"));
        owned.back()->ChangeState(state);
        owned.back()->UpdateState();
        list.push_back(owned.back().get());
    }
    return list;
}

const char* const kLogcat =
    "03-17 16:13:38.811  1702  2395 D WindowManager: freezing\n"
    "03-17 16:13:38.819  1702  8671 E PowerManagerService: release lock\n"
    "03-17 16:13:38.900  1702  8671 W PowerManagerService: slow\n";
const char* const kJava =
    "2024-03-17 16:13:38,800 INFO [main] org.example.App: started\n"
    "2024-03-17 16:13:38,850 ERROR [worker 1] org.example.Db: Cannot open channel\n"
    "java.io.IOException: closed\n"
    "\tat org.example.Db.open(Db.java:7)\n"
    "2024-03-17 16:13:38,950 TRACE [main] org.example.App: tick\n";
const char* const kSyslog =
    "<8>Mar 17 16:13:38 host kern[1]: emergency\n"
    "<13>Mar 17 16:13:39 host app[2]: note\n";

TEST_F(AutoFieldsTest, ColumnsAndHeaders) {
    struct {
        const char* config;
        std::vector<std::string> headers;
    } const cases[] = {
        {"[LineView]\nFields=auto\n", {"#=0", "Time=6", "File=1", "Line=2", "Level=3", "Source=4", "Message=5"}},
        {"[LineView]\nFields=AUTO\nColumnCount=9\nTimeColumn=When\nHeaders=Nr;F;L;Lv\n",
         {"Nr=0", "When=6", "F=1", "L=2", "Lv=3", "Source=4", "Message=5"}},
        {"[LineView]\nFields=separator\nColumnCount=4\n", {"#=0", "File=1", "Line=2", "A=3", "B=4"}},
        {"[LineView]\nColumnCount=4\n", {"#=0", "File=1", "Line=2", "A=3", "B=4"}},
        {"[LineView]\nFields=other\nColumnCount=4\n", {"#=0", "File=1", "Line=2", "A=3", "B=4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        Configure(c.config);
        EXPECT_EQ(Headers(), c.headers);
    }
}

// Without the key (or with separator) the same files show the columns of today.
TEST_F(AutoFieldsTest, WithoutTheKeyTheFieldsAreCutBySeparators) {
    for (const char* fields : {"", "Fields=separator\n"}) {
        SCOPED_TRACE(fields);
        Configure(std::string("[LineView]\nColumnCount=5\nSeparator=\\20\nMergeSeparators=1\n") + fields);
        Add("a.log", kLogcat);
        table->Complete();
        table->SetSortColCount(0);
        EXPECT_EQ(Cell(1, 3), "03-17");
        EXPECT_EQ(Cell(1, 4), "16:13:38.819");
        EXPECT_EQ(Cell(1, 5), "1702 \xC2\xBB  \xC2\xBB 8671 \xC2\xBB E \xC2\xBB PowerManagerService: \xC2\xBB release \xC2\xBB lock");
    }
}

TEST_F(AutoFieldsTest, EachFileIsCutByItsOwnLayout) {
    Configure("[LineView]\nFields=auto\nRecords=1\n");
    Add("logcat.log", kLogcat);
    Add("java.log", kJava);
    Add("sys.log", kSyslog);
    table->Complete();
    table->SetSortColCount(0);
    struct {
        size_t entry;
        const char* level;
        const char* source;
        const char* message;
    } const rows[] = {
        {1, "ERROR", "PowerManagerService", "release lock"},
        {4, "ERROR", "org.example.Db", "Cannot open channel"},
        {5, "", "", "java.io.IOException: closed"},
        {6, "", "", "\tat org.example.Db.open(Db.java:7)"},
        {8, "FATAL", "kern[1]", "emergency"},
        {9, "NOTICE", "app[2]", "note"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(Cell(r.entry, 3), r.level);
        EXPECT_EQ(Cell(r.entry, 4), r.source);
        EXPECT_EQ(Cell(r.entry, 5), r.message);
    }
    // The line as written is what the line's text stays.
    EXPECT_EQ(std::string(table->Entry(1).Text()), "03-17 16:13:38.819  1702  8671 E PowerManagerService: release lock");
}

// A rule, a search and a line type with a canonical level word find the lines of that level in
// every format, whether rules look at the line as written or not.
TEST_F(AutoFieldsTest, RulesSearchAndLineTypesSeeTheCanonicalLevel) {
    for (const char* inLine : {"0", "1"}) {
        SCOPED_TRACE(inLine);
        Configure(std::string("[LineTypes]\nErrors=ERROR\nWarnings=WARN\n[LineView]\nFields=auto\nFindInLine=") +
                  inLine + "\n");
        TLogFileInfo& logcat = Add("logcat.log", kLogcat);
        TLogFileInfo& java = Add("java.log", kJava);
        table->Complete();
        table->SetSortColCount(0);
        EXPECT_EQ(logcat.GetColumn(3), u"1");  // Errors: the E line
        EXPECT_EQ(logcat.GetColumn(4), u"1");  // Warnings: the W line
        EXPECT_EQ(java.GetColumn(3), u"1");
        std::vector<std::unique_ptr<THighlighting>> owned;
        auto rules = Rules(owned, {{u"ERROR", 2}});
        table->UpdateHighlighting(rules, true);
        EXPECT_EQ(owned[0]->Counter(), 2);
        EXPECT_EQ(table->VisibleLines(), table->LineCount() - 2);
        std::vector<TLine*> hits;
        table->Search(u"WARN", hits);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]->FileId(), u'A');
        EXPECT_EQ(hits[0]->LineNo(), 3u);
        // A text of the line as written is found as before.
        table->Search(u"started", hits);
        EXPECT_EQ(hits.size(), 1u);
    }
}

// The search and a rule find a line by each level's canonical word, the least severe (TRACE) as
// well as the others, and by a part of it (ERR), but not by a longer word (WARNING): logcat's one
// letter levels V, W and E.
TEST_F(AutoFieldsTest, EachLevelWordAndItsPartsFindTheLinesOfThatLevel) {
    Configure("[LineView]\nFields=auto\n");
    Add("logcat.log", "03-17 16:13:38.811 V/Zygote(  512): forked\n"
                      "03-17 16:13:38.812 W/ActivityManager( 1702): slow operation\n"
                      "03-17 16:13:38.813 E/AndroidRuntime( 1702): crash\n");
    table->Complete();
    table->SetSortColCount(0);
    const struct {
        const char16_t* text;
        std::vector<uint32_t> lines;
    } cases[] = {
        {u"TRACE", {1}}, {u"WARN", {2}}, {u"ERROR", {3}}, {u"ERR", {3}}, {u"RACE", {1}}, {u"WARNING", {}}, {u"FATAL", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        std::vector<TLine*> hits;
        table->Search(c.text, hits);
        std::vector<uint32_t> found;
        for (const TLine* l : hits) found.push_back(l->LineNo());
        EXPECT_EQ(found, c.lines);
        std::vector<std::unique_ptr<THighlighting>> owned;
        table->UpdateHighlighting(Rules(owned, {{c.text, 0}}), true);
        EXPECT_EQ(owned[0]->Counter(), static_cast<int>(c.lines.size()));
    }
}

// Rules and the search without Match case or as regular expressions see the canonical level word
// too: "error" without case and "ERROR|FATAL" find the logcat "E" line beside the Java ERROR line.
TEST_F(AutoFieldsTest, PatternsAndTextsWithoutCaseSeeTheCanonicalLevel) {
    struct Case {
        const char16_t* key;  // the rule as the configuration gives it
        TMatchOptions search;
        int count;
    };
    const Case cases[] = {
        {u"\"ERROR|FATAL\"/r", {true, true}, 2},
        {u"\"error\"/i", {false, false}, 2},
        {u"\"error\"", {true, false}, 0},
        {u"\"^W[A-Z]+N$\"/r", {true, true}, 1},
        {u"\"warn\"/ri", {false, true}, 1},
        {u"\"(FATAL\"/r", {true, true}, 0},
    };
    for (const char* inLine : {"0", "1"}) {
        Configure(std::string("[LineView]\nFields=auto\nFindInLine=") + inLine + "\n");
        Add("logcat.log", kLogcat);
        Add("java.log", kJava);
        table->Complete();
        table->SetSortColCount(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inLine) + " " + ToUtf8(c.key));
            THighlighting rule(c.key, u"0000FF");
            rule.ChangeState(1);
            rule.UpdateState();
            table->UpdateHighlighting({&rule}, true);
            EXPECT_EQ(rule.Counter(), c.count);
            std::vector<TLine*> hits;
            table->Search(rule.Text(), hits, c.search);
            EXPECT_EQ(hits.size(), static_cast<size_t>(c.count));
        }
    }
}

// Lines added while the file is followed get their levels: the rule's count grows by the logcat
// "E" line, also when the last line read without its line end is completed, and the line records
// move to make room. The levels are noted as the file is read (a line type looks at them), when
// the rule first looks at them before the lines come, or after.
TEST_F(AutoFieldsTest, FollowedLinesGetTheirLevels) {
    struct Case {
        bool lineType, ruleBefore;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.lineType) + std::to_string(c.ruleBefore));
        Configure(std::string(c.lineType ? "[LineTypes]\nErrors=ERROR\n" : "") + "[LineView]\nFields=auto\n");
        TLogFileInfo& f = Add("logcat.log", std::string(kLogcat) + "03-17 16:13:39.000  1702  2395 I Tag: open");
        table->Complete();
        table->SetSortColCount(0);
        std::vector<std::unique_ptr<THighlighting>> owned;
        const std::vector<THighlighting*> rules = Rules(owned, {{u"ERROR", 1}});
        if (c.ruleBefore) {
            table->UpdateHighlighting(rules, true);
            EXPECT_EQ(owned[0]->Counter(), 1);
        }
        std::string more = " line\n";
        for (int i = 0; i < 3000; ++i) more += "03-17 16:13:40.000  1702  2395 E Tag: failed again\n";
        std::ofstream(ToUtf8(f.FileName()), std::ios::binary | std::ios::app) << more;
        TAppendedLines lines;
        ASSERT_EQ(table->ReadAppended(f, lines), TFollowStatus::Appended);
        table->Append(f, std::move(lines));
        if (!c.ruleBefore) table->UpdateHighlighting(rules, true);
        EXPECT_EQ(owned[0]->Counter(), 3001);
        if (c.lineType) {
            EXPECT_EQ(f.GetColumn(3), u"3001");
        }
        EXPECT_EQ(Cell(3, 3), "INFO");
        EXPECT_EQ(Cell(3, 5), "open line");
        EXPECT_EQ(Cell(table->LineCount() - 1, 3), "ERROR");
        std::vector<TLine*> hits;
        table->Search(u"ERROR", hits);
        EXPECT_EQ(hits.size(), 3001u);
        // More lines, and the rule once more: the levels noted by then cover them too.
        std::ofstream(ToUtf8(f.FileName()), std::ios::binary | std::ios::app)
            << "03-17 16:13:41.000  1702  2395 F Tag: gone\n03-17 16:13:41.000  1702  2395 I Tag: back\n";
        ASSERT_EQ(table->ReadAppended(f, lines), TFollowStatus::Appended);
        table->Append(f, std::move(lines));
        owned[0]->ResetCounter();
        table->UpdateHighlighting(rules, true);
        EXPECT_EQ(owned[0]->Counter(), 3001);
        table->MoveColumn(table->IndexOfColumnId(3), 1);
        table->SetSortColCount(1);
        EXPECT_EQ(Cell(0, 3), "FATAL");
        EXPECT_EQ(Cell(1, 3), "ERROR");
    }
}

// Arranged by Level, the lines come by severity (FATAL first, lines without a level last), not
// by the words' collation; the same with many lines, where counting sorts them.
TEST_F(AutoFieldsTest, ArrangingByLevelOrdersBySeverity) {
    for (const int copies : {1, 4000}) {
        SCOPED_TRACE(copies);
        Configure("[LineView]\nFields=auto\n");
        std::string logcat, java, sys;
        for (int i = 0; i < copies; ++i) {
            logcat += kLogcat;
            java += kJava;
            sys += kSyslog;
        }
        Add("logcat.log", logcat);
        Add("java.log", java);
        Add("sys.log", sys);
        table->Complete();
        table->MoveColumn(table->IndexOfColumnId(3), 1);
        table->SetSortColCount(1);
        ASSERT_EQ(table->VisibleLines(), table->LineCount());
        const std::vector<std::string> severity = {"FATAL", "ERROR", "WARN", "NOTICE", "INFO", "DEBUG", "TRACE", ""};
        size_t rank = 0;
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const std::string level = Cell(i, 3);
            const size_t before = rank;
            while (rank < severity.size() && severity[rank] != level) ++rank;
            ASSERT_LT(rank, severity.size()) << "line " << i << " " << level;
            // Lines of one level keep the order of their ids.
            if (i > 0 && rank == before) {
                const TLine& a = table->Entry(i - 1);
                const TLine& b = table->Entry(i);
                ASSERT_TRUE(a.FileId() < b.FileId() || (a.FileId() == b.FileId() && a.LineNo() < b.LineNo())) << i;
            }
        }
        EXPECT_EQ(Cell(0, 3), "FATAL");
        EXPECT_EQ(Cell(table->VisibleLines() - 1, 3), "");
    }
}

// The default configuration, as installed, interleaves the example logs of several formats by
// time: the times ascend, every file takes turns, and a stack trace stays with its line.
TEST_F(AutoFieldsTest, TheDefaultConfigurationInterleavesExampleLogsByTime) {
    // The examples were written in UTC; stamps with a zone are shown in the local one.
    test::ScopedEnv zone("TZ", "UTC");
    ApplyZone();
    ConfigureFrom(test::BuildTreePath(MIRVAN_EXAMPLES_DIR "/Mirvan.ini"));
    ASSERT_TRUE(ini.LvAutoFields());
    const std::filesystem::path logs = FromUtf8(test::BuildTreePath(MIRVAN_EXAMPLES_DIR "/logs"));
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(logs)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 4u);
    for (const auto& name : names) {
        auto f = std::make_unique<TLogFileInfo>(*types);
        f->SetFileId(files.empty() ? u'A' : files.back()->GetNextFileId());
        f->SetFileName(FromUtf8(name.string()));
        files.push_back(std::move(f));
        table->LoadFile(*files.back());
    }
    table->Complete();
    table->SetSortColCount(1);
    ASSERT_EQ(table->Columns()[1].IdIndex(), table->TimeColumnId());
    std::string previous;
    size_t turns = 0;
    for (size_t i = 0; i < table->VisibleLines(); ++i) {
        const std::string time = Cell(i, table->TimeColumnId());
        ASSERT_FALSE(time.empty()) << "line " << i << " has no time";
        EXPECT_LE(previous, time) << "line " << i;
        if (i > 0 && table->Entry(i).FileId() != table->Entry(i - 1).FileId()) ++turns;
        previous = time;
    }
    EXPECT_GE(turns, names.size() * 3);
    // Every file found a layout with levels.
    for (const auto& f : files) {
        bool leveled = false;
        for (size_t i = 0; i < table->LineCount() && !leveled; ++i)
            leveled = table->Entry(i).FileId() == f->FileId() && !Cell(i, 3).empty();
        EXPECT_TRUE(leveled) << ToUtf8(f->FileName());
    }
}

// The level noted for each line of a file (-1: none).
std::vector<int> NotedLevels(const TLogFile& aFile) {
    std::vector<int> levels;
    for (const TLine& line : aFile.lines) levels.push_back(line.LevelNoted() ? static_cast<int>(line.NotedLevel()) : -1);
    return levels;
}

// Whether each line of a file lies in a record.
std::vector<bool> InRecords(const TLogFile& aFile) {
    std::vector<bool> in;
    for (const TLine& line : aFile.lines) in.push_back(line.InRecord());
    return in;
}

// A file's times and levels are read while its lines are made, unless its text has CR (whose
// lines do not end where the next begins): the same lines with CR LF ends, read after, give the
// same layout, times and levels, in each layout, in a text divided on several threads, with and
// without records, fields and a time column.
TEST(LogFileReading, TimesAndLevelsAsTheLinesAreMadeOrAfterAlike) {
    test::TempDir dir;
    const std::string longTail(300, 'x');
    const auto java = [&](int k) {
        return "2024-03-17 16:" + std::to_string(10 + k % 50) + ":38," + std::to_string(100 + k % 900) +
               (k % 5 == 0 ? " ERROR" : " INFO ") + " [worker " + std::to_string(k % 3) + "] org.example.App: step " +
               std::to_string(k) + (k % 11 == 0 ? " " + longTail : "") +
               (k % 7 == 0 ? "\njava.io.IOException: closed\n\tat org.example.Db.open(Db.java:7)" : "");
    };
    const auto syslog = [](int k) {
        return "2024-03-17T16:13:" + std::to_string(10 + k % 50) + ".123456+01:00 web1 sshd[" + std::to_string(k) +
               "]: " + (k % 4 == 0 ? "error: " : "") + "session " + std::to_string(k);
    };
    const auto json = [](int k) {
        return "{\"ts\":" + std::to_string(1710692018 + k) + "." + std::to_string(100 + k % 900) + ",\"level\":\"" +
               (k % 3 == 0 ? "warning" : "info") + "\",\"logger\":\"db\",\"msg\":\"q \\\"" + std::to_string(k) +
               "\\\"\"}" + (k % 9 == 0 ? " trailing" : "");
    };
    const auto logfmt = [](int k) {
        return "time=2024-03-17T16:13:" + std::to_string(10 + k % 50) + "Z level=" + (k % 2 ? "debug" : "error") +
               " msg=\"step " + std::to_string(k) + "\" n=" + std::to_string(k);
    };
    const auto logcat = [](int k) {
        return "03-17 16:13:" + std::to_string(10 + k % 50) + ".811  1702  2395 " + "DEWIV"[k % 5] + " Tag: text " +
               std::to_string(k);
    };
    const auto plain = [](int k) { return "no stamp here, line " + std::to_string(k); };
    const std::vector<std::pair<const char*, std::function<std::string(int)>>> kinds = {
        {"java", java}, {"syslog", syslog}, {"json", json}, {"logfmt", logfmt}, {"logcat", logcat}, {"plain", plain}};
    struct Setting {
        bool autoFields, times, records;
    };
    const Setting settings[] = {{true, true, false}, {true, true, true}, {false, true, false}, {true, false, false}};
    TTimePattern pattern;
    TLineTypeList types({u"Errors=ERROR"});
    for (const auto& [name, make] : kinds)
        for (const int count : {5, 30000}) {
            std::string lf, crlf;
            for (int k = 0; k < count; ++k) {
                std::string line = make(k) + "\n";
                lf += line;
                for (const char c : line) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
            for (const Setting& setting : settings) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(count) + " auto " + std::to_string(setting.autoFields) +
                             " times " + std::to_string(setting.times) + " records " + std::to_string(setting.records));
                TLogReading reading;
                reading.Codec = &TextCodec::Windows1252();
                reading.TimePattern = &pattern;
                reading.AutoFields = setting.autoFields;
                reading.Times = setting.times;
                reading.Records = setting.records;
                std::unique_ptr<TLogFile> read[2];
                std::vector<uint32_t> counts[2];
                for (int k = 0; k < 2; ++k) {
                    TLogFileInfo info(types);
                    info.SetFileId(static_cast<UChar>(u'A' + k));
                    info.SetFileName(FromUtf8(dir.Write(k == 0 ? "lf.log" : "crlf.log", k == 0 ? lf : crlf)));
                    UString error;
                    read[k] = TLogFile::Read(info, false, reading, counts[k], error);
                    ASSERT_TRUE(error.empty());
                }
                const TLogFile &made = *read[0], &after = *read[1];
                // The line type counts its lines by their text or level alike.
                EXPECT_EQ(counts[0], counts[1]);
                ASSERT_EQ(made.lines.size(), after.lines.size());
                EXPECT_EQ(made.layout, after.layout);
                EXPECT_EQ(made.timeReader != nullptr, setting.times);
                if (made.timeReader) {
                    EXPECT_EQ(made.timeReader->Family(), after.timeReader->Family());
                }
                ASSERT_EQ(made.times.size(), after.times.size());
                for (size_t i = 0; i < made.times.size(); ++i) ASSERT_EQ(made.times[i], after.times[i]) << i;
                ASSERT_EQ(NotedLevels(made), NotedLevels(after));
                ASSERT_EQ(InRecords(made), InRecords(after));
                if (setting.autoFields) {
                    // Without a line type that looks at levels they are noted when first asked for:
                    // the same times, and then the same levels.
                    TLineTypeList steps({u"Steps=step"});
                    TLogFileInfo info(steps);
                    info.SetFileId(u'C');
                    info.SetFileName(dir.UFile("lf.log"));
                    std::vector<uint32_t> counts;
                    UString error;
                    const std::unique_ptr<TLogFile> later = TLogFile::Read(info, false, reading, counts, error);
                    ASSERT_EQ(later->lines.size(), made.lines.size());
                    ASSERT_EQ(later->times.size(), made.times.size());
                    for (size_t i = 0; i < made.times.size(); ++i) ASSERT_EQ(later->times[i], made.times[i]) << i;
                    // The levels of JSON and logfmt lines come with their times.
                    const bool keyedLayout = made.layout.kind == ELayout::Json || made.layout.kind == ELayout::Logfmt;
                    EXPECT_EQ(later->LevelsNoted(), keyedLayout && setting.times);
                    if (!later->LevelsNoted()) {
                        EXPECT_EQ(NotedLevels(*later), std::vector<int>(later->lines.size(), -1));
                        EXPECT_EQ(later->NoteLevels(), made.layout.kind != ELayout::None);
                    }
                    EXPECT_FALSE(later->NoteLevels());
                    ASSERT_EQ(NotedLevels(*later), NotedLevels(made));
                }
                // The readings found something to compare.
                // JSON lines keep their time under a key, which only their layout knows.
                const bool stamped = std::string(name) != "plain";
                const bool keyed = std::string(name) == "json";
                EXPECT_EQ(setting.times && stamped && (setting.autoFields || !keyed),
                          std::any_of(made.times.begin(), made.times.end(), [](TTimeValue t) { return t != 0; }));
                const std::vector<int> levels = NotedLevels(made);
                EXPECT_EQ(setting.autoFields && stamped, std::any_of(levels.begin(), levels.end(), [](int l) { return l > 0; }));
            }
        }
}

} // namespace
