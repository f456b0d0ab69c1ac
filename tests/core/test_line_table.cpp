#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// A macro of windows.h that would rename TLineTable::DeleteFile.
#undef DeleteFile
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "table/ColumnLayout.h"
#include "table/LineSorter.h"
#include "table/LineTable.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/CodePage.h"
#include "settings/IniFileIo.h"
#include "support/FakeGrid.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "util/Exception.h"
#include "util/MsgExceptions.h"

using namespace mirvan;

namespace {

// A line table over real files in a temporary folder, with the files' records.
class LineTableTest : public test::TableFixture {
protected:
    void SetUp() override { Configure("[LineView]\nColumnCount=5\nSeparator=;\n"); }

    // The shown lines as "id:text".
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const TLine& l = table->Entry(i);
            out.push_back(ToUtf8(l.GetCol(0).substr(0, 1) + u"" + UIntToStr(l.LineNo())) + ":" +
                          ToUtf8(TextCodec::Ansi().Decode(l.Text())));
        }
        return out;
    }
    std::vector<std::string> AllTexts() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < table->LineCount(); ++i)
            out.push_back(ToUtf8(TextCodec::Ansi().Decode(table->Entry(i).Text())));
        return out;
    }
};

std::string LineName(const TLine& l) { return ToUtf8(UString(1, l.FileId())) + std::to_string(l.LineNo()); }

} // namespace

TEST_F(LineTableTest, ColumnsFromTheConfiguration) {
    Configure("[LineView]\nColumnCount=6\nHeaders=Nr;;Zeile;Time\n");
    ASSERT_EQ(table->GetColCount(), 7);
    const char16_t* headers[] = {u"Nr", u"File", u"Zeile", u"Time", u"B", u"C", u"D"};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(table->Columns()[static_cast<size_t>(k)].Header(), headers[k]);
        EXPECT_EQ(table->Columns()[static_cast<size_t>(k)].IdIndex(), k);
    }
    EXPECT_EQ(giColumnCount, 7);
    Configure("[LineView]\nColumnCount=1\n");
    EXPECT_EQ(table->GetColCount(), 3);
    EXPECT_EQ(table->SortColCount(), -1);
    EXPECT_EQ(table->IndexOfColumnId(2), 2);
    EXPECT_EQ(table->IndexOfColumnId(9), -1);
    EXPECT_EQ(table->TimeColumnId(), -1);
}

// The time column follows the row numbers with the id after the last line column's; a stored
// layout places and sizes it like any other column, and a layout stored before it existed leaves
// it after the row numbers with its own width.
TEST_F(LineTableTest, TimeColumnAndTheStoredLayout) {
    const std::string withTime = "[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n";
    Configure(withTime);
    const auto ids = [&] {
        std::vector<int> out;
        for (const auto& c : table->Columns()) out.push_back(c.IdIndex());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{0, 5, 1, 2, 3, 4}));
    EXPECT_EQ(table->TimeColumnId(), 5);
    EXPECT_EQ(table->Columns()[1].Header(), u"When");
    EXPECT_EQ(giColumnCount, 5);

    // Moved to the end and stored.
    table->MoveColumn(1, 5);
    const std::vector<uint8_t> stored = ColumnLayoutBytes(*table, [](int c) { return 40 + 5 * c; });
    Configure(withTime);
    std::vector<std::pair<int, int>> widths;
    ApplyColumnLayout(stored, *table, [&](int c, int w) { widths.emplace_back(c, w); });
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{0, 40}, {1, 45}, {2, 50}, {3, 55}, {4, 60}, {5, 65}}));

    // Stored without a time column.
    Configure("[LineView]\nColumnCount=4\nSeparator=;\n");
    table->MoveColumn(3, 1);
    const std::vector<uint8_t> before = ColumnLayoutBytes(*table, [](int c) { return 40 + 5 * c; });
    Configure(withTime);
    widths.clear();
    ApplyColumnLayout(before, *table, [&](int c, int w) { widths.emplace_back(c, w); });
    EXPECT_EQ(ids(), (std::vector<int>{0, 5, 3, 1, 2, 4}));
    EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{0, 40}, {2, 45}, {3, 50}, {4, 55}, {5, 60}}));
}

// Arranging by the time column: by time first, by the further sort columns, by line id; the same
// order whether the time column leads the key (sorted on the time values) or follows another
// column (sorted on its texts).
TEST_F(LineTableTest, ArrangingByTheTimeColumn) {
    Configure("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n");
    std::mt19937 rng(17);
    const char* words[] = {"alpha", "beta", "gamma"};
    std::string iso, spark, plain;
    for (int i = 0; i < 300; ++i) {
        const int second = static_cast<int>(rng() % 6), milli = static_cast<int>(rng() % 2) * 500;
        const std::string word = words[rng() % 3];
        char buf[96];
        std::snprintf(buf, sizeof buf, "2015-10-18 18:01:0%d.%03d;%s;x\n", second, milli, word.c_str());
        iso += buf;
        std::snprintf(buf, sizeof buf, "15/10/18 18:01:0%d;%s;y\n", second, word.c_str());
        spark += buf;
        if (i % 10 == 0) iso += "    at Trace.line(Trace.java:1);" + word + "\n";
    }
    AddFile("iso.log", iso);
    AddFile("spark.log", spark);
    table->Complete();
    const int timeId = table->TimeColumnId();
    // The shown order must be that of the texts of the sort columns (plain byte order serves for
    // these texts), then of the line ids.
    const auto check = [&](int depth) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth << ", time column at " << table->IndexOfColumnId(timeId));
        table->SetSortColCount(depth);
        ASSERT_EQ(table->VisibleLines(), table->LineCount());
        using Key = std::tuple<std::vector<std::string>, UChar, uint32_t>;
        std::vector<Key> shown;
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const TLine& l = table->Entry(i);
            std::vector<std::string> texts;
            for (int p = 1; p <= depth; ++p)
                texts.push_back(ToUtf8(table->ColumnText(l, table->Columns()[static_cast<size_t>(p)].IdIndex())));
            shown.emplace_back(texts, l.FileId(), l.LineNo());
        }
        std::vector<Key> expected = shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(shown == expected);
    };
    // Columns: #, When, File, Line, field 3, field 4.
    check(1);
    check(2);
    table->MoveColumn(4, 2);  // #, When, field 3, File, ...
    check(2);
    check(3);
    table->MoveColumn(1, 2);  // #, field 3, When, ...
    check(2);
    check(3);
    // The trace lines have no time: they come first.
    table->MoveColumn(2, 1);
    table->SetSortColCount(1);
    EXPECT_EQ(ToUtf8(table->ColumnText(table->Entry(0), timeId)), "");
    EXPECT_EQ(ToUtf8(table->ColumnText(table->Entry(30), timeId)).substr(0, 19), "2015-10-18 18:01:00");
}

