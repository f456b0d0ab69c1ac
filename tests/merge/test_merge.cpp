// Runs the built mirvan-merge program on real files and checks what it prints.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestUtil.h"

using namespace mirvan;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

class MergeTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string program;

    void SetUp() override {
        // A copy of the program in a folder of its own, so that its default configuration is ours.
        std::filesystem::create_directories(dir.File("bin"));
        const std::filesystem::path built(FromUtf8(test::BuildTreePath(MIRVAN_MERGE_PATH)));
        program = dir.File("bin/" + ToUtf8(built.filename().u16string()));
        std::filesystem::copy_file(built, FromUtf8(program));
        dir.Write("bin/Mirvan.ini",
                  "[HighlightingColors]\n\"a\"=0000FF\n\"b\"=00FF00\n"
                  "[LineTypes]\nErr=ERROR\nWarn=WARN\n"
                  "[LineView]\nColumnCount=4\nSeparator=;\nHeaders=#;F;L;Time;Text\n");
        dir.Write("b.log", "10:02;ERROR disk full\n10:04;WARN slow\n10:06;INFO done\n");
        dir.Write("A.log", "10:01;INFO start\n10:03;ERROR timeout\n10:05;WARN retry\n");
    }

    Result Run(const std::string& args) {
        Result r;
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
#ifdef _WIN32
        const std::string cmd = "cd /d \"" + dir.Path() + "\" && \"" + program + "\" " + args + " > \"" + out +
                                "\" 2> \"" + err + "\"";
        r.status = _wsystem(reinterpret_cast<const wchar_t*>(FromUtf8(cmd).c_str()));
#else
        const std::string cmd = "cd '" + dir.Path() + "' && '" + program + "' " + args + " > '" + out + "' 2> '" + err + "'";
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        r.out = test::ReadAll(out);
        r.err = test::ReadAll(err);
        return r;
    }
};

} // namespace

TEST_F(MergeTest, InterleavesFilesByTheirFirstField) {
    const Result r = Run("--order 3 --sort 1 b.log A.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "A\t10:01;INFO start\nB\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\n"
              "B\t10:04;WARN slow\nA\t10:05;WARN retry\nB\t10:06;INFO done\n");
    // In the configured order (file, line, ...) the files follow each other.
    EXPECT_EQ(Run("b.log A.log").out.substr(0, 20), "A\t10:01;INFO start\nA");
}

