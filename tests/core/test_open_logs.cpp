// The open logs, as the window and mirvan-merge use them: adding files and folders (in the order
// of their names, with the next ids; failures gathered while the others are read), reloading,
// removing, and reading on (lines taken as they come; a file cut shorter, replaced, or found to
// be UTF-8 after it was taken for 8-bit text, left to be read again).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logs/OpenLogs.h"
#include "settings/IniFileIo.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"

using namespace mirvan;

namespace {

class OpenLogsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TIniFileIo ini;
    std::unique_ptr<TLineTable> table;
    TOpenLogs logs;

    void SetUp() override {
        ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[General]\nFileFilter=Logs (*.log)|*.log\n"
                                                  "[LineTypes]\nErrors=ERROR\n[LineView]\nColumnCount=4\nSeparator=;\n")));
        table = std::make_unique<TLineTable>(ini);
        logs.Configure(ini);
        logs.Attach(*table);
    }
    // The records' ids, names (without their folder) and line counts ("?" for none).
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (size_t i = 1; i < logs.Records().size(); ++i) {
            const TLogFileInfo& r = *logs.Records()[i];
            const std::string name = std::filesystem::path(ToUtf8(r.FileName())).filename().string();
            rows.push_back(ToUtf8(UString(1, r.FileId())) + ":" + name + ":" + ToUtf8(r.GetColumn(2)));
        }
        return rows;
    }
    UString Path(const std::string& aName) const { return dir.UFile(aName); }
};

} // namespace

// Files and the files of folders are added in the order of their names with the next ids; one
// that can't be read is listed without a count while the others are read, and the failures of
// files and folders are gathered; an empty folder says how many files the filter passed over.
TEST_F(OpenLogsTest, AddingFilesAndFoldersGathersTheFailures) {
    dir.Write("b.log", "b1;ERROR x\nb2\n");
    dir.Write("logs/c.log", "c1\n");
    dir.Write("logs/a.log", "a1\na2\na3\n");
    dir.Write("logs/notes.txt", "n1\n");
    dir.Write("texts/one.txt", "t\n");
    std::filesystem::create_directories(dir.File("empty"));
    TAddOutcome added = logs.Add({Path("b.log"), Path("logs"), Path("missing.log"), Path("empty"), Path("texts")}, true, false);
    EXPECT_EQ(added.added, 4u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A:b.log:2", "B:a.log:3", "C:c.log:1", "D:missing.log:?"}));
    ASSERT_EQ(added.errors.size(), 1u);
    EXPECT_EQ(ToUtf8(added.errors[0]).rfind("Cannot open file \"" + dir.File("missing.log") + "\".", 0), 0u);
    ASSERT_EQ(added.emptyFolders.size(), 2u);
    EXPECT_EQ(ToUtf8(added.emptyFolders[0].name), dir.File("empty"));
    EXPECT_EQ(added.emptyFolders[0].filteredOut, 0u);
    EXPECT_EQ(added.emptyFolders[1].filteredOut, 1u);
    EXPECT_EQ(table->LineCount(), 6u);
    EXPECT_EQ(ToUtf8(logs.Records()[1]->GetColumn(3)), "1");

    // Without folders a folder fails as a file; ids go on after the last record.
    added = logs.Add({Path("logs")}, false, false);
    EXPECT_EQ(added.added, 1u);
    ASSERT_EQ(added.errors.size(), 1u);
    EXPECT_NE(ToUtf8(added.errors[0]).find("It is a folder, not a file."), std::string::npos);
    EXPECT_EQ(Rows().back(), "E:logs:?");

    // Removing a record removes its lines; reloading reads the file as it is now.
    logs.Remove(u'A');
    EXPECT_EQ(table->LineCount(), 4u);
    EXPECT_EQ(logs.Find(u'A'), nullptr);
    dir.Write("logs/c.log", "c1\nc2\n");
    logs.Reload(*logs.Find(u'C'));
    EXPECT_EQ(logs.Find(u'C')->LineCount(), 2);
    EXPECT_EQ(table->LineCount(), 5u);
}

// Reading on takes the lines that came to each file; a file that was cut shorter, replaced, or
// that turned out to be UTF-8 after it was taken for 8-bit text is told, to be read again whole.
TEST_F(OpenLogsTest, ReadingOnTakesNewLinesAndTellsFilesToReadAgain) {
    dir.Write("a.log", "a1\n");
    dir.Write("b.log", "b1\nb2\n");
    dir.Write("c.log", "c1\n");
    dir.Write("d.log", "ascii only\n");
    logs.Add({Path("a.log"), Path("b.log"), Path("c.log"), Path("d.log")}, true, false, true);
    std::ofstream(dir.File("a.log"), std::ios::app) << "a2\na3 without end";
    dir.Write("b.log", "b1\n");
    std::filesystem::rename(dir.File("c.log"), dir.File("c.log.1"));
    dir.Write("c.log", "c1\nc2\nc3\n");
    std::ofstream(dir.File("d.log"), std::ios::app) << "caf\xC3\xA9\n";
    std::vector<std::string> taken;
    const TReadOnOutcome outcome = logs.ReadOn([&](TLogFileInfo& aRecord, TAppendedLines&& aLines) {
        taken.push_back(ToUtf8(UString(1, aRecord.FileId())) + std::to_string(aLines.lines.size()));
        table->Append(aRecord, std::move(aLines));
    });
    EXPECT_TRUE(outcome.appended);
    EXPECT_FALSE(outcome.more);
    EXPECT_EQ(taken, (std::vector<std::string>{"A1"}));
    ASSERT_EQ(outcome.changed.size(), 3u);
    EXPECT_EQ(outcome.changed[0].record->FileId(), u'B');
    EXPECT_EQ(outcome.changed[0].why, TFollowStatus::Truncated);
    EXPECT_EQ(outcome.changed[1].record->FileId(), u'C');
    EXPECT_EQ(outcome.changed[1].why, TFollowStatus::Replaced);
    EXPECT_EQ(outcome.changed[2].record->FileId(), u'D');
    EXPECT_EQ(outcome.changed[2].why, TFollowStatus::Recoded);
    for (const auto& changed : outcome.changed) logs.Reload(*changed.record, true);
    EXPECT_EQ(table->LinesOf(u'A').size(), 2u);
    EXPECT_EQ(table->LinesOf(u'B').size(), 1u);
    EXPECT_EQ(table->LinesOf(u'C').size(), 3u);
    EXPECT_EQ(std::string(table->LinesOf(u'D')[1].Text()), "caf\xC3\xA9");
}