// Lines of one time are ordered by the next sort column, with records or without.
TEST_F(LineTableTest, EqualTimesAreOrderedByTheNextSortColumn) {
    for (const char* records : {"0", "1"}) {
        SCOPED_TRACE(records);
        table.reset();
        files.clear();
        Configure(std::string("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\nRecords=") + records + "\n");
        AddFile("a.log", "2024-01-01 10:00:00;b\n2024-01-01 10:00:00;a\n2024-01-01 09:00:00;c\n");
        table->Complete();
        // #, When, field 4, ...
        table->MoveColumn(table->IndexOfColumnId(4), 2);
        table->SetSortColCount(2);
        EXPECT_EQ(Shown(), (std::vector<std::string>{"A3:2024-01-01 09:00:00;c", "A2:2024-01-01 10:00:00;a",
                                                     "A1:2024-01-01 10:00:00;b"}));
    }
}

TEST_F(LineTableTest, TextLineRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        const char* more = "";
    } cases[] = {
        {"empty", "", {}},
        {"CR LF lines and an empty line", "a\r\n\r\nb", {"a", "", "b"}},
        {"final line end starts no line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"lone CR dropped", std::string("x\ry\n"), {"xy"}},
        {"0x1A ends the input", std::string("a\nb\nc\x1A" "d\ne\n"), {"a", "b", "c"}},
        {"0x1A at the start of a line", std::string("a\n\x1A" "b\n"), {"a"}},
        {"byte-order mark is text in the 8-bit code page", std::string("\xEF\xBB\xBFx"), {"\xC3\xAF\xC2\xBB\xC2\xBFx"}, "Encoding=ansi\n"},
        {"only a line feed", "\n", {""}},
        {"only CRs", "\r\r\r", {""}},
        {"CR at the end", "a\r", {"a"}},
        {"NUL bytes", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"LF CR", "a\n\rb\n", {"a", "b"}},
        {"8-bit text", "Gr\xFC\xDF\x80\n", {"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(std::string("[LineView]\nColumnCount=5\nSeparator=;\n") + c.more);
        files.clear();
        TLogFileInfo& f = AddFile("t.log", c.bytes);
        EXPECT_EQ(f.LineCount(), static_cast<int>(c.lines.size()));
        EXPECT_EQ(AllTexts(), c.lines);
        for (size_t i = 0; i < table->LineCount(); ++i) EXPECT_EQ(table->Entry(i).LineNo(), i + 1);
    }
}

TEST_F(LineTableTest, LongLinesAndManyLinesKeepTheirOrder) {
    std::string big(3 << 20, 'x');
    big += "\nshort\n";
    for (int i = 0; i < 300000; ++i) big += "l" + std::to_string(i) + "\r\n";
    TLogFileInfo& f = AddFile("big.log", big);
    ASSERT_EQ(f.LineCount(), 300002);
    EXPECT_EQ(table->Entry(0).Text().size(), 3u << 20);
    EXPECT_EQ(table->Entry(1).Text(), "short");
    for (int i = 0; i < 300000; i += 9973) {
        EXPECT_EQ(table->Entry(static_cast<size_t>(i) + 2).Text(), "l" + std::to_string(i));
        EXPECT_EQ(table->Entry(static_cast<size_t>(i) + 2).LineNo(), static_cast<uint32_t>(i) + 3);
    }
}

TEST_F(LineTableTest, LineTypesCountedPerFile) {
    Configure("[LineTypes]\nError=ERROR\nWarn=WARN\n[LineView]\nColumnCount=5\nSeparator=;\n");
    TLogFileInfo& a = AddFile("a.log", "ERROR x\nWARN y\nERROR WARN\nplain\n");
    TLogFileInfo& b = AddFile("b.log", "WARN\n");
    EXPECT_EQ(a.GetColumn(2), u"4");
    EXPECT_EQ(a.GetColumn(3), u"2");
    EXPECT_EQ(a.GetColumn(4), u"1");
    EXPECT_EQ(b.GetColumn(3), u"0");
    EXPECT_EQ(b.GetColumn(4), u"1");
}

TEST_F(LineTableTest, FilesThatCannotBeRead) {
    AddFile("a.log", "1\n2\n");
    const size_t before = table->LineCount();
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    dir.Write("sub/x", "");
    std::vector<Case> cases = {
        {"missing", dir.File("missing.log"), test::MissingFileReason()},
        {"folder", dir.File("sub"), "It is a folder, not a file."},
    };
#ifdef _WIN32
    const std::string pipe = "\\\\.\\pipe\\mirvan-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    cases.push_back({"named pipe", pipe, "It is not a regular file."});
    cases.push_back({"device", "NUL", "It is not a regular file."});
    // A program that holds a file open without sharing it keeps every other reader out.
    const std::string locked = dir.Write("locked.log", "secret\n");
    const HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    cases.push_back({"held without sharing", locked, test::SystemErrorText(ERROR_SHARING_VIOLATION)});
#else
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"named pipe", fifo, "It is not a regular file."});
    cases.push_back({"device", "/dev/zero", "It is not a regular file."});
    const std::string locked = dir.Write("locked.log", "secret\n");
    ::chmod(locked.c_str(), 0);
    if (::geteuid() != 0) cases.push_back({"no permission", locked, "Permission denied"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLogFileInfo f(*types);
        f.SetFileId(u'Z');
        f.SetFileName(FromUtf8(c.path));
        try {
            table->LoadFile(f);
            FAIL() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message().find(FromUtf8(c.path)), UString::npos) << ToUtf8(e.Message());
            EXPECT_NE(e.Message().find(FromUtf8(c.reason)), UString::npos) << ToUtf8(e.Message());
        }
        EXPECT_EQ(f.GetColumn(2), u"?");
        EXPECT_EQ(table->LineCount(), before);
    }
#ifdef _WIN32
    CloseHandle(holder);
    CloseHandle(server);
#endif
}

