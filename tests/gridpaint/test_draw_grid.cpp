// The draw grid's geometry, current cell, keys, scrolling and cell painting.

#include <QScrollBar>
#include <QtTest>
#include <set>

#include "GridTestSupport.h"

using namespace mirvan;
using namespace mirvan::test;

namespace {

// Column widths of the layout grid: a fixed column of 30, then 50 wide columns, one of them
// empty. Rows are 18 high plus their line: the header takes 0..18, row r of the first page
// starts at 19 * r. In a client of 200 x 200 nine rows fit in full.
const QList<int> kWidths{30, 50, 50, 0, 50, 50};

QString CellText(const TGridCoord& c) {
    return QStringLiteral("%1,%2").arg(c.Col).arg(c.Row);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row and fetches the columns by name. Each run builds a new
// grid.
class TestDrawGrid : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TDrawGrid> fGrid;

    // Only the number of rows varies: the numbers in the tables follow from the column widths, the
    // row pitch of 19 and the client of 200 x 200.
    void MakeLayoutGrid(int aRows = 100) {
        fGrid = MakeGrid(QSize(200, 200), int(kWidths.size()), aRows);
        for (int c = 0; c < kWidths.size(); ++c)
            fGrid->SetColWidth(c, kWidths[c]);
        fGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(fGrid.get()));
        // A window that came up at another height would show other rows, and the expected numbers
        // would no longer apply.
        QCOMPARE(fGrid->ClientHeight(), 200);
    }

private slots:
    // Runs after every test function and every row of its table, so options, handlers and the
    // scroll position of one row do not reach the next.
    void cleanup() { fGrid.reset(); }

    void cellRect_data() {
        QTest::addColumn<int>("topRow");
        QTest::addColumn<int>("leftCol");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<TRect>("expected");

        QTest::newRow("fixed corner") << 1 << 1 << 0 << 0 << TRect{0, 0, 30, 18};
        // Right and bottom are exclusive: the fixed column ends at 30, its line is pixel 30, and
        // column 1 covers 31 to 80. In the next row of the table, row 5 starts at 5 * 19 = 95 and
        // column 2 at 31 + 51 = 82.
        QTest::newRow("first data cell") << 1 << 1 << 1 << 1 << TRect{31, 19, 81, 37};
        QTest::newRow("row 5 of column 2") << 1 << 1 << 2 << 5 << TRect{82, 95, 132, 113};
        QTest::newRow("zero-width column") << 1 << 1 << 3 << 1 << TRect{};
        // An empty column has no line of its own either: column 2 ends at 132, its line is pixel
        // 132, and column 4 starts at 133.
        QTest::newRow("column after a zero-width one")
            << 1 << 1 << 4 << 1 << TRect{133, 19, 183, 37};
        // The rectangle is not clipped: its right edge is 234 in a client of 200. A cell wholly
        // outside, such as row 11 at 209, gives the empty rectangle.
        QTest::newRow("partly visible at the right") << 1 << 1 << 5 << 1 << TRect{184, 19, 234, 37};
        QTest::newRow("partly visible at the bottom")
            << 1 << 1 << 1 << 10 << TRect{31, 190, 81, 208};
        QTest::newRow("below the client") << 1 << 1 << 1 << 11 << TRect{};
        QTest::newRow("no such column") << 1 << 1 << 6 << 1 << TRect{};
        QTest::newRow("no such row") << 1 << 1 << 1 << 100 << TRect{};
        QTest::newRow("scrolled: first cell shown") << 40 << 2 << 2 << 40 << TRect{31, 19, 81, 37};
        QTest::newRow("scrolled: header stays on top")
            << 40 << 2 << 4 << 0 << TRect{82, 0, 132, 18};
        // Row 45 is the sixth shown from 40 on, so its top is 6 * 19 = 114. Fixed cells still
        // scroll along the other axis: the header with the columns, the fixed column with the
        // rows.
        QTest::newRow("scrolled: fixed column stays")
            << 40 << 2 << 0 << 45 << TRect{0, 114, 30, 132};
        QTest::newRow("scrolled out above") << 40 << 2 << 2 << 39 << TRect{};
        QTest::newRow("scrolled out left") << 40 << 2 << 1 << 40 << TRect{};
    }

