// The line table keeps the arrangement of all its lines and draws the shown ones from it when only
// their visibility changes. Whatever the history of rules, states, filter mode, deletions, column
// moves and sort depths, the table must show what a table built afresh with the same settings
// shows, and in the order a full sort of the shown lines by their keys and line ids gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "table/LineSorter.h"
#include "table/LineTable.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"
#include "support/FakeGrid.h"
#include "support/TestUtil.h"

using namespace mirvan;

namespace {

struct RuleSpec {
    UString text;
    int state;  // 0 none, 1 mark, 2 hide
};

// A table with its files and grid.
struct Table {
    test::FakeGrid grid;
    std::unique_ptr<TLineTypeList> types;
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    std::unique_ptr<TLineTable> table;
    std::vector<std::unique_ptr<THighlighting>> rules;

    explicit Table(const TIniFileIo& ini) {
        types = std::make_unique<TLineTypeList>(ini);
        table = std::make_unique<TLineTable>(ini, &grid);
    }
    void Load(UChar id, const std::string& path) {
        files.push_back(std::make_unique<TLogFileInfo>(*types));
        files.back()->SetFileId(id);
        files.back()->SetFileName(FromUtf8(path));
        table->LoadFile(*files.back());
    }
    // Rules as the main window hands them over: counters reset, states settled.
    void Apply(const std::vector<RuleSpec>& specs, bool sort) {
        rules.clear();
        std::vector<THighlighting*> list;
        for (const auto& s : specs) {
            rules.push_back(std::make_unique<THighlighting>(u"\"r\"", u"0000FF"));
            rules.back()->SetText(s.text);
            rules.back()->ChangeState(s.state);
            list.push_back(rules.back().get());
        }
        bool ignored = false;
        table->UpdateHighlighting(SettleRules(list, ignored), sort);
    }
};

std::string LineName(const TLine& l) {
    return ToUtf8(UString(1, l.FileId())) + std::to_string(l.LineNo());
}

std::vector<std::string> Names(const TLineTable& t, size_t from, size_t to) {
    std::vector<std::string> out;
    for (size_t i = from; i < to; ++i) out.push_back(LineName(t.Entry(i)));
    return out;
}

class LineTableArrangement : public ::testing::Test {
protected:
    test::TempDir dir;
    TIniFileIo ini;
    std::mt19937 rng{20240611};
    std::vector<std::string> paths;
    // More of the configuration's [LineView] section, and whether lines begin with time stamps.
    std::string extraConfig;
    bool stamped = false;

    size_t Pick(size_t n) { return static_cast<size_t>(rng() % n); }

    // Lines of few distinct fields, in either case, so that sort texts often agree.
    std::string RandomFile() {
        static const char* const kFields[] = {"a", "A", "b", "ab", "B", "c", "", "1", "10", "9", "x y", "é", "E"};
        std::string text;
        const size_t lines = Pick(60);
        for (size_t i = 0; i < lines; ++i) {
            // Few distinct times in two formats; some lines without one.
            if (stamped && Pick(3) != 0) {
                const std::string second = std::to_string(Pick(4));
                text += Pick(2) == 0 ? "2015-10-18 10:00:0" + second + ";" : "15/10/18 10:00:0" + second + ";";
            }
            const size_t fields = Pick(5);
            for (size_t f = 0; f < fields; ++f) {
                if (f > 0) text += ';';
                text += kFields[Pick(std::size(kFields))];
            }
            text += Pick(4) == 0 ? "\r\n" : "\n";
        }
        return text;
    }
    // Sometimes without the last line end, as a file that is being written.
    std::string RandomOpenFile() {
        std::string text = RandomFile();
        if (!text.empty() && Pick(3) == 0) text.pop_back();
        return text;
    }

    std::vector<RuleSpec> RandomRules() {
        static const char16_t* const kTexts[] = {u"a", u"A", u"b", u"ab", u";", u"1", u"x", u"c", u"B0", u"\u00E9"};
        std::vector<RuleSpec> rules;
        for (size_t i = Pick(4); i > 0; --i) rules.push_back({kTexts[Pick(std::size(kTexts))], static_cast<int>(Pick(3))});
        return rules;
    }