// A file that failed as the first since the start leaves the table without a file index: its
// record can still be removed and looked up, and the table goes on with the next file.
TEST_F(LineTableTest, AFirstFileThatFailedCanBeRemovedAndLookedUp) {
    TLogFileInfo failed(*types);
    failed.SetFileId(u'A');
    failed.SetFileName(FromUtf8(dir.File("missing.log")));
    EXPECT_THROW(table->LoadFile(failed), EInOutError);
    EXPECT_EQ(table->IndexOfLine(u'A', 1), -1);
    EXPECT_FALSE(table->GotoLine(u'A', 1));
    table->DeleteFile(u'A');
    EXPECT_EQ(table->LineCount(), 0u);
    // Reloading is removing and reading again: it fails the same way, and the next file loads.
    EXPECT_THROW(table->LoadFile(failed), EInOutError);
    table->DeleteFile(u'A');
    files.push_back(std::make_unique<TLogFileInfo>(*types));
    files.back()->SetFileId(u'B');
    files.back()->SetFileName(FromUtf8(dir.Write("b.log", "b1\nb2\n")));
    table->LoadFile(*files.back());
    table->SetSortColCount(0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B1:b1", "B2:b2"}));
    EXPECT_EQ(table->IndexOfLine(u'B', 2), 1);
    EXPECT_EQ(table->IndexOfLine(u'A', 1), -1);
}

TEST_F(LineTableTest, NothingShownBeforeASortDepthIsSet) {
    AddFile("a.log", "1\n2\n");
    table->Complete();
    EXPECT_EQ(table->VisibleLines(), 0u);
    EXPECT_EQ(grid.rowCount, 2);
    EXPECT_EQ(grid.fits.back(), 2);
    table->SetSortColCount(0);
    EXPECT_EQ(table->VisibleLines(), 2u);
    EXPECT_EQ(grid.rowCount, 3);
    EXPECT_EQ(grid.busy, (std::vector<bool>{true, false, true, false}));
}

TEST_F(LineTableTest, SortDepths) {
    AddFile("a.log", "b;2\na;10\nc;9\n");
    AddFile("b.log", "B;1\na;10\n");
    table->Complete();
    table->SetSortColCount(0);  // line id alone: file A first, each file in line order
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:b;2", "A2:a;10", "A3:c;9", "B1:B;1", "B2:a;10"}));
    table->MoveColumn(3, 1);  // the first field leads the key
    table->SetSortColCount(1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2:a;10", "B2:a;10", "A1:b;2", "B1:B;1", "A3:c;9"}));
    table->SetSortColCount(99);  // as deep as there are columns
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2:a;10", "B2:a;10", "A1:b;2", "B1:B;1", "A3:c;9"}));
    table->MoveColumn(1, 3);
    table->MoveColumn(2, 1);  // the line number leads: hexadecimal keeps 9 before 10
    table->SetSortColCount(1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:b;2", "B1:B;1", "A2:a;10", "B2:a;10", "A3:c;9"}));
}

TEST_F(LineTableTest, EqualSortTextsAreOrderedByLineId) {
    AddFile("a.log", "c;ab\n");
    AddFile("b.log", "bc;a\nBC;A\n");
    table->MoveColumn(3, 1);
    table->MoveColumn(4, 2);
    table->Complete();
    table->SetSortColCount(2);  // (a, bc) before (ab, c); case does not count
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B1:bc;a", "B2:BC;A", "A1:c;ab"}));
}

// The sort columns compare in turn: a text before those it begins, an empty field before all
// others, whether the lines come sorted by the few texts of their columns, by time and then
// the other columns, or as records by their first lines.
TEST_F(LineTableTest, SortColumnsCompareInTurn) {
    constexpr int kTime = -1;  // the time column
    const struct {
        const char* name;
        const char* config;  // more of [LineView]
        std::vector<std::string> files;
        std::vector<int> columns;
        std::vector<std::string> order;
    } cases[] = {
        {"(a, bd) before (ab, c)", "", {"ab\tc\tx\na\tbd\ty\n"}, {3, 4}, {"A2", "A1"}},
        {"a text before those it begins", "", {"a1\tx\na\ty\nA\tz\n"}, {3}, {"A2", "A3", "A1"}},
        {"stack trace lines without a first field come first", "",
         {"2026-12-15 10:00:01\tERROR\tboom\njava.lang.IllegalStateException: boom\n\tat Foo.bar(Foo.java:12)\n"
          "\tat Foo.main(Foo.java:3)\n2026-12-15 10:00:02\tINFO\tdone\n"},
         {3},
         {"A3", "A4", "A1", "A5", "A2"}},
        {"an empty field in the second column", "", {"a\tb\na\na\t\tz\na\ta\n"}, {3, 4}, {"A2", "A3", "A4", "A1"}},
        {"files in UTF-8 and in the 8-bit code page", "",
         {"\xC3\xA4" "b\tc\n\xC3\xA4\tbd\n", "\xE4" "b\tc\n\xE4\tbd\n"},
         {3, 4},
         {"A2", "B2", "A1", "B1"}},
        {"the time, then two columns", "TimeColumn=When\n",
         {"2015-10-18 10:00:01\tab\tc\n2015-10-18 10:00:01\ta\tbd\n2015-10-18 10:00:00\tz\tz\n"},
         {kTime, 4, 5},
         {"A3", "A2", "A1"}},
        {"records by their first lines", "TimeColumn=When\nRecords=1\n",
         {"2015-10-18 10:00:01\tab\tc\n\tat x\n2015-10-18 10:00:02\ta\tbd\n\tat y\n"},
         {4, 5},
         {"A3", "A4", "A1", "A2"}},
    };
    const TCollator root("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(std::string("[LineView]\nColumnCount=5\nSeparator=\\09\n") + c.config);
        table->SetCollator(root);
        files.clear();
        for (size_t f = 0; f < c.files.size(); ++f) AddFile("f" + std::to_string(f) + ".log", c.files[f]);
        table->Complete();
        for (size_t p = 0; p < c.columns.size(); ++p) {
            const int id = c.columns[p] == kTime ? table->TimeColumnId() : c.columns[p];
            table->MoveColumn(table->IndexOfColumnId(id), static_cast<int>(p + 1));
        }
        table->SetSortColCount(static_cast<int>(c.columns.size()));
        std::vector<std::string> order;
        for (size_t i = 0; i < table->VisibleLines(); ++i) order.push_back(LineName(table->Entry(i)));
        EXPECT_EQ(order, c.order);
    }
}

// Fields beyond the field columns stay in the last column, and the sort key takes them in: lines
// whose last column agrees up to a further separator are ordered by what follows it.
TEST_F(LineTableTest, TheRestOfALineInTheLastColumnIsPartOfTheSortKey) {
    Configure("[LineView]\nColumnCount=4\nSeparator=;\n");
    AddFile("a.log", "a;k;z\nb;k;y;2\nc;k;y;1\n");
    table->MoveColumn(4, 1);  // the last column leads the key
    table->Complete();
    table->SetSortColCount(1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A3:c;k;y;1", "A2:b;k;y;2", "A1:a;k;z"}));
}

namespace {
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
} // namespace

TEST_F(LineTableTest, HidingAndFiltering) {
    AddFile("a.log", "red green\nred\ngreen\nblue\n");
    table->Complete();
    table->SetSortColCount(0);
    std::vector<std::unique_ptr<THighlighting>> owned;
    // Original mode: the first matching rule decides.
    auto rules = Rules(owned, {{u"red", 2}, {u"green", 1}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A3:green", "A4:blue"}));
    EXPECT_EQ(owned[0]->Counter(), 2);
    EXPECT_EQ(owned[1]->Counter(), 2);
    EXPECT_EQ(table->Entry(0).Highlighting(), owned[1].get());
    rules = Rules(owned, {{u"green", 1}, {u"red", 2}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:red green", "A3:green", "A4:blue"}));
    EXPECT_EQ(table->Entry(0).Highlighting(), owned[0].get());

    // Filter mode: lines matching a rule that does not hide.
    table->SetFilterMode(true);
    rules = Rules(owned, {{u"red", 2}, {u"green", 0}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:red green", "A3:green"}));
    rules = Rules(owned, {{u"blue", 2}, {u"nothing", 0}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(table->VisibleLines(), 0u);
    EXPECT_EQ(grid.rowCount, 2);
}

TEST_F(LineTableTest, UpdateWithoutSortOnlyRecolours) {
    AddFile("a.log", "red\nblue\n");
    table->Complete();
    table->SetSortColCount(0);
    std::vector<std::unique_ptr<THighlighting>> owned;
    auto rules = Rules(owned, {{u"red", 2}});
    const int repaints = grid.repaints;
    table->UpdateHighlighting(rules, false);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:red", "A2:blue"}));
    EXPECT_EQ(grid.repaints, repaints + 1);
    EXPECT_EQ(table->Entry(0).Highlighting(), owned[0].get());
    table->RefreshLines();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2:blue"}));
}

TEST_F(LineTableTest, DeletingFilesAndLines) {
    AddFile("a.log", "a1\na2\na3\n");
    AddFile("b.log", "b1\n");
    table->Complete();
    table->SetSortColCount(0);
    grid.selectedRow = 2;
    EXPECT_EQ(table->DeleteSelectedLine(), u'A');
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:a1", "A3:a3", "B1:b1"}));
    EXPECT_EQ(grid.fits.back(), 3);
    grid.selectedRow = 4;
    EXPECT_EQ(table->DeleteSelectedLine(), u'\0');
    table->DeleteFile(u'A');
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B1:b1"}));
    table->DeleteFile(u'Q');  // no lines: only completes
    EXPECT_EQ(Shown(), (std::vector<std::string>{"B1:b1"}));
    table->DeleteFile(u'B');
    EXPECT_EQ(table->LineCount(), 0u);
    EXPECT_EQ(grid.rowCount, 2);
}

TEST_F(LineTableTest, DeletingWhenEveryLineIsHidden) {
    AddFile("a.log", "x\n");
    table->Complete();
    table->SetSortColCount(0);
    std::vector<std::unique_ptr<THighlighting>> owned;
    table->UpdateHighlighting(Rules(owned, {{u"x", 2}}), true);
    grid.selectedRow = 1;
    EXPECT_EQ(table->DeleteSelectedLine(), u'\0');
    EXPECT_EQ(table->LineCount(), 1u);
}

TEST_F(LineTableTest, SearchAndGoto) {
    std::string a;
    for (int i = 1; i <= 20; ++i) a += "line " + std::to_string(i) + (i % 5 == 0 ? " hit" : "") + "\n";
    AddFile("a.log", a);
    AddFile("b.log", "hit;A0000000F\n");
    table->Complete();
    table->SetSortColCount(0);
    std::vector<TLine*> hits{nullptr};
    table->Search(u"hit", hits);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0]->LineNo(), 5u);
    EXPECT_EQ(hits[4]->FileId(), u'B');
    table->Search(u"A0000000F", hits);  // line 15 of A by its id, and B's text
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->LineNo(), 15u);
    table->Search(u"", hits);
    EXPECT_TRUE(hits.empty());
    // Digits also match the line id and the line number: lines 1 and 10 to 19 by their text,
    // line 20 by its id A00000014, and B's line 1.
    table->Search(u"1", hits);
    EXPECT_EQ(hits.size(), 13u);

    grid.visibleRows = 6;
    EXPECT_TRUE(table->GotoLine(u'A', 10));
    EXPECT_EQ(grid.selectedRow, 10);
    EXPECT_EQ(grid.topRow, 7);
    EXPECT_TRUE(table->GotoLine(u"A0000000a"));
    EXPECT_EQ(grid.selectedRow, 10);
    EXPECT_FALSE(table->GotoLine(u"A000000A"));
    EXPECT_THROW(table->GotoLine(u"A0000000G"), EMsg);
    EXPECT_FALSE(table->GotoLine(u'C', 1));
    EXPECT_EQ(grid.selectedRow, 10);

    std::vector<std::unique_ptr<THighlighting>> owned;
    table->UpdateHighlighting(Rules(owned, {{u"line 3", 2}}), true);
    EXPECT_FALSE(table->GotoLine(u'A', 3));
    table->Search(u"line 3", hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(LineTableTest, GotoRowPlacesTheRow) {
    std::string a;
    for (int i = 0; i < 100; ++i) a += "x\n";
    AddFile("a.log", a);
    table->Complete();
    table->SetSortColCount(0);
    grid.visibleRows = 10;
    struct Case {
        int row, selected, top;
    } cases[] = {{-5, 1, 1}, {1, 1, 1}, {5, 5, 1}, {6, 6, 1}, {7, 7, 2},
                 {50, 50, 45}, {95, 95, 90}, {96, 96, 91}, {97, 97, 91}, {100, 100, 91},
                 {101, 100, 91}, {500, 100, 91}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        table->GotoRow(c.row);
        EXPECT_EQ(grid.selectedRow, c.selected);
        EXPECT_EQ(grid.topRow, c.top);
    }
    table->DeleteFile(u'A');
    table->GotoRow(7);
    EXPECT_EQ(grid.selectedRow, 1);
}

// A layout stored with more columns than the configuration has: its first entries order and size
// the columns there are, and nothing reaches a position beyond them.
TEST_F(LineTableTest, AStoredLayoutOfMoreColumnsFillsOnlyTheColumnsThereAre) {
    Configure("[LineView]\nColumnCount=10\nSeparator=;\n");
    table->MoveColumn(5, 1);
    table->MoveColumn(3, 7);
    const std::vector<uint8_t> stored = ColumnLayoutBytes(*table, [](int c) { return 40 + 5 * c; });
    ASSERT_EQ(stored.size(), 4u * 11);

    Configure("[LineView]\nColumnCount=7\nSeparator=;\n");
    ASSERT_EQ(table->GetColCount(), 8);
    std::vector<std::pair<int, int>> widths;
    ApplyColumnLayout(stored, *table, [&](int c, int w) { widths.emplace_back(c, w); });
    std::vector<int> ids;
    for (const auto& c : table->Columns()) ids.push_back(c.IdIndex());
    EXPECT_EQ(ids, (std::vector<int>{0, 5, 1, 3, 4, 6, 7, 2}));
    EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{0, 40}, {1, 45}, {2, 50}, {3, 55}, {4, 60}, {5, 65},
                                                        {6, 70}, {7, 75}}));
}

// Search and rules scan whole file texts; they must find exactly the lines that Find finds, also
// across CR LF, lone CRs, deleted lines and texts with separators or line ends in them.
TEST_F(LineTableTest, ScanningFilesFindsWhatFindFinds) {
    std::mt19937 rng(77);
    const std::string alphabet = "ab;\r\n x";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Configure("[LineView]\nColumnCount=" + std::to_string(3 + rng() % 4) + "\nSeparator=;\nMergeSeparators=" +
                  std::to_string(rng() % 2) + "\nFindInLine=" + std::to_string(rng() % 2) + "\n");
        files.clear();
        for (int f = 0; f < 2; ++f) {
            std::string text;
            for (int i = 0, n = static_cast<int>(rng() % 400); i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
            AddFile(f == 0 ? "a.log" : "b.log", text);
        }
        table->Complete();
        table->SetSortColCount(1);
        grid.selectedRow = 1 + static_cast<int>(rng() % 3);
        table->DeleteSelectedLine();
        for (const char16_t* needle : {u"a", u"ab", u"b;a", u"x a", u"a\nb", u"1", u"A", u"; ", u"bb", u"\r", u"b\r",
                                       u"b;;a", u"a;", u";", u" \u00BB "}) {
            std::vector<TLine*> hits;
            table->Search(needle, hits);
            std::vector<TLine*> want;
            for (size_t i = 0; i < table->VisibleLines(); ++i)
                if (table->Entry(i).Find(needle)) want.push_back(&table->Entry(i));
            ASSERT_EQ(hits, want) << ToUtf8(needle);
        }
    }
}

namespace {
void AppendTo(const std::string& aPath, const std::string& aBytes) {
    std::ofstream out(aPath, std::ios::binary | std::ios::app);
    out << aBytes;
}
} // namespace

// Lines written to the end of a loaded file, read as following it does.
class FollowTest : public LineTableTest {
protected:
    TFollowStatus Follow(TLogFileInfo& aFile) {
        TAppendedLines lines;
        const TFollowStatus status = table->ReadAppended(aFile, lines);
        if (status == TFollowStatus::Appended) table->Append(aFile, std::move(lines));
        return status;
    }
    std::string PathOf(const TLogFileInfo& aFile) const { return ToUtf8(aFile.FileName()); }
};

TEST_F(FollowTest, AddedLinesContinueTheFileAndItsCounts) {
    Configure("[LineTypes]\nError=ERROR\n[LineView]\nColumnCount=5\nSeparator=;\n");
    TLogFileInfo& a = AddFile("a.log", "1;ERROR one\n3;two\n5;ERROR thr");
    TLogFileInfo& b = AddFile("b.log", "2;b\n");
    table->MoveColumn(3, 1);
    table->Complete();
    table->SetSortColCount(1);
    std::vector<std::unique_ptr<THighlighting>> owned;
    table->UpdateHighlighting(Rules(owned, {{u"hidden", 2}, {u"ERROR", 1}}), true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:1;ERROR one", "B1:2;b", "A2:3;two", "A3:5;ERROR thr"}));
    EXPECT_EQ(owned[1]->Counter(), 2);
    EXPECT_EQ(a.GetColumn(3), u"2");

    // No line end yet: nothing changes.
    AppendTo(PathOf(a), "ee");
    EXPECT_EQ(Follow(a), TFollowStatus::Unchanged);
    // The open line comes whole, once; the lines after it go where they sort.
    AppendTo(PathOf(a), " hidden\r\n4;ERROR four\n0;zero\n6;six");
    EXPECT_EQ(Follow(a), TFollowStatus::Appended);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A5:0;zero", "A1:1;ERROR one", "B1:2;b", "A2:3;two", "A4:4;ERROR four"}));
    EXPECT_EQ(a.LineCount(), 5);
    EXPECT_EQ(a.GetColumn(3), u"3");  // the completed line is counted once
    EXPECT_EQ(owned[0]->Counter(), 1);
    EXPECT_EQ(owned[1]->Counter(), 3);
    EXPECT_EQ(table->LineCount(), 6u);
    EXPECT_EQ(grid.rowCount, 6);
    EXPECT_EQ(grid.fits.back(), 6);

    // A rule's text found by scanning the files finds the added lines too.
    std::vector<TLine*> hits;
    table->Search(u"ERROR", hits);
    EXPECT_EQ(hits.size(), 2u);
    table->Search(u"zero", hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->LineNo(), 5u);
    AppendTo(PathOf(b), "7;b two\n");
    EXPECT_EQ(Follow(b), TFollowStatus::Appended);
    EXPECT_EQ(b.LineCount(), 2);
    // The same as a table that reads the files now (the open line of a stays open).
    table->UpdateHighlighting(Rules(owned, {{u"hidden", 2}, {u"ERROR", 1}}), true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A5:0;zero", "A1:1;ERROR one", "B1:2;b", "A2:3;two",
                                                 "A4:4;ERROR four", "B2:7;b two"}));
    EXPECT_EQ(owned[1]->Counter(), 3);
}

// New lines go where the sort columns, compared in turn, put them.
TEST_F(FollowTest, AddedLinesGoWhereTheirColumnsPutThem) {
    AddFile("a.log", "ab;c\nb;a\n");
    table->Complete();
    table->MoveColumn(3, 1);
    table->MoveColumn(4, 2);
    table->SetSortColCount(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:ab;c", "A2:b;a"}));
    AppendTo(PathOf(*files[0]), "a;bd\nab\n");
    EXPECT_EQ(Follow(*files[0]), TFollowStatus::Appended);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A3:a;bd", "A4:ab", "A1:ab;c", "A2:b;a"}));
}

TEST_F(FollowTest, TheSelectedLineKeepsItsPlaceOrFollowsTheEnd) {
    AddFile("a.log", "b\nd\nf\n");
    table->MoveColumn(3, 1);
    table->Complete();
    table->SetSortColCount(1);
    grid.visibleRows = 2;
    grid.selectedRow = 2;  // "d"
    grid.topRow = 2;
    AppendTo(PathOf(*files[0]), "a\nc\n");
    Follow(*files[0]);
    EXPECT_EQ(Shown()[static_cast<size_t>(grid.selectedRow) - 1], "A2:d");
    EXPECT_EQ(grid.selectedRow, 4);
    EXPECT_EQ(grid.topRow, 4);  // two rows were added above it

    grid.selectedRow = 5;  // the last row: "f"
    AppendTo(PathOf(*files[0]), "e\ng\nh\n");
    Follow(*files[0]);
    EXPECT_EQ(grid.selectedRow, 8);
    EXPECT_EQ(Shown().back(), "A8:h");
    EXPECT_EQ(grid.topRow, 7);
}

TEST_F(FollowTest, DeletedLinesStayDeleted) {
    TLogFileInfo& a = AddFile("a.log", "x1\nx2");
    table->Complete();
    table->SetSortColCount(0);
    grid.selectedRow = 2;
    EXPECT_EQ(table->DeleteSelectedLine(), u'A');
    grid.selectedRow = 1;
    EXPECT_EQ(table->DeleteSelectedLine(), u'A');
    AppendTo(PathOf(a), "-more\nx3\n");
    EXPECT_EQ(Follow(a), TFollowStatus::Appended);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A3:x3"}));
    EXPECT_EQ(a.LineCount(), 3);
}

TEST_F(FollowTest, ShrunkReplacedEndedAndGoneFiles) {
    TLogFileInfo& a = AddFile("a.log", "a1\na2\n");
    TLogFileInfo& b = AddFile("b.log", "b1\n");
    TLogFileInfo& c = AddFile("c.log", "c1\n");
    TLogFileInfo& d = AddFile("d.log", "d1\n");
    table->Complete();
    table->SetSortColCount(0);
    dir.Write("a.log", "a1\n");
    EXPECT_EQ(Follow(a), TFollowStatus::Truncated);
    // A new file under the old name (the old one renamed, as log rotation does), even a longer one.
    const std::string bPath = PathOf(b);
    ASSERT_EQ(std::rename(bPath.c_str(), (bPath + ".1").c_str()), 0);
    dir.Write("b.log", "b1\nb2\n");
    EXPECT_EQ(Follow(b), TFollowStatus::Replaced);
    // A byte 0x1A ends the text: what follows it never counts.
    AppendTo(PathOf(c), "c2\n\x1A" "c3\n");
    EXPECT_EQ(Follow(c), TFollowStatus::Appended);
    AppendTo(PathOf(c), "c4\n");
    EXPECT_EQ(Follow(c), TFollowStatus::Unchanged);
    EXPECT_EQ(c.LineCount(), 2);
    const std::string dPath = PathOf(d);
    ASSERT_EQ(std::remove(dPath.c_str()), 0);
    EXPECT_EQ(Follow(d), TFollowStatus::Unreadable);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:a1", "A2:a2", "B1:b1", "C1:c1", "C2:c2", "D1:d1"}));
}

// Appending moves the file's line records only now and then; a search result must be let go first.
TEST_F(FollowTest, AppendingTellsWhenLineRecordsMove) {
    TLogFileInfo& a = AddFile("a.log", "a\n");
    table->Complete();
    table->SetSortColCount(0);
    int moves = 0;
    for (int i = 0; i < 200; ++i) {
        AppendTo(PathOf(a), "line\n");
        TAppendedLines lines;
        ASSERT_EQ(table->ReadAppended(a, lines), TFollowStatus::Appended);
        const TLine* before = &table->Entry(0);
        const bool moving = table->AppendMovesLines(lines);
        moves += moving;
        table->Append(a, std::move(lines));
        if (!moving) {
            EXPECT_EQ(&table->Entry(0), before) << i;
        }
    }
    EXPECT_EQ(a.LineCount(), 201);
    EXPECT_LT(moves, 20);
}

namespace {
// A blank-separated log with runs of blanks, blanks at the ends of lines and more fields than
// there are field columns.
const char kSyslogConfig[] =
    "[LineView]\nColumnCount=6\nSeparator=\\20\nSeparatorSubstitute=\" \"\nMergeSeparators=1\n"
    "Headers=#;File;Line;Month;Day;Time;Message\n";
const char kSyslog[] =
    "Jul  1 09:00:55 host sshd[7]: Cannot open channel\n"
    "Jul 10 08:00:00 host  cron[9]:   job  done  \n"
    "  Jul  2 10:00:00\n"
    "Jul  1 09:00:56 host sshd[7]: Cannot\n";
} // namespace

TEST_F(LineTableTest, MergedSeparatorsMakeTheColumnsOfBlankSeparatedLogs) {
    Configure(kSyslogConfig);
    AddFile("sys.log", kSyslog);
    table->Complete();
    table->SetSortColCount(0);
    const auto columns = [&](size_t row) {
        std::vector<std::string> out;
        for (int c = 3; c < table->GetColCount(); ++c) out.push_back(ToUtf8(table->Entry(row).GetCol(c, table->Model())));
        return out;
    };
    EXPECT_EQ(columns(0), (std::vector<std::string>{"Jul", "1", "09:00:55", "host sshd[7]: Cannot open channel"}));
    EXPECT_EQ(columns(1), (std::vector<std::string>{"Jul", "10", "08:00:00", "host  cron[9]:   job  done"}));
    EXPECT_EQ(columns(2), (std::vector<std::string>{"Jul", "2", "10:00:00", ""}));

    // Sorted by the texts of day and time, as the columns show them, one column after the other:
    // "1" before "10" before "2".
    table->MoveColumn(4, 1);
    table->MoveColumn(5, 2);
    table->SetSortColCount(2);
    std::vector<uint32_t> order;
    for (size_t i = 0; i < table->VisibleLines(); ++i) order.push_back(table->Entry(i).LineNo());
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 4, 2, 3}));
    // The last column leads: the rest of the line counts in the key (and then the line id); the
    // empty one comes first, a text before those it begins.
    table->MoveColumn(6, 1);
    table->SetSortColCount(1);
    order.clear();
    for (size_t i = 0; i < table->VisibleLines(); ++i) order.push_back(table->Entry(i).LineNo());
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 4, 1}));
}

// Rules and search find a phrase across fields in the line as written, and still the id columns;
// without the key they look column by column.
TEST_F(LineTableTest, RulesAndSearchFindTheLineAsWritten) {
    struct Search {
        const char16_t* text;
        std::vector<uint32_t> inLine, inColumns;
    } searches[] = {
        {u"55 host", {1}, {}},
        {u"1 09:00", {1, 4}, {}},
        {u"Cannot open channel", {1}, {1}},  // in the last column, whose substitute is a blank
        {u"done  ", {2}, {}},                // the blanks at the end belong to no column
        {u"A00000003", {3}, {3}},
        {u"3", {3}, {3}},
        {u"A", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {u"Jul 1", {2}, {}},
    };
    const struct {
        const char* key;
        bool inLine;
    } configs[] = {{"FindInLine=1\n", true}, {"FindInLine=0\n", false}, {"", false}};
    for (const auto& [key, inLine] : configs) {
        SCOPED_TRACE(key);
        Configure(std::string(kSyslogConfig) + key);
        files.clear();
        AddFile("sys.log", kSyslog);
        table->Complete();
        table->SetSortColCount(0);
        for (const auto& search : searches) {
            SCOPED_TRACE(ToUtf8(search.text));
            std::vector<TLine*> hits;
            table->Search(search.text, hits);
            std::vector<uint32_t> found;
            for (const TLine* l : hits) found.push_back(l->LineNo());
            EXPECT_EQ(found, inLine ? search.inLine : search.inColumns);
        }

        // Rules hide, mark and count alike.
        std::vector<std::unique_ptr<THighlighting>> owned;
        table->UpdateHighlighting(Rules(owned, {{u"1 09:00", 2}, {u"sshd[7]: Cannot", 1}, {u"0 host", 0}}), true);
        EXPECT_EQ(owned[0]->Counter(), inLine ? 2 : 0);
        EXPECT_EQ(owned[1]->Counter(), 2);
        EXPECT_EQ(owned[2]->Counter(), inLine ? 1 : 0);
        EXPECT_EQ(table->VisibleLines(), inLine ? 2u : 4u);
        EXPECT_EQ(table->Entry(0).Highlighting(), inLine ? owned[2].get() : owned[1].get());
        table->SetFilterMode(true);
        table->UpdateHighlighting(Rules(owned, {{u"1 09:00", 1}, {u"done  ", 0}}), true);
        EXPECT_EQ(table->VisibleLines(), inLine ? 3u : 0u);
        table->SetFilterMode(false);
    }
}

// Added text is read in the file's encoding; a file taken for 8-bit text only because it was
// ASCII is read again whole once UTF-8 arrives.
TEST_F(FollowTest, AddedTextInTheFilesEncoding) {
    const auto utf16le = [](const std::u16string& s) {
        std::string out;
        for (char16_t c : s) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    };
    TLogFileInfo& wide = AddFile("wide.log", "\xFF\xFE" + utf16le(u"one\r\ntw"));
    TLogFileInfo& utf8 = AddFile("utf8.log", "caf\xC3\xA9\n");
    TLogFileInfo& ascii = AddFile("ascii.log", "plain\n");
    table->Complete();
    table->SetSortColCount(0);
    AppendTo(PathOf(wide), utf16le(u"o \u00E9\r\nthree\n"));
    EXPECT_EQ(Follow(wide), TFollowStatus::Appended);
    AppendTo(PathOf(utf8), "na\xC3\xAFve\n");
    EXPECT_EQ(Follow(utf8), TFollowStatus::Appended);
    AppendTo(PathOf(ascii), "still plain\n");
    EXPECT_EQ(Follow(ascii), TFollowStatus::Appended);
    AppendTo(PathOf(ascii), "\xC3\xBC" "ber\n");
    EXPECT_EQ(Follow(ascii), TFollowStatus::Recoded);
    std::vector<std::string> texts;
    for (size_t i = 0; i < table->VisibleLines(); ++i) texts.push_back(ToUtf8(table->Entry(i).GetCol(3, table->Model())));
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two \xC3\xA9", "three", "caf\xC3\xA9", "na\xC3\xAFve", "plain",
                                               "still plain"}));
    EXPECT_EQ(wide.LineCount(), 3);
    std::vector<TLine*> hits;
    table->Search(u"\u00E9", hits);
    EXPECT_EQ(hits.size(), 2u);
}

