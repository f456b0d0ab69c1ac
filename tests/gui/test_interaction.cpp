// What a user sees and does in the window: the file rows after each change of the file set, the
// name column, clicks on search hits, drops, marked rows, the cell editor, the status bar after
// deletions, errors of the toolbox's controls, the open-file dialog and the tool pane's splitter.

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

#include "GuiTestSupport.h"
#include "app/FileTable.h"
#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "support/FakeGrid.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/SearchPanel.h"
#include "toolbox/formToolbox.h"
#include "util/Exception.h"
#include "platform/Registry.h"
#include "settings/RegIo.h"
#include "support/TestUtil.h"

#include <cstdio>
#include <fstream>

using namespace mirvan;

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    // The watched widget becomes the parent, yet the counter may live on the stack: destroyed
    // before the widget, it takes itself out of the parent's children, and its event filter ends
    // with it.
    explicit PaintCounter(QWidget* aWidget) : QObject(aWidget) { aWidget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A line grid whose repaint fails, as any table work may.
class FailingGrid : public test::FakeGrid {
public:
    // Thrown from inside the table's own work, the exception travels up to the control that
    // started that work, which is where the test expects it to be caught and reported.
    void Repaint() override { throw Exception(u"The grid failed."); }
};

// The weights add up to 1, so the result runs from 0 for black to 1 for white; full green alone
// gives 0.587, full blue alone 0.114.
double Luma(const QColor& c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); }

// The strongest difference in brightness between the cell's fill (its first pixel inside) and any
// pixel of the cell: how well its text reads.
double TextContrast(const QImage& aImage, const TRect& aCell) {
    const double fill = Luma(aImage.pixelColor(aCell.Left + 1, aCell.Top + 1));
    double best = 0;
    for (int y = aCell.Top; y < aCell.Bottom; ++y)
        for (int x = aCell.Left; x < aCell.Right; ++x) best = std::max(best, std::abs(Luma(aImage.pixelColor(x, y)) - fill));
    return best;
}

} // namespace

// A private slot is a test, apart from init, cleanup and the _data slots; Qt Test runs init before
// and cleanup after it, once per row where a _data slot supplies rows. A test writes its files,
// starts the window through Start or the fixture, acts by synthetic events or direct calls, and
// compares the grids, the clipboard or the messages the fixture recorded in errors and infos. Grid
// row 0 is the header, so the view's line n stands in row n and is table entry n - 1.
class TestInteraction : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::GuiFixture> fx;
    // The fixture starts the window, so the window is released before it, here by the order of
    // declaration and in cleanup by the order of the resets.
    std::unique_ptr<TfrmMain> w;

    QString File(const char* aName, const std::string& aText) { return QString::fromStdString(fx->dir.Write(aName, aText)); }
    void Start(const std::string& aConfig) {
        // The configuration is written first because the window takes its columns, rules and file
        // filter from it while starting.
        fx->Configure(aConfig);
        w = fx->Start();
        // A fixed size and split keep the cell positions alike from run to run, and the short wait
        // lets pending resizes and paints finish before a test measures or clicks.
        w->resize(1000, 700);
        w->ToolSplitter().setSizes({300, 700});
        QTest::qWait(20);
    }
    TDrawGrid& LineGrid() { return w->LineView().Grid(); }
    TLineTable& Table() { return w->LineView().Table(); }
    QString SelectedLineText() {
        // Row 1 is entry 0, so the header must not be the current row and the table must hold a
        // line; row 37, for example, reads entry 36.
        const TLine& line = Table().Entry(static_cast<size_t>(LineGrid().Row()) - 1);
        return QString::fromUtf8(line.Text().data(), static_cast<qsizetype>(line.Text().size()));
    }

