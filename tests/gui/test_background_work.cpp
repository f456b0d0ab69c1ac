// Long work on the table runs on a worker thread: the window paints meanwhile, shows the
// progress, drops the user's input but for Escape, and Escape cancels without loss.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "GuiTestSupport.h"
#include "qtbase/BackgroundWork.h"
#include "app/FileTable.h"
#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

namespace {

// Holds the work at the first step whose text begins with a prefix, until released; the test
// acts on the window meanwhile, from a timer of the window's thread.
class Holder {
public:
    explicit Holder(const QString& aPrefix) : fsPrefix(aPrefix) {
        TBackgroundWork::SetStepHook([this](const QString& aWhat) {
            steps.fetch_add(1);
            if (!aWhat.startsWith(fsPrefix) || held.load()) return;
            workerThread = std::this_thread::get_id();
            held = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (!held.load() || released.load() || !fWhileHeld) return;
            if (fWhileHeld()) released = true;
        });
        fTimer.start();
    }
    ~Holder() {
        released = true;
        TBackgroundWork::SetStepHook(nullptr);
    }
    // Called again and again on the window's thread while the work is held, until it returns
    // true: then the work goes on.
    void WhileHeld(std::function<bool()> aAction) { fWhileHeld = std::move(aAction); }

    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::atomic<int> steps{0};
    std::thread::id workerThread;

private:
    QString fsPrefix;
    QTimer fTimer;
    std::function<bool()> fWhileHeld;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& aWidget) { aWidget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

} // namespace

class TestBackgroundWork : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::GuiFixture> fx;
    std::unique_ptr<TfrmMain> w;

    TLineTable& Table() { return w->LineView().Table(); }
    TDrawGrid& Grid() { return w->LineView().Grid(); }
    QComboBox& Depth() { return w->Toolbox().SortedColCount(); }
    QString File(const char* aName, const std::string& aText) {
        return QString::fromStdString(fx->dir.Write(aName, aText));
    }
    QStringList Shown() {
        QStringList out;
        for (size_t i = 0; i < Table().VisibleLines(); ++i) {
            const TLine& l = Table().Entry(i);
            out << QChar(l.FileId()) + QString::number(l.LineNo()) + QLatin1Char(':') +
                       QString::fromLatin1(l.Text().data(), static_cast<qsizetype>(l.Text().size()));
        }
        return out;
    }
    std::vector<int> ColumnIds() {
        std::vector<int> ids;
        for (const TColumn& c : Table().Columns()) ids.push_back(c.IdIndex());
        return ids;
    }
    std::vector<int> ColumnWidths() {
        std::vector<int> widths;
        for (int c = 0; c < Grid().ColCount(); ++c) widths.push_back(Grid().ColWidth(c));
        return widths;
    }
    void ChooseDepth(int aIndex) {
        Depth().setCurrentIndex(aIndex);
        emit Depth().activated(aIndex);
    }
    void AddTwoFiles() {
        w->AddFiles({File("a.log", "b;2\na;10\nc;9\n"), File("b.log", "B;1\na;10\nd;0\n")});
    }

private slots:
    void init() {
        fx = std::make_unique<test::GuiFixture>();
        fx->Configure("[LineView]\nColumnCount=4\nSeparator=;\n");
        w = fx->Start();
        QVERIFY(TBackgroundWork::Enabled());
    }
    void cleanup() {
        w.reset();
        fx.reset();
    }