// Records: a line without a time stamp belongs to the stamped line above it. The record's lines
// sort with its first line's key and stay together in file order; rules match, mark, hide and
// count whole records; search, deleting and line types stay per line.
TEST_F(LineTableTest, RecordsKeepTheirLinesTogether) {
    Configure("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\nRecords=1\n[LineTypes]\nErr=ERROR\n");
    AddFile("a.log",
        "intro without a stamp\n"
        "2015-10-18 10:00:02;ERROR;boom\n"
        "java.lang.Exception: boom;ERROR\n"
        "    at Foo.bar(Foo.java:1)\n"
        "2015-10-18 10:00:04;INFO;done\n");
    AddFile("b.log", "2015-10-18 10:00:01;INFO;start\n2015-10-18 10:00:03;WARN;slow\n  continued\n");
    table->Complete();
    const auto names = [&] {
        std::vector<std::string> out;
        for (const std::string& s : Shown()) out.push_back(s.substr(0, s.find(':')));
        return out;
    };
    table->SetSortColCount(1);  // the time column
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "B1", "A2", "A3", "A4", "B2", "B3", "A5"}));
    EXPECT_EQ(ToUtf8(table->ColumnText(table->Entry(4), table->TimeColumnId())), "2015-10-18 10:00:02.000");
    EXPECT_EQ(ToUtf8(table->ColumnText(table->Entry(0), table->TimeColumnId())), "");
    // By field 4 (the level): the records' first lines decide, "A3" has ERROR itself but goes
    // with its record.
    table->MoveColumn(table->IndexOfColumnId(4), 1);
    table->SetSortColCount(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3"}));
    table->MoveColumn(table->IndexOfColumnId(table->TimeColumnId()), 1);
    table->SetSortColCount(1);

    std::vector<std::unique_ptr<THighlighting>> owned;
    auto rules = Rules(owned, {{u"Foo.bar", 1}, {u"boom", 1}, {u"slow", 2}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "B1", "A2", "A3", "A4", "A5"}));
    for (const size_t row : {2, 3, 4}) EXPECT_EQ(table->Entry(row).Highlighting(), owned[0].get()) << row;
    EXPECT_EQ(table->Entry(1).Highlighting(), nullptr);
    // Each rule counts the records it matched: "boom" is in two lines of one record.
    EXPECT_EQ(owned[0]->Counter(), 1);
    EXPECT_EQ(owned[1]->Counter(), 1);
    EXPECT_EQ(owned[2]->Counter(), 1);

    table->SetFilterMode(true);
    rules = Rules(owned, {{u"Foo", 0}, {u"continued", 0}});
    table->UpdateHighlighting(rules, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"A2", "A3", "A4", "B2", "B3"}));
    table->SetFilterMode(false);
    rules = Rules(owned, {});
    table->UpdateHighlighting(rules, true);

    // Search stays per line; line types count lines.
    std::vector<TLine*> hits;
    table->Search(u"boom", hits);
    EXPECT_EQ(hits.size(), 2u);
    EXPECT_EQ(files[0]->GetColumn(3), u"2");
    // Deleting a record's first line leaves its other lines where the record was.
    grid.selectedRow = 3;
    ASSERT_EQ(LineName(table->Entry(2)), "A2");
    EXPECT_EQ(table->DeleteSelectedLine(), u'A');
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "B1", "A3", "A4", "B2", "B3", "A5"}));
    table->SetSortColCount(0);
    table->SetSortColCount(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "B1", "A3", "A4", "B2", "B3", "A5"}));
}