    // What a table built afresh shows with the settings of `t`: the same files and deleted lines,
    // column order, depth, mode and rules.
    void ExpectAsBuiltAfresh(Table& t, const std::vector<UChar>& ids, const std::vector<std::string>& deleted,
                             const std::vector<RuleSpec>& rules, bool aCounters) {
        Table fresh(ini);
        for (size_t f = 0; f < ids.size(); ++f) fresh.Load(ids[f], paths[f]);
        fresh.table->Complete();
        fresh.table->SetSortColCount(0);
        for (const std::string& name : deleted) {
            ASSERT_TRUE(fresh.table->GotoLine(FromUtf8(name.substr(0, 1))[0], std::stoll(name.substr(1))));
            fresh.table->DeleteSelectedLine();
        }
        const auto& columns = t.table->Columns();
        for (size_t k = 1; k < columns.size(); ++k)
            fresh.table->MoveColumn(fresh.table->IndexOfColumnId(columns[k].IdIndex()), static_cast<int>(k));
        fresh.table->SetSortColCount(t.table->SortColCount());
        fresh.table->SetFilterMode(t.table->FilterMode());
        fresh.Apply(rules, true);

        const TLineTable& a = *t.table;
        const TLineTable& b = *fresh.table;
        ASSERT_EQ(a.VisibleLines(), b.VisibleLines());
        ASSERT_EQ(a.LineCount(), b.LineCount());
        EXPECT_EQ(t.grid.rowCount, fresh.grid.rowCount);
        EXPECT_EQ(Names(a, 0, a.VisibleLines()), Names(b, 0, b.VisibleLines()));
        std::vector<std::string> hiddenA = Names(a, a.VisibleLines(), a.LineCount());
        std::vector<std::string> hiddenB = Names(b, b.VisibleLines(), b.LineCount());
        std::sort(hiddenA.begin(), hiddenA.end());
        std::sort(hiddenB.begin(), hiddenB.end());
        EXPECT_EQ(hiddenA, hiddenB);
        if (aCounters) {
            for (size_t r = 0; r < t.rules.size(); ++r) EXPECT_EQ(t.rules[r]->Counter(), fresh.rules[r]->Counter());
        }
    }

    // Random histories of rules, modes, deletions, columns and depths (see the tests below).
    void RunHistories(bool aRecords);

    // The shown lines stand in the order of their sort texts under the collation, compared column
    // by column, then line ids.
    void ExpectFullySorted(const TLineTable& t) {
        const int depth = std::min(t.SortColCount(), t.GetColCount() - 1);
        std::vector<int32_t> ids;
        for (int p = 1; p <= depth; ++p) ids.push_back(t.Columns()[static_cast<size_t>(p)].IdIndex());
        const TSortKeys keys(t.Model(), ids, t.TimeColumnId(), &t);
        const TCollator& collator = TCollator::User();
        for (size_t i = 1; i < t.VisibleLines(); ++i) {
            const TLine& x = t.Entry(i - 1);
            const TLine& y = t.Entry(i);
            const int c = CompareKeyTexts(collator, keys.KeyText(x), keys.KeyText(y));
            ASSERT_TRUE(c < 0 || (c == 0 && LineIdLess(x, y)))
                << "at row " << i << ": " << LineName(x) << " before " << LineName(y);
        }
    }
};

} // namespace