    void theWindowPaintsAndShowsProgressWhileWorkRuns() {
        AddTwoFiles();
        ChooseDepth(1);
        PaintCounter paints(*Grid().viewport());
        Holder hold(QStringLiteral("Sorting"));
        int paintsWhenHeld = -1;
        bool frozen = false;
        QString progress;
        hold.WhileHeld([&] {
            if (paintsWhenHeld < 0) {
                paintsWhenHeld = paints.count;
                frozen = Grid().Frozen();
                Grid().viewport()->update();
                return false;
            }
            if (TBackgroundWork::ProgressShown()) progress = TBackgroundWork::ProgressText();
            return paints.count > paintsWhenHeld && !progress.isEmpty();
        });
        ChooseDepth(3);
        QVERIFY(hold.held);
        QVERIFY(hold.workerThread != std::this_thread::get_id());
        QVERIFY(frozen);
        QVERIFY(paints.count > paintsWhenHeld);
        QCOMPARE(progress, QStringLiteral("Sorting 6 lines"));
        // Once the work has ended the grids show the data again, and the progress is gone.
        QVERIFY(!Grid().Frozen());
        QVERIFY(!w->FileTable().Frozen());
        QVERIFY(!TBackgroundWork::ProgressShown());
        QCOMPARE(Table().SortColCount(), 3);
        QCOMPARE(Grid().RowCount(), 7);
    }

    void escapeKeepsTheOrderTheDepthAndTheColumns() {
        AddTwoFiles();
        ChooseDepth(1);
        Grid().SetColWidth(3, 123);
        const QStringList order = Shown();
        const std::vector<int> columns = ColumnIds();
        const std::vector<int> widths = ColumnWidths();
        struct Case {
            const char* what;
            std::function<void()> change;
        };
        const Case cases[] = {
            {"sort depth", [&] { ChooseDepth(3); }},
            {"column dragged to the front", [&] { Grid().MoveColumn(3, 1); }},
        };
        for (const Case& c : cases) {
            Holder hold(QStringLiteral("Sorting"));
            hold.WhileHeld([&] {
                QTest::keyClick(&Grid(), Qt::Key_Escape);
                return true;
            });
            c.change();
            QVERIFY2(hold.held, c.what);
            QVERIFY2(Shown() == order, c.what);
            QCOMPARE(Depth().currentIndex(), 1);
            QCOMPARE(Table().SortColCount(), 1);
            QVERIFY2(ColumnIds() == columns, c.what);
            QVERIFY2(ColumnWidths() == widths, c.what);
            QVERIFY(!Grid().Frozen());
        }
        // Not cancelled, the same drag puts the field first.
        Grid().MoveColumn(3, 1);
        QCOMPARE(ColumnIds().at(1), 3);
        QCOMPARE(Grid().ColWidth(1), 123);
        QCOMPARE(Shown(), (QStringList{"A2:a;10", "B2:a;10", "A1:b;2", "B1:B;1", "A3:c;9", "B3:d;0"}));
        QVERIFY(fx->errors.isEmpty());
    }

    void escapeWhileAddingKeepsTheFilesReadBefore() {
        ChooseDepth(3);
        Holder hold(QStringLiteral("Reading b.log"));
        hold.WhileHeld([&] {
            QTest::keyClick(w.get(), Qt::Key_Escape);
            return true;
        });
        w->AddFiles({File("c.log", "c;1\n"), File("a.log", "a;2\na;1\n"), File("b.log", "b;1\n")});
        QVERIFY(hold.held);
        QCOMPARE(w->FileListCount(), 2);
        QCOMPARE(QStr(w->FileList()[1]->FileName()), QString::fromStdString(fx->dir.File("a.log")));
        QCOMPARE(w->FileTable().RowCount(), 2);
        QCOMPARE(Table().LineCount(), size_t{2});
        QCOMPARE(Shown(), (QStringList{"A1:a;2", "A2:a;1"}));
        QCOMPARE(Grid().RowCount(), 3);
        // The others can be added afterwards.
        w->AddFiles({File("b.log", "b;1\n"), File("c.log", "c;1\n")});
        QCOMPARE(w->FileListCount(), 4);
        QCOMPARE(Shown(), (QStringList{"A1:a;2", "A2:a;1", "B1:b;1", "C1:c;1"}));
    }