private slots:
    void init() { fx = std::make_unique<test::GuiFixture>(); }
    void cleanup() {
        w.reset();
        fx.reset();
    }

    void fileRowsAreRepaintedAfterEveryChangeOfTheFileSet() {
        Start("[LineView]\nColumnCount=4\n");
        TFileTable& table = w->FileTable();
        // The viewport is watched and not the table itself, because a Qt scroll area paints its
        // contents there.
        PaintCounter counter(table.viewport());
        // The first file keeps the row count of the empty table (header and one row).
        w->AddFiles({File("a.log", "1\n2\n")});
        QTRY_VERIFY(counter.paints > 0);
        counter.paints = 0;
        table.FocusCell(1, 1);
        // Moving the focus paints rows as well; waiting and then clearing the count again leaves
        // the paints that DeleteFile causes.
        QTest::qWait(20);
        counter.paints = 0;
        w->DeleteFile();
        QTRY_VERIFY(counter.paints > 0);
        // A file that fails in a batch stays listed.
        counter.paints = 0;
        try {
            // AddFiles may throw for the missing file; the exception is dropped because the test
            // looks at the rows that remain: the header, b.log and missing.log.
            w->AddFiles({File("b.log", "1\n"), QString::fromStdString(fx->dir.File("missing.log"))});
        } catch (const Exception&) {
        }
        QCOMPARE(table.RowCount(), 3);
        QTRY_VERIFY(counter.paints > 0);
    }

    void nameColumnFillsTheTableFromTheStart() {
        // Start would resize the window and move the splitter; going to the fixture directly shows
        // the column width as the window first comes up.
        fx->Configure("[LineTypes]\nErr=ERROR\n[LineView]\nColumnCount=4\n");
        w = fx->Start();
        TFileTable& table = w->FileTable();
        // A function and not a value, since the client width changes with the window and the
        // splitter; the retried comparisons work it out anew until the column has caught up.
        const auto rest = [&] { return table.ClientWidth() - table.ColWidth(0) - table.ColWidth(2) - table.ColWidth(3) - 4; };
        QVERIFY(rest() > 100);
        QCOMPARE(table.ColWidth(1), rest());
        w->resize(1200, 700);
        QTRY_COMPARE(table.ColWidth(1), rest());
        w->ToolSplitter().setSizes({400, 800});
        QTRY_COMPARE(table.ColWidth(1), rest());
    }

    void everyClickOnAHitShowsItsLine() {
        Start("[LineView]\nColumnCount=4\n");
        std::string text;
        for (int i = 1; i <= 400; ++i) text += (i == 3 || i == 350 ? "hit " : "line ") + std::to_string(i) + "\n";
        w->AddFiles({File("a.log", text)});
        TSearchPanel& search = w->Toolbox().SearchPanel();
        search.SearchText().setText(QStringLiteral("hit"));
        search.acSearchExecute();
        QCOMPARE(search.Results().size(), 2u);
        TDrawGrid& hits = search.SearchGrid();
        // The search leaves the first hit selected, so a click on row 1 changes no selection in
        // the hit list; the click itself has to bring up the line.
        QCOMPARE(hits.Row(), 1);
        const auto clickHit = [&](int aRow) {
            const TRect r = hits.CellRect(1, aRow);
            QTest::mouseClick(hits.viewport(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
        };
        // The second round clicks the hit that is still current from the first, after the line
        // grid has been moved away again.
        for (int round = 0; round < 2; ++round) {
            // Away from the hit, as scrolling and clicking in the line grid leaves it.
            LineGrid().FocusCell(1, 200);
            clickHit(1);
            QCOMPARE(SelectedLineText(), QStringLiteral("hit 3"));
        }
        clickHit(2);
        QCOMPARE(SelectedLineText(), QStringLiteral("hit 350"));
        LineGrid().FocusCell(1, 10);
        clickHit(2);
        QCOMPARE(SelectedLineText(), QStringLiteral("hit 350"));
    }

    void dropsAreTakenAsCopiesAndReadAfterTheDrop() {
        Start("[General]\nFileFilter=Logs|*.log\n[LineView]\nColumnCount=4\n");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(File("a.log", "1\n")), QUrl::fromLocalFile(File("b.doc", "2\n"))});
        // With Shift held the source proposes a move.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(w.get(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // Nothing is read while the drop is being handled.
        QCOMPARE(w->FileListCount(), 1);
        // One entry stands in the list before a file is added, so the count of 1 above means
        // nothing was taken yet, and the 2 awaited next is a.log alone.
        QVERIFY(fx->infos.isEmpty());
        // Letting events run is what gets the dropped files read, once the drop handler has
        // returned.
        QTRY_COMPARE(w->FileListCount(), 2);
        QTRY_COMPARE(fx->infos, (QStringList{"File(s) ignored with extension: *.doc"}));

        // A source that offers no copy is refused.
        QDragEnterEvent moveOnly(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Refused beforehand, the event can become accepted through the window's answer alone.
        moveOnly.setAccepted(false);
        QApplication::sendEvent(w.get(), &moveOnly);
        QVERIFY(!moveOnly.isAccepted());
    }

    void textOfMarkedRowsReads_data() {
        QTest::addColumn<QString>("colour");
        // Colours are written blue, green, red: C0FFFF has full green and red and less blue, a
        // pale yellow, and 800000 is blue at half strength, navy.
        QTest::newRow("pale yellow") << QStringLiteral("C0FFFF");
        QTest::newRow("light green") << QStringLiteral("C0FFC0");
        QTest::newRow("navy") << QStringLiteral("800000");
        QTest::newRow("dark red") << QStringLiteral("000080");
    }
    // The fill decides which text colour reads. Pale yellow has a brightness of 0.97, so black
    // text differs from it by 0.97 and white by 0.03; navy has 0.06, so white differs by 0.94 and
    // black by 0.06. The limit of 0.45 lies between the two outcomes for the four colours.
    void textOfMarkedRowsReads() {
        QFETCH(QString, colour);
        Start("[HighlightingColors]\n\"MARK\"=" + colour.toStdString() + "\n[LineView]\nColumnCount=4\n");
        w->AddFiles({File("a.log", "MARK wwwwwwww\nMARK mmmmmmmm\nplain\n")});
        THighlighting& rule = *w->Toolbox().HighlightingPanel().Rules()[0];
        rule.ChangeState(1);
        w->Toolbox().UpdateHighlighting(false);
        QCOMPARE(rule.State(), esMarked);
        LineGrid().setFocus();
        LineGrid().FocusCell(1, 1);
        QTest::qWait(20);
        const QImage image = LineGrid().viewport()->grab().toImage();
        // The selected cell, and a cell of the same row and of the next row that are not selected.
        for (const auto& [col, row] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}}) {
            const TRect cell = LineGrid().CellRect(col, row);
            QVERIFY2(TextContrast(image, cell) > 0.45, qPrintable(QStringLiteral("cell %1,%2").arg(col).arg(row)));
        }
    }

    void cellEditorHoldsTheWholeText() {
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        // 40000 characters go past the 32767 that a QLineEdit takes by default, so the first cell
        // fits only if that limit has been raised.
        const std::string longer(40000, 'x');
        const std::string longest = std::string(150000, 'y') + "end";
        // Columns 1 and 2 hold the file and the line number, so the text before the semicolon
        // lands in column 3 and the digit after it in column 4.
        w->AddFiles({File("a.log", "a" + longer + ";1\nb" + longest + ";2\n")});
        LineGrid().setFocus();
        LineGrid().FocusCell(3, 1);
        LineGrid().ShowEditor();
        QLineEdit* editor = LineGrid().InplaceEditor();
        QCOMPARE(editor->text().size(), 40001);
        LineGrid().HideEditor();
        // Copying all of the editor's text copies the whole cell, however long.
        LineGrid().FocusCell(3, 2);
        LineGrid().ShowEditor();
        QVERIFY(editor->isVisible());
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        // "b", 150000 times "y" and "end" make 150004 characters; the check of the ending shows
        // that the tail was not cut off.
        QCOMPARE(copied.size(), 150004);
        QVERIFY(copied.endsWith(QStringLiteral("yend")));
        // A part of it copies that part.
        editor->setSelection(0, 3);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        // The first three characters are "b" and two "y"; handing out the whole cell whatever the
        // selection would fail here.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("byy"));
    }

    // The cell editor shows the cell's text and never changes it: a typed character neither
    // opens it over the cell's text nor, in the open editor, changes its text.
    void theCellEditorCannotBeTypedInto() {
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        w->AddFiles({File("a.log", "alpha;one\nbeta;two\n")});
        LineGrid().setFocus();
        LineGrid().FocusCell(3, 1);
        for (const Qt::Key key : {Qt::Key_Slash, Qt::Key_M}) {
            QTest::keyClick(&LineGrid(), key);
            // A closed editor is fine, and so is an open one with the old text; the text is read
            // just when the editor is open.
            QVERIFY(!LineGrid().EditorMode() || LineGrid().InplaceEditor()->text() == QStringLiteral("alpha"));
        }
        QTest::keyClick(&LineGrid(), Qt::Key_F2);
        QLineEdit* editor = LineGrid().InplaceEditor();
        QVERIFY(LineGrid().EditorMode());
        QCOMPARE(editor->text(), QStringLiteral("alpha"));
        editor->setFocus();
        // With everything selected, one accepted character would replace "alpha" altogether, so a
        // single one that gets through shows.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("m/x"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QStringLiteral("alpha"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // Nine bytes are the whole of "alpha;one": besides the editor, the line stored in the
        // table must have kept its text.
        QCOMPARE(QString::fromUtf8(Table().Entry(0).Text().data(), 9), QStringLiteral("alpha;one"));
        // Copying from it still works.
        QTest::keyClick(&LineGrid(), Qt::Key_F2);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    }

    void hintsFollowDeletedLinesAndRemovedFiles() {
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        w->AddFiles({File("a.log", "first\nsecond\n"), File("b.log", "third\n")});
        LineGrid().setFocus();
        // The pointer has to rest over the line grid, as the underMouse check below requires, so
        // that the hint is seen to change with no further mouse move.
        QTest::mouseMove(LineGrid().viewport(), QPoint(100, 30));
        LineGrid().FocusCell(3, 1);
        QTRY_VERIFY2(LineGrid().Hint().endsWith(QStringLiteral("first")), qPrintable(LineGrid().Hint()));
        // Row 1 stays the current row but holds "second" afterwards, so hint and status text have
        // to be renewed although the selection did not move.
        w->DeleteLine();
        QVERIFY2(LineGrid().Hint().endsWith(QStringLiteral("second")), qPrintable(LineGrid().Hint()));
        QVERIFY(LineGrid().underMouse());
        QVERIFY2(w->StatusText().endsWith(QStringLiteral("second")), qPrintable(w->StatusText()));

        TFileTable& files = w->FileTable();
        files.FocusCell(1, 2);
        QVERIFY(files.Hint().endsWith(QStringLiteral("b.log")));
        // Removing b.log makes a.log current; its hint ends in a star, where b.log, with no line
        // deleted, had none.
        w->DeleteFile();
        // Row 2 is gone: the table moved back to row 1.
        QVERIFY2(files.Hint().endsWith(QStringLiteral("a.log*")), qPrintable(files.Hint()));
        files.FocusCell(1, 1);
        w->DeleteFile();
        // With the last file gone neither grid has anything to describe, so both hints have to go
        // empty instead of keeping the old text.
        QCOMPARE(files.Hint(), QString());
        QCOMPARE(LineGrid().Hint(), QString());
    }

    void errorsOfTheModeButtonAndTheRuleEditorAreReported() {
        Start("[HighlightingColors]\n\"one\"=C0FFFF\n[LineView]\nColumnCount=4\n");
        w->AddFiles({File("a.log", "one\ntwo\n")});
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        FailingGrid failing;
        // The table repaints through the grid set on it, so from here on a change of the
        // highlighting runs into the exception.
        Table().SetGrid(&failing);
        QTest::mouseClick(&panel.ModeButton(), Qt::LeftButton);
        // Qt does not support exceptions thrown through its event handling, so the message has to
        // be caught on the way and handed on; it arrives in the fixture's error list.
        QCOMPARE(fx->errors, (QStringList{"The grid failed."}));
        TDrawGrid& rules = panel.Grid();
        rules.FocusCell(1, 1);
        rules.ShowEditor();
        // One typed character is enough: the rule is applied while typing, with no Return, and so
        // reaches the failing grid and adds a second error.
        QTest::keyClick(rules.InplaceEditor(), Qt::Key_X);
        QCOMPARE(fx->errors.size(), 2);
        QCOMPARE(fx->errors[1], QStringLiteral("The grid failed."));
        rules.HideEditor();
    }

    void openDialogListsExactlyTheConfiguredPatterns_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        // The description stands before the bar, the patterns after it, parted by semicolons.
        QTest::newRow("description with patterns")
            << QStringLiteral("Logs (*.log, *.txt)|*.log;*.txt") << QStringList{"a.log", "b.txt"};
        // QFileDialog takes what stands in parentheses for its patterns, so "(Apache)" passed on
        // unchanged would be used as one, and a.log would not be listed.
        QTest::newRow("description in parentheses") << QStringLiteral("Server logs (Apache)|*.log") << QStringList{"a.log"};
        QTest::newRow("plain") << QStringLiteral("Data|*.dat") << QStringList{"c.dat"};
    }
    void openDialogListsExactlyTheConfiguredPatterns() {
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        Start("[General]\nFileFilter=" + filter.toStdString() + "\n");
        const QString folder = QFileInfo(File("files/a.log", "1\n")).absolutePath();
        File("files/b.txt", "2\n");
        File("files/c.dat", "3\n");
        QStringList shown;
        // OpenFileDialog does not return until the dialog closes, so the inspection is prepared
        // here and runs from a timer inside the dialog's own event loop.
        TfrmMain::SetOpenDialogShownHandler([&](QFileDialog& aDialog) {
            aDialog.setDirectory(folder);
            QTimer::singleShot(0, &aDialog, [&] {
                // "listView" is the object name of the list inside Qt's own dialog; a native
                // dialog has no such child, and no names would be found.
                auto* view = aDialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
                const auto listed = [&] {
                    QStringList names;
                    if (view == nullptr) return names;
                    // Rows are counted beneath the view's root, the folder shown, because the
                    // model also holds the folders above it.
                    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                        names << view->model()->index(r, 0, view->rootIndex()).data().toString();
                    names.sort();
                    return names;
                };
                (void)QTest::qWaitFor([&] { return !listed().isEmpty(); }, 3000);
                // The dialog reads the folder in the background, so the first name may come before
                // the others; the extra wait gives the rest time to arrive.
                QTest::qWait(100);
                shown = listed();
                aDialog.reject();
            });
        });
        w->OpenFileDialog();
        // The handler captured this test's locals by reference, so it must be gone before they
        // are.
        TfrmMain::SetOpenDialogShownHandler(nullptr);
        QCOMPARE(shown, listed);
    }

    void openDialogTakesATypedNameThatDoesNotExist() {
        Start("[General]\nFileFilter=Logs|*.log\n");
        const QString missing = QString::fromStdString(fx->dir.File("nowhere.log"));
        TfrmMain::SetOpenDialogShownHandler([&](QFileDialog& aDialog) {
            QTimer::singleShot(0, &aDialog, [&] {
                auto* name = aDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name != nullptr);
                name->setText(missing);
                // A box that refuses the name would wait for an answer.
                QTimer::singleShot(500, &aDialog, [] {
                    // This runs from a timer set before Return is pressed: a message box would
                    // hold up keyClick in its own event loop, where the timer still fires.
                    if (QWidget* box = QApplication::activeModalWidget(); box && box->inherits("QMessageBox")) {
                        QWARN("the dialog refused the name");
                        box->close();
                    }
                });
                QTest::keyClick(name, Qt::Key_Return);
                // An accepted dialog has hidden itself by now; one still open is closed so that
                // OpenFileDialog returns and the checks below can fail.
                if (aDialog.isVisible()) aDialog.reject();
            });
        });
        QString error;
        // Once the name is accepted, OpenFileDialog tries the file and throws; the message is kept
        // so that the handler is removed before it is checked.
        try {
            w->OpenFileDialog();
        } catch (const Exception& e) {
            error = QStr(e.Message());
        }
        TfrmMain::SetOpenDialogShownHandler(nullptr);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open file \"") + missing), qPrintable(error));
        // The entry present from the start and the missing file make 2: as in a batch, a file that
        // cannot be opened stays listed.
        QCOMPARE(w->FileListCount(), 2);
    }

    void copyLineAndCell() {
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        const std::string longCell(5000, 'z');
        // The byte E9 alone is not valid UTF-8 and is expected on the clipboard as the letter it
        // is in Latin-1. In the source the semicolon ends the escape; a hex digit there would be
        // taken into it.
        w->AddFiles({File("a.log", "caf\xE9;one;" + longCell + "\nsecond;two\n")});
        LineGrid().setFocus();
        LineGrid().FocusCell(4, 1);
        QTest::keyClick(&LineGrid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("caf\u00E9;one;") + QString::fromStdString(longCell));
        // The last column holds the rest of the line, its separators shown as the substitute.
        w->LineView().CopyCell();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one \u00BB ") + QString::fromStdString(longCell));
        LineGrid().FocusCell(3, 2);
        w->LineView().CopyCell();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
    }

    // A right click as the window system delivers it, on a cell of the line grid, opens the menu;
    // its entries act on the clicked row and cell.
    void theLineGridsMenuOpensOnTheClickedCell() {
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        w->AddFiles({File("a.log", "first;one;1\nsecond;two;2\nthird;three;3\n")});
        // The selection starts on a cell that none of the cases uses, so the checks of row and
        // column show that the right click moved it.
        LineGrid().FocusCell(1, 1);
        const struct {
            int col, row;
            const char* entry;
            QString copied;
        } cases[] = {
            {3, 2, "Copy line", QStringLiteral("second;two;2")},
            {3, 3, "Copy cell", QStringLiteral("third")},
            {4, 1, "Copy cell", QStringLiteral("one \u00BB 1")},
        };
        for (const auto& c : cases) {
            QGuiApplication::clipboard()->clear();
            QStringList entries;
            bool shown = false;
            // The open menu runs its own event loop and holds up the click, so the look at it is
            // scheduled first and takes place while it is open.
            QTimer::singleShot(50, this, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                // Without an open menu, shown stays false and the wait below fails with the
                // entry's name.
                if (menu == nullptr) return;
                shown = true;
                for (QAction* a : menu->actions())
                    if (!a->isSeparator()) entries << a->text() + (a->isEnabled() ? "" : " (off)");
                for (QAction* a : menu->actions())
                    if (a->text() == QLatin1String(c.entry)) a->trigger();
                // Triggering an action from code leaves the menu open, so it is closed here to let
                // the click return.
                menu->close();
            });
            const TRect cell = LineGrid().CellRect(c.col, c.row);
            // The click goes to the window and not to the viewport widget, so that Qt finds the
            // widget itself and derives the context menu event; the cell's position is therefore
            // turned into window coordinates.
            const QPoint at = LineGrid().viewport()->mapTo(w.get(), QPoint(cell.Left + 5, cell.Top + 5));
            QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, at);
            QTRY_VERIFY2(shown, c.entry);
            QCOMPARE(entries, (QStringList{"Copy line", "Copy cell", "Save view as..."}));
            QCOMPARE(LineGrid().Row(), c.row);
            QCOMPARE(LineGrid().Col(), c.col);
            QCOMPARE(QGuiApplication::clipboard()->text(), c.copied);
        }
    }

    void ctrlFGoesToTheSearchText() {
        Start("[LineView]\nColumnCount=4\n");
        // A widget reports the focus just while its window is active, so the window is activated
        // and the focus awaited before the key is sent.
        w->activateWindow();
        QLineEdit& text = w->Toolbox().SearchPanel().SearchText();
        text.setText(QStringLiteral("earlier"));
        LineGrid().setFocus();
        QTRY_VERIFY(LineGrid().hasFocus());
        QTest::keyClick(&LineGrid(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(text.hasFocus());
        QCOMPARE(text.selectedText(), QStringLiteral("earlier"));
    }

    void aSavedFilteredViewReadsBackAsTheSameLines() {
        Start("[HighlightingColors]\n\"ERROR\"=C0FFFF\n[LineView]\nColumnCount=4\nSeparator=;\nHeaders=#;File;Line;Time;Text\n");
        // b.log is given first but sorts second, and the last line of a.log has no line end; both
        // matter for the expected texts below.
        w->AddFiles({File("b.log", "10:02;ERROR caf\xE9\n10:04;ok\n"), File("a.log", "10:01;ERROR one\n10:03;fine\n10:05;ERROR two")});
        THighlighting& rule = *w->Toolbox().HighlightingPanel().Rules()[0];
        rule.ChangeState(1);
        w->Toolbox().Action("acHighlightModeFilter")->trigger();
        // Time becomes the leading column and the lines of both files are merged by it: 10:01 from
        // a.log, 10:02 from b.log, 10:05 from a.log.
        LineGrid().MoveColumn(3, 1);
        w->Toolbox().Action("acHighlightModeFilter")->trigger();
        QCOMPARE(Table().VisibleLines(), 3u);

        const QString lines = QString::fromStdString(fx->dir.File("saved.log"));
        // With false the whole lines are written as UTF-8, and each ends in a line feed, also the
        // one that had none in its file.
        QVERIFY(w->LineView().SaveView(lines, false));
        QCOMPARE(QString::fromStdString(test::ReadAll(lines.toStdString())),
                 QStringLiteral("10:01;ERROR one\n10:02;ERROR caf\u00E9\n10:05;ERROR two\n"));
        const QString columns = QString::fromStdString(fx->dir.File("saved.tsv"));
        // With true the shown columns are written in their present order, parted by tabs and led
        // by their headers; the row number column is left out.
        QVERIFY(w->LineView().SaveView(columns, true));
        QCOMPARE(QString::fromStdString(test::ReadAll(columns.toStdString())),
                 QStringLiteral("Time\tFile\tLine\tText\n10:01\tA\t1\tERROR one\n10:02\tB\t1\tERROR caf\u00E9\n10:05\tA\t3\tERROR two\n"));

        // Read back, the saved lines are the view's lines.
        w->FileTable().FocusCell(1, 1);
        w->DeleteFile();
        w->FileTable().FocusCell(1, 1);
        w->DeleteFile();
        w->AddFiles({lines});
        QCOMPARE(Table().VisibleLines(), 3u);
        QCOMPARE(w->LineView().SelectedLineText(), QStringLiteral("10:01;ERROR one"));

        // A folder that is not there is an error, and nothing is written.
        const QString nowhere = QString::fromStdString(fx->dir.File("no/such/view.log"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, w->LineView().SaveView(nowhere, false));
    }

    // The selected line stays selected and in view while the shown lines change: filter mode on
    // and off, a rule that hides other lines, a click on the sort depth; one that hides it moves
    // the selection to the nearest shown line before it.
    void theSelectedLineStaysWhenTheViewChanges() {
        Start("[HighlightingColors]\n\"ERROR\"=C0FFFF\n\"WARN\"=80FFFF\n[LineView]\nColumnCount=4\nSeparator=;\n");
        std::string a, b;
        // Even minutes go to a.log and odd ones to b.log, so sorted by time the line of minute m
        // stands in row m + 1: row 37 is 10:36, a18, and 18 divides by 3, which makes it ERROR.
        for (int i = 0; i < 40; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "10:%02d;%s a%d\n", 2 * i, i % 3 == 0 ? "ERROR" : i % 3 == 1 ? "WARN" : "INFO", i);
            a += line;
            std::snprintf(line, sizeof line, "10:%02d;%s b%d\n", 2 * i + 1, i % 4 == 0 ? "WARN" : "INFO", i);
            b += line;
        }
        w->AddFiles({File("a.log", a), File("b.log", b)});
        LineGrid().MoveColumn(3, 1);
        QCOMPARE(SelectedLineText(), QStringLiteral("10:00;ERROR a0"));
        LineGrid().setFocus();
        LineGrid().FocusCell(2, 37);
        QCOMPARE(SelectedLineText(), QStringLiteral("10:36;ERROR a18"));
        // Selecting the right line is not enough if it has scrolled away: its row must also lie
        // between the top row and the last one that fits.
        const auto check = [&](const QString& aLine) {
            QCOMPARE(SelectedLineText(), aLine);
            QVERIFY(LineGrid().Row() >= LineGrid().TopRow());
            QVERIFY(LineGrid().Row() < LineGrid().TopRow() + LineGrid().VisibleRowCount());
        };
        auto& rules = w->Toolbox().HighlightingPanel().Rules();
        rules[0]->ChangeState(1);
        w->Toolbox().Action("acHighlightModeFilter")->trigger();
        // In filter mode the lines of both rules are shown: 14 ERROR and 13 WARN of a.log and 10
        // WARN of b.log make 37.
        QCOMPARE(Table().VisibleLines(), 37u);
        check(QStringLiteral("10:36;ERROR a18"));
        w->Toolbox().Action("acHighlightModeOriginal")->trigger();
        QCOMPARE(Table().VisibleLines(), 80u);
        check(QStringLiteral("10:36;ERROR a18"));
        // Where the rows allow, at the same place on screen.
        const int onScreen = LineGrid().Row() - LineGrid().TopRow();
        // State 2 hides the rule's lines. Eleven WARN lines stand before 10:36, six of a.log and
        // five of b.log, so its row goes from 37 to 26 and the top row has to move by as many.
        rules[1]->ChangeState(2);
        w->Toolbox().UpdateHighlighting(true);
        check(QStringLiteral("10:36;ERROR a18"));
        QCOMPARE(LineGrid().Row() - LineGrid().TopRow(), onScreen);
        // Hiding ERROR hides it: 10:35 (b17, INFO) is the nearest shown line before it.
        rules[0]->ChangeState(2);
        w->Toolbox().UpdateHighlighting(true);
        check(QStringLiteral("10:35;INFO b17"));
    }

    void doubleClickOnAHeaderBorderFitsTheColumn() {
        Start("[LineView]\nColumnCount=5\nSeparator=;\nDefaultColWidth=40\n");
        w->AddFiles({File("a.log", "a;short;x\nb;a much longer text;x\n")});
        TDrawGrid& grid = LineGrid();
        const int before = grid.ColWidth(4);
        const TRect header = grid.CellRect(4, 0);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(header.Right, header.Top + 5));
        QVERIFY2(grid.ColWidth(4) > before, qPrintable(QString::number(grid.ColWidth(4))));
        QFont bold = grid.font();
        bold.setBold(true);
        // Either measure may be the larger, depending on the font: the long text in the normal
        // face or "short" in bold. Up to 10 pixels more are accepted as margin.
        const int text = std::max(QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("a much longer text")),
                                  QFontMetrics(bold).horizontalAdvance(QStringLiteral("short")));
        QVERIFY2(grid.ColWidth(4) >= text && grid.ColWidth(4) <= text + 10, qPrintable(QString::number(grid.ColWidth(4))));
        // A text wider than the grid fits to the grid's width.
        w->AddFiles({File("b.log", "c;" + std::string(3000, 'w') + ";x\n")});
        // The first fit moved the border, so the header cell is looked up again.
        const TRect again = grid.CellRect(4, 0);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(again.Right, again.Top + 5));
        QCOMPARE(grid.ColWidth(4), grid.ClientWidth());
    }

    void filesNamedOnTheCommandLineAreAddedAtStart() {
        fx->Configure("[LineView]\nColumnCount=4\n");
        // This file lies in bin while the current directory will be logs: b.log is found from the
        // current directory, but other.ini has to be found in bin.
        fx->dir.Write("bin/other.ini", "[LineView]\nColumnCount=5\n");
        const QString b = File("logs/b.log", "b1\nb2\n");
        const QString a = File("logs/A.log", "a1\n");
        // The current directory belongs to the whole process, so it is put back once the window is
        // up.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFileInfo(b).absolutePath()));
        w = fx->Start({u"b.log", u"+Cfg:other.ini", UStr(a)});
        QDir::setCurrent(previous);
        QCOMPARE(fx->errors, QStringList());
        QCOMPARE(w->FileListCount(), 3);
        // The command line names b.log first, yet A.log comes before it: the list is in name
        // order, with the files from index 1 on.
        QCOMPARE(QStr(w->FileList()[1]->FileName()), a);
        QCOMPARE(QStr(w->FileList()[2]->FileName()), b);
        QCOMPARE(Table().VisibleLines(), 3u);
        QCOMPARE(Table().GetColCount(), 6);  // the configuration of +Cfg:
        w.reset();

        // A file that can't be read is reported once the window is up, which goes on working.
        const QString missing = QString::fromStdString(fx->dir.File("logs/missing.log"));
        w = fx->Start({UStr(missing)});
        QCOMPARE(fx->errors.size(), 1);
        QVERIFY2(fx->errors[0].startsWith(QStringLiteral("Cannot open file \"") + missing), qPrintable(fx->errors[0]));
        w->AddFiles({b});
        QCOMPARE(Table().VisibleLines(), 2u);
    }

    void theSearchPanelGivesWayWhenTheMiddleAreaShrinks() {
        Start("[LineView]\nColumnCount=4\n");
        auto* middle = w->Toolbox().findChild<QSplitter*>(QStringLiteral("Panel2"));
        QVERIFY(middle != nullptr);
        // A middle area of 100 pixels: the rule panel takes 85, the search panel the rest less the
        // splitter's 3.
        w->resize(w->width(), w->height() + 100 - middle->height());
        QTRY_COMPARE(middle->height(), 100);
        QTRY_COMPARE(w->Toolbox().HighlightingPanel().height(), 85);
        QCOMPARE(w->Toolbox().SearchPanel().height(), 12);
    }

    void followReadsTheLinesAddedToTheFiles() {
        Start("[LineTypes]\nError=ERROR\n[HighlightingColors]\n\"ERROR\"=C0FFFF\n[LineView]\nColumnCount=4\n"
              "Separator=;\n");
        const std::string path = fx->dir.Write("a.log", "1;first\n2;ERROR second\n");
        w->AddFiles({QString::fromStdString(path)});
        // Selecting the last row beforehand is what makes the selection move along when lines are
        // added.
        LineGrid().FocusCell(3, 2);
        QAction* follow = w->Toolbox().Action("acFollow");
        QVERIFY(!follow->isChecked());
        w->activateWindow();
        LineGrid().setFocus();
        QTRY_VERIFY(LineGrid().hasFocus());
        QTest::keyClick(&LineGrid(), Qt::Key_F5);
        QVERIFY(follow->isChecked());
        QVERIFY(w->Following());

        {
            // Binary mode keeps the line ends as written, and the end of the block closes the
            // stream, so the text is in the file before the wait begins.
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << "3;ERROR third\n4;fourth\n";
        }
        QTRY_COMPARE_WITH_TIMEOUT(Table().VisibleLines(), size_t{4}, 5000);
        // The last row was selected: the selection follows the end.
        QCOMPARE(LineGrid().Row(), 4);
        const TLogFileInfo& record = *w->FileList()[1];
        QCOMPARE(record.LineCount(), 4);
        // The line type Error counts "ERROR second" and "ERROR third", the latter read while
        // following; the rule's counter must have grown in the same way.
        QCOMPARE(record.GetColumn(3), UString(u"2"));
        QCOMPARE(w->Toolbox().HighlightingPanel().Rules()[0]->Counter(), 2);

        // Rotated: the file under the name is read anew.
        QCOMPARE(std::rename(path.c_str(), (path + ".1").c_str()), 0);
        // The old four lines live on under the other name; the single line awaited shows that none
        // of them is kept in the view.
        fx->dir.Write("a.log", "9;new\n");
        QTRY_COMPARE_WITH_TIMEOUT(Table().VisibleLines(), size_t{1}, 5000);
        QCOMPARE(w->FileList()[1]->LineCount(), 1);

        // Kept for the next start.
        w->close();
        // Closing the window writes the setting, so the stored value is read and the next window
        // started after that.
        w.reset();
        QVERIFY(TRegIo::FollowLoad());
        w = fx->Start();
        QVERIFY(w->Toolbox().Action("acFollow")->isChecked());
        QVERIFY(w->Following());
        // Triggered while checked, the action switches following off, and the next close has to
        // store that as well.
        w->Toolbox().Action("acFollow")->trigger();
        QVERIFY(!w->Following());
        w->close();
        w.reset();
        QVERIFY(!TRegIo::FollowLoad());
    }

    void followIsStoredOnlyOnceSwitchedOn() {
        Start("[LineView]\nColumnCount=4\n");
        w->close();
        w.reset();
        // The key is read directly because FollowLoad answers yes or no and would not tell a
        // missing value from a stored "off".
        const auto registry = TRegistry::CurrentUser(TRegIo::kBaseKey);
        const auto key = registry->OpenKeyReadOnly(TRegIo::UserKey());
        QVERIFY(key);
        int32_t value = 0;
        // This value shows that closing did write the settings, so the lack of Follow is not just
        // the lack of a written key.
        QVERIFY(key->ReadInteger(u"NOSC", value));
        QVERIFY(!key->ReadInteger(u"Follow", value));
    }
};

QTEST_MAIN(TestInteraction)
#include "test_interaction.moc"