// Without --sort the first three view columns form the key: a leading time column interleaves
// the files, and the third column still orders lines that agree on the first two.
TEST_F(MergeTest, WithoutSortTheFirstThreeViewColumnsFormTheKey) {
    dir.Write("c.log", "10:00;b\n10:00;a\n09:00;c\n");
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"--order 3 b.log A.log",
         "A\t10:01;INFO start\nB\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\n"
         "B\t10:04;WARN slow\nA\t10:05;WARN retry\nB\t10:06;INFO done\n"},
        {"--order 3,1,4 c.log", "A\t09:00;c\nA\t10:00;a\nA\t10:00;b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// The sort columns compare one after the other, as sort -k1,1 -k2,2 orders the lines: not glued
// together, a text before those it begins, an empty field (a TAB-indented line) first.
TEST_F(MergeTest, SortColumnsCompareInTurn) {
    dir.Write("bin/tabs.ini", "[LineView]\nColumnCount=4\nSeparator=\\09\n");
    dir.Write("t.log", "ab\tc\tx\na\tbd\ty\n\tat Foo.bar\na1\tb\n");
    const Result r = Run("+Cfg:tabs.ini --order 3,4 --sort 2 t.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\t\tat Foo.bar\nA\ta\tbd\ty\nA\ta1\tb\nA\tab\tc\tx\n");
}

TEST_F(MergeTest, ColumnsAsTheGridShowsThem) {
    const Result r = Run("--columns --order 3,2 --sort 1 A.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Time\tL\tF\tText\n10:01\t1\tA\tINFO start\n10:03\t2\tA\tERROR timeout\n10:05\t3\tA\tWARN retry\n");
}

TEST_F(MergeTest, MarkedAndHiddenRulesInBothModes) {
    EXPECT_EQ(Run("--order 3 --sort 1 --mark ERROR --hide WARN A.log b.log").out,
              "A\t10:01;INFO start\nB\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\nB\t10:06;INFO done\n");
    EXPECT_EQ(Run("--filter --order 3 --sort 1 --mark ERROR --hide WARN A.log b.log").out,
              "B\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\n");
    // Not on a terminal: no colour unless asked for always.
    EXPECT_EQ(Run("--colour --mark ERROR A.log").out.find('\x1b'), std::string::npos);
    const std::string painted = Run("--colour=always --mark ERROR A.log").out;
    EXPECT_NE(painted.find("\x1b[30;48;2;255;0;0mA\t10:03;ERROR timeout\x1b[0m\n"), std::string::npos) << painted;
}

TEST_F(MergeTest, SearchHitsAndCounts) {
    EXPECT_EQ(Run("--order 3 --sort 1 --search ERROR A.log b.log").out, "B1\nA2\n");
    EXPECT_EQ(Run("--search nothing A.log").out, "");
    const Result r = Run("--counts --mark ERROR --rule o A.log b.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tErr\tWarn\n"
                     "A\tA.log\t3\t1\t1\n"
                     "B\tb.log\t3\t1\t1\n"
                     "ERROR\t2\n"
                     "o\t3\n");
}

TEST_F(MergeTest, ConfigurationArgument) {
    dir.Write("bin/conf/other.ini", "[LineView]\nColumnCount=2\nSeparator=;\nSeparatorSubstitute=\" | \"\n");
    EXPECT_EQ(Run("+Cfg:conf/other.ini --columns --sort 0 A.log").out,
              "File\tLine\nA\t1 | 10:01 | INFO start\nA\t2 | 10:03 | ERROR timeout\nA\t3 | 10:05 | WARN retry\n");
    // A value that names no file leaves the default configuration.
    EXPECT_EQ(Run("+Cfg:missing.ini --columns --sort 0 A.log").out.substr(0, 16), "F\tL\tTime\tText\nA\t");
}

// A compressed file prints as its text; one cut short prints the lines before the cut and names
// the fault.
TEST_F(MergeTest, CompressedFilesPrintTheirText) {
    const std::string gz(
        "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\x33\x34\xB0\x32\x30\xB2\x76\x0D\x0A\xF2\x0F\x52\x48\xC9"
        "\x2C\xCE\x56\x48\x2B\xCD\xC9\xE1\x32\x04\x8A\x9A\x58\x87\x3B\x06\xF9\x29\x14\xE7\xE4\x97\x83\xF9"
        "\x66\xD6\x9E\x7E\x6E\xFE\x0A\x29\xF9\x79\xA9\x5C\x00\x25\x2F\x3D\xBC\x36\x00\x00\x00",
        69);
    dir.Write("b.log.gz", gz);
    // Two members: the text twice.
    dir.Write("twice.gz", gz + gz);
    Result r = Run("--order 3 --sort 1 b.log.gz A.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "A\t10:01;INFO start\nB\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\n"
              "B\t10:04;WARN slow\nA\t10:05;WARN retry\nB\t10:06;INFO done\n");
    EXPECT_EQ(Run("--order 3 --sort 1 twice.gz").out.substr(0, 48), "A\t10:02;ERROR disk full\nA\t10:02;ERROR disk full\n");
    // The end of the data is missing: as a file that can't be read whole, it is reported; its
    // whole lines before the fault are merged with the other file.
    dir.Write("cut.gz", gz.substr(0, 50));
    r = Run("--order 3 --sort 1 cut.gz A.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mirvan-merge: 1 file(s) could not be read:\n  Cannot read file \"cut.gz\". Unexpected end of gzip data.\n");
    EXPECT_EQ(r.out, "A\t10:01;INFO start\nB\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\nB\t10:04;WARN slow\n"
                     "A\t10:05;WARN retry\n");
#ifndef _WIN32
    // The whole lines before the fault are kept and shown.
    std::string text;
    for (int i = 1; i <= 200000; ++i) text += "10:00;INFO line " + std::to_string(i) + "\n";
    dir.Write("t.log", text);
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && gzip -c t.log | head -c 300000 > long-cut.gz").c_str()), 0);
    r = Run("--sort 0 long-cut.gz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("long-cut.gz\". Unexpected end of gzip data."), std::string::npos) << r.err;
    ASSERT_GT(r.out.size(), 100000u);
    EXPECT_EQ(r.out.substr(0, 40), "A\t10:00;INFO line 1\nA\t10:00;INFO line 2\n");
    size_t lines = 0;
    for (const char c : r.out) lines += c == '\n';
    EXPECT_GT(lines, 50000u);
    EXPECT_EQ(r.out.substr(r.out.size() - 1), "\n");
    const size_t lastStart = r.out.rfind("A\t", r.out.size() - 2);
    EXPECT_EQ(r.out.substr(lastStart), "A\t10:00;INFO line " + std::to_string(lines) + "\n");
#endif
}