    void cellRect() {
        QFETCH(int, topRow);
        QFETCH(int, leftCol);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(TRect, expected);
        MakeLayoutGrid();
        fGrid->SetTopRow(topRow);
        fGrid->SetLeftCol(leftCol);
        QCOMPARE(fGrid->CellRect(col, row), expected);
    }

    void mouseToCell_data() {
        QTest::addColumn<int>("topRow");
        QTest::addColumn<int>("leftCol");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");

        QTest::newRow("fixed corner") << 1 << 1 << QPoint(0, 0) << "0,0";
        QTest::newRow("grid lines belong to the cell before") << 1 << 1 << QPoint(30, 18) << "0,0";
        QTest::newRow("first pixel after the lines") << 1 << 1 << QPoint(31, 19) << "1,1";
        QTest::newRow("line before a zero-width column") << 1 << 1 << QPoint(132, 19) << "2,1";
        QTest::newRow("past a zero-width column") << 1 << 1 << QPoint(133, 19) << "4,1";
        QTest::newRow("bottom right pixel") << 1 << 1 << QPoint(199, 199) << "5,10";
        QTest::newRow("right of the client") << 1 << 1 << QPoint(200, 5) << "-1,-1";
        QTest::newRow("left of the client") << 1 << 1 << QPoint(-1, 5) << "-1,-1";
        QTest::newRow("scrolled: first cell shown") << 40 << 2 << QPoint(31, 19) << "2,40";
        QTest::newRow("scrolled: fixed column") << 40 << 2 << QPoint(5, 199) << "0,49";
        QTest::newRow("scrolled: header") << 40 << 2 << QPoint(90, 5) << "4,0";
        // With row 91 on top, row 99 is the ninth and takes 171 to 188; its line at 189 still
        // counts as the row, and 190 is past the last cell.
        QTest::newRow("last row") << 91 << 1 << QPoint(40, 189) << "1,99";
        QTest::newRow("below the last row") << 91 << 1 << QPoint(40, 190) << "-1,-1";
    }

    void mouseToCell() {
        QFETCH(int, topRow);
        QFETCH(int, leftCol);
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        MakeLayoutGrid();
        fGrid->SetTopRow(topRow);
        fGrid->SetLeftCol(leftCol);
        QCOMPARE(CellText(fGrid->MouseToCell(point)), expected);
    }

    void scrollLimitsAndVisibleCounts_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QPoint>("setTopLeft"); // x: LeftCol, y: TopRow
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<int>("visibleRows");
        QTest::addColumn<int>("visibleCols");

