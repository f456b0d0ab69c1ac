// Writing the shown lines to a file: the texts as in their files or the view's columns, in the
// table's order, as UTF-8; the file is replaced only when the new one is complete.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/LineTable.h"
#include "table/ViewWriter.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/SafeFile.h"
#include "settings/IniFileIo.h"
#include "support/FakeGrid.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "util/Exception.h"

using namespace mirvan;

namespace {

// How many files the folder holds: a temporary file left behind shows here.
int EntriesIn(const std::string& aFolder) {
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(aFolder)) ++entries;
    return entries;
}

class ViewWriterTest : public test::TableFixture {
protected:
    std::vector<std::unique_ptr<THighlighting>> rules;

    void SetUp() override {
        Configure("[LineView]\nColumnCount=4\nSeparator=;\nHeaders=#;File;Line;Time;Text\n");
        // Files get their ids in the order of adding: b.log is A. Windows-1252 caf\xE9 is "café".
        AddFile("b.log", "10:02;caf\xE9 opened;x;y\r\n10:04;DEBUG tick\n");
        AddFile("a.log", "10:01;start\n10:03;DEBUG tick\n10:05;stop");
        table->Complete();
        table->SetSortColCount(1);
        table->MoveColumn(3, 1);
        // Hide the DEBUG lines.
        rules.push_back(std::make_unique<THighlighting>(UString(), u"FFFFFF"));
        rules.back()->SetText(u"DEBUG");
        rules.back()->ChangeState(2);
        std::vector<THighlighting*> list{rules.back().get()};
        bool sort = true;
        table->UpdateHighlighting(SettleRules(list, sort), sort);
    }
    std::string Save(const TViewFormat& aFormat, const std::string& aName = "view.txt") {
        const UString target = dir.UFile(aName);
        TSafeFile file(target);
        {
            TUtf8Output out([&](std::string_view bytes) { file.Write(bytes); });
            if (!WriteView(*table, aFormat, out)) return "stopped";
            out.Flush();
        }
        file.Commit();
        return test::ReadAll(dir.File(aName));
    }
};

} // namespace

TEST_F(ViewWriterTest, ShownLinesInTheTablesOrder) {
    TViewFormat texts;
    EXPECT_EQ(Save(texts), "10:01;start\n10:02;caf\xC3\xA9 opened;x;y\n10:05;stop\n");
    TViewFormat prefixed;
    prefixed.FileIdPrefix = true;
    EXPECT_EQ(Save(prefixed), "B\t10:01;start\nA\t10:02;caf\xC3\xA9 opened;x;y\nB\t10:05;stop\n");
    TViewFormat columns;
    columns.Columns = true;
    // The last field column holds the rest of its line, with the separators shown as the substitute.
    EXPECT_EQ(Save(columns), "Time\tFile\tLine\tText\n"
                             "10:01\tB\t1\tstart\n"
                             "10:02\tA\t1\tcaf\xC3\xA9 opened \xC2\xBB x \xC2\xBB y\n"
                             "10:05\tB\t3\tstop\n");
}

// A TAB or a backslash in a field is written as \t or \\ (a CR or line feed as \r or \n):
// every row keeps as many fields as the header, and the texts can be read back.
TEST_F(ViewWriterTest, ColumnsEscapeWhatWouldBreakTheirRows) {
    table.reset();
    files.clear();
    Configure("[LineView]\nColumnCount=4\nSeparator=;\nHeaders=#;F;L;T;Rest\n");
    AddFile("c.log", "a\tb;C:\\logs\\x\n\\t;cr\rhere;\\\n");
    table->Complete();
    table->SetSortColCount(0);
    TViewFormat columns;
    columns.Columns = true;
    EXPECT_EQ(Save(columns), "F\tL\tT\tRest\n"
                             "A\t1\ta\\tb\tC:\\\\logs\\\\x\n"
                             "A\t2\t\\\\t\tcrhere \xC2\xBB \\\\\n");
}

