// The draw grid under the mouse, the wheel and the keyboard: dragging columns and rows, sizing
// columns, the wheel handlers and the in-place editor.

#include <QLineEdit>
#include <QtTest>

#include "GridTestSupport.h"

using namespace mirvan;
using namespace mirvan::test;

namespace {

// Coordinates are relative to the cell area, as CellRect gives them, and the halves are rounded
// down. With the widths set in init(), column 2 starts at 73 and is 42 wide, so its centre is at x
// 94.
QPoint Centre(const TRect& r) {
    return QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
}

// These are the widths the grid has stored, which can differ from what is on screen: a last column
// stretched to the client's edge still reports its own width here.
QList<int> Widths(const TDrawGrid& g) {
    QList<int> w;
    for (int c = 0; c < g.ColCount(); ++c)
        w << g.ColWidth(c);
    return w;
}

} // namespace

// QtTest runs each private slot without a _data twin once, and the others once for each row of
// their twin. init() and cleanup() go around every such run, so options, widths and the current
// cell never carry over from one row to the next.
class TestDrawGridInput : public QObject {
    Q_OBJECT
private:
    // Six columns, all shown in a client of 400 x 200, 30 rows; the current cell is 2,3.
    std::unique_ptr<TDrawGrid> fGrid;
    // Filled by the two move callbacks with entries such as "col 2>4", in the order they fire. An
    // empty list therefore shows that a drag moved nothing.
    QStringList fEvents;

