// Faults that fuzzing and the tests with bad input found: columns of very long lines, files
// whose text or lines need more memory than is left, work split among threads that cannot be
// started, and rule texts with a NUL.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "table/LineTable.h"
#include "model/Line.h"
#include "model/LineModel.h"
#include "model/LogFileInfo.h"
#include "platform/BigMemory.h"
#include "settings/HighlightingTexts.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "support/TestUtil.h"
#include "util/Exception.h"
#include "util/Parallel.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#endif

using namespace mirvan;

// A cell shows only the start of a line of megabytes; the start of a column is made without the
// rest of it, and is the column cut.
TEST(LongLines, StartOfAColumnIsTheWholeColumnCut) {
    // With three columns the last one holds the line number and the whole text; a digit as the
    // separator is shown as the substitute there, in the line number too.
    const TLineModel models[] = {TLineModel(6, u';', u" | "), TLineModel(3, u'1', u"-")};
    const std::string texts[] = {
        "ab;cdef;g;h;ij;k", "", "x", ";;;;;;", "12345678901;z", std::string(70000, 'q') + ";r"};
    for (const TLineModel& model : models) {
        for (const std::string& text : texts) {
            const std::string buffer = text + "\n";
            const TLine line(u'A', 1234561, buffer.data());
            for (uint32_t c = 0; c < static_cast<uint32_t>(model.ColumnCount()); ++c) {
                const UString whole = line.GetCol(c, model);
                for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5},
                                       size_t{8}, size_t{100}, whole.size()})
                    EXPECT_EQ(line.GetCol(c, model, n), whole.substr(0, n))
                        << "column " << c << " of \"" << text.substr(0, 20) << "\"";
            }
        }
    }
}

#ifndef _WIN32

namespace {

// The address space the process uses now, from the system's own figures.
rlim_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Runs aCheck in a child process whose address space may grow by aHeadroom at most; the
// child's findings (empty when all was well) come back as text.
std::string InChildWithHeadroom(rlim_t aHeadroom, const std::function<std::string()>& aCheck) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlim_t limit = AddressSpaceInUse() + aHeadroom;
        const struct rlimit as { limit, limit };
        std::string report = ::setrlimit(RLIMIT_AS, &as) == 0 ? aCheck() : "setrlimit failed";
        if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child ended with status " + std::to_string(status) + ")";
    return report;
}

} // namespace