TEST_F(ViewWriterTest, ProgressCanStopAndTheOldFileStays) {
    dir.Write("view.txt", "old\n");
    // Enough lines to reach a progress step.
    std::string many;
    for (int i = 0; i < 40000; ++i) many += "10:06;line " + std::to_string(i) + "\n";
    AddFile("c.log", many);
    table->Complete();
    TViewFormat format;
    std::vector<size_t> calls;
    format.Progress = [&](size_t done, size_t total) {
        calls.push_back(done);
        EXPECT_EQ(total, table->VisibleLines());
        return calls.size() < 2;
    };
    EXPECT_EQ(Save(format), "stopped");
    EXPECT_EQ(calls, (std::vector<size_t>{16384, 32768}));
    EXPECT_EQ(test::ReadAll(dir.File("view.txt")), "old\n");
    // Nothing else is left in the folder beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

#ifndef _WIN32
// Saving over a file leaves its permissions as they were; a new file gets those the umask leaves.
TEST_F(ViewWriterTest, SavingOverAFileKeepsItsPermissions) {
    const struct {
        const char* name;
        bool exists;
        mode_t mode;  // of the file there
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"readable by all", true, 0644, 022, 0644},
        {"readable by the group", true, 0640, 022, 0640},
        {"executable", true, 0755, 077, 0755},
        {"private", true, 0600, 022, 0600},
        {"new file", false, 0, 022, 0644},
        {"new file under a strict umask", false, 0, 027, 0640},
    };
    const mode_t oldMask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".txt";
        if (c.exists) {
            dir.Write(name, "old\n");
            ASSERT_EQ(::chmod(dir.File(name).c_str(), c.mode), 0);
        }
        ::umask(c.umask);
        EXPECT_NE(Save(TViewFormat(), name), "old\n");
        struct stat st {};
        ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    ::umask(oldMask);
}
#endif

TEST(SafeFile, ReplacesOnlyWhenCommitted) {
    test::TempDir dir;
    const std::string target = dir.Write("out.log", "old\n");
    {
        TSafeFile file(FromUtf8(target));
        file.Write("new\n");
        EXPECT_EQ(test::ReadAll(target), "old\n");
    }
    EXPECT_EQ(test::ReadAll(target), "old\n");
    {
        TSafeFile file(FromUtf8(target));
        file.Write("new\n");
        file.Commit();
        EXPECT_EQ(file.BytesWritten(), 4u);
    }
    EXPECT_EQ(test::ReadAll(target), "new\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}

// A write that failed is not handed to the sink again: no byte comes twice into the file after
// an error, whether it came from an explicit flush or from a full buffer.
TEST(Utf8Output, AFailedWriteIsNotWrittenAgain) {
    const struct {
        const char* name;
        std::string first;  // added before the failing write
        bool flush;         // the write comes from Flush, else from filling the buffer
    } cases[] = {
        {"flushed", "abc", true},
        {"buffer full", "0123456789abcdefg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> writes;
        {
            TUtf8Output out(
                [&](std::string_view bytes) {
                    writes.emplace_back(bytes);
                    if (writes.size() == 1) throw std::runtime_error("disk full");
                },
                16);
            if (c.flush) {
                out.Add(std::string_view(c.first));
                EXPECT_THROW(out.Flush(), std::runtime_error);
            } else {
                EXPECT_THROW(out.Add(std::string_view(c.first)), std::runtime_error);
            }
            out.Add(std::string_view("d"));
            out.Flush();
            out.Add(std::string_view("e"));  // handed on as the output ends
        }
        EXPECT_EQ(writes, (std::vector<std::string>{c.first, "d", "e"}));
    }
}

TEST(SafeFile, AFolderThatIsNotThereIsAClearError) {
    test::TempDir dir;
    const std::string target = dir.File("missing/out.log");
    try {
        TSafeFile file(FromUtf8(target));
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
#ifdef _WIN32
        const std::string reason = test::SystemErrorText(3);  // ERROR_PATH_NOT_FOUND
#else
        const std::string reason = test::MissingFileReason();
#endif
        EXPECT_EQ(ToUtf8(e.Message()), "Cannot write file \"" + target + "\". " + reason);
    }
}

#ifndef _WIN32
// A write that the system refuses halfway (here a file size limit, as a full disk would) is an
// error naming the file, and the old file stays.
TEST(SafeFile, AFailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    const std::string target = dir.Write("out.log", "old\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { 1 << 20, 1 << 20 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = "no error";
        try {
            TSafeFile file(FromUtf8(target));
            TUtf8Output out([&](std::string_view bytes) { file.Write(bytes); }, 4096);
            for (int i = 0; i < 100000; ++i) out.Add(std::string_view("0123456789abcdef0123456789abcdef\n"));
            out.Flush();
            file.Commit();
        } catch (const EInOutError& e) {
            message = ToUtf8(e.Message());
        }
        (void)::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(message, "Cannot write file \"" + target + "\". " + test::SystemErrorText(EFBIG));
    EXPECT_EQ(test::ReadAll(target), "old\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}
#endif