    QPoint CellCentre(int aCol, int aRow) const { return Centre(fGrid->CellRect(aCol, aRow)); }

private slots:
    // Each column has a different width, so a list of widths also tells the order of the columns.
    // The widths and a one pixel grid line after each column put the left edges at 0, 31, 73, 116,
    // 160 and 205, and the last line at 250, which leaves free space in the client to the right.
    void init() {
        fGrid = MakeGrid(QSize(400, 200), 6, 30);
        const QList<int> widths{30, 41, 42, 43, 44, 45};
        for (int c = 0; c < widths.size(); ++c)
            fGrid->SetColWidth(c, widths[c]);
        fGrid->FocusCell(2, 3);
        // The test object outlives the grid, so events of the previous run would still be here.
        fEvents.clear();
        fGrid->OnColumnMoved = [this](int f, int t) {
            fEvents << QStringLiteral("col %1>%2").arg(f).arg(t);
        };
        fGrid->OnRowMoved = [this](int f, int t) {
            fEvents << QStringLiteral("row %1>%2").arg(f).arg(t);
        };
        fGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(fGrid.get()));
        fGrid->activateWindow();
        // A widget has keyboard focus only while its window is active; the editor tests check
        // hasFocus() and would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(fGrid.get()));
    }
    void cleanup() { fGrid.reset(); }

    // The expected current column follows the cell that was current, not its index. When column 5
    // is dropped on 1, the old columns 1 to 4 shift right by one, and the current column goes from
    // 2 to 3.
    void columnMoving_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("dropCol"); // header cell to drop on, or -1 to drop at dropX
        QTest::addColumn<int>("dropX");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("currentCol");

        QTest::newRow("to the right, the current column goes along")
            << true << 2 << 4 << 0 << "col 2>4" << QList<int>{30, 41, 43, 44, 42, 45} << 4;
        QTest::newRow("to the left")
            << true << 5 << 1 << 0 << "col 5>1" << QList<int>{30, 45, 41, 42, 43, 44} << 3;
        // The columns end at x 250, so 390 is over no column at all. The move is still carried
        // out, with 5 as its target, and the current column slides from 2 to 1 as column 1 leaves
        // its left side.
        QTest::newRow("beyond the last column lands on the last")
            << true << 1 << -1 << 390 << "col 1>5" << QList<int>{30, 42, 43, 44, 45, 41} << 1;
        // x 10 is inside column 0, which is 30 wide. A fixed column can't be displaced, so the
        // target is held to 1, the first column after it.
        QTest::newRow("over the fixed column lands on the first")
            << true << 3 << -1 << 10 << "col 3>1" << QList<int>{30, 43, 41, 42, 44, 45} << 3;
        QTest::newRow("dropped where it was")
            << true << 3 << 3 << 0 << "" << QList<int>{30, 41, 42, 43, 44, 45} << 2;
        QTest::newRow("the fixed column stays")
            << true << 0 << 3 << 0 << "" << QList<int>{30, 41, 42, 43, 44, 45} << 2;
        QTest::newRow("not without the option")
            << false << 2 << 4 << 0 << "" << QList<int>{30, 41, 42, 43, 44, 45} << 2;
    }

    void columnMoving() {
        QFETCH(bool, option);
        QFETCH(int, fromCol);
        QFETCH(int, dropCol);
        QFETCH(int, dropX);
        QFETCH(QString, events);
        QFETCH(QList<int>, widths);
        QFETCH(int, currentCol);
        // Without the option the grid keeps the options it was made with, so the last data row
        // also checks that moving is off unless asked for.
        if (option) fGrid->SetOptions(goColMoving);
        const QPoint drop = dropCol >= 0 ? CellCentre(dropCol, 0) : QPoint(dropX, 9);
        Drag(*fGrid, CellCentre(fromCol, 0), drop);
        QCOMPARE(fEvents.join(' '), events);
        QCOMPARE(Widths(*fGrid), widths);
        QCOMPARE(fGrid->Col(), currentCol);
        // The press is in the header row, so it must leave the current row alone whether or not a
        // column moves.
        QCOMPARE(fGrid->Row(), 3);
    }

    void rowMoving_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<QPoint>("pressCell");
        QTest::addColumn<QPoint>("dropCell");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QPoint>("current");

        QTest::newRow("down, the current row goes along")
            << true << QPoint(0, 3) << QPoint(0, 6) << "row 3>6" << QPoint(2, 6);
        // Row 7 goes in at 2 and pushes rows 2 to 6 down by one, so the current row 3 becomes 4
        // without being dragged itself.
        QTest::newRow("up, over the current row")
            << true << QPoint(0, 7) << QPoint(0, 2) << "row 7>2" << QPoint(2, 4);
        QTest::newRow("onto the header lands on the first row shown")
            << true << QPoint(0, 5) << QPoint(0, 0) << "row 5>1" << QPoint(2, 4);
        QTest::newRow("dropped where it was")
            << true << QPoint(0, 5) << QPoint(0, 5) << "" << QPoint(2, 3);
        // Row moving starts only from the fixed column. Here the press makes 1,5 the current cell,
        // and dragging on to row 8 doesn't take the selection along.
        QTest::newRow("not by a data cell, which is selected instead")
            << true << QPoint(1, 5) << QPoint(1, 8) << "" << QPoint(1, 5);
        QTest::newRow("not without the option")
            << false << QPoint(0, 3) << QPoint(0, 6) << "" << QPoint(2, 3);
    }

    void rowMoving() {
        QFETCH(bool, option);
        QFETCH(QPoint, pressCell);
        QFETCH(QPoint, dropCell);
        QFETCH(QString, events);
        QFETCH(QPoint, current);
        if (option) fGrid->SetOptions(goRowMoving);
        Drag(*fGrid, CellCentre(pressCell.x(), pressCell.y()),
             CellCentre(dropCell.x(), dropCell.y()));
        QCOMPARE(fEvents.join(' '), events);
        // Column and row are compared as one point, so a row move that also changed the current
        // column would show up.
        QCOMPARE(QPoint(fGrid->Col(), fGrid->Row()), current);
    }

    void columnSizing_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("offset"); // from the column's right edge, which is its grid line
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("sizes");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("events");

        const QList<int> unchanged{30, 41, 42, 43, 44, 45};
        QTest::newRow("wider") << true << 1 << 0 << 0 << 25 << true
                               << QList<int>{30, 66, 42, 43, 44, 45} << "";
        // 41 - 70 would be -29; the width is held at 1, so the column keeps a border that can be
        // grabbed again.
        QTest::newRow("narrower, down to one pixel")
            << true << 1 << 0 << 0 << -70 << true << QList<int>{30, 1, 42, 43, 44, 45} << "";
        QTest::newRow("from just left of the line")
            << true << 3 << 0 << -3 << 10 << true << QList<int>{30, 41, 42, 53, 44, 45} << "";
        // Column 3 has its line at x 159, so this press is at 160, the first pixel of column 4. It
        // must still size column 3, from 43 to 53, and not its right neighbour.
        QTest::newRow("from just right of the line")
            << true << 3 << 0 << 1 << 10 << true << QList<int>{30, 41, 42, 53, 44, 45} << "";
        QTest::newRow("the fixed column")
            << true << 0 << 0 << 0 << 10 << true << QList<int>{40, 41, 42, 43, 44, 45} << "";
        // The press at x 153 is outside the zone around the line, so with both options set it
        // starts a column drag. Ten pixels on, 163 is over column 4, and columns 3 and 4 change
        // places.
        QTest::newRow("too far from the line the column is dragged instead")
            << true << 3 << 0 << -6 << 10 << false << QList<int>{30, 41, 42, 44, 43, 45}
            << "col 3>4";
        QTest::newRow("not in a data row") << true << 3 << 5 << 0 << 10 << false << unchanged << "";
        QTest::newRow("not without the option")
            << false << 3 << 0 << 0 << 10 << false << unchanged << "";
    }

    void columnSizing() {
        QFETCH(bool, option);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, offset);
        QFETCH(int, dx);
        QFETCH(bool, sizes);
        QFETCH(QList<int>, widths);
        QFETCH(QString, events);
        // Both options are set together because they compete for the same press in the header:
        // near a line sizing must win, elsewhere moving.
        if (option) fGrid->SetOptions(goColSizing | goColMoving);
        const TRect r = fGrid->CellRect(col, row);
        const QPoint start(r.Right + offset, r.Top + 5);
        // The mouse first moves with no button down, since the cursor has to announce the sizing
        // before the press.
        Move(*fGrid, start);
        QCOMPARE(fGrid->viewport()->cursor().shape(), sizes ? Qt::SplitHCursor : Qt::ArrowCursor);
        Drag(*fGrid, start, start + QPoint(dx, 0));
        QCOMPARE(Widths(*fGrid), widths);
        QCOMPARE(fEvents.join(' '), events);
        // The next column starts right after the grid line of the one that was sized, which shows
        // that the layout followed the new width. No sizing row uses the last column, so col + 1
        // exists.
        if (sizes) QCOMPARE(fGrid->CellRect(col + 1, row).Left, r.Left + widths[col] + 1);
    }

    // A last column stretched to the client's edge shows its border there, and is sized from the
    // width it shows: dragging that border right widens it at once.
    void aStretchedLastColumnIsSizedFromWhatItShows() {
        fGrid->SetOptions(goColSizing | goStretchLastCol);
        const TRect r = fGrid->CellRect(5, 0);
        QCOMPARE(r.Right, fGrid->ClientWidth() - 1);
        // Stretching changes only what is shown; the stored width stays 45.
        QCOMPARE(fGrid->ColWidth(5), 45);
        const QPoint start(r.Right, r.Top + 5);
        Move(*fGrid, start);
        QCOMPARE(fGrid->viewport()->cursor().shape(), Qt::SplitHCursor);
        Drag(*fGrid, start, start + QPoint(30, 0));
        // The column starts at 205 and its border is at 399 in a client 400 wide, so it shows 194
        // pixels and ends up 224 wide. Counting from the stored 45 would give 75, still less than
        // the stretched width, and the border would not seem to move. The parentheses keep the
        // macro from splitting the list at its commas.
        QCOMPARE(Widths(*fGrid), (QList<int>{30, 41, 42, 43, 44, r.Width() + 30}));
    }

    void mouseHandlersSeeEveryButton_data() {
        QTest::addColumn<QPoint>("pressCell");
        QTest::addColumn<QPoint>("releaseCell");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("rowAtPress");
        QTest::addColumn<int>("row");

        // The handlers select a row when its row number is clicked, as the line view does.
        QTest::newRow("click on a row number")
            << QPoint(0, 7) << QPoint(0, 7) << int(Qt::LeftButton) << 3 << 7;
        QTest::newRow("released over another row")
            << QPoint(0, 7) << QPoint(0, 8) << int(Qt::LeftButton) << 3 << 3;
        QTest::newRow("right button")
            << QPoint(0, 7) << QPoint(0, 7) << int(Qt::RightButton) << 3 << 3;
        // The current row is already 5 when OnMouseDown runs, so a handler can rely on Row() being
        // the clicked one. The press on a row number leaves it at 3 instead.
        QTest::newRow("data cell: the grid selects before the handler")
            << QPoint(1, 5) << QPoint(1, 5) << int(Qt::LeftButton) << 5 << 5;
    }

    void mouseHandlersSeeEveryButton() {
        QFETCH(QPoint, pressCell);
        QFETCH(QPoint, releaseCell);
        QFETCH(int, button);
        QFETCH(int, rowAtPress);
        QFETCH(int, row);
        int downRow = -1;
        int seenRowAtPress = -1;
        QStringList seen;
        // The row under the press is kept in downRow for OnMouseUp, and Row() is read here to
        // record whether the grid's own selection came first.
        fGrid->OnMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            seen << QStringLiteral("down %1 %2,%3").arg(int(b)).arg(x).arg(y);
            downRow = fGrid->MouseToCell(x, y).Row;
            seenRowAtPress = fGrid->Row();
        };
        fGrid->OnMouseUp = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            seen << QStringLiteral("up %1 %2,%3").arg(int(b)).arg(x).arg(y);
            const TGridCoord cell = fGrid->MouseToCell(x, y);
            // A click counts only if the left button goes up over the fixed column in the row it
            // went down on. Pressed on row 7 and released on row 8, the test fails and the current
            // row stays 3.
            if (b == Qt::LeftButton && cell.Col == 0 && cell.Row == downRow)
                fGrid->SetRow(cell.Row);
        };
        const QPoint p = CellCentre(pressCell.x(), pressCell.y());
        const QPoint q = CellCentre(releaseCell.x(), releaseCell.y());
        Press(*fGrid, p, Qt::MouseButton(button));
        Release(*fGrid, q, Qt::MouseButton(button));
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("down %1 %2,%3").arg(button).arg(p.x()).arg(p.y()),
                              QStringLiteral("up %1 %2,%3").arg(button).arg(q.x()).arg(q.y())}));
        QCOMPARE(seenRowAtPress, rowAtPress);
        QCOMPARE(fGrid->Row(), row);
    }

    // Qt reports 120 units for one wheel notch, positive when turned up, and finer wheels send
    // fractions of it. The handler column chooses whether callbacks are installed and what they
    // return.
    void wheel_data() {
        QTest::addColumn<QString>("handler"); // "", "declines" or "handles"
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("calls");

        QTest::newRow("down moves the current row") << "" << 5 << QList<int>{-120} << 6 << "";
        QTest::newRow("up") << "" << 5 << QList<int>{120} << 4 << "";
        QTest::newRow("two notches at once") << "" << 5 << QList<int>{-240} << 7 << "";
        QTest::newRow("half notches add up") << "" << 5 << QList<int>{-60, -60} << 6 << "";
        // If the -60 were kept, the 120 would bring the sum to only 60 and the row would stay at
        // 5. Dropping it on the change of direction leaves a full notch up, to row 4.
        QTest::newRow("turning back drops the half notch")
            << "" << 5 << QList<int>{-60, 120} << 4 << "";
        // Row 0 is the fixed header, so 1 is the lowest row the wheel can reach.
        QTest::newRow("up at the first row") << "" << 1 << QList<int>{120} << 1 << "";
        QTest::newRow("handler declines") << "declines" << 5 << QList<int>{-120} << 6 << "down";
        QTest::newRow("handler handles")
            << "handles" << 5 << QList<int>{-120, 120} << 5 << "down up";
    }

    void wheel() {
        QFETCH(QString, handler);
        QFETCH(int, startRow);
        QFETCH(QList<int>, deltas);
        QFETCH(int, row);
        QFETCH(QString, calls);
        fGrid->FocusCell(2, startRow);
        // The mouse is over another cell than the current one, so the rows also show that the
        // wheel moves the current row and doesn't select what is under the pointer.
        const QPoint at = CellCentre(3, 4);
        QStringList seen;
        if (!handler.isEmpty()) {
            const bool handles = handler == "handles";
            // Returning true keeps the grid from moving the row; false lets it go on as if there
            // were no handler. The position is part of the result, so a handler that should handle
            // the wheel declines if it is given a wrong point, and the row check then fails.
            fGrid->OnMouseWheelDown = [&, handles](Qt::KeyboardModifiers, const QPoint& p) {
                seen << "down";
                return p == at && handles;
            };
            fGrid->OnMouseWheelUp = [&, handles](Qt::KeyboardModifiers, const QPoint& p) {
                seen << "up";
                return p == at && handles;
            };
        }
        for (int d : deltas)
            Wheel(*fGrid, at, d);
        QCOMPARE(fGrid->Row(), row);
        QCOMPARE(seen.join(' '), calls);
    }

    void editorOpens_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("F2") << true << "F2" << QPoint(2, 3) << "cell 2,3"
                            << "";
        QTest::newRow("Enter") << true << "Enter" << QPoint(2, 3) << "cell 2,3"
                               << "";
        // The grid still asks for the cell's text once, but the character takes its place and is
        // handed on through OnSetEditText at once, as 2,3:x. The other ways to open the editor
        // write nothing.
        QTest::newRow("a typed character replaces the text") << true << "x" << QPoint(2, 3) << "x"
                                                             << "2,3:x";
        QTest::newRow("click on the current cell") << true << "click" << QPoint(2, 3) << "cell 2,3"
                                                   << "";
        QTest::newRow("double click on another cell")
            << true << "double" << QPoint(4, 6) << "cell 4,6"
            << "";
        QTest::newRow("from code") << true << "ShowEditor" << QPoint(2, 3) << "cell 2,3"
                                   << "";
        QTest::newRow("not without the option") << false << "F2" << QPoint(2, 3) << ""
                                                << "";
    }

    void editorOpens() {
        QFETCH(bool, option);
        QFETCH(QString, how);
        QFETCH(QPoint, cell);
        QFETCH(QString, text);
        QFETCH(QString, written);
        if (option) fGrid->SetOptions(goEditing);
        QStringList asked, writes;
        fGrid->OnGetEditText = [&](int c, int r) {
            asked << QStringLiteral("%1,%2").arg(c).arg(r);
            return QStringLiteral("cell %1,%2").arg(c).arg(r);
        };
        fGrid->OnSetEditText = [&](int c, int r, const QString& t) {
            writes << QStringLiteral("%1,%2:%3").arg(c).arg(r).arg(t);
        };
        fGrid->setFocus();
        const QPoint at = CellCentre(cell.x(), cell.y());
        if (how == "F2")
            QTest::keyClick(fGrid.get(), Qt::Key_F2);
        else if (how == "Enter")
            QTest::keyClick(fGrid.get(), Qt::Key_Return);
        else if (how == "x")
            QTest::keyClick(fGrid.get(), 'x');
        else if (how == "click")
            Press(*fGrid, at);
        else if (how == "double") {
            // Qt delivers the second press of a double click as MouseButtonDblClick, so that event
            // follows a full click. The first press only selects 4,6, and the text is asked for
            // once, when the editor opens.
            Press(*fGrid, at);
            Release(*fGrid, at);
            SendMouse(*fGrid, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        } else
            fGrid->ShowEditor();

        // The editor object exists even when editing is off, which is why its visibility can be
        // checked before the early return below.
        QLineEdit* editor = fGrid->InplaceEditor();
        QCOMPARE(fGrid->EditorMode(), option);
        QCOMPARE(editor->isVisible(), option);
        QCOMPARE(asked.join(' '),
                 option ? QStringLiteral("%1,%2").arg(cell.x()).arg(cell.y()) : "");
        QCOMPARE(writes.join(' '), written);
        if (!option) return;
        QCOMPARE(editor->text(), text);
        QCOMPARE(TRect::FromQRect(editor->geometry()), fGrid->CellRect(cell.x(), cell.y()));
        // Focus may arrive only after pending events have run, so this check is repeated until it
        // holds or times out.
        QTRY_VERIFY(editor->hasFocus());
    }

    void editorEditsAndCloses_data() {
        QTest::addColumn<bool>("alwaysShow");
        QTest::addColumn<int>("key"); // 0: HideEditor() from code
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("asked");

        QTest::newRow("Escape closes") << false << int(Qt::Key_Escape) << false << 3 << "2,3";
        QTest::newRow("Enter closes") << false << int(Qt::Key_Return) << false << 3 << "2,3";
        QTest::newRow("closed from code") << false << 0 << false << 3 << "2,3";
        QTest::newRow("moving to another row closes")
            << false << int(Qt::Key_Down) << false << 4 << "2,3";
        QTest::newRow("or takes the editor along")
            << true << int(Qt::Key_Down) << true << 4 << "2,3 2,4";
        // The page is nine rows, from 3 to 12, so the grid has to scroll. The editor must end up
        // over the new cell at its place after the scrolling.
        QTest::newRow("a page down as well")
            << true << int(Qt::Key_PageDown) << true << 12 << "2,3 2,12";
    }

    // Each keystroke hands the editor's text on; closing the editor gives the keyboard back to
    // the grid.
    void editorEditsAndCloses() {
        QFETCH(bool, alwaysShow);
        QFETCH(int, key);
        QFETCH(bool, open);
        QFETCH(int, row);
        QFETCH(QString, asked);
        fGrid->SetOptions(alwaysShow ? goEditing | goAlwaysShowEditor : TGridOptions(goEditing));
        QStringList askedCells, writes;
        fGrid->OnGetEditText = [&](int c, int r) {
            askedCells << QStringLiteral("%1,%2").arg(c).arg(r);
            return QStringLiteral("cell %1,%2").arg(c).arg(r);
        };
        fGrid->OnSetEditText = [&](int c, int r, const QString& t) {
            writes << QStringLiteral("%1,%2:%3").arg(c).arg(r).arg(t);
        };
        fGrid->setFocus();
        QTest::keyClick(fGrid.get(), Qt::Key_F2);
        QLineEdit* editor = fGrid->InplaceEditor();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, "ab");
        QTest::keyClick(editor, Qt::Key_Backspace);
        // The first write is "a" and not the old text with an "a" added, so opening with F2 leaves
        // the text ready to be replaced by typing. Backspace counts as a change as well and gives
        // the third write.
        QCOMPARE(writes, (QStringList{"2,3:a", "2,3:ab", "2,3:a"}));

        if (key == 0)
            fGrid->HideEditor();
        else
            QTest::keyClick(editor, Qt::Key(key));
        QCOMPARE(fGrid->EditorMode(), open);
        QCOMPARE(editor->isVisible(), open);
        QCOMPARE(fGrid->Row(), row);
        QCOMPARE(askedCells.join(' '), asked);
        // The text was handed on with each keystroke, so neither closing the editor nor moving it
        // to another cell writes again. That holds for Escape too, which doesn't put the old text
        // back.
        QCOMPARE(writes.size(), 3);
        if (open) {
            QCOMPARE(editor->text(), QStringLiteral("cell 2,%1").arg(row));
            QCOMPARE(TRect::FromQRect(editor->geometry()), fGrid->CellRect(2, row));
        } else {
            QTRY_VERIFY(fGrid->hasFocus());
        }
    }

    // An open editor scrolled out of view hides with its cell and comes back with it.
    void editorStaysWithItsCell() {
        fGrid->SetOptions(goEditing);
        fGrid->setFocus();
        fGrid->ShowEditor();
        QLineEdit* editor = fGrid->InplaceEditor();
        // Row 3 is now above the first row shown. Editing goes on, as EditorMode() stays true, and
        // only the widget is hidden.
        fGrid->SetTopRow(10);
        QVERIFY(fGrid->EditorMode());
        QVERIFY(!editor->isVisible());
        fGrid->SetTopRow(2);
        QVERIFY(editor->isVisible());
        QCOMPARE(TRect::FromQRect(editor->geometry()), fGrid->CellRect(2, 3));
        // Widening column 1 from 41 to 100 pushes column 2 to the right by 59, from 73 to 132. The
        // editor must follow a change of layout as it follows scrolling.
        fGrid->SetColWidth(1, 100);
        QCOMPARE(TRect::FromQRect(editor->geometry()), fGrid->CellRect(2, 3));
    }
};

QTEST_MAIN(TestDrawGridInput)
#include "test_draw_grid_input.moc"