void LineTableArrangement::RunHistories(bool aRecords) {
    SCOPED_TRACE(extraConfig);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int columnCount = 3 + static_cast<int>(Pick(4)) + (extraConfig.empty() ? 0 : 1);
        ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=" +
                                                      std::to_string(columnCount - (extraConfig.empty() ? 0 : 1)) +
                                                      "\nSeparator=;\nMergeSeparators=" + std::to_string(round % 2) +
                                                      "\nFindInLine=" + std::to_string(round / 2 % 2) + "\n" +
                                                      extraConfig)));
        paths.clear();
        std::vector<UChar> ids;
        Table t(ini);
        // File ids that differ only in case sort alike and must fall back to the id's code.
        const UChar idChoice[] = {u'A', u'B', u'a', u'C'};
        const size_t fileCount = 1 + Pick(4);
        for (size_t f = 0; f < fileCount; ++f) {
            paths.push_back(dir.Write("f" + std::to_string(f) + ".log", RandomOpenFile()));
            ids.push_back(idChoice[f]);
            t.Load(ids.back(), paths.back());
        }
        t.table->Complete();
        t.table->SetSortColCount(static_cast<int>(Pick(static_cast<size_t>(columnCount) + 2)));
        std::vector<RuleSpec> rules;
        std::vector<std::string> deleted;
        bool current = true;  // the last step arranged the table

        for (int step = 0; step < 14; ++step) {
            const size_t what = Pick(9);
            SCOPED_TRACE("step " + std::to_string(step) + ", action " + std::to_string(what));
            const bool before = current;
            current = true;
            switch (what) {
            case 0:  // new rules
                rules = RandomRules();
                t.Apply(rules, true);
                break;
            case 1:  // one rule's state, as a click on its buttons
            case 2:  // one rule's text, as a keystroke
                if (rules.empty()) rules.push_back({u"a", 2});
                if (what == 1)
                    rules[Pick(rules.size())].state = static_cast<int>(Pick(3));
                else
                    rules[Pick(rules.size())].text += u"ab;1"[Pick(4)];
                t.Apply(rules, true);
                break;
            case 3:  // filter mode switched
                t.table->SetFilterMode(!t.table->FilterMode());
                t.Apply(rules, true);
                break;
            case 4: {  // a shown line deleted
                t.grid.selectedRow = 1 + static_cast<int>(Pick(t.table->VisibleLines() + 2));
                const bool shownRow = static_cast<size_t>(t.grid.selectedRow) <= t.table->VisibleLines();
                const std::string name = shownRow ? LineName(t.table->Entry(static_cast<size_t>(t.grid.selectedRow) - 1)) : "";
                const UChar id = t.table->DeleteSelectedLine();
                EXPECT_EQ(id != 0, shownRow);
                if (id != 0) deleted.push_back(name);
                // Nothing deleted: the view stays as it was, also when it was not arranged again.
                if (id == 0) current = before;
                break;
            }
            case 5:  // rules applied without arranging: the view stays until the next arrangement
                rules = RandomRules();
                t.Apply(rules, false);
                current = false;
                break;
            case 6:  // the sort depth
                t.table->SetSortColCount(static_cast<int>(Pick(static_cast<size_t>(columnCount) + 2)));
                break;
            case 8: {  // lines written to the end of a file and read as a followed file's
                t.Apply(rules, true);
                const size_t f = Pick(ids.size());
                std::string text = RandomFile();
                if (text.empty()) text = "a;b\n";
                {
                    std::ofstream out(paths[f], std::ios::binary | std::ios::app);
                    out << text;
                }
                TAppendedLines lines;
                const TFollowStatus status = t.table->ReadAppended(*t.files[f], lines);
                if (status == TFollowStatus::Replaced || status == TFollowStatus::Truncated || status == TFollowStatus::Recoded) {
                    // Taken for 8-bit text while it was ASCII, the file turned out to be UTF-8: it
                    // is read again whole, as reloading does, and its deleted lines come back.
                    t.table->DeleteFile(ids[f]);
                    t.files[f]->Reset();
                    t.table->LoadFile(*t.files[f]);
                    t.table->Complete();
                    t.Apply(rules, true);
                    std::erase_if(deleted, [&](const std::string& name) { return FromUtf8(name)[0] == ids[f]; });
                    break;
                }
                ASSERT_EQ(status, TFollowStatus::Appended);
                t.table->Append(*t.files[f], std::move(lines));
                break;
            }
            default:  // a column dragged
                t.table->MoveColumn(1 + static_cast<int>(Pick(static_cast<size_t>(columnCount))),
                                    1 + static_cast<int>(Pick(static_cast<size_t>(columnCount))));
                t.table->RefreshLines();
                break;
            }
            if (!current) continue;
            ExpectAsBuiltAfresh(t, ids, deleted, rules, what <= 3 || what == 8);
            // Records sort by their first lines only.
            if (!aRecords) ExpectFullySorted(*t.table);
            if (HasFailure()) return;
        }

        // Removing a file keeps the others in their order.
        const size_t gone = Pick(ids.size());
        t.table->DeleteFile(ids[gone]);
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(gone));
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(gone));
        std::erase_if(deleted, [&](const std::string& name) { return FromUtf8(name)[0] == t.files[gone]->FileId(); });
        t.files.erase(t.files.begin() + static_cast<std::ptrdiff_t>(gone));
        t.Apply(rules, true);
        ExpectAsBuiltAfresh(t, ids, deleted, rules, true);
        if (!aRecords) ExpectFullySorted(*t.table);
        if (HasFailure()) return;
    }
}