// Files that can't be read don't keep the others from being read and shown: every failure is
// named on standard error, together, and the exit status is 1.
TEST_F(MergeTest, FilesThatCantBeReadLeaveTheOthers) {
    Result r = Run("--counts nosuch.log A.log gone.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tErr\tWarn\nA\tA.log\t3\t1\t1\nB\tgone.log\nC\tnosuch.log\n");
    EXPECT_NE(r.err.find("mirvan-merge: 2 file(s) could not be read:\n  Cannot open file \"gone.log\"."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n  Cannot open file \"nosuch.log\"."), std::string::npos) << r.err;
    r = Run("--sort 0 nosuch.log A.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\t10:01;INFO start\nA\t10:03;ERROR timeout\nA\t10:05;WARN retry\n");
}

#ifndef _WIN32
// A folder gives its files that pass the file filter (a compressed name without its suffix);
// its sub-folders' files with --recursive. A rotated set, partly compressed, interleaves by time
// with its records kept together; a file that can't be read is reported, the others merged.
TEST_F(MergeTest, FolderAddsItsFilesThatPassTheFilter) {
    dir.Write("bin/folders.ini", "[General]\nFileFilter=Logs (*.log)|*.log\n"
                                 "[LineView]\nColumnCount=3\nSeparator=;\nTimeColumn=When\nRecords=1\n");
    dir.Write("logs/app.log", "2026-12-15 10:00:03 INFO c\n  detail c\n2026-12-15 10:00:05 INFO e\n");
    dir.Write("logs/yesterday", "2026-12-15 10:00:01 INFO a\n  detail a\n2026-12-15 10:00:04 INFO d\n");
    dir.Write("logs/old/app.2026-12-13.log", "2026-12-15 10:00:02 INFO b\n");
    dir.Write("logs/notes.txt", "2026-12-15 10:00:00 not a log\n");
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "/logs' && gzip -c yesterday > app.2026-12-14.log.gz && rm yesterday"
                           " && xz old/app.2026-12-13.log").c_str()), 0);
    const std::string a = "A\t2026-12-15 10:00:01 INFO a\nA\t  detail a\n";
    const std::string rest = "B\t2026-12-15 10:00:03 INFO c\nB\t  detail c\nA\t2026-12-15 10:00:04 INFO d\n"
                             "B\t2026-12-15 10:00:05 INFO e\n";
    Result r = Run("+Cfg:folders.ini --sort 1 logs");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, a + rest);
    r = Run("+Cfg:folders.ini --sort 1 --recursive logs");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, a + "C\t2026-12-15 10:00:02 INFO b\n" + rest);

    // A file that can't be read (a link to nothing) among readable ones.
    ASSERT_EQ(::symlink("missing.log", dir.File("logs/broken.log").c_str()), 0);
    r = Run("+Cfg:folders.ini --sort 1 logs");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, a + rest);
    EXPECT_NE(r.err.find("mirvan-merge: 1 file(s) could not be read:\n  Cannot open file \"logs/broken.log\"."),
              std::string::npos) << r.err;

    // Nothing to add: the folder says why.
    std::filesystem::create_directories(dir.File("empty"));
    dir.Write("texts/a.txt", "x\n");
    r = Run("+Cfg:folders.ini empty");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mirvan-merge: empty: the folder holds no file\n");
    r = Run("+Cfg:folders.ini texts");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mirvan-merge: texts: no file in the folder passes the file filter\n");
}
#endif

