// mirvan-merge on inputs that are no ordinary log files, on files that change while they are
// read, and with less memory than a file needs: each ends with a clear message or with the
// file's lines, never with a crash or a hang.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

using namespace mirvan;

namespace {

struct Result {
    int status = -1; // the exit status; -1 when the program did not end by itself
    std::string out, err;
};

struct RunOptions {
    rlim_t addressSpace = RLIM_INFINITY; // the limit of the program's address space
    bool asNobody = false;               // run as the user "nobody" (only root can)
};

class MergeBadInputTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string program;

    void SetUp() override {
        std::filesystem::create_directories(dir.File("bin"));
        program = dir.File("bin/mirvan-merge");
        std::filesystem::copy_file(MIRVAN_MERGE_PATH, program);
        dir.Write("bin/Mirvan.ini",
                  "[LineTypes]\nErr=ERROR\n[LineView]\nColumnCount=4\nSeparator=;\n");
        dir.Write("good.log", "g1;ERROR one\ng2;two\n");
    }

    // Runs the program with the arguments in the test's folder; a run that has not ended after
    // a minute is killed, so that a hang fails the test instead of stopping it.
    Result Run(const std::vector<std::string>& aArgs, const RunOptions& aOptions = {}) {
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
                ::chdir(dir.Path().c_str()) != 0)
                ::_exit(120);
            if (aOptions.addressSpace != RLIM_INFINITY) {
                const struct rlimit limit { aOptions.addressSpace, aOptions.addressSpace };
                if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(121);
            }
            if (aOptions.asNobody &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(122);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : aArgs)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(123);
        }
        Result r;
        int raw = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (::waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                ADD_FAILURE() << "mirvan-merge did not end";
                raw = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        if (raw != -1 && WIFSIGNALED(raw))
            ADD_FAILURE() << "mirvan-merge ended by signal " << WTERMSIG(raw);
        r.out = test::ReadAll(out);
        r.err = test::ReadAll(err);
        return r;
    }

    // A file of aSize bytes that holds no data blocks: it reads as NUL bytes.
    std::string SparseFile(const std::string& aName, off_t aSize) {
        const std::string path = dir.File(aName);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, aSize), 0);
        ::close(fd);
        return path;
    }
};

std::string Lines(const std::string& aId, const std::vector<std::string>& aLines) {
    std::string out;
    for (const std::string& l : aLines)
        out += aId + "\t" + l + "\n";
    return out;
}

} // namespace