    // Keys typed while work runs wait for it to end and then reach their widgets in order, also
    // when the work lasted until its progress showed; clicks and closing the window are dropped.
    void keysWaitForTheWorkAndOtherInputIsDropped() {
        AddTwoFiles();
        ChooseDepth(1);
        Grid().setFocus();
        Grid().FocusCell(1, 2);
        w->FileTable().FocusCell(1, 1);
        bool closed = true;
        bool acted = false;
        Holder hold(QStringLiteral("Sorting"));
        hold.WhileHeld([&] {
            if (acted) return TBackgroundWork::ProgressShown();
            acted = true;
            QTest::keyClick(&Grid(), Qt::Key_Down);
            QTest::keyClick(&Grid(), Qt::Key_Down);
            const TRect cell = Grid().CellRect(1, 5);
            QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, QPoint(cell.Left + 3, cell.Top + 3));
            QTest::mouseClick(w->FileTable().viewport(), Qt::LeftButton, {}, QPoint(5, 2 * TFileTable::kRowHeight + 5));
            closed = w->close();
            return false;
        });
        ChooseDepth(2);
        QVERIFY(hold.held);
        QVERIFY(!closed);
        QVERIFY(w->isVisible());
        QCOMPARE(Table().SortColCount(), 2);
        // The two keys came after the work (the selected line kept its row through it).
        QTRY_COMPARE(Grid().Row(), 4);
        QCOMPARE(w->FileTable().Row(), 1);
        QCOMPARE(Table().LineCount(), size_t{6});
        QTest::keyClick(&Grid(), Qt::Key_Up);
        QCOMPARE(Grid().Row(), 3);
    }

    void keysTypedDuringQuickWorkArriveAfterIt() {
        fx->Configure("[HighlightingColors]\n\"one\"=C0FFFF\n[LineView]\nColumnCount=4\nSeparator=;\n");
        // One window at a time: the settings are the program's.
        w.reset();
        w = fx->Start();
        w->AddFiles({File("a.log", "xy;1\nx;2\n")});
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        TDrawGrid& rules = panel.Grid();
        rules.FocusCell(1, 1);
        rules.ShowEditor();
        QLineEdit* editor = rules.InplaceEditor();
        editor->selectAll();
        Holder hold(QStringLiteral("Applying rules"));
        hold.WhileHeld([&] {
            QTest::keyClick(editor, Qt::Key_Y);
            return true;
        });
        QTest::keyClick(editor, Qt::Key_X);
        QVERIFY(hold.held);
        QTRY_COMPARE(QStr(panel.Rules()[0]->Text()), QStringLiteral("xy"));
        QTRY_COMPARE(panel.Rules()[0]->Counter(), 1);
        rules.HideEditor();
    }

    // Keys that come faster than the rules are applied between them (key repeat, a typing tool,
    // a paste of keys) reach the rule's text in the order they were typed, each applied in turn.
    void keysTypedFastArriveInOrder() {
        fx->Configure("[HighlightingColors]\n\"one\"=C0FFFF\n[LineView]\nColumnCount=4\nSeparator=;\n");
        w.reset();
        w = fx->Start();
        std::string text;
        for (int i = 0; i < 20000; ++i) text += "10:" + std::to_string(i) + ";connection reset by peer " + std::to_string(i) + "\n";
        w->AddFiles({File("a.log", text)});
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        TDrawGrid& rules = panel.Grid();
        rules.FocusCell(1, 1);
        rules.ShowEditor();
        QLineEdit* editor = rules.InplaceEditor();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        // All the keys wait to be handled at once, and each one's work takes a while.
        TBackgroundWork::SetStepHook([](const QString& aWhat) {
            if (aWhat.startsWith(QStringLiteral("Applying rules"))) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        });
        const QString typing = QStringLiteral("connection reset");
        QWindow* window = editor->window()->windowHandle();
        for (const QChar c : typing) {
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, c));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, c));
        }
        QTRY_COMPARE_WITH_TIMEOUT(editor->text(), typing, 10000);
        QTRY_COMPARE(QStr(panel.Rules()[0]->Text()), typing);
        QTRY_COMPARE(panel.Rules()[0]->Counter(), 20000);
        TBackgroundWork::SetStepHook(nullptr);
        rules.HideEditor();
    }

    void aMessageBoxThatComesUpDuringWorkTakesItsInput() {
        AddTwoFiles();
        ChooseDepth(1);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Mirvan"), QStringLiteral("A timer failed."),
                        QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        bool closedByKey = false;
        Holder hold(QStringLiteral("Sorting"));
        hold.WhileHeld([&] {
            box.show();
            QTest::keyClick(&box, Qt::Key_Return);
            closedByKey = !box.isVisible();
            box.hide();
            return true;
        });
        ChooseDepth(2);
        QVERIFY(hold.held);
        QVERIFY(closedByKey);
        QCOMPARE(Table().SortColCount(), 2);
    }

    // The lines refer to the rules that a reset frees until the new rules are applied: the
    // picture that the grids keep meanwhile is taken before (a sanitizer build sees the difference).
    void resettingTheRulesPaintsNoFreedRule() {
        fx->Configure("[HighlightingColors]\n\"a\"=C0FFFF\n[LineView]\nColumnCount=4\nSeparator=;\n");
        // One window at a time: the settings are the program's.
        w.reset();
        w = fx->Start();
        w->AddFiles({File("a.log", "a;1\nb;2\n")});
        w->Toolbox().Action("acHighlightAllMark")->trigger();
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        QCOMPARE(Table().Entry(0).Highlighting(), panel.Rules()[0].get());
        w->Toolbox().Action("acHighlightReset")->trigger();
        // The line refers to the new rule, which is not marked.
        QCOMPARE(Table().Entry(0).Highlighting(), panel.Rules()[0].get());
        QCOMPARE(panel.Rules()[0]->State(), esNoneDone);
        QVERIFY(!Grid().Frozen());
        QVERIFY(fx->errors.isEmpty());
    }

    void errorsOfTheWorkAreReportedAsBefore() {
        Holder hold(QStringLiteral("Reading"));
        hold.WhileHeld([] { return true; });
        const QString missing = QString::fromStdString(fx->dir.File("missing.log"));
        QVERIFY(!RunReportingErrors([&] { w->AddFiles({File("a.log", "a;1\n"), missing}); }));
        QVERIFY(hold.workerThread != std::this_thread::get_id());
        QCOMPARE(fx->errors.size(), 1);
        QVERIFY2(fx->errors[0].contains(missing), qPrintable(fx->errors[0]));
        // Both are listed, the one that failed too; the lines read stay.
        QCOMPARE(w->FileListCount(), 3);
        QCOMPARE(Table().LineCount(), size_t{1});
        QVERIFY(!Grid().Frozen());
        QVERIFY(!TBackgroundWork::Busy());
    }

    void followingWaitsForTheWork() {
        const QString name = File("a.log", "a;1\n");
        w->AddFiles({name});
        ChooseDepth(1);
        w->SetFollowing(true);
        Holder hold(QStringLiteral("Sorting"));
        int linesDuringWork = 0;
        hold.WhileHeld([&] {
            fx->dir.Write("a.log", "a;1\nb;2\n");
            w->ReadOnFiles();
            // The record, which reading on would change at once; the work does not touch it.
            linesDuringWork = w->FileList()[1]->LineCount();
            return true;
        });
        ChooseDepth(2);
        QVERIFY(hold.held);
        QCOMPARE(linesDuringWork, 1);
        w->ReadOnFiles();
        QCOMPARE(w->FileList()[1]->LineCount(), 2);
        QCOMPARE(Table().LineCount(), size_t{2});
        w->SetFollowing(false);
    }
};

QTEST_MAIN(TestBackgroundWork)
#include "test_background_work.moc"