// Files in UTF-8, UTF-16 and the 8-bit code page print the same UTF-8, and rules and search
// find a text in each as its encoding writes it.
TEST_F(MergeTest, FilesOfEachEncodingPrintTheSameCharacters) {
    const auto utf16 = [](const std::string& utf8, bool bigEndian) {
        std::string out;
        for (const UChar c : FromUtf8(utf8)) {
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    dir.Write("u.log", "\xEF\xBB\xBF" "10:01;caf\xC3\xA9 \xE2\x82\xAC\n10:05;Stra\xC3\x9F" "e\n");
    dir.Write("v.log", "10:02;na\xC3\xAFve\n10:06;caf\xC3\xA9");
    dir.Write("w.log", "\xFF\xFE" + utf16("10:03;caf\xC3\xA9 \xE2\x86\x92 ok\r\n", false));
    dir.Write("x.log", utf16("10:04;caf\xC3\xA9\n", true));
    dir.Write("y.log", "10:00;caf\xE9 \x80\n");
    Result r = Run("--order 3 --sort 1 u.log v.log w.log x.log y.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "E\t10:00;caf\xC3\xA9 \xE2\x82\xAC\n"
                     "A\t10:01;caf\xC3\xA9 \xE2\x82\xAC\n"
                     "B\t10:02;na\xC3\xAFve\n"
                     "C\t10:03;caf\xC3\xA9 \xE2\x86\x92 ok\n"
                     "D\t10:04;caf\xC3\xA9\n"
                     "A\t10:05;Stra\xC3\x9F" "e\n"
                     "B\t10:06;caf\xC3\xA9\n");
    EXPECT_EQ(Run("--order 3 --sort 1 --search caf\xC3\xA9 u.log v.log w.log x.log y.log").out, "E1\nA1\nC1\nD1\nB2\n");
    EXPECT_EQ(Run("--order 3 --sort 1 --search \xE2\x86\x92 u.log w.log y.log").out, "B1\n");
    EXPECT_EQ(Run("--filter --order 3 --sort 1 --mark \xC3\x9F u.log v.log").out, "A\t10:05;Stra\xC3\x9F" "e\n");
    EXPECT_EQ(Run("--columns --order 3,4 --sort 1 w.log").out, "Time\tText\tF\tL\n10:03\tcaf\xC3\xA9 \xE2\x86\x92 ok\tA\t1\n");

    // "ansi" reads every file as 8-bit text, marks included.
    dir.Write("bin/conf/ansi.ini", "[LineView]\nColumnCount=4\nSeparator=;\nEncoding=ansi\n");
    r = Run("+Cfg:conf/ansi.ini u.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\t\xC3\xAF\xC2\xBB\xC2\xBF" "10:01;caf\xC3\x83\xC2\xA9 \xC3\xA2\xE2\x80\x9A\xC2\xAC\n"
                     "A\t10:05;Stra\xC3\x83\xC5\xB8" "e\n");
    EXPECT_EQ(Run("+Cfg:conf/ansi.ini --search caf\xC3\xA9 u.log").out, "");
}

// --columns writes a TAB or backslash of a field as \t or \\: a row has as many fields as the header.
TEST_F(MergeTest, ColumnsEscapeTabsAndBackslashes) {
    dir.Write("t.log", "10:07;a\tb\tc\\d\n");
    const Result r = Run("--columns t.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "F\tL\tTime\tText\nA\t1\t10:07\ta\\tb\\tc\\\\d\n");
}

TEST_F(MergeTest, FailuresAndUsage) {
    Result r = Run("A.log missing.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\t10:01;INFO start\nA\t10:03;ERROR timeout\nA\t10:05;WARN retry\n");
    EXPECT_NE(r.err.find("missing.log"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(test::MissingFileReason()), std::string::npos) << r.err;

    for (const char* args : {"", "--bogus A.log", "--order 9 A.log", "--order 3,3 A.log", "--sort 5 A.log",
                             "--sort x A.log", "--mark"}) {
        SCOPED_TRACE(args);
        r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("mirvan-merge"), std::string::npos);
    }
    r = Run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: mirvan-merge"), std::string::npos);
    EXPECT_EQ(Run("--version").out, "Mirvan mirvan-merge V1.00.00\n");
}

// A blank-separated log: runs of blanks end a field once, and rules, search and counts look at
// the line as written, so that a phrase across fields and the last column's blanks is found.
TEST_F(MergeTest, BlankSeparatedLogsWithMergedSeparatorsAndFindingInTheLine) {
    dir.Write("bin/blanks.ini",
              "[LineTypes]\nsshd=\\20sshd[\n[LineView]\nColumnCount=6\nSeparator=\\20\nSeparatorSubstitute=\"_\"\n"
              "MergeSeparators=1\nFindInLine=1\nHeaders=#;F;L;Month;Day;Time;Text\n");
    dir.Write("sys.log", "Jul 10 10:00:00 cron[9]:   job  done\n"
                         "  Jul  1 09:00:55 sshd[7]: Cannot open channel  \n"
                         "Jul  1 09:00:56 sshd[7]: Cannot\n");
    const std::string cfg = "+Cfg:blanks.ini ";
    Result r = Run(cfg + "--columns --order 5,3,4 --sort 1 sys.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Time\tMonth\tDay\tF\tL\tText\n"
                     "09:00:55\tJul\t1\tA\t2\tsshd[7]:_Cannot_open_channel\n"
                     "09:00:56\tJul\t1\tA\t3\tsshd[7]:_Cannot\n"
                     "10:00:00\tJul\t10\tA\t1\tcron[9]:___job__done\n");
    // The lines as written, whatever the columns show.
    EXPECT_EQ(Run(cfg + "--order 5 --sort 1 --filter --mark \"1 09:00\" sys.log").out,
              "A\t  Jul  1 09:00:55 sshd[7]: Cannot open channel  \n"
              "A\tJul  1 09:00:56 sshd[7]: Cannot\n");
    EXPECT_EQ(Run(cfg + "--hide \"Cannot open channel\" --sort 0 sys.log").out,
              "A\tJul 10 10:00:00 cron[9]:   job  done\nA\tJul  1 09:00:56 sshd[7]: Cannot\n");
    EXPECT_EQ(Run(cfg + "--sort 0 --search \"]:   job\" sys.log").out, "A1\n");
    EXPECT_EQ(Run(cfg + "--sort 0 --search \"Cannot_open\" sys.log").out, "");
    r = Run(cfg + "--counts --rule \"55 sshd\" --rule \"channel  \" --rule A00000003 sys.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tsshd\n"
                     "A\tsys.log\t3\t2\n"
                     "55 sshd\t1\n"
                     "channel  \t1\n"
                     "A00000003\t1\n");

    // Without the keys: empty columns where blanks repeat, and the rules look column by column.
    dir.Write("bin/plain.ini", "[LineView]\nColumnCount=6\nSeparator=\\20\nSeparatorSubstitute=\"_\"\n");
    EXPECT_EQ(Run("+Cfg:plain.ini --columns --order 3,4,5 --sort 0 sys.log").out,
              "A\tB\tC\tFile\tLine\tD\n"
              "Jul\t10\t10:00:00\tA\t1\tcron[9]:___job__done\n"
              "\t\tJul\tA\t2\t_1_09:00:55_sshd[7]:_Cannot_open_channel__\n"
              "Jul\t\t1\tA\t3\t09:00:56_sshd[7]:_Cannot\n");
    EXPECT_EQ(Run("+Cfg:plain.ini --sort 0 --filter --mark \"1 09:00\" sys.log").out, "");
}

// The example configurations for real logs, on their example logs.
TEST_F(MergeTest, ExampleConfigurationsForRealLogs) {
    const std::string examples = test::BuildTreePath(MIRVAN_EXAMPLES_DIR "/real-logs/");
    for (const char* log : {"syslog.log", "hadoop.log", "spark.log"})
        std::filesystem::copy_file(FromUtf8(examples + log), FromUtf8(dir.File(log)));
    const std::string syslogCfg = "+Cfg:\"" + examples + "syslog.ini\" ";
    const std::string syslog = " syslog.log";
    Result r = Run(syslogCfg + "--columns --sort 0 --filter --mark \"Failed password for invalid\"" + syslog);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "File\tLine\tMonth\tDay\tTime\tHost\tProcess\tMessage\n"
                     "A\t4\tJul\t1\t09:03:17\tweb1\tsshd[901]:\tFailed password for invalid user admin from 203.0.113.9 port 40112 ssh2\n"
                     "A\t5\tJul\t1\t09:03:19\tweb1\tsshd[901]:\tFailed password for invalid user admin from 203.0.113.9 port 40112 ssh2\n");
    EXPECT_EQ(Run(syslogCfg + "--sort 0 --search \"Cannot open channel\"" + syslog).out, "A10\n");

    const std::string javaCfg = "+Cfg:\"" + examples + "java.ini\" ";
    const std::string java = " hadoop.log spark.log";
    r = Run(javaCfg + "--columns --order 3,4 --sort 2 --filter --mark \" ERROR \"" + java);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Date\tTime\tFile\tLine\tLevel\tThread\tLogger\tMessage\n"
                     "2015-10-18\t18:03:33,748\tA\t9\tERROR\t[RMCommunicator]\t"
                     "org.apache.hadoop.mapreduce.v2.app.rm.RMContainerAllocator:\tERROR IN CONTACTING RM.\n"
                     "2015-10-18\t18:03:35,870\tB\t4\tERROR\t[Executor\ttask\tlaunch worker-0] "
                     "org.apache.spark.executor.Executor: Exception in task 0.0 in stage 1.0 (TID 4)\n");
    r = Run(javaCfg + "--counts --rule \"Retrying connect to server\"" + java);
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tErrors\tWarnings\tInfo\n"
                     "A\thadoop.log\t13\t1\t2\t8\n"
                     "B\tspark.log\t5\t1\t1\t3\n"
                     "Retrying connect to server\t2\n");
}