TEST(MemoryLeft, IsWhatCanBeAllocated) {
    const std::string report = InChildWithHeadroom(rlim_t{256} << 20, [] {
        const size_t left = AvailableMemory();
        // The child's address space may shrink by a few pages after the limit is taken.
        if (left > (size_t{257} << 20) || left < (size_t{200} << 20))
            return "memory left: " + std::to_string(left);
        // Big blocks are placed with up to 2 MB of slack.
        void* fits = BigAllocate(left - (size_t{4} << 20));
        if (fits == nullptr) return std::string("what is left cannot be allocated");
        BigFree(fits, left - (size_t{4} << 20));
        if (void* beyond = BigAllocate(left + (size_t{8} << 20))) {
            BigFree(beyond, left + (size_t{8} << 20));
            return std::string("more than is left was allocated");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

// Room that a growing block has claimed is not left for others.
TEST(MemoryLeft, ClaimedRoomIsNotLeft) {
    {
        TMemoryClaim claim;
        claim.Set(SIZE_MAX / 2);
        EXPECT_EQ(AvailableMemory(), 0u);
        claim.Set(0);
        EXPECT_GT(AvailableMemory(), 0u);
        claim.Set(SIZE_MAX / 2);
    }
    EXPECT_GT(AvailableMemory(), 0u);
}

// A block keeps its first bytes when it grows or shrinks, whether it is moved or not.
TEST(BigBlocks, ResizeKeepsTheBytesBefore) {
    const size_t kB = 1024, kM = kB * kB;
    const struct {
        size_t from, to, keep;
    } cases[] = {
        {100, 300, 100}, {100, 3 * kM, 100}, {3 * kM, 9 * kM, 3 * kM}, {9 * kM, 3 * kM, 3 * kM},
        {3 * kM, 50, 50}, {3 * kM, 5 * kM, kM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        BigBytes block(c.from);
        ASSERT_TRUE(block);
        for (size_t i = 0; i < c.from; ++i) block.get()[i] = static_cast<char>(i * 7 + i / 4096);
        ASSERT_TRUE(block.Resize(c.to, c.keep));
        EXPECT_EQ(block.capacity(), c.to);
        size_t wrong = 0;
        for (size_t i = 0; i < c.keep; ++i) wrong += block.get()[i] != static_cast<char>(i * 7 + i / 4096);
        EXPECT_EQ(wrong, 0u);
        // The whole block can be written.
        block.get()[c.to - 1] = 'x';
    }
}

TEST(MemoryLeft, FileWhoseTextOrLinesDoNotFitIsAnErrorOfThatFile) {
    test::TempDir dir;
    TIniFileIo ini;
    ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=4\nSeparator=;\n")));
    TLineTypeList types(ini);
    TLineTable table(ini);
    // 16 million lines need 640 MB beside their 16 MB of text.
    const std::string lineFeeds = dir.Write("lines.log", std::string(16u << 20, '\n'));
    const std::string text = dir.File("text.log");
    {
        std::ofstream sparse(text, std::ios::binary);
        sparse.seekp((std::streamoff{1} << 30) - 1);
        sparse.put('\n');
    }
    dir.Write("small.log", "a;b\nc;d\n");
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {text,
         "Cannot read file \"" + text + "\". Not enough memory for its text: 1024 MB are needed, "},
        {lineFeeds, "Cannot read file \"" + lineFeeds +
                        "\". Not enough memory for its 16777216 lines: 640 MB are needed, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = InChildWithHeadroom(rlim_t{256} << 20, [&] {
            TLogFileInfo file(types);
            file.SetFileId(u'A');
            file.SetFileName(FromUtf8(c.name));
            try {
                table.LoadFile(file);
                return std::string("loaded");
            } catch (const EInOutError& e) {
                const std::string message = ToUtf8(e.Message());
                if (message.rfind(c.message, 0) != 0) return "message: " + message;
            }
            if (table.LineCount() != 0 || file.GetColumn(2) != u"?")
                return std::string("lines stayed");
            // The table takes the next file all the same.
            file.SetFileName(dir.UFile("small.log"));
            table.LoadFile(file);
            return table.LineCount() == 2 ? std::string()
                                          : std::string("the next file did not load");
        });
        EXPECT_EQ(report, "");
    }
}

TEST(ParallelWork, PartsRunOnTheCallingThreadWhenNoThreadCanStart) {
    // Thread stacks take 8 MB of address space each; 2 MB leaves room for none.
    const std::string report = InChildWithHeadroom(rlim_t{2} << 20, [] {
        std::vector<std::atomic<int>> runs(6);
        std::atomic<size_t> covered{0};
        try {
            ParallelRanges(600, 6, [&](unsigned part, size_t b, size_t e) {
                ++runs[part];
                covered += e - b;
            });
        } catch (const std::exception& e) {
            return std::string("raised: ") + e.what();
        }
        for (auto& r : runs)
            if (r != 1) return std::string("a part ran ") + std::to_string(r.load()) + " times";
        return covered == 600 ? std::string() : "covered " + std::to_string(covered.load());
    });
    EXPECT_EQ(report, "");
}

// A rule text with a NUL, as a configuration can name it, went into the store as it was; the
// store's text ends at the NUL, so the rest of it and every later text were lost.
TEST(StoredRuleTexts, TextWithANulComesBackWholeFromTheStore) {
    test::TempDir dir;
    const test::ScopedEnv file("MIRVAN_REGISTRY_FILE", dir.File("settings.reg").c_str());
    const std::vector<UString> texts{UString(u"a\0b", 3), u"next", UString(u"\0", 1), u"last"};
    TRegIo saved;
    saved.SetHighlightingTexts(HighlightingTextsValue(texts));
    ASSERT_TRUE(saved.CurrentUserSave());
    TRegIo loaded;
    ASSERT_TRUE(loaded.CurrentUserLoad());
    EXPECT_EQ(ParseHighlightingTexts(loaded.HighlightingTexts()), texts);
    // Texts without a NUL keep their plain form.
    EXPECT_EQ(HighlightingTextsValue({u"a", u"b c"}), u"a;b c;");
}

#endif