TEST_F(LineTableArrangement, VisibilityChangesGiveTheOrderOfAFullArrangement) { RunHistories(false); }

// The same with a time column (sorted on the times of the lines when it leads the key, on its
// texts otherwise), and with records.
TEST_F(LineTableArrangement, WithATimeColumnAndRecords) {
    stamped = true;
    extraConfig = "TimeColumn=T\n";
    RunHistories(false);
    extraConfig = "TimeColumn=T\nRecords=1\n";
    RunHistories(true);
}

// A file removed and read again takes its place in the order again; going to its lines and
// searching them work as before.
TEST_F(LineTableArrangement, ReloadingKeepsTheOrder) {
    ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=4\nSeparator=;\n")));
    paths = {dir.Write("a.log", "b;1\na;2\nc;3\n"), dir.Write("b.log", "a;9\nB;8\n")};
    Table t(ini);
    t.Load(u'A', paths[0]);
    t.Load(u'B', paths[1]);
    t.table->MoveColumn(3, 1);
    t.table->Complete();
    t.table->SetSortColCount(1);
    const std::vector<std::string> want{"A2", "B1", "A1", "B2", "A3"};
    EXPECT_EQ(Names(*t.table, 0, 5), want);
    for (int i = 0; i < 3; ++i) {
        t.table->DeleteFile(u'A');
        EXPECT_EQ(Names(*t.table, 0, t.table->VisibleLines()), (std::vector<std::string>{"B1", "B2"}));
        t.table->LoadFile(*t.files[0]);
        t.table->Complete();
        EXPECT_EQ(Names(*t.table, 0, 5), want);
        EXPECT_TRUE(t.table->GotoLine(u'A', 3));
        EXPECT_EQ(t.grid.selectedRow, 5);
        std::vector<TLine*> hits;
        t.table->Search(u"a", hits);
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(LineName(*hits[0]), "A2");
    }
}

// The sort skips the front that the keys share, judged from a sample of them; keys outside the
// sample that begin otherwise, or end within that front, still take their places.
TEST_F(LineTableArrangement, KeysThatShareTheirFrontSaveOneOrTwo) {
    ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=4\nSeparator=;\n")));
    for (const char* odd : {"2026-12-14 07:59", "2026-12-13 23", "2026", "", "2026-12-14 08:00:00.000a"}) {
        SCOPED_TRACE(odd);
        std::string text;
        for (int i = 0; i < 5000; ++i) {
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "2026-12-14 08:%02d:%02d.%03d;x\n", (i * 7) % 60, (i * 13) % 60, i % 1000);
            text += i == 1 || i == 4998 ? std::string(odd) + ";x\n" : stamp;
        }
        paths = {dir.Write("a.log", text)};
        Table t(ini);
        t.Load(u'A', paths[0]);
        t.table->MoveColumn(3, 1);
        t.table->Complete();
        t.table->SetSortColCount(1);
        ASSERT_EQ(t.table->VisibleLines(), 5000u);
        ExpectFullySorted(*t.table);
    }
}

