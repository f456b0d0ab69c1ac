// Runs the built mirvan-merge program on real files and checks what it prints.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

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

TEST_F(MergeTest, FailuresAndUsage) {
    Result r = Run("A.log missing.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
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