// Lines added to a followed file that carry no stamp take their record's time, whether the record
// began in what was read before or in the added text, as when the file is loaded whole.
TEST_F(FollowTest, AddedLinesOfARecordTakeItsTime) {
    const std::string config = "[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\nRecords=1\n";
    Configure(config);
    const std::string loaded = "2015-10-18 10:00:02;ERROR;boom\n    at Foo.bar(Foo.java:1)\n    at Foo";
    const std::string added[] = {".main(Foo.java:9)\n  caused by x\n", "  more\n2015-10-18 10:00:04;INFO;done\n  tail\n"};
    TLogFileInfo& a = AddFile("a.log", loaded);
    table->Complete();
    table->SetSortColCount(0);
    for (const std::string& text : added) {
        AppendTo(PathOf(a), text);
        ASSERT_EQ(Follow(a), TFollowStatus::Appended);
    }
    const auto times = [&] {
        std::vector<std::string> out;
        for (size_t i = 0; i < table->VisibleLines(); ++i)
            out.push_back(ToUtf8(table->ColumnText(table->Entry(i), table->TimeColumnId())));
        return out;
    };
    const std::string first = "2015-10-18 10:00:02.000", second = "2015-10-18 10:00:04.000";
    const std::vector<std::string> expected{first, first, first, first, first, second, second};
    EXPECT_EQ(times(), expected);

    table.reset();
    files.clear();
    Configure(config);
    AddFile("whole.log", loaded + added[0] + added[1]);
    table->Complete();
    table->SetSortColCount(0);
    EXPECT_EQ(times(), expected);
}