// With a time column, files of different time-stamp formats interleave by time; lines without a
// time stamp show an empty time and sort before the others.
TEST_F(MergeTest, TimeColumnInterleavesFilesOfDifferentFormats) {
    dir.Write("bin/Mirvan.ini", "[LineView]\nColumnCount=3\nSeparator=;\nHeaders=#;F;L;Text\nTimeColumn=When\n");
    dir.Write("hadoop.log",
              "2015-10-18 18:01:47,978 INFO start\njava.lang.Exception: boom\n    at Foo.bar(Foo.java:1)\n"
              "2015-10-18 18:01:50,000 INFO end\n");
    dir.Write("apache.log", "[Sun Oct 18 18:01:48 2015] [error] denied\n[Sun Oct 18 18:01:51 2015] [notice] done\n");
    dir.Write("hdfs.log", "151018 180149 148 INFO dfs.DataNode: served\n");
    dir.Write("spark.log", "15/10/18 18:01:47 INFO SecurityManager\n");
    dir.Write("access.log", "1.2.3.4 - - [18/Oct/2015:18:01:49 +0000] \"GET /\" 200\n");
    const std::string files = " hadoop.log apache.log hdfs.log spark.log access.log";
    {
        // The zone of the access log's stamp is converted to local time.
        test::ScopedEnv utc("TZ", "UTC0");
        const Result r = Run("--columns --sort 1" + files);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "When\tF\tL\tText\n"
                  "\tC\t2\tjava.lang.Exception: boom\n"
                  "\tC\t3\t    at Foo.bar(Foo.java:1)\n"
                  "2015-10-18 18:01:47.000\tE\t1\t15/10/18 18:01:47 INFO SecurityManager\n"
                  "2015-10-18 18:01:47.978\tC\t1\t2015-10-18 18:01:47,978 INFO start\n"
                  "2015-10-18 18:01:48.000\tB\t1\t[Sun Oct 18 18:01:48 2015] [error] denied\n"
                  "2015-10-18 18:01:49.000\tA\t1\t1.2.3.4 - - [18/Oct/2015:18:01:49 +0000] \"GET /\" 200\n"
                  "2015-10-18 18:01:49.000\tD\t1\t151018 180149 148 INFO dfs.DataNode: served\n"
                  "2015-10-18 18:01:50.000\tC\t4\t2015-10-18 18:01:50,000 INFO end\n"
                  "2015-10-18 18:01:51.000\tB\t2\t[Sun Oct 18 18:01:51 2015] [notice] done\n");

        // The time column's id (4) in --order: by file, then by time.
        const Result byFile = Run("--order 1,4 --sort 2" + files);
        EXPECT_EQ(byFile.status, 0) << byFile.err;
        EXPECT_EQ(byFile.out,
                  "A\t1.2.3.4 - - [18/Oct/2015:18:01:49 +0000] \"GET /\" 200\n"
                  "B\t[Sun Oct 18 18:01:48 2015] [error] denied\n"
                  "B\t[Sun Oct 18 18:01:51 2015] [notice] done\n"
                  "C\tjava.lang.Exception: boom\n"
                  "C\t    at Foo.bar(Foo.java:1)\n"
                  "C\t2015-10-18 18:01:47,978 INFO start\n"
                  "C\t2015-10-18 18:01:50,000 INFO end\n"
                  "D\t151018 180149 148 INFO dfs.DataNode: served\n"
                  "E\t15/10/18 18:01:47 INFO SecurityManager\n");
        EXPECT_NE(Run("--order 5" + files).status, 0);
    }
    {
        test::ScopedEnv east("TZ", "XST-3");
        const Result r = Run("--columns --order 1,2,4 --sort 1 access.log");
        EXPECT_EQ(r.out, "F\tL\tWhen\tText\nA\t1\t2015-10-18 21:01:49.000\t1.2.3.4 - - [18/Oct/2015:18:01:49 +0000] "
                         "\"GET /\" 200\n");
    }
    // A configured pattern takes the place of recognition.
    dir.Write("bin/Mirvan.ini",
              "[LineView]\nColumnCount=3\nSeparator=;\nTimeColumn=When\nTimeFormat=%y%m%d %H%M%S\n");
    EXPECT_EQ(Run("--columns --sort 1 hdfs.log spark.log").out,
              "When\tFile\tLine\tA\n\tB\t1\t15/10/18 18:01:47 INFO SecurityManager\n"
              "2015-10-18 18:01:49.000\tA\t1\t151018 180149 148 INFO dfs.DataNode: served\n");
}