TEST_F(MergeBadInputTest, OddContentLoadsAsText) {
    const std::string longLine(70000, 'x');
    std::string longLines;
    for (int i = 0; i < 20; ++i)
        longLines += std::to_string(i) + longLine + "\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string lines; // the output of the file's lines (file id A)
        const char* count; // its line count in the file table
    } cases[] = {
        {"empty", "", "", "0"},
        {"binary: NUL bytes and an early 0x1A",
         std::string("a\0b\n\0\0\n", 7) + "\x1A"
                                          "after\n",
         Lines("A", {std::string("a\0b", 3), std::string("\0\0", 2)}), "2"},
        {"only CRs", "\r\r\r\r\r", Lines("A", {""}), "1"},
        {"every line longer than 64 KB", longLines, "", "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("a.log", c.bytes);
        Result r = Run({"--sort", "0", "a.log", "good.log"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string good = Lines("B", {"g1;ERROR one", "g2;two"});
        if (c.bytes == longLines) {
            ASSERT_EQ(r.out.size(), longLines.size() + 20 * 2 + good.size());
            EXPECT_EQ(r.out.substr(0, 2 + longLine.size() + 2), "A\t0" + longLine + "\n");
        } else {
            EXPECT_EQ(r.out, c.lines + good);
        }
        r = Run({"--counts", "a.log", "good.log"});
        EXPECT_EQ(r.out, std::string("#\tFile Name\tLine Count\tErr\nA\ta.log\t") + c.count +
                             "\t0\nB\tgood.log\t2\t1\n");
    }
}

TEST_F(MergeBadInputTest, SingleLineOf100Megabytes) {
    std::string big(100u << 20, 'y');
    big.replace(big.size() - 6, 6, "needle");
    dir.Write("big.log", big);
    big.clear();
    Result r = Run({"--counts", "--rule", "needle", "big.log", "good.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "#\tFile Name\tLine Count\tErr\nA\tbig.log\t1\t0\nB\tgood.log\t2\t1\nneedle\t1\n");
    r = Run({"big.log"});
    EXPECT_EQ(r.out.size(), 2 + (100u << 20) + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "yneedle\n");
}

TEST_F(MergeBadInputTest, WhatIsNoRegularFileIsRefusedBeforeReading) {
    std::filesystem::create_directory(dir.File("folder.log"));
    ASSERT_EQ(::mkfifo(dir.File("pipe.log").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.File("folder.log"), dir.File("link.log"));
    // A folder, or a link to one, gives its files: an empty one says so, and the others are merged.
    for (const std::string& folder : {dir.File("folder.log"), dir.File("link.log")}) {
        const Result r = Run({"good.log", folder});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "A\tg1;ERROR one\nA\tg2;two\n");
        EXPECT_EQ(r.err, "mirvan-merge: " + folder + ": the folder holds no file\n");
    }
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        // Reading a pipe without a writer, or the endless device, would never end.
        {dir.File("pipe.log"), "It is not a regular file."},
        {"/dev/zero", "It is not a regular file."},
        {"/dev/null", "It is not a regular file."},
        {dir.File("missing.log"), test::MissingFileReason()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result r = Run({"good.log", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "B\tg1;ERROR one\nB\tg2;two\n");
        EXPECT_EQ(r.err, "mirvan-merge: 1 file(s) could not be read:\n  Cannot open file \"" + c.path + "\". " + c.reason + "\n");
    }
}

TEST_F(MergeBadInputTest, FileWithoutReadPermission) {
    const std::string secret = dir.Write("secret.log", "hidden\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    RunOptions options;
    if (::geteuid() == 0) {
        // Root reads every file: the program runs as a user without the permission instead.
        options.asNobody = true;
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    }
    const Result r = Run({"good.log", "secret.log"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tg1;ERROR one\nA\tg2;two\n");
    EXPECT_EQ(r.err, "mirvan-merge: 1 file(s) could not be read:\n  Cannot open file \"secret.log\". " +
                         test::SystemErrorText(EACCES) + "\n");
}

TEST_F(MergeBadInputTest, FileRewrittenWhileItIsRead) {
    // Line k reads "line k" and a filler; every version of the file holds the same lines, so
    // whatever a read catches must be the first lines, the last one perhaps cut where the file
    // ended at that moment.
    std::vector<std::string> lines;
    std::string text;
    for (int k = 1; k <= 20000; ++k) {
        lines.push_back("line " + std::to_string(k) + ";" + std::string(k % 97, 'f'));
        text += lines.back() + "\n";
    }
    const std::string path = dir.Write("rotated.log", text);
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        const std::string fresh = path + ".new";
        while (!stop) {
            // In turn a rotation that truncates the file in place and a writer that starts
            // over, and one that puts a new file in the old one's place.
            const bool inPlace = rewrites % 2 == 0;
            const int fd = inPlace ? ::open(path.c_str(), O_WRONLY | O_TRUNC)
                                   : ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (size_t at = 0; fd >= 0 && at < text.size(); at += 65536)
                if (::write(fd, text.data() + at, std::min<size_t>(65536, text.size() - at)) < 0)
                    break;
            if (fd >= 0) ::close(fd);
            if (!inPlace) ::rename(fresh.c_str(), path.c_str());
            ++rewrites;
        }
    });
    for (int run = 0; run < 12; ++run) {
        const Result r = Run({"--sort", "0", "rotated.log"});
        ASSERT_EQ(r.status, 0) << r.err;
        size_t at = 0, k = 0;
        while (at < r.out.size()) {
            const size_t end = r.out.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = r.out.substr(at, end - at);
            ASSERT_LT(k, lines.size());
            ASSERT_EQ(line.substr(0, 2), "A\t");
            if (line.substr(2) != lines[k]) {
                // Only the last line may be cut, and only at its end.
                ASSERT_EQ(end + 1, r.out.size()) << "line " << k + 1 << " of run " << run;
                ASSERT_EQ(lines[k].compare(0, line.size() - 2, line.substr(2)), 0)
                    << "line " << k + 1;
            }
            at = end + 1;
            ++k;
        }
    }
    stop = true;
    writer.join();
    EXPECT_GT(rewrites, 0);
}

// A small compressed file whose text grows past 1 GB and a thousand times its size is refused
// at once as a decompression bomb, long before the memory runs out; the other file is merged.
TEST_F(MergeBadInputTest, ADecompressionBombIsRefusedAtOnce) {
    ASSERT_EQ(std::system(("head -c 1100M /dev/zero | zstd -1 -q -c > '" + dir.File("bomb.zst") + "'").c_str()), 0);
    const Result r = Run({"--counts", "bomb.zst", "good.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tErr\nA\tbomb.zst\nB\tgood.log\t2\t1\n");
    EXPECT_EQ(r.err, "mirvan-merge: 1 file(s) could not be read:\n  Cannot read file \"bomb.zst\". Its decompressed "
                     "text grows past 1024 MB, more than 1000 times the file's size: it is taken for a decompression "
                     "bomb and not read.\n");
}

// A file larger than the machine's memory is refused before its text is read; the file holds
// no data blocks, so it takes no room on the disk.
TEST_F(MergeBadInputTest, FileLargerThanTheWholeMemory) {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    uint64_t kilobytes = 0;
    while (meminfo >> name >> kilobytes && name != "MemTotal:")
        meminfo.ignore(100, '\n');
    if (name != "MemTotal:") GTEST_SKIP() << "the system tells no memory size";
    SparseFile("huge.log", static_cast<off_t>((kilobytes + (1u << 20)) * 1024));
    const Result r = Run({"good.log", "huge.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tg1;ERROR one\nA\tg2;two\n");
    EXPECT_EQ(r.err.rfind("mirvan-merge: 1 file(s) could not be read:\n"
                          "  Cannot read file \"huge.log\". Not enough memory for its text: ",
                          0),
              0u)
        << r.err;
}

// An address-space limit of 512 MB stands for a machine with little memory left: files that
// need more are refused with the reason before they fill the memory; smaller ones still load.
TEST_F(MergeBadInputTest, FileLargerThanTheMemoryLeft) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit would leave";
#else
    RunOptions limited;
    limited.addressSpace = rlim_t{512} << 20;
    const std::string text = SparseFile("text.log", off_t{2} << 30);
    // 40 million empty lines: the text fits, the lines' records do not.
    const std::string lineFeeds = dir.Write("lines.log", std::string(40u << 20, '\n'));
    std::string fits;
    for (int i = 0; i < 200000; ++i)
        fits += "fits " + std::to_string(i) + ";" + std::string(60, 'x') + "\n";
    dir.Write("fits.log", fits);

    Result r = Run({"good.log", "text.log"}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tg1;ERROR one\nA\tg2;two\n");
    EXPECT_EQ(r.err.rfind("mirvan-merge: 1 file(s) could not be read:\n  Cannot read file \"text.log\". Not enough memory for its "
                          "text: 2048 MB are needed, ",
                          0),
              0u)
        << r.err;

    r = Run({"good.log", "lines.log"}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tg1;ERROR one\nA\tg2;two\n");
    EXPECT_EQ(r.err.rfind("mirvan-merge: 1 file(s) could not be read:\n  Cannot read file \"lines.log\". Not enough memory for its "
                          "41943040 lines: ",
                          0),
              0u)
        << r.err;

    r = Run({"--counts", "good.log", "fits.log"}, limited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#\tFile Name\tLine Count\tErr\nA\tfits.log\t200000\t0\nB\tgood.log\t2\t1\n");
#endif
}
