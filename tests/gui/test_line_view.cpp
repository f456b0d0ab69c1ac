/*
 * Drives the line view without the main window: files are written to a temporary folder and loaded
 * into the view's table, and the outcome is read from cell texts, grid geometry and the pixels of
 * a grabbed image. Make builds the settings first, then the line types and the view from them;
 * Load and Rule add files and rules that the test object keeps alive. After Load a test calls
 * Complete and SetSortColCount before it looks at rows. The layout tests store a layout and call
 * Make again, so that a new view has to read it back.
 */
#include <QLineEdit>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "support/TestUtil.h"

using namespace mirvan;

// The line view on its own, over real files, with a settings store in a temporary folder.
class TestLineView : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::TempDir> dir;
    std::unique_ptr<TIniFileIo> ini;
    std::unique_ptr<TLineTypeList> types;
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    std::unique_ptr<TfrmLineView> view;
    std::vector<std::unique_ptr<THighlighting>> rules;

    void Make(const std::string& config) {
        // The old view was built from the settings object, so it goes before that object is
        // replaced.
        view.reset();
        ini = std::make_unique<TIniFileIo>();
        ini->Load(FromUtf8(dir->Write("Mirvan.ini", config)));
        types = std::make_unique<TLineTypeList>(*ini);
        view = std::make_unique<TfrmLineView>(*ini);
        // Rows are 18 pixels high, so the view has room for about twelve of them, header included;
        // the paging tests need more lines than that.
        view->resize(600, 18 * 12);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void Load(const char* name, const std::string& text) {
        files.push_back(std::make_unique<TLogFileInfo>(*types));
        // The new file is already in the list, so the first one gets 'A' + 1 - 1, which is A, and
        // the second B.
        files.back()->SetFileId(static_cast<UChar>(u'A' + files.size() - 1));
        files.back()->SetFileName(FromUtf8(dir->Write(name, text)));
        view->Table().LoadFile(*files.back());
    }
    std::vector<THighlighting*> Rule(const char16_t* text, int state, const char16_t* colour) {
        rules.push_back(std::make_unique<THighlighting>(u"\"" + UString(text) + u"\"", colour));
        rules.back()->ChangeState(state);
        rules.back()->UpdateState();
        // The caller gets plain pointers while the rule stays owned here, so an older rule lives
        // on after the view has been given a new list.
        return {rules.back().get()};
    }
    QImage Shot() { return view->Grid().viewport()->grab().toImage(); }
    QString Cell(int c, int r) {
        const TLine& l = view->Table().Entry(static_cast<size_t>(r) - 1);
        // Column c is a place on screen; the column list turns it into the id of the field shown
        // there, so after a move Cell(1, 1) reads the field that now comes first.
        return QStr(l.GetCol(static_cast<uint32_t>(view->Table().Columns()[static_cast<size_t>(c)].IdIndex())));
    }

private slots:
    void init() {
        dir = std::make_unique<test::TempDir>();
        // Set before Make, because the view reads its stored layout while it is built; a store in
        // the new folder keeps out the layouts of other tests.
        qputenv("MIRVAN_REGISTRY_FILE", QByteArray::fromStdString(dir->File("settings.reg")));
        Make("[LineView]\nColumnCount=5\nSeparator=;\nDefaultColWidth=70\n");
    }
    void cleanup() {
        view.reset();
        files.clear();
        rules.clear();
        // The registry instance is released before the folder with its file goes, so that the next
        // init can work with the store of its own folder.
        TRegIo::InstanceRelease();
        dir.reset();
    }

    void createdWithTheConfiguredLayout() {
        TDrawGrid& g = view->Grid();
        QCOMPARE(g.ColCount(), 6);
        QCOMPARE(g.RowCount(), 2);
        QCOMPARE(g.DefaultRowHeight(), 18);
        QCOMPARE(g.ColWidth(0), 50);
        QCOMPARE(g.ColWidth(3), 70);
        QCOMPARE(g.FixedRows(), 1);
        QCOMPARE(g.FixedCols(), 1);
    }

    void markedLinesAreFilledWithTheRuleColour() {
        Load("a.log", "plain;1\nmarked;2\n");
        view->Complete();
        view->SetSortColCount(0);
        view->UpdateHighlighting(Rule(u"marked", 1, u"00FF00"), true);
        const QImage image = Shot();
        const TRect plain = view->Grid().CellRect(4, 1), marked = view->Grid().CellRect(4, 2);
        QCOMPARE(image.pixelColor(marked.Right - 3, marked.Top + 3), QColor(0, 255, 0));
        QVERIFY(image.pixelColor(plain.Right - 3, plain.Top + 3) != QColor(0, 255, 0));
        // A hidden rule colours nothing, a rule in state none neither.
        view->UpdateHighlighting(Rule(u"marked", 0, u"00FF00"), true);
        QVERIFY(Shot().pixelColor(marked.Right - 3, marked.Top + 3) != QColor(0, 255, 0));
    }

    // The current search hit shows the matched part of its cells inverse, and only that.
    void theSearchHitShowsWhatMatched() {
        Load("a.log", "ab;xMMMx\nab;xMMMx\nab;xMMMx\n");
        view->Complete();
        view->SetSortColCount(0);
        const TRect hit = view->Grid().CellRect(4, 2), other = view->Grid().CellRect(4, 3);
        // This is the end of the first M, well inside the match: a two pixel inset plus the width
        // of "xM". It is read near the cell's top, where the fill shows above the letters.
        const int inMatch = hit.Left + 2 + QFontMetrics(view->Grid().font()).horizontalAdvance(QStringLiteral("xM"));
        QVERIFY(Shot().pixelColor(inMatch, hit.Top + 1).lightness() > 200);
        // Entry 1 is row 2. The pattern finds "MMM" as a regular expression that ignores case; row
        // 3 holds the same text and must stay as it is, since the hit is one line.
        view->SetSearchHit(&view->Table().Entry(1),
                           std::make_shared<const TLineMatcher>(u"m+", view->Model(), TMatchOptions{false, true}));
        const QImage image = Shot();
        QVERIFY(image.pixelColor(inMatch, hit.Top + 1).lightness() < 100);
        QVERIFY(image.pixelColor(inMatch, other.Top + 1).lightness() > 200);
        QVERIFY(image.pixelColor(hit.Right - 3, hit.Top + 1).lightness() > 200);
        view->SetSearchHit(nullptr, nullptr);
        QVERIFY(Shot().pixelColor(inMatch, hit.Top + 1).lightness() > 200);
    }

    void sortHeadersStandOut() {
        Load("a.log", "x;y\n");
        view->Complete();
        view->SetSortColCount(0);
        const TRect r3 = view->Grid().CellRect(3, 0), r4 = view->Grid().CellRect(4, 0);
        const QImage before = Shot();
        // A depth of 3 takes columns 1 to 3 into the sort key, so header 3 changes its look and
        // header 4 does not.
        view->SetSortColCount(3);
        const QImage after = Shot();
        QVERIFY(before.copy(r3.ToQRect()) != after.copy(r3.ToQRect()));
        QCOMPARE(before.copy(r4.ToQRect()), after.copy(r4.ToQRect()));
    }

    void aColumnMoveResortsAndKeepsTheSelectedLine() {
        Load("a.log", "c;1\na;2\nb;3\n");
        view->Complete();
        view->SetSortColCount(1);
        view->Grid().FocusCell(3, 1);  // line A1 "c;1" in file order
        QCOMPARE(Cell(3, 1), QStringLiteral("c"));
        const int width = view->Grid().ColWidth(3);
        view->Grid().MoveColumn(3, 1);  // the first field leads the key now
        QCOMPARE(view->Table().Columns()[1].IdIndex(), 3);
        QCOMPARE(view->Grid().ColWidth(1), width);
        QCOMPARE(Cell(1, 1), QStringLiteral("a"));
        // The lines now run a, b, c, so the selected "c;1" went from row 1 to row 3 and took the
        // selection with it.
        QCOMPARE(view->Grid().Row(), 3);
        QCOMPARE(Cell(1, 3), QStringLiteral("c"));
    }

    void hintAndEditorShowTheCellText() {
        Load("a.log", "alpha;beta\n");
        view->Complete();
        view->SetSortColCount(0);
        view->Grid().FocusCell(4, 1);
        QCOMPARE(view->Grid().Hint(), QStringLiteral("B: beta"));
        view->Grid().FocusCell(1, 1);
        QCOMPARE(view->Grid().Hint(), QStringLiteral("File: A"));
        view->Grid().FocusCell(3, 1);
        view->Grid().ShowEditor();
        QLineEdit* editor = view->Grid().InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("alpha"));
        QTest::keyClicks(editor, "zzz");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(Cell(3, 1), QStringLiteral("alpha"));
        QCOMPARE(view->Table().Entry(0).Text(), std::string_view("alpha;beta"));
    }

    void anEmptyTableShowsOneEmptyRow() {
        view->Complete();
        view->SetSortColCount(0);
        QCOMPARE(view->Grid().RowCount(), 2);
        view->Grid().FocusCell(3, 1);
        // Row 1 has no line behind it, so hint and editor have to come out empty without an entry
        // to read.
        QCOMPARE(view->Grid().Hint(), QString());
        view->Grid().ShowEditor();
        QCOMPARE(view->Grid().InplaceEditor()->text(), QString());
    }

    void rowNumberClicksAndWheel() {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "x;" + std::to_string(i) + "\n";
        Load("a.log", text);
        view->Complete();
        view->SetSortColCount(0);
        TDrawGrid& g = view->Grid();
        const TRect r7 = g.CellRect(0, 7), r3 = g.CellRect(0, 3), r5 = g.CellRect(0, 5);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(r7.Left + 5, r7.Top + 5));
        QCOMPARE(g.Row(), 7);
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, QPoint(r3.Left + 5, r3.Top + 5));
        // Press and release fall in different rows, so this is no click on a row number and row 7
        // stays current.
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, QPoint(r5.Left + 5, r5.Top + 5));
        QCOMPARE(g.Row(), 7);

        const auto wheel = [&](int delta) {
            QWheelEvent e(QPointF(100, 50), g.viewport()->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g.viewport(), &e);
        };
        wheel(120);  // up on the first page: nothing
        QCOMPARE(g.TopRow(), 1);
        wheel(-120);
        QCOMPARE(g.TopRow(), 2);
        QCOMPARE(g.Row(), 7);
        g.SetTopRow(g.RowCount() - g.VisibleRowCount());
        const int last = g.TopRow();
        wheel(-120);  // down on the last page: nothing
        QCOMPARE(g.TopRow(), last);
    }

    void gotoRowBringsTheRowToTheMiddle() {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "x\n";
        Load("a.log", text);
        view->Complete();
        view->SetSortColCount(0);
        TDrawGrid& g = view->Grid();
        const int v = g.VisibleRowCount();
        view->GotoRow(50);
        QCOMPARE(g.Row(), 50);
        // With ten visible rows, for example, row 50 would get top row 45. A row past the end is
        // cut to 100, and the last page starts at 101 - v because header and lines make 101 rows;
        // near the start the top row stops at 1.
        QCOMPARE(g.TopRow(), 50 - v / 2);
        view->GotoRow(1000);
        QCOMPARE(g.Row(), 100);
        QCOMPARE(g.TopRow(), 101 - v);
        view->GotoRow(2);
        QCOMPARE(g.TopRow(), 1);
    }

    // The last column reaches the grid's right edge at any width of the grid, while its own
    // width, the one stored, stays as set; a wider one is shown as wide as it is.
    void theLastColumnFillsTheGrid() {
        Load("a.log", "x;y\n");
        view->Complete();
        view->SetSortColCount(0);
        TDrawGrid& g = view->Grid();
        g.FocusCell(5, 1);
        const QColor selected = g.palette().color(QPalette::Highlight);
        for (const int width : {600, 900, 450}) {
            view->resize(width, view->height());
            const int client = g.ClientWidth();
            const TRect last = g.CellRect(5, 1);
            QCOMPARE(g.ColWidth(5), 70);
            QCOMPARE(last.Right, client - g.GridLineWidth());
            QCOMPARE(g.MouseToCell(client - 2, last.Top + 2), (TGridCoord{5, 1}));
            // A pixel near the lower right corner shows that the cell is painted as far as its
            // rectangle says.
            QCOMPARE(Shot().pixelColor(client - 3, last.Bottom - 1), selected);
        }
        // The width saved must be the 70 that was set and not the one stretched to the grid's
        // edge; the view built next has to read it back.
        view->SaveGridSettings();
        TRegIo::InstanceRelease();
        Make("[LineView]\nColumnCount=5\nSeparator=;\nDefaultColWidth=70\n");
        QCOMPARE(view->Grid().ColWidth(5), 70);
        view->Grid().SetColWidth(5, 2000);
        const TRect wide = view->Grid().CellRect(5, 0);
        QCOMPARE(wide.Width(), 2000);
    }

    void theStoredLayoutComesBackInALargerConfiguration() {
        view->Grid().SetColWidth(1, 33);
        view->Grid().SetColWidth(3, 44);
        // Columns 1 to 3 move one place to the right, so the width 33 is expected at place 2 and
        // 44 at place 4.
        view->Grid().MoveColumn(4, 1);
        view->SaveGridSettings();
        TRegIo::InstanceRelease();
        Make("[LineView]\nColumnCount=8\nSeparator=;\nDefaultColWidth=70\n");
        const auto& columns = view->Table().Columns();
        QCOMPARE(columns[1].IdIndex(), 4);
        QCOMPARE(columns[2].IdIndex(), 1);
        QCOMPARE(view->Grid().ColWidth(2), 33);
        QCOMPARE(view->Grid().ColWidth(4), 44);
        // Columns that the stored layout does not hold come after the stored ones, with the
        // default width.
        QCOMPARE(view->Grid().ColWidth(7), 70);
        QCOMPARE(columns[7].IdIndex(), 7);
    }

    void aLayoutWithUnknownIdsStillSetsWidths() {
        std::vector<uint8_t> layout = {0, 0, 60, 0, 99, 0, 11, 0, 2, 0, 22, 0};
        QVERIFY(TRegIo::WriteMemoryStream(u"LVCW", layout));
        // The layout is read while the view is built, so it has to be stored first. The columns
        // keep their configured order, while the stored widths are still applied.
        Make("[LineView]\nColumnCount=5\nSeparator=;\n");
        QCOMPARE(view->Grid().ColWidth(0), 60);
        QCOMPARE(view->Grid().ColWidth(1), 11);
        QCOMPARE(view->Table().Columns()[1].IdIndex(), 1);
        QCOMPARE(view->Table().Columns()[2].IdIndex(), 2);
        QCOMPARE(view->Grid().ColWidth(2), 22);
    }
};

QTEST_MAIN(TestLineView)
#include "test_line_view.moc"