        // Columns 1 to 4 are in full from LeftCol 1 (3 is empty); from 2 the last one fits too.
        QTest::newRow("start") << 100 << QPoint(1, 1) << QPoint(1, 1) << 9 << 4;
        QTest::newRow("not above the first row") << 100 << QPoint(0, 0) << QPoint(1, 1) << 9 << 4;
        // The view stops where the last row is just in full at the bottom, at 100 - 9 = 91, so a
        // top row of 95 is pulled back.
        QTest::newRow("last row in full at the bottom")
            << 100 << QPoint(1, 95) << QPoint(1, 91) << 9 << 4;
        // From column 2 the last column ends at 183 and fits; from column 1 it would end at 234.
        // The empty column counts among the four visible ones: 2, 3, 4 and 5.
        QTest::newRow("last column in full at the right")
            << 100 << QPoint(5, 5) << QPoint(2, 5) << 9 << 4;
        QTest::newRow("fewer rows than fit") << 5 << QPoint(1, 3) << QPoint(1, 1) << 4 << 4;
    }

    void scrollLimitsAndVisibleCounts() {
        QFETCH(int, rowCount);
        QFETCH(QPoint, setTopLeft);
        QFETCH(QPoint, topLeft);
        QFETCH(int, visibleRows);
        QFETCH(int, visibleCols);
        MakeLayoutGrid(rowCount);
        fGrid->SetTopRow(setTopLeft.y());
        fGrid->SetLeftCol(setTopLeft.x());
        QCOMPARE(QPoint(fGrid->LeftCol(), fGrid->TopRow()), topLeft);
        QCOMPARE(fGrid->VisibleRowCount(), visibleRows);
        QCOMPARE(fGrid->VisibleColCount(), visibleCols);
    }

    void scrollBarsMoveTheViewInRowsAndColumns_data() {
        QTest::addColumn<bool>("thumbTracking");
        QTest::newRow("scrolls when the scroll box is let go") << false;
        QTest::newRow("scrolls while the scroll box is dragged") << true;
    }

    void scrollBarsMoveTheViewInRowsAndColumns() {
        QFETCH(bool, thumbTracking);
        MakeLayoutGrid();
        if (thumbTracking) fGrid->SetOptions(goThumbTracking);
        int notified = 0;
        fGrid->OnTopLeftChanged = [&] { ++notified; };
        QScrollBar* v = fGrid->verticalScrollBar();
        QScrollBar* h = fGrid->horizontalScrollBar();
        QCOMPARE(v->minimum(), 1);
        QCOMPARE(v->maximum(), 91);
        QCOMPARE(v->pageStep(), 9);
        QCOMPARE(h->maximum(), 2);

        // Stands for a user holding the scroll box: while the slider is down, a bar without
        // tracking keeps its value and only its position moves; the value follows on release.
        v->setSliderDown(true);
        v->setSliderPosition(40);
        QCOMPARE(fGrid->TopRow(), thumbTracking ? 40 : 1);
        v->setSliderDown(false);
        QCOMPARE(fGrid->TopRow(), 40);
        h->setValue(2);
        QCOMPARE(fGrid->LeftCol(), 2);
        // One call for the rows and one for the columns: with tracking on, letting go at the
        // position already reached does not notify again.
        QCOMPARE(notified, 2);

        fGrid->SetTopRow(70);
        // The other direction: a move of the grid has to take the bar along, or the next use of
        // the bar would start from a stale position.
        QCOMPARE(v->value(), 70);
        // Fewer rows: the view and the bar shrink with them.
        fGrid->SetRowCount(50);
        // Row 70 is gone; 50 - 9 = 41 is the highest top row left.
        QCOMPARE(fGrid->TopRow(), 41);
        QCOMPARE(v->maximum(), 41);
    }

    void selectCellCanRefuse_data() {
        QTest::addColumn<QString>("action");
        // In these tables a point stands for a cell, with the column in x and the row in y.
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<int>("topRow");

        // The handler refuses every cell of column 2.
        QTest::newRow("row allowed, scrolled into view")
            << "SetRow" << QPoint(1, 50) << "1,50" << QPoint(1, 50) << 42;
        // A refused cell leaves both the current cell and the view as they were, whether it came
        // from a call, a click or a key.
        QTest::newRow("column refused") << "SetCol" << QPoint(2, 1) << "2,1" << QPoint(1, 1) << 1;
        QTest::newRow("click refused") << "click" << QPoint(2, 3) << "2,3" << QPoint(1, 1) << 1;
        QTest::newRow("click allowed") << "click" << QPoint(4, 3) << "4,3" << QPoint(4, 3) << 1;
        QTest::newRow("key into a refused column")
            << "Right" << QPoint() << "2,1" << QPoint(1, 1) << 1;
        QTest::newRow("current cell is not asked again")
            << "SetRow" << QPoint(1, 1) << "" << QPoint(1, 1) << 1;
        // The grid itself turns down clicks on fixed cells and a move to the header row, so the
        // handler is not asked and the list stays empty.
        QTest::newRow("click on the fixed column")
            << "click" << QPoint(0, 3) << "" << QPoint(1, 1) << 1;
        QTest::newRow("click on the header") << "click" << QPoint(4, 0) << "" << QPoint(1, 1) << 1;
        QTest::newRow("header row cannot become current")
            << "SetRow" << QPoint(1, 0) << "" << QPoint(1, 1) << 1;
    }

    void selectCellCanRefuse() {
        QFETCH(QString, action);
        QFETCH(QPoint, cell);
        QFETCH(QString, asked);
        QFETCH(QPoint, current);
        QFETCH(int, topRow);
        MakeLayoutGrid();
        QStringList askedCells;
        // Set after the grid is built, so only the action under test adds to the list; a cell
        // asked about twice would appear twice in the joined text.
        fGrid->OnSelectCell = [&](int c, int r) {
            askedCells << CellText({c, r});
            return c != 2;
        };
        if (action == "SetRow")
            fGrid->SetRow(cell.y());
        else if (action == "SetCol")
            fGrid->SetCol(cell.x());
        else if (action == "Right")
            QTest::keyClick(fGrid.get(), Qt::Key_Right);
        else {
            const TRect r = fGrid->CellRect(cell.x(), cell.y());
            Press(*fGrid, QPoint(r.Left + 3, r.Top + 3));
            Release(*fGrid, QPoint(r.Left + 3, r.Top + 3));
        }
        QCOMPARE(askedCells.join(' '), asked);
        QCOMPARE(QPoint(fGrid->Col(), fGrid->Row()), current);
        // Row 50 comes into view at the bottom, with the least scrolling: 50 - 9 + 1 = 42.
        QCOMPARE(fGrid->TopRow(), topRow);
    }

    void keysMoveTheCurrentCell_data() {
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<int>("startTop");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<QPoint>("topLeft"); // x: LeftCol, y: TopRow

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("down") << false << QPoint(1, 1) << 1 << int(Qt::Key_Down) << none
                              << QPoint(1, 2) << QPoint(1, 1);
        QTest::newRow("up at the first row") << false << QPoint(1, 1) << 1 << int(Qt::Key_Up)
                                             << none << QPoint(1, 1) << QPoint(1, 1);
        QTest::newRow("up above the view scrolls")
            << false << QPoint(1, 20) << 20 << int(Qt::Key_Up) << none << QPoint(1, 19)
            << QPoint(1, 19);
        // Column 3 has no width and could not be seen as current, so the step goes on to 4.
        QTest::newRow("right skips an empty column")
            << false << QPoint(2, 5) << 1 << int(Qt::Key_Right) << none << QPoint(4, 5)
            << QPoint(1, 1);
        // Column 5 ends at 234 with column 1 at the left; one column of scrolling brings it into
        // view in full.
        QTest::newRow("right to a cut column scrolls")
            << false << QPoint(4, 5) << 1 << int(Qt::Key_Right) << none << QPoint(5, 5)
            << QPoint(2, 1);
        QTest::newRow("left at the first column") << false << QPoint(1, 5) << 1 << int(Qt::Key_Left)
                                                  << none << QPoint(1, 5) << QPoint(1, 1);
        // A page is the nine full rows: 1 + 9 = 10 for the row and the view alike, so the current
        // cell keeps its place on the screen.
        QTest::newRow("page down moves row and view")
            << false << QPoint(1, 1) << 1 << int(Qt::Key_PageDown) << none << QPoint(1, 10)
            << QPoint(1, 10);
        QTest::newRow("page down near the end")
            << false << QPoint(1, 95) << 91 << int(Qt::Key_PageDown) << none << QPoint(1, 99)
            << QPoint(1, 91);
        QTest::newRow("page up") << false << QPoint(1, 20) << 15 << int(Qt::Key_PageUp) << none
                                 << QPoint(1, 11) << QPoint(1, 6);
        QTest::newRow("page up near the start") << false << QPoint(1, 5) << 1 << int(Qt::Key_PageUp)
                                                << none << QPoint(1, 1) << QPoint(1, 1);
        QTest::newRow("home: first column") << false << QPoint(4, 7) << 1 << int(Qt::Key_Home)
                                            << none << QPoint(1, 7) << QPoint(1, 1);
        QTest::newRow("end: last column") << false << QPoint(1, 7) << 1 << int(Qt::Key_End) << none
                                          << QPoint(5, 7) << QPoint(2, 1);
        QTest::newRow("ctrl+home: first cell") << false << QPoint(4, 50) << 45 << int(Qt::Key_Home)
                                               << ctrl << QPoint(1, 1) << QPoint(1, 1);
        QTest::newRow("ctrl+end: last cell") << false << QPoint(1, 1) << 1 << int(Qt::Key_End)
                                             << ctrl << QPoint(5, 99) << QPoint(2, 91);
        // With whole rows selected the keys change their meaning: Right scrolls the view and
        // leaves the cell, and Home and End go to the first and last row without Ctrl.
        QTest::newRow("row select: right scrolls")
            << true << QPoint(1, 5) << 1 << int(Qt::Key_Right) << none << QPoint(1, 5)
            << QPoint(2, 1);
        QTest::newRow("row select: home goes to the first row")
            << true << QPoint(1, 50) << 45 << int(Qt::Key_Home) << none << QPoint(1, 1)
            << QPoint(1, 1);
        QTest::newRow("row select: end goes to the last row")
            << true << QPoint(1, 1) << 1 << int(Qt::Key_End) << none << QPoint(1, 99)
            << QPoint(1, 91);
    }

    void keysMoveTheCurrentCell() {
        QFETCH(bool, rowSelect);
        QFETCH(QPoint, start);
        QFETCH(int, startTop);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QPoint, current);
        QFETCH(QPoint, topLeft);
        MakeLayoutGrid();
        if (rowSelect) fGrid->SetOptions(goRowSelect);
        QVERIFY(fGrid->FocusCell(start.x(), start.y()));
        // Set after the current cell, so that any scrolling caused by that move does not spoil the
        // start. The check below fails if the table asks for a top row outside the limits.
        fGrid->SetTopRow(startTop);
        QCOMPARE(fGrid->TopRow(), startTop);
        QTest::keyClick(fGrid.get(), Qt::Key(key), modifiers);
        QCOMPARE(QPoint(fGrid->Col(), fGrid->Row()), current);
        QCOMPARE(QPoint(fGrid->LeftCol(), fGrid->TopRow()), topLeft);
    }

    void cellsArePaintedInTheirState_data() {
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QString>("state"); // s selected, f focused, x fixed
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("fontColor");

        const QColor text(Qt::black);
        const QColor highlightedText(Qt::white);
        // The current cell is 2,3.
        QTest::newRow("header") << false << false << QPoint(2, 0) << "x" << kButton << text;
        QTest::newRow("fixed column of the current row")
            << false << false << QPoint(0, 3) << "x" << kButton << text;
        QTest::newRow("current cell")
            << false << false << QPoint(2, 3) << "s" << kHighlight << highlightedText;
        // Focus changes only the state handed to the painter; the colours are those of the cell
        // without focus.
        QTest::newRow("current cell with focus")
            << false << true << QPoint(2, 3) << "sf" << kHighlight << highlightedText;
        QTest::newRow("other cell of the current row")
            << false << false << QPoint(1, 3) << "" << kBase << text;
        QTest::newRow("other row") << false << false << QPoint(2, 4) << "" << kBase << text;
        QTest::newRow("row select: other cell of the row")
            << true << false << QPoint(1, 3) << "s" << kHighlight << highlightedText;
        QTest::newRow("row select: fixed column")
            << true << false << QPoint(0, 3) << "x" << kButton << text;
    }

    // The grid fills each cell in its standard colours and hands the painter a canvas with the
    // grid's font and the cell's colours, whatever the painter did to the cells before.
    void cellsArePaintedInTheirState() {
        QFETCH(bool, rowSelect);
        QFETCH(bool, focus);
        QFETCH(QPoint, cell);
        QFETCH(QString, state);
        QFETCH(QColor, background);
        QFETCH(QColor, fontColor);
        MakeLayoutGrid();
        if (rowSelect) fGrid->SetOptions(goRowSelect);
        fGrid->FocusCell(2, 3);
        if (focus) {
            fGrid->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fGrid.get()));
            fGrid->setFocus();
            QTRY_VERIFY(fGrid->hasFocus());
        } else {
            // Showing the window can give the grid the focus by itself, so it is taken away
            // explicitly.
            fGrid->clearFocus();
            QVERIFY(!fGrid->hasFocus());
        }
        QString seenState;
        QFont seenFont;
        QColor seenFontColor, seenBrush;
        std::set<int> paintedCols;
        fGrid->OnDrawCell = [&](int c, int r, const TRect&, TGridDrawState s) {
            TGridCanvas& canvas = fGrid->Canvas();
            paintedCols.insert(c);
            if (c == cell.x() && r == cell.y()) {
                seenState =
                    QString(s.Selected ? "s" : "") + (s.Focused ? "f" : "") + (s.Fixed ? "x" : "");
                seenFont = canvas.Font();
                seenFontColor = canvas.FontColor();
                seenBrush = canvas.BrushColor();
            }
            // Changed after the values have been noted: a canvas that was not set up again for
            // each cell would carry green and bold into cells painted later.
            canvas.SetFontStyle(fsBold | fsItalic);
            canvas.SetFontColor(Qt::green);
            canvas.SetBrushColor(Qt::green);
        };
        const QImage img = Grab(*fGrid);
        const TRect r = fGrid->CellRect(cell.x(), cell.y());
        // The handler draws nothing, so the centre of the cell shows the grid's own fill; for cell
        // 2,3 that is the pixel 107,66.
        QCOMPARE(img.pixelColor(r.Left + r.Width() / 2, r.Top + r.Height() / 2), background);
        QCOMPARE(seenState, state);
        QCOMPARE(seenFont, fGrid->font());
        QCOMPARE(seenFontColor, fontColor);
        QCOMPARE(seenBrush, background);
        QVERIFY(!paintedCols.count(3));
        // Outside painting the canvas measures in the grid's font again.
        QCOMPARE(fGrid->Canvas().Font(), fGrid->font());
    }

    // Twenty million rows: paging and jumping are arithmetic, and a paint touches only the rows
    // on the screen.
    void hugeGridPagesAndPaintsOnlyVisibleRows() {
        fGrid = MakeGrid(QSize(600, 400), 12, 20'000'000);
        fGrid->SetDefaultColWidth(80);
        fGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(fGrid.get()));
        std::set<int> paintedRows;
        fGrid->OnDrawCell = [&](int, int r, const TRect&, TGridDrawState) {
            paintedRows.insert(r);
        };
        // 400 less the 19 of the header and its line leaves 381 pixels. The last row may go
        // without its line, hence the 1 added: 382 / 19 gives 20 full rows.
        const int page = (400 - 19 + 1) / 19;
        QCOMPARE(fGrid->VisibleRowCount(), page);

        for (int i = 0; i < 500; ++i) {
            QTest::keyClick(fGrid.get(), Qt::Key_PageDown);
            if (i % 50 == 0) Grab(*fGrid);
        }
        QCOMPARE(fGrid->TopRow(), 1 + 500 * page);
        QCOMPARE(fGrid->Row(), 1 + 500 * page);

        QTest::keyClick(fGrid.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(fGrid->Row(), 19'999'999);
        QCOMPARE(fGrid->TopRow(), 20'000'000 - page);
        // The bar counts in rows even at this size, without scaling, so its value is exactly the
        // top row, 19,999,980.
        QCOMPARE(fGrid->verticalScrollBar()->value(), 20'000'000 - page);
        paintedRows.clear();
        Grab(*fGrid);
        // The header, row 0, is painted wherever the view stands. The 20 rows below it end the
        // grid, so no partly visible row follows and the set is exact.
        std::set<int> expected{0};
        for (int r = 20'000'000 - page; r < 20'000'000; ++r)
            expected.insert(r);
        QCOMPARE(paintedRows, expected);
        QCOMPARE(fGrid->MouseToCell(40, 19 * page + 5).Row, 19'999'999);

        fGrid->SetTopRow(10'000'000);
        // Ctrl+End also went to the last column and scrolled sideways, as 12 columns of 80 do not
        // fit into 600; column 1 has to be back in view for the rectangle below.
        fGrid->SetLeftCol(1);
        // The second row of the view starts at 2 * 19 = 38, however large its number; column 1
        // follows the fixed column's 80 pixels and its line.
        QCOMPARE(fGrid->CellRect(1, 10'000'001), (TRect{81, 38, 161, 56}));
        QTest::keyClick(fGrid.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(fGrid->TopRow(), 1);
    }
};

// Supplies a main with a QApplication and runs the slots. The include after it is needed because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestDrawGrid)
#include "test_draw_grid.moc"