// Records without a time column: a line takes a record only after a stamped line; the lines of
// a file before its first stamp, and every line of a file without one, stand alone, for rules
// and arranging alike.
TEST_F(LineTableTest, RecordsWithoutATimeColumn) {
    Configure("[LineView]\nColumnCount=4\nSeparator=;\nRecords=1\n");
    EXPECT_EQ(table->GetColCount(), 5);
    AddFile("a.log", "x;2 error\ny;1 error\nz;4 ok\n");
    AddFile("b.log", "first;0\nOct 18 10:00:00 h;3 error\nmore;9 error\n");
    table->Complete();
    table->MoveColumn(4, 1);
    table->SetSortColCount(1);
    std::vector<std::string> out;
    for (size_t i = 0; i < table->VisibleLines(); ++i) out.push_back(LineName(table->Entry(i)));
    EXPECT_EQ(out, (std::vector<std::string>{"B1", "A2", "A1", "B2", "B3", "A3"}));
    // A rule counts each line of the file without stamps, and the record of B once.
    std::vector<std::unique_ptr<THighlighting>> owned;
    table->UpdateHighlighting(Rules(owned, {{u"error", 2}}), true);
    EXPECT_EQ(owned[0]->Counter(), 3);
    out.clear();
    for (size_t i = 0; i < table->VisibleLines(); ++i) out.push_back(LineName(table->Entry(i)));
    EXPECT_EQ(out, (std::vector<std::string>{"B1", "A3"}));
}