// Without sort columns the lines stand in the order of their ids: the files by their ids under
// the collation (also ids that differ only in case, and files loaded out of that order), each
// file's lines by number; records by the ids of their first lines, each line after its first.
TEST_F(LineTableArrangement, NoSortColumnsGiveTheOrderOfTheLineIds) {
    struct Case {
        std::vector<UChar> ids;
        std::string config;
    };
    const Case cases[] = {
        {{u'A', u'B'}, ""},
        {{u'C', u'A', u'B'}, ""},
        {{u'a', u'A', u'b'}, ""},
        {{u'B', u'a', u'A'}, "TimeColumn=T\n"},
        {{u'B', u'A'}, "TimeColumn=T\nRecords=1\n"},
        {{u'b', u'B', u'A'}, "TimeColumn=T\nRecords=1\n"},
    };
    // With records, lines 2 and 5 (without a time) belong to the lines before them.
    const std::string text = "2015-10-18 10:00:03;b\nx\n2015-10-18 10:00:01;a\n2015-10-18 10:00:02;c\ny\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(UString(c.ids.begin(), c.ids.end())) + " " + c.config);
        const bool records = c.config.find("Records") != std::string::npos;
        ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=3\nSeparator=;\n" + c.config)));
        Table t(ini);
        for (size_t f = 0; f < c.ids.size(); ++f) t.Load(c.ids[f], dir.Write("f" + std::to_string(f) + ".log", text));
        t.table->Complete();
        t.table->SetSortColCount(0);
        t.Apply({}, true);
        ASSERT_EQ(t.table->VisibleLines(), 5 * c.ids.size());
        if (!records) {
            ExpectFullySorted(*t.table);
            continue;
        }
        const TSortKeys keys(t.table->Model(), {});
        const TLine* head = nullptr;
        for (size_t i = 0; i < t.table->VisibleLines(); ++i) {
            const TLine& line = t.table->Entry(i);
            if (line.LineNo() == 2 || line.LineNo() == 5) {
                ASSERT_TRUE(head && head->FileId() == line.FileId() && head->LineNo() + 1 == line.LineNo())
                    << "at row " << i << ": " << LineName(line);
                continue;
            }
            if (head) {
                const int order = CompareKeyTexts(TCollator::User(), keys.KeyText(*head), keys.KeyText(line));
                ASSERT_TRUE(order < 0 || (order == 0 && LineIdLess(*head, line)))
                    << "at row " << i << ": " << LineName(*head) << " before " << LineName(line);
            }
            head = &line;
        }
    }
}

// Lines of one time (one-second stamps leave many) are ordered by the sort columns after the
// time: File, Line and the line id as numbers where the file ids allow, a text column by the
// collation, in every order of the columns, file ids that differ only in case among them.
TEST_F(LineTableArrangement, EqualTimesOrderByTheColumnsThatFollow) {
    ini.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=3\nSeparator=;\nTimeColumn=T\n")));
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (i % 7 == 0 ? std::string("x;") : "2015-10-18 10:00:0" + std::to_string(i % 3) + ";") +
                "bAc"[i % 3] + std::string(";") + "z\n";
    // Column ids after the time: 0 line id, 1 file id, 2 line number, 3 the field.
    const std::vector<std::vector<int>> orders = {{1, 2}, {2, 1}, {2}, {1}, {0}, {3}, {1, 3}, {2, 3}, {3, 1}, {2, 1, 3}};
    for (const auto& ids : {std::vector<UChar>{u'A', u'B', u'C'}, std::vector<UChar>{u'a', u'B', u'A'}}) {
        for (const auto& order : orders) {
            SCOPED_TRACE(ToUtf8(UString(ids.begin(), ids.end())) + " order " + std::to_string(order[0]) +
                         (order.size() > 1 ? "," + std::to_string(order[1]) : ""));
            Table t(ini);
            for (size_t f = 0; f < ids.size(); ++f) t.Load(ids[f], dir.Write("f" + std::to_string(f) + ".log", text));
            t.table->Complete();
            t.table->MoveColumn(t.table->IndexOfColumnId(t.table->TimeColumnId()), 1);
            for (size_t k = 0; k < order.size(); ++k) {
                if (order[k] == 0) continue;  // the line id is no view column: it ends every key
                t.table->MoveColumn(t.table->IndexOfColumnId(order[k]), static_cast<int>(k) + 2);
            }
            t.table->SetSortColCount(1 + static_cast<int>(std::count_if(order.begin(), order.end(), [](int c) { return c != 0; })));
            t.Apply({}, true);
            ASSERT_EQ(t.table->VisibleLines(), 900u);
            ExpectFullySorted(*t.table);
        }
    }
}

