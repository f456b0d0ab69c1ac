// mirvan-merge --follow: the built program runs as a child on real files while the test appends
// to them, truncates and replaces them, and then stops it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

using namespace mirvan;

namespace {

// The longest wait for something the program is expected to do.
constexpr auto kPatience = std::chrono::seconds(10);

class MergeFollowTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string program;
    pid_t child = -1;
    int outPipe = -1;  // the reading end of the program's output, when it writes to a pipe

    void SetUp() override {
        std::filesystem::create_directories(dir.File("bin"));
        program = dir.File("bin/mirvan-merge");
        std::filesystem::copy_file(MIRVAN_MERGE_PATH, program);
        dir.Write("bin/Mirvan.ini", "[HighlightingColors]\n\"a\"=0000FF\n"
                                    "[LineView]\nColumnCount=4\nSeparator=;\nHeaders=#;F;L;Time;Text\n");
    }

    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (outPipe >= 0) ::close(outPipe);
    }

    // Starts the program in the test's folder; its output goes to out.txt, or to a pipe.
    void Start(const std::vector<std::string>& aArgs, bool aToPipe = false) {
        int fds[2] = {-1, -1};
        if (aToPipe) {
            ASSERT_EQ(::pipe(fds), 0);
        }
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
        // Nothing of an earlier run may pass for this one's output.
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int o = aToPipe ? fds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.Path().c_str()) != 0)
                ::_exit(120);
            if (aToPipe) ::close(fds[0]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : aArgs) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(123);
        }
        if (aToPipe) {
            ::close(fds[1]);
            outPipe = fds[0];
            // Read without blocking, so that waiting for the output stays bounded.
            ::fcntl(outPipe, F_SETFL, ::fcntl(outPipe, F_GETFL) | O_NONBLOCK);
        }
    }

    std::string Out() const { return test::ReadAll(dir.File("out.txt")); }
    std::string Err() const { return test::ReadAll(dir.File("err.txt")); }

    // Waits until the condition holds, at most kPatience.
    static bool WaitFor(const std::function<bool()>& aCondition) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!aCondition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Waits until the output is aExpected.
    void ExpectOutput(const std::string& aExpected) {
        EXPECT_TRUE(WaitFor([&] { return Out() == aExpected; })) << "output:\n" << Out() << "\nerrors:\n" << Err();
    }

    // Waits for the program to end; returns its exit status, -1 when it did not end by itself.
    int Finish() {
        int raw = 0;
        const bool ended = WaitFor([&] { return ::waitpid(child, &raw, WNOHANG) == child; });
        if (!ended) {
            ADD_FAILURE() << "mirvan-merge did not end";
            return -1;
        }
        child = -1;
        if (WIFSIGNALED(raw)) ADD_FAILURE() << "mirvan-merge ended by signal " << WTERMSIG(raw);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    void Append(const std::string& aName, const std::string& aBytes) {
        std::ofstream out(dir.File(aName), std::ios::binary | std::ios::app);
        out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
        ASSERT_TRUE(out.good());
    }

    // Makes sure the program has looked at every file since now: a line appended to aName (of
    // file id aId) is waited for in the output, twice, as each look goes over all the files.
    void LetEveryFileBeRead(const std::string& aName, const std::string& aId, std::string& aExpected) {
        for (int i = 0; i < 2; ++i) {
            Append(aName, "0;tick\n");
            aExpected += aId + "\t0;tick\n";
            ExpectOutput(aExpected);
        }
    }
};

} // namespace