// --histogram: the shown lines per time bucket and per rule, in both modes, lines without a time
// apart; stray times at the edges; the buckets chosen for 200 of them by default.
TEST_F(MergeTest, HistogramOfTheShownLines) {
    dir.Write("bin/Mirvan.ini", "[LineView]\nColumnCount=3\nSeparator=;\nTimeColumn=When\n");
    dir.Write("a.log",
              "2015-10-18 18:00:10,000 ERROR disk\n2015-10-18 18:00:50,000 INFO ok\n"
              "2015-10-18 18:01:20,000 WARN slow\n    at x ERROR\n");
    dir.Write("b.log", "[Sun Oct 18 18:03:05 2015] ERROR denied\n[Sun Oct 18 18:02:59 2015] WARN late\n");
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"--histogram=1m --mark ERROR --hide WARN",
         "Start\tTotal\tERROR\tWARN\n"
         "2015-10-18 18:00:00.000\t2\t1\t0\n"
         "2015-10-18 18:01:00.000\t0\t0\t0\n"
         "2015-10-18 18:02:00.000\t0\t0\t0\n"
         "2015-10-18 18:03:00.000\t1\t1\t0\n"
         "no time\t1\t1\t0\n"},
        {"--histogram=1m --mark ERROR --rule WARN",
         "Start\tTotal\tERROR\tWARN\n"
         "2015-10-18 18:00:00.000\t2\t1\t0\n"
         "2015-10-18 18:01:00.000\t1\t0\t1\n"
         "2015-10-18 18:02:00.000\t1\t0\t1\n"
         "2015-10-18 18:03:00.000\t1\t1\t0\n"
         "no time\t1\t1\t0\n"},
        {"--histogram=1m --filter --mark ERROR --hide INFO",
         "Start\tTotal\tERROR\tINFO\n"
         "2015-10-18 18:00:00.000\t1\t1\t0\n"
         "2015-10-18 18:01:00.000\t0\t0\t0\n"
         "2015-10-18 18:02:00.000\t0\t0\t0\n"
         "2015-10-18 18:03:00.000\t1\t1\t0\n"
         "no time\t1\t1\t0\n"},
        {"--histogram=2m --sort 0",
         "Start\tTotal\n2015-10-18 18:00:00.000\t3\n2015-10-18 18:02:00.000\t2\nno time\t1\n"},
        {"--histogram=1d", "Start\tTotal\n2015-10-18 00:00:00.000\t5\nno time\t1\n"},
        {"--histogram=1mo", "Start\tTotal\n2015-10-01 00:00:00.000\t5\nno time\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(std::string(c.args) + " a.log b.log");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // 300 lines 24 seconds apart and a stamp of 1970: a bucket of a minute, 120 of them.
    std::string lines = "1970-01-01 00:00:00,000 ERROR early\n";
    for (int i = 0; i < 300; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "2015-10-18 %02d:%02d:%02d,000 %s\n", 18 + i * 24 / 3600, i * 24 / 60 % 60,
                      i * 24 % 60, i % 3 == 0 ? "ERROR" : "ok");
        lines += buf;
    }
    dir.Write("c.log", lines);
    Result r = Run("--histogram --mark ERROR c.log");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(rows.size(), 122u) << r.out;
    EXPECT_EQ(rows[0], "Start\tTotal\tERROR");
    EXPECT_EQ(rows[1], "before\t1\t1");
    EXPECT_EQ(rows[2], "2015-10-18 18:00:00.000\t3\t1");
    EXPECT_EQ(rows[3], "2015-10-18 18:01:00.000\t2\t1");
    EXPECT_EQ(rows[121], "2015-10-18 19:59:00.000\t2\t0");

    // A line at a bucket's start counts in that bucket, not in the one before, whether the lines
    // stand in the order of their times or not.
    dir.Write("edges.log", "2015-10-18 10:00:00,000 a\n2015-10-18 10:30:00,000 b\n2015-10-18 11:00:00,000 c\n");
    for (const char* args : {"--histogram=1h --sort 0 edges.log", "--histogram=1h edges.log"}) {
        SCOPED_TRACE(args);
        r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Start\tTotal\n2015-10-18 10:00:00.000\t2\n2015-10-18 11:00:00.000\t1\n");
    }

    // Bad buckets and options, a bucket too narrow for the range, no time column.
    for (const char* args : {"--histogram=5x c.log", "--histogram=0s c.log", "--histogram=1.5h c.log",
                             "--histogram --follow c.log", "--histogram --counts c.log", "--histogram=1ms c.log",
                             "--histogram --search ERROR c.log"}) {
        SCOPED_TRACE(args);
        r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("mirvan-merge: "), std::string::npos);
    }
    dir.Write("bin/Mirvan.ini", "[LineView]\nColumnCount=3\nSeparator=;\n");
    r = Run("--histogram c.log");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("time column"), std::string::npos) << r.err;
    EXPECT_NE(Run("--help").out.find("--histogram[=BUCKET]"), std::string::npos);
}