// Many lines are merged by time in parts side by side: the order is the one a plain sort of the
// records by time, file and line gives, with a file out of the order of its times, records whose
// first line is deleted, equal times across the parts' borders and lines without a time first.
TEST_F(LineTableArrangement, ManyLinesByTimeInPartsAsAPlainSort) {
    for (const char* records : {"0", "1"}) {
        SCOPED_TRACE(records);
        ini.Load(FromUtf8(dir.Write("Mirvan.ini", std::string("[LineView]\nColumnCount=3\nSeparator=;\nTimeColumn=T\nRecords=") +
                                                      records + "\n")));
        struct Unit {
            int second;  // -1: no time
            size_t file, line;
        };
        std::vector<Unit> units;
        std::vector<std::vector<int>> lineUnit(3);  // each line's unit
        Table t(ini);
        for (size_t f = 0; f < 3; ++f) {
            std::string text;
            for (int k = 0; k < 70000; ++k) {
                // File C's times go back now and then; every fifth line of each file has none.
                int second = f == 2 ? (k * 7) % 5000 : k / 20 + static_cast<int>(f);
                const bool untimed = k % 5 == 3;
                char stamp[40];
                std::snprintf(stamp, sizeof stamp, "2026-12-14 %02d:%02d:%02d;", 10 + second / 3600, second / 60 % 60,
                              second % 60);
                text += (untimed ? std::string("at x.y;") : std::string(stamp)) + "line\n";
                if (untimed && records[0] == '1' && !units.empty() && units.back().file == f) {
                    lineUnit[f].push_back(static_cast<int>(units.size()) - 1);
                    continue;
                }
                units.push_back({untimed ? -1 : second, f, static_cast<size_t>(k)});
                lineUnit[f].push_back(static_cast<int>(units.size()) - 1);
            }
            paths.push_back(dir.Write("f" + std::to_string(f) + ".log", text));
            t.Load(static_cast<UChar>(u'A' + f), paths.back());
        }
        t.table->Complete();
        t.table->MoveColumn(t.table->IndexOfColumnId(t.table->TimeColumnId()), 1);
        t.table->SetSortColCount(3);  // time, file, line
        // Some lines deleted, first lines of records among them.
        std::set<std::pair<size_t, size_t>> deleted;
        for (int d = 0; d < 40; ++d) {
            const size_t f = static_cast<size_t>(d % 3), line = static_cast<size_t>(d * 1733 % 70000);
            ASSERT_TRUE(t.table->GotoLine(static_cast<UChar>(u'A' + f), static_cast<int64_t>(line + 1)));
            t.table->DeleteSelectedLine();
            deleted.insert({f, line});
        }
        t.Apply({}, true);

        std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
            return a.second != b.second ? a.second < b.second : a.file != b.file ? a.file < b.file : a.line < b.line;
        });
        std::vector<std::string> want;
        for (const Unit& u : units) {
            for (size_t line = u.line; line < lineUnit[u.file].size(); ++line) {
                if (line > u.line && (records[0] == '0' || lineUnit[u.file][line] != lineUnit[u.file][u.line])) break;
                if (!deleted.count({u.file, line})) want.push_back(std::string(1, static_cast<char>('A' + u.file)) + std::to_string(line + 1));
            }
        }
        ASSERT_EQ(t.table->VisibleLines(), want.size());
        EXPECT_EQ(Names(*t.table, 0, want.size()), want);
        paths.clear();
    }
}