// A cancelled re-arrangement leaves the order, the depth and the column order of the last one;
// a sort that takes in new lines, and applying rules, go on whatever the progress answers.
TEST_F(LineTableTest, CancellingAnArrangementKeepsTheLastOne) {
    AddFile("a.log", "b;2\na;10\nc;9\n");
    AddFile("b.log", "B;1\na;10\n");
    table->SetSortColCount(0);
    table->MoveColumn(3, 1);
    table->SetSortColCount(1);
    const std::vector<std::string> sorted{"A2:a;10", "B2:a;10", "A1:b;2", "B1:B;1", "A3:c;9"};
    ASSERT_EQ(Shown(), sorted);
    const auto columnIds = [&] {
        std::vector<int> ids;
        for (const TColumn& c : table->Columns()) ids.push_back(c.IdIndex());
        return ids;
    };
    const std::vector<int> columns = columnIds();

    std::vector<std::string> steps;
    bool cancel = true;
    table->SetProgress([&](const UString& aWhat, double) {
        steps.push_back(ToUtf8(aWhat));
        return !cancel;
    });
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"depth", [&] { table->SetSortColCount(0); }},
        {"column order", [&] {
             table->MoveColumn(1, 3);
             table->RefreshLines();
         }},
        {"column order and depth", [&] {
             table->MoveColumn(2, 1);
             table->SetSortColCount(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps.clear();
        EXPECT_THROW(c.change(), ECancelled);
        EXPECT_EQ(steps, (std::vector<std::string>{"Sorting 5 lines"}));
        EXPECT_EQ(Shown(), sorted);
        EXPECT_EQ(table->SortColCount(), 1);
        EXPECT_EQ(columnIds(), columns);
        // The table goes on from there as if nothing had been asked.
        table->RefreshLines();
        EXPECT_EQ(Shown(), sorted);
    }

    // Rules are applied to their end, and the line list drawn from the arrangement.
    std::vector<std::unique_ptr<THighlighting>> owned;
    steps.clear();
    table->UpdateHighlighting(Rules(owned, {{u"9", 2}}), true);
    EXPECT_EQ(steps, (std::vector<std::string>{"Applying rules"}));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2:a;10", "B2:a;10", "A1:b;2", "B1:B;1"}));

    // New lines are sorted in whatever the answer.
    AddFile("c.log", "a;1\n");
    steps.clear();
    table->SetSortColCount(0);
    EXPECT_EQ(steps.front(), "Sorting 6 lines");
    EXPECT_EQ(table->SortColCount(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A1:b;2", "A2:a;10", "B1:B;1", "B2:a;10", "C1:a;1"}));

    // Once they are arranged, a new arrangement can be cancelled again.
    EXPECT_THROW(table->SetSortColCount(1), ECancelled);
    EXPECT_EQ(table->SortColCount(), 0);
    cancel = false;
    table->SetSortColCount(1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2:a;10", "B2:a;10", "C1:a;1", "A1:b;2", "B1:B;1"}));
}

// The selected line stays selected, at its place on screen, when the shown lines or their order
// change: filter mode, rules that hide other lines, the sort depth, the column order, removing
// another file; where it is hidden, the nearest shown line before it in the arrangement is
// selected. Deleting the selected line selects the next one.
TEST_F(LineTableTest, TheSelectedLineStaysSelectedWhenTheViewChanges) {
    Configure("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n");
    AddFile("a.log", "2015-10-18 10:00:01;INFO;a1\n2015-10-18 10:00:03;WARN;a2\n2015-10-18 10:00:05;ERROR;a3\n"
                     "2015-10-18 10:00:07;INFO;a4\n");
    AddFile("b.log", "2015-10-18 10:00:02;WARN;b1\n2015-10-18 10:00:04;INFO;b2\n2015-10-18 10:00:06;ERROR;b3\n"
                     "2015-10-18 10:00:08;WARN;b4\n");
    AddFile("c.log", "2015-10-18 10:00:00;INFO;c1\n2015-10-18 10:00:09;INFO;c2\n");
    table->Complete();
    table->MoveColumn(table->IndexOfColumnId(table->TimeColumnId()), 1);
    table->SetSortColCount(1);
    grid.visibleRows = 3;
    const auto select = [&](const std::string& aName) {
        for (size_t i = 0; i < table->VisibleLines(); ++i)
            if (LineName(table->Entry(i)) == aName) {
                grid.selectedRow = static_cast<int>(i) + 1;
                grid.topRow = std::max(1, grid.selectedRow - 1);
                return;
            }
        FAIL() << aName;
    };
    const auto selected = [&] { return LineName(table->Entry(static_cast<size_t>(grid.selectedRow) - 1)); };
    std::vector<std::unique_ptr<THighlighting>> owned;
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* line;  // selected after it
    };
    const Step steps[] = {
        {"filter mode with ERROR",
         [&] {
             table->SetFilterMode(true);
             table->UpdateHighlighting(Rules(owned, {{u"ERROR", 0}}), true);
         },
         "B3"},
        {"filter mode off",
         [&] {
             table->SetFilterMode(false);
             table->UpdateHighlighting(Rules(owned, {{u"ERROR", 0}}), true);
         },
         "B3"},
        {"hiding WARN", [&] { table->UpdateHighlighting(Rules(owned, {{u"WARN", 2}}), true); }, "B3"},
        {"sort depth 0, in the order of the line ids", [&] { table->SetSortColCount(0); }, "B3"},
        {"sort depth 1 again", [&] { table->SetSortColCount(1); }, "B3"},
        {"the level first", [&] {
             table->MoveColumn(table->IndexOfColumnId(4), 1);
             table->RefreshLines();
         },
         "B3"},
        {"the time first again", [&] {
             table->MoveColumn(table->IndexOfColumnId(table->TimeColumnId()), 1);
             table->RefreshLines();
         },
         "B3"},
        {"another file removed", [&] { table->DeleteFile(u'C'); }, "B3"},
        // b3 hidden: a3 (10:00:05) comes before it; b2 (10:00:04) before that.
        {"hiding the selected line", [&] { table->UpdateHighlighting(Rules(owned, {{u"b3", 2}}), true); }, "A3"},
        {"deleting the selected line", [&] { table->DeleteSelectedLine(); }, "A4"},
    };
    select("B3");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int onScreen = grid.selectedRow - grid.topRow;
        s.change();
        ASSERT_GE(grid.selectedRow, 1);
        ASSERT_LE(static_cast<size_t>(grid.selectedRow), table->VisibleLines());
        EXPECT_EQ(selected(), s.line);
        EXPECT_EQ(grid.selectedRow - grid.topRow, std::min(onScreen, grid.selectedRow - 1));
    }
}