// New lines go through the rules as the loaded ones do, in every form of the view; a line is
// printed only once its line end is there, and line numbers go on from the loaded lines.
TEST_F(MergeFollowTest, AppendedLinesInTheFormOfTheView) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string view;      // the view of the loaded lines
        std::string appended;  // what the appended lines add to it
    } cases[] = {
        {"lines", {"--mark", "ERROR", "--hide", "WARN"},
         "A\t1;INFO start\nA\t2;ERROR timeout\nB\t1;INFO other\n",
         "A\t3;half line\nA\t5;ERROR again\n"},
        {"filter", {"--filter", "--mark", "ERROR", "--hide", "WARN", "--rule", "half"},
         "A\t2;ERROR timeout\n",
         "A\t3;half line\nA\t5;ERROR again\n"},
        {"columns", {"--columns", "--hide", "WARN"},
         "F\tL\tTime\tText\nA\t1\t1\tINFO start\nA\t2\t2\tERROR timeout\nB\t1\t1\tINFO other\n",
         "A\t3\t3\thalf line\nA\t5\t5\tERROR again\n"},
        {"colour", {"--colour=always", "--mark", "ERROR", "--hide", "WARN"},
         "A\t1;INFO start\n\x1b[30;48;2;255;0;0mA\t2;ERROR timeout\x1b[0m\nB\t1;INFO other\n",
         "A\t3;half line\n\x1b[30;48;2;255;0;0mA\t5;ERROR again\x1b[0m\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A's last line has no line end yet: it is not part of the view.
        dir.Write("A.log", "1;INFO start\n2;ERROR timeout\n3;half");
        dir.Write("b.log", "1;INFO other\n");
        std::vector<std::string> args = c.args;
        for (const char* a : {"--follow", "A.log", "b.log"}) args.push_back(a);
        Start(args);
        ExpectOutput(c.view);

        // B's partial line is there before A's new lines: once they are out, it has been read.
        Append("b.log", "2;");
        Append("A.log", " line\r\n4;WARN slow\n5;ERROR again\n6;INFO ");
        ExpectOutput(c.view + c.appended);
        // Its end arrives: now it counts, as the rest of A's line does.
        Append("b.log", "ERROR late\n");
        Append("A.log", "done\n");
        const std::string late = std::string(c.name) == "columns" ? "B\t2\t2\tERROR late\n"
                                 : std::string(c.name) == "colour"
                                     ? "\x1b[30;48;2;255;0;0mB\t2;ERROR late\x1b[0m\n"
                                     : "B\t2;ERROR late\n";
        const std::string done = std::string(c.name) == "filter"    ? ""
                                 : std::string(c.name) == "columns" ? "A\t6\t6\tINFO done\n"
                                                                    : "A\t6;INFO done\n";
        EXPECT_TRUE(WaitFor([&] {
            const std::string out = Out();
            return out == c.view + c.appended + late + done || out == c.view + c.appended + done + late;
        })) << Out();
        ::kill(child, SIGTERM);
        EXPECT_EQ(Finish(), 0);
        EXPECT_EQ(Err(), "");
    }
}

TEST_F(MergeFollowTest, TruncatedOrReplacedFileIsReadFromItsStart) {
    dir.Write("A.log", "1;one\n2;two\n");
    dir.Write("b.log", "1;bee\n");
    Start({"--follow", "--columns", "A.log", "b.log"});
    std::string expected = "F\tL\tTime\tText\nA\t1\t1\tone\nA\t2\t2\ttwo\nB\t1\t1\tbee\n";
    ExpectOutput(expected);

    // Shorter than what was read: line numbers begin at 1 again.
    dir.Write("A.log", "3;three\n");
    expected += "A\t1\t3\tthree\n";
    ExpectOutput(expected);
    EXPECT_EQ(Err(), "mirvan-merge: A.log was truncated; reading it from its start\n");

    // Another file under the name, longer than the old one: all of it is new.
    dir.Write("new.log", "4;four\n5;five and more\n");
    std::filesystem::rename(dir.File("new.log"), dir.File("b.log"));
    expected += "B\t1\t4\tfour\nB\t2\t5\tfive and more\n";
    ExpectOutput(expected);
    EXPECT_EQ(Err(), "mirvan-merge: A.log was truncated; reading it from its start\n"
                     "mirvan-merge: b.log was replaced; reading it from its start\n");

    // And it is followed as any other.
    Append("b.log", "6;six\n");
    expected += "B\t3\t6\tsix\n";
    ExpectOutput(expected);

    // Taken for 8-bit text while it was ASCII, A turns out to be UTF-8: read again as such.
    Append("A.log", "7;caf\xC3\xA9\n");
    expected += "A\t1\t3\tthree\nA\t2\t7\tcaf\xC3\xA9\n";
    ExpectOutput(expected);
    EXPECT_NE(Err().find("mirvan-merge: A.log holds UTF-8 text; reading it from its start\n"), std::string::npos) << Err();
    ::kill(child, SIGINT);
    EXPECT_EQ(Finish(), 0);
}

