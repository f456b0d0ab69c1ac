#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QtTest>

#include "GuiTestSupport.h"
#include "platform/Paths.h"
#include "util/Exception.h"
#include "app/FileTable.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::GuiFixture> fx;

    static QStringList Ids(const TfrmMain& w) {
        QStringList ids;
        for (const auto& f : w.FileList()) ids << QStr(f->GetColumn(0)) + QLatin1Char(':') + QStr(ExtractName(f->FileName()));
        return ids;
    }
    static UString ExtractName(const UString& path) {
        const size_t slash = path.rfind(u'/');
        return slash == UString::npos ? path : path.substr(slash + 1);
    }
    QString File(const char* name, const std::string& text) {
        return QString::fromStdString(fx->dir.Write(name, text));
    }

private slots:
    void init() {
        fx = std::make_unique<test::GuiFixture>();
        fx->Configure("[General]\nFileFilter=Logs|*.log;*.txt\n[LineTypes]\nErr=ERROR\n"
                      "[LineView]\nColumnCount=4\nSeparator=;\n");
    }
    void cleanup() { fx.reset(); }

    void titleAndConfiguration() {
        fx->dir.Write("bin/site.ini", "[General]\nFileFilter=Site|*.site\n");
        auto plain = fx->Start();
        QCOMPARE(plain->windowTitle(), QStringLiteral("Mirvan V1.00.00 "));
        QCOMPARE(QStr(plain->FileFilter()), QStringLiteral("Logs|*.log;*.txt"));
        plain.reset();
        auto site = fx->Start({u"a.log", u"+Cfg:site.ini"});
        QCOMPARE(site->windowTitle(), QStringLiteral("Mirvan V1.00.00  - ") + QString::fromStdString(fx->dir.File("bin/site.ini")));
        QCOMPARE(QStr(site->FileFilter()), QStringLiteral("Site|*.site"));
        QCOMPARE(QStr(gsUserKeyExtension), QStringLiteral("site"));
    }

    void configurationErrorsShowAndTheWindowWorks() {
        fx->Configure("[LineTypes]\nBad=\\zz\n[LineView]\nSeparator=\\q\n");
        auto w = fx->Start();
        QCOMPARE(fx->errors.size(), 2);
        QCOMPARE(fx->errors[0], QStringLiteral("Unknown tag in string \"\\q\"!"));
        QCOMPARE(fx->errors[1], QStringLiteral("Unknown tag in string \"\\zz\"!"));
        w->AddFiles({File("a.log", "x\n")});
        QCOMPARE(w->FileListCount(), 2);
        QCOMPARE(w->StartUpStepsRun(), 1);
    }

    void firstStartIsCentredAndPlacementIsRestored() {
        auto w = fx->Start();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(w->Width(), 727 + w->frameGeometry().width() - w->width());
        QCOMPARE(w->Left(), (screen.width() - w->Width()) / 2);
        QCOMPARE(w->Top(), (screen.height() - w->Height()) / 2);
        QCOMPARE(w->ToolPane().width(), w->DesignToolboxWidth());
        w->move(40, 30);
        w->resize(800, 600);
        w->ToolSplitter().setSizes({200, 600});
        const QRect outer = w->frameGeometry();
        QVERIFY(w->close());
        w.reset();
        auto again = fx->Start();
        QCOMPARE(again->frameGeometry(), outer);
        QCOMPARE(again->ToolPane().width(), 200);
    }

    void closingWhileMaximisedKeepsTheNormalPlacement() {
        auto w = fx->Start();
        w->move(50, 60);
        w->resize(700, 500);
        const QRect outer = w->frameGeometry();
        QVERIFY(w->close());
        w.reset();
        w = fx->Start();
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(w->close());
        w.reset();
        TRegIo::Instance();
        auto again = std::make_unique<TfrmMain>(fx->Options());
        QCOMPARE(again->WindowState(), wsMaximized);
        again->showNormal();
        QTRY_VERIFY(!again->isMaximized());
        QCOMPARE(again->frameGeometry(), outer);
    }

    void addingFilesInBatches() {
        auto w = fx->Start();
        QCOMPARE(w->FileListCount(), 1);
        QCOMPARE(w->FileTable().RowCount(), 2);
        w->AddFiles({File("B.log", "b1\nERROR b2\n"), File("a.log", "a1\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:B.log"}));
        QCOMPARE(w->FileTable().RowCount(), 3);
        QCOMPARE(QStr(w->FileList()[2]->GetColumn(2)), QStringLiteral("2"));
        QCOMPARE(QStr(w->FileList()[2]->GetColumn(3)), QStringLiteral("1"));
        w->AddFiles({File("c.log", "c1\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:B.log", "C:c.log"}));
        QCOMPARE(w->LineView().Table().LineCount(), 4u);
        QCOMPARE(w->LineView().Table().VisibleLines(), 4u);  // sort depth 3 from the toolbox
    }

    void aFileThatFailsLeavesTheRestOfTheBatch() {
        auto w = fx->Start();
        const QString missing = QString::fromStdString(fx->dir.File("c.log"));
        bool raised = false;
        try {
            w->AddFiles({File("a.log", "1\n"), File("b.log", "2\n"), missing, File("d.log", "4\n"), File("e.log", "5\n")});
        } catch (const Exception& e) {
            raised = true;
            QVERIFY(QStr(e.Message()).contains(missing));
        }
        QVERIFY(raised);
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:b.log", "C:c.log", "D:d.log", "E:e.log"}));
        QCOMPARE(QStr(w->FileList()[3]->GetColumn(2)), QStringLiteral("?"));
        QCOMPARE(QStr(w->FileList()[5]->GetColumn(2)), QStringLiteral("1"));
        QCOMPARE(w->FileTable().RowCount(), 6);
        QCOMPARE(w->LineView().Table().VisibleLines(), 4u);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void reloadAfterDeletedLinesAndRemovingFiles() {
        auto w = fx->Start();
        w->AddFiles({File("a.log", "a1\na2\na3\n"), File("b.log", "b1\n"), File("c.log", "c1\n")});
        TfrmLineView& view = w->LineView();
        view.Grid().FocusCell(1, 1);
        w->DeleteLine();
        view.Grid().FocusCell(1, 1);
        w->DeleteLine();
        QCOMPARE(QStr(w->FileList()[1]->GetColumn(1)).endsWith(QStringLiteral("a.log*")), true);
        QCOMPARE(view.Table().LineCount(), 3u);
        w->FileTable().FocusCell(1, 1);
        w->ReloadFile();
        QCOMPARE(QStr(w->FileList()[1]->GetColumn(1)).endsWith(QStringLiteral("a.log")), true);
        QCOMPARE(view.Table().LineCount(), 5u);

        // Only the last id is handed out again.
        w->FileTable().FocusCell(1, 3);
        w->DeleteFile();
        w->AddFiles({File("d.log", "d\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:b.log", "C:d.log"}));
        w->FileTable().FocusCell(1, 2);
        w->DeleteFile();
        w->AddFiles({File("e.log", "e\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "C:d.log", "D:e.log"}));
        while (w->FileListCount() > 1) {
            w->FileTable().FocusCell(1, 1);
            w->DeleteFile();
        }
        QCOMPARE(w->FileTable().RowCount(), 2);
        QCOMPARE(view.Table().LineCount(), 0u);
        w->AddFiles({File("f.log", "f\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:f.log"}));
    }

    void gotoLineOfTheSelectedFile() {
        auto w = fx->Start();
        std::string text;
        for (int i = 1; i <= 120; ++i) text += "line " + std::to_string(i) + "\n";
        w->AddFiles({File("a.log", "x\n"), File("b.log", text)});
        w->FileTable().FocusCell(1, 2);
        w->GotoLine(500);
        const TLine& line = w->LineView().Table().Entry(static_cast<size_t>(w->LineView().Grid().Row()) - 1);
        QCOMPARE(line.FileId(), u'B');
        QCOMPARE(line.LineNo(), 120u);
    }

    void droppedFilesWithMixedExtensions() {
        auto w = fx->Start();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(File("a.log", "1\n")), QUrl::fromLocalFile(File("b.TXT", "2\n")),
                      QUrl::fromLocalFile(File("c.doc", "3\n")), QUrl::fromLocalFile(File("README", "4\n")),
                      QUrl::fromLocalFile(File("d.doc", "5\n")),
                      // A compressed name counts without its compression suffix.
                      QUrl::fromLocalFile(File("e.log.gz", "6\n")), QUrl::fromLocalFile(File("f.doc.GZ", "7\n"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        QTRY_COMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:b.TXT", "C:e.log.gz"}));
        QTRY_COMPARE(fx->infos, (QStringList{"File(s) ignored with extension: *.doc, *, *.doc, *.doc"}));
    }

    void statusBarShowsHintsAsOneLine() {
        auto w = fx->Start();
        QCOMPARE(w->StatusText(), TfrmMain::kBanner);
        QStatusTipEvent tip(QStringLiteral("Reload file\r\nReload selected file"));
        QApplication::sendEvent(w.get(), &tip);
        QCOMPARE(w->StatusText(), QStringLiteral("Reload file: Reload selected file"));
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(w.get(), &none);
        QCOMPARE(w->StatusText(), TfrmMain::kBanner);
    }

    void filePaneGrowsWithTheFilesUntilHalfTheArea() {
        auto w = fx->Start();
        w->resize(727, 600);
        QTest::qWait(20);
        QCOMPARE(w->FilePane().height(), 42);
        w->AddFiles({File("a.log", "1\n")});
        QCOMPARE(w->FilePane().height(), 42);
        w->AddFiles({File("b.log", "1\n")});
        QCOMPARE(w->FilePane().height(), 61);
        QStringList many;
        for (int i = 0; i < 20; ++i) many << File(("m" + std::to_string(i) + ".log").c_str(), "x\n");
        w->AddFiles(many);
        QVERIFY(w->FilePane().height() < 300);
        const int before = w->FilePane().height();
        w->FileSplitter().setSizes({100, 400});
        emit w->FileSplitter().splitterMoved(100, 1);
        w->AddFiles({File("z.log", "1\n")});
        QVERIFY(w->FileListSplitterMoved());
        QCOMPARE(w->FilePane().height(), 100);
        QVERIFY(before != 100);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