// -i and -E apply to every rule and search text, as grep's flags do; an invalid pattern is bad
// usage, named with the engine's message.
TEST_F(MergeTest, IgnoreCaseAndRegularExpressions) {
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"--order 3 --sort 1 --search error A.log b.log", 0, "", ""},
        {"--order 3 --sort 1 -i --search error A.log b.log", 0, "B1\nA2\n", ""},
        {"--order 3 --sort 1 --ignore-case --search \"error|warn\" A.log b.log", 0, "", ""},
        {"--order 3 --sort 1 -i -E --search \"error|warn\" A.log b.log", 0, "B1\nA2\nB2\nA3\n", ""},
        {"--order 3 --sort 1 --regex --search \"^(ERROR|INFO) [a-z]+$\" A.log b.log", 0, "A1\nA2\nB3\n", ""},
        {"--filter --order 3 --sort 1 -E --mark \"ERROR (disk|net)\" --mark \"st.rt\" A.log b.log", 0,
         "A\t10:01;INFO start\nB\t10:02;ERROR disk full\n", ""},
        {"--order 3 --sort 1 -i --hide info --hide Warn A.log b.log", 0,
         "B\t10:02;ERROR disk full\nA\t10:03;ERROR timeout\n", ""},
        {"-E --counts --rule \"r.*t\" --rule O A.log", 0, nullptr, ""},
        {"-E --mark ERROR --hide \"WARN(\" A.log", 2, "", "invalid regular expression 'WARN(': missing )"},
        {"-E --search \"[a-\" A.log", 2, "", "invalid regular expression '[a-': missing ]"},
        {"--search \"WARN(\" A.log", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out) {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_NE(Run("-E --counts --rule \"r.*t\" --rule O A.log").out.find("r.*t\t2\nO\t2\n"), std::string::npos);
}