// Appended text is read in the encoding the file was read in at the start: UTF-16 bytes that
// arrive split inside a character wait for the rest, and a file read from its start again skips
// its mark.
TEST_F(MergeFollowTest, AppendedTextInTheFileEncoding) {
    const auto le = [](const std::string& ascii) {
        std::string out;
        for (const char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    dir.Write("A.log", "\xFF\xFE" + le("1;caf") + "\xE9" + std::string(1, '\0') + le("\n"));
    dir.Write("b.log", "\xEF\xBB\xBF" "1;na\xC3\xAFve\n");
    Start({"--follow", "--mark", "caf\xC3\xA9", "A.log", "b.log"});
    std::string expected = "A\t1;caf\xC3\xA9\nB\t1;na\xC3\xAFve\n";
    ExpectOutput(expected);

    // "2;€" with the euro sign's two bytes in two writes, then its line end.
    Append("A.log", le("2;") + "\xAC");
    Append("b.log", "2;\xE2\x82");
    Append("A.log", std::string("\x20", 1) + le("\n"));
    expected += "A\t2;\xE2\x82\xAC\n";
    ExpectOutput(expected);
    Append("b.log", "\xAC caf\xC3\xA9\n");
    expected += "B\t2;\xE2\x82\xAC caf\xC3\xA9\n";
    ExpectOutput(expected);

    // A character of two UTF-16 units (U+1F600) whose second unit comes in a later read.
    Append("A.log", le("3;") + "\x3D\xD8");
    LetEveryFileBeRead("b.log", "B", expected);
    Append("A.log", std::string("\x00\xDE", 2) + le("\n"));
    expected += "A\t3;\xF0\x9F\x98\x80\n";
    ExpectOutput(expected);

    // A new file under A's name, shorter: its mark is no text.
    dir.Write("A.log", "\xFF\xFE" + le("3\n"));
    expected += "A\t3\n";
    ExpectOutput(expected);
    ::kill(child, SIGTERM);
    EXPECT_EQ(Finish(), 0);
}

// A UTF-16 file without a mark and without a whole line at the start is still UTF-16 when its
// first line end arrives.
TEST_F(MergeFollowTest, UnmarkedUtf16WithoutAWholeLineAtTheStart) {
    dir.Write("A.log", std::string("a\0b\0", 4));
    dir.Write("b.log", "1;bee\n");
    Start({"--follow", "A.log", "b.log"});
    // Both files are read once B's line is out.
    ExpectOutput("B\t1;bee\n");
    Append("A.log", std::string("c\0\n\0", 4));
    ExpectOutput("B\t1;bee\nA\tabc\n");
    ::kill(child, SIGTERM);
    EXPECT_EQ(Finish(), 0);
}

// The part of a line read before its file was replaced is no part of the new file's first line.
TEST_F(MergeFollowTest, AHalfLineOfAReplacedFileIsDropped) {
    dir.Write("A.log", "1;one\n");
    dir.Write("b.log", "1;bee\n");
    Start({"--follow", "A.log", "b.log"});
    std::string expected = "A\t1;one\nB\t1;bee\n";
    ExpectOutput(expected);
    Append("A.log", "2;half");
    LetEveryFileBeRead("b.log", "B", expected);
    dir.Write("new.log", "3;new\n");
    std::filesystem::rename(dir.File("new.log"), dir.File("A.log"));
    expected += "A\t3;new\n";
    ExpectOutput(expected);
    EXPECT_EQ(Err(), "mirvan-merge: A.log was replaced; reading it from its start\n");
    ::kill(child, SIGTERM);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(MergeFollowTest, EndsOnSignalsAndClosedOutput) {
    dir.Write("A.log", "1;one\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Start({"--follow", "A.log"});
        ExpectOutput("A\t1;one\n");
        ::kill(child, signal);
        EXPECT_EQ(Finish(), 0);
    }

    // The reader of the output goes away, whether or not lines arrive after.
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        dir.Write("A.log", "1;one\n");
        Start({"--follow", "A.log"}, true);
        std::string got;
        char buffer[64];
        EXPECT_TRUE(WaitFor([&] {
            const ssize_t n = ::read(outPipe, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
            return got.size() >= 8 || n == 0;
        }));
        EXPECT_EQ(got, "A\t1;one\n");
        ::close(outPipe);
        outPipe = -1;
        if (append) Append("A.log", "2;two\n");
        EXPECT_EQ(Finish(), 0);
        EXPECT_EQ(Err(), "");
    }
}

TEST_F(MergeFollowTest, FailuresAtStart) {
    dir.Write("A.log", "1;one\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--follow", "--counts", "A.log"}, 2, "--follow"},
        {{"--follow", "--search", "one", "A.log"}, 2, "--follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Start(c.args);
        EXPECT_EQ(Finish(), c.status);
        EXPECT_EQ(Out(), "");
        EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    }
    // A file that can't be read is named; the others are shown and followed, and the status
    // tells of it when following ends.
    Start({"--follow", "A.log", "missing.log"});
    ExpectOutput("A\t1;one\n");
    EXPECT_NE(Err().find("missing.log"), std::string::npos) << Err();
    Append("A.log", "2;two\n");
    ExpectOutput("A\t1;one\nA\t2;two\n");
    ::kill(child, SIGTERM);
    EXPECT_EQ(Finish(), 1);
}
