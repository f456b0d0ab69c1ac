/*
 * Drives the main window as a user would, over real log files in a temporary folder, and checks
 * the file list, the line table, the message boxes and the stored placement. A fresh fixture is
 * made for every test. A test writes its files, may replace the configuration, then calls Start
 * for a window and acts on it by method calls, drops or clicks. Configuration has to be in place
 * before Start. Effects that may arrive through the event loop are polled with the QTRY macros,
 * the others are compared directly.
 */
#include <QCheckBox>
#include <QFileDialog>
#include <QMimeData>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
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

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The helpers sit in the plain private section so that they aren't run as tests.
class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Made in init and dropped in cleanup. The windows are locals of the tests, so they are gone
    // before the fixture and its folder are.
    std::unique_ptr<test::GuiFixture> fx;

    // One "id:name" per entry of the file list, including entry 0, which is there before any file
    // is added. Callers skip it with mid(1).
    static QStringList Ids(const TfrmMain& w) {
        QStringList ids;
        for (const auto& f : w.FileList()) ids << QStr(f->GetColumn(0)) + QLatin1Char(':') + QStr(ExtractName(f->FileName()));
        return ids;
    }
    // The part after the last slash, or the whole text when there is no slash.
    static UString ExtractName(const UString& path) {
        const size_t slash = path.rfind(u'/');
        return slash == UString::npos ? path : path.substr(slash + 1);
    }
    QString File(const char* name, const std::string& text) {
        return QString::fromStdString(fx->dir.Write(name, text));
    }
    // Only forms the path and creates nothing, unlike File, so it also serves for folders and for
    // files that must not exist.
    QString Path(const char* name) const { return QString::fromStdString(fx->dir.File(name)); }
    // The file set as "id:name:line count".
    static QStringList Counted(const TfrmMain& w) {
        QStringList files;
        for (const auto& f : w.FileList())
            files << QStr(f->GetColumn(0)) + QLatin1Char(':') + QStr(ExtractName(f->FileName())) + QLatin1Char(':') +
                         QStr(f->GetColumn(2));
        // Entry 0 stands for no added file, so it is cut off here and callers compare real files
        // only.
        return files.mid(1);
    }
    // Sends the enter event before the drop, the order a real drag has. The events only point to
    // the MIME data, which lives until both sendEvent calls have returned. Callers poll for the
    // result, since the files may be added after this returns.
    static void Drop(TfrmMain& w, const QStringList& aNames) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& n : aNames) urls << QUrl::fromLocalFile(n);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
    }
    // Clicks the real tool button instead of triggering the action, so the button's presence on
    // the bar is tested too. A failing QVERIFY returns from this helper only; the calling test
    // runs on.
    static void ClickAddFolder(TfrmMain& w) {
        auto* bar = w.Toolbox().findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        QVERIFY(bar != nullptr);
        QVERIFY(bar->actions().contains(w.Toolbox().Action("acFolderAdd")));
        QWidget* button = bar->widgetForAction(w.Toolbox().Action("acFolderAdd"));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Differs from the configuration of init by AddFolders=1, which the folder tests need before
    // Start.
    static constexpr const char* kFolderConfiguration =
        "[General]\nFileFilter=Logs|*.log;*.txt\nAddFolders=1\n[LineView]\nColumnCount=4\nSeparator=;\n";
    // A folder of logs: two that pass the filter, a compressed one that passes by its name
    // without ".gz", one the filter leaves out, and a sub-folder with one more.
    QString LogFolder() {
        File("logs/b.log", "b1\nb2\n");
        File("logs/a.txt", "a1\n");
        File("logs/notes.doc", "n\n");
        File("logs/sub/d.log", "d1\n");
        // The plain source lies outside "logs", so its three lines are counted once, through the
        // compressed copy.
        const std::string plain = fx->dir.Write("c.plain", "c1\nc2\nc3\n");
        // Quoted for the shell, so a temporary path with spaces still works.
        const std::string command = "gzip -c < '" + plain + "' > '" + fx->dir.File("logs/c.log.gz") + "'";
        if (std::system(command.c_str()) != 0) qWarning("%s failed", command.c_str());
        return Path("logs");
    }

private slots:
    // Runs before every test and every data row, so no files, messages or settings carry over. A
    // test that needs other settings calls Configure again before Start.
    void init() {
        fx = std::make_unique<test::GuiFixture>();
        fx->Configure("[General]\nFileFilter=Logs|*.log;*.txt\n[LineTypes]\nErr=ERROR\n"
                      "[LineView]\nColumnCount=4\nSeparator=;\n");
    }
    // Runs after a failed test as well. The dialog handlers are static and may hold references to
    // locals of the test that has just ended, so they are cleared before anything else could call
    // them.
    void cleanup() {
        TfrmMain::SetFolderDialogHandler(nullptr);
        TfrmMain::SetFolderDialogShownHandler(nullptr);
        fx.reset();
    }

    void titleAndConfiguration() {
        fx->dir.Write("bin/site.ini", "[General]\nFileFilter=Site|*.site\n");
        // Without a +Cfg: argument the title ends in a blank and the filter comes from the default
        // configuration.
        auto plain = fx->Start();
        QCOMPARE(plain->windowTitle(), QStringLiteral("Mirvan V1.00.00 "));
        QCOMPARE(QStr(plain->FileFilter()), QStringLiteral("Logs|*.log;*.txt"));
        plain.reset();
        // The argument gives a bare name, yet the title shows the full path: the name is looked up
        // in "bin". The user key extension is that name without its suffix, "site.ini" giving
        // "site".
        auto site = fx->Start({u"a.log", u"+Cfg:site.ini"});
        QCOMPARE(site->windowTitle(), QStringLiteral("Mirvan V1.00.00  - ") + QString::fromStdString(fx->dir.File("bin/site.ini")));
        QCOMPARE(QStr(site->FileFilter()), QStringLiteral("Site|*.site"));
        QCOMPARE(QStr(gsUserKeyExtension), QStringLiteral("site"));
    }

    void configurationErrorsShowAndTheWindowWorks() {
        fx->Configure("[LineTypes]\nBad=\\zz\n[LineView]\nSeparator=\\q\n");
        auto w = fx->Start();
        // The separator is reported before the line type, though [LineTypes] comes first in the
        // file, so the order of the messages is that of reading the settings, not of the text.
        QCOMPARE(fx->errors.size(), 2);
        QCOMPARE(fx->errors[0], QStringLiteral("Unknown tag in string \"\\q\"!"));
        QCOMPARE(fx->errors[1], QStringLiteral("Unknown tag in string \"\\zz\"!"));
        w->AddFiles({File("a.log", "x\n")});
        // Two entries are entry 0 and a.log: the bad settings don't keep files from being added.
        QCOMPARE(w->FileListCount(), 2);
        QCOMPARE(w->StartUpStepsRun(), 1);
    }

    void firstStartIsCentredAndPlacementIsRestored() {
        auto w = fx->Start();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Width() includes the window frame. The difference between frameGeometry and width is the
        // frame's share, which leaves 727 for the inside.
        QCOMPARE(w->Width(), 727 + w->frameGeometry().width() - w->width());
        QCOMPARE(w->Left(), (screen.width() - w->Width()) / 2);
        QCOMPARE(w->Top(), (screen.height() - w->Height()) / 2);
        QCOMPARE(w->ToolPane().width(), w->DesignToolboxWidth());
        w->move(40, 30);
        w->resize(800, 600);
        w->ToolSplitter().setSizes({200, 600});
        // Taken before close, which stores the placement; the next window must come back with the
        // same outer rectangle, frame included.
        const QRect outer = w->frameGeometry();
        QVERIFY(w->close());
        w.reset();
        auto again = fx->Start();
        QCOMPARE(again->frameGeometry(), outer);
        QCOMPARE(again->ToolPane().width(), 200);
    }

    // Needs three sessions: the first stores a normal placement, the second closes maximised, and
    // the third must know both the maximised state and the earlier normal rectangle.
    void closingWhileMaximisedKeepsTheNormalPlacement() {
        auto w = fx->Start();
        w->move(50, 60);
        w->resize(700, 500);
        const QRect outer = w->frameGeometry();
        QVERIFY(w->close());
        w.reset();
        w = fx->Start();
        w->showMaximized();
        // The window system may apply the state later, so it is polled before closing. Closing too
        // early would store a normal window.
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(w->close());
        w.reset();
        TRegIo::Instance();
        // Constructed directly instead of through Start, so the restored state can be read before
        // showNormal changes it.
        auto again = std::make_unique<TfrmMain>(fx->Options());
        QCOMPARE(again->WindowState(), wsMaximized);
        again->showNormal();
        QTRY_VERIFY(!again->isMaximized());
        QCOMPARE(again->frameGeometry(), outer);
    }

    void addingFilesInBatches() {
        auto w = fx->Start();
        QCOMPARE(w->FileListCount(), 1);
        // Row 0 is the heading, and the table keeps a second row even without files. Two files
        // then give three rows.
        QCOMPARE(w->FileTable().RowCount(), 2);
        // Given in reverse on purpose. The ids follow the names without regard to case: a
        // case-sensitive order would put "B.log" before "a.log".
        w->AddFiles({File("B.log", "b1\nERROR b2\n"), File("a.log", "a1\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:B.log"}));
        QCOMPARE(w->FileTable().RowCount(), 3);
        // Column 2 is the number of lines, column 3 the number of lines of type Err. B.log has two
        // lines, one of them with ERROR.
        QCOMPARE(QStr(w->FileList()[2]->GetColumn(2)), QStringLiteral("2"));
        QCOMPARE(QStr(w->FileList()[2]->GetColumn(3)), QStringLiteral("1"));
        w->AddFiles({File("c.log", "c1\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:B.log", "C:c.log"}));
        QCOMPARE(w->LineView().Table().LineCount(), 4u);
        QCOMPARE(w->LineView().Table().VisibleLines(), 4u);  // sort depth 3 from the toolbox
    }

    // The third of five files doesn't exist. AddFiles still works through the whole batch and
    // throws only with the others added, so the missing file keeps its id C and shows "?" as its
    // count.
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
        // One line from each of the four readable files.
        QCOMPARE(w->LineView().Table().VisibleLines(), 4u);
        // A busy cursor must not be left behind when the call ends by an exception.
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
        // The star marks a file with deleted lines. The table falls from 3 + 1 + 1 = 5 lines to 3,
        // and reloading brings back 5 and takes the star away.
        QCOMPARE(QStr(w->FileList()[1]->GetColumn(1)).endsWith(QStringLiteral("a.log*")), true);
        QCOMPARE(view.Table().LineCount(), 3u);
        // ReloadFile and DeleteFile act on the focused row of the file table, so the row is set
        // before each call.
        w->FileTable().FocusCell(1, 1);
        w->ReloadFile();
        QCOMPARE(QStr(w->FileList()[1]->GetColumn(1)).endsWith(QStringLiteral("a.log")), true);
        QCOMPARE(view.Table().LineCount(), 5u);

        // Only the last id is handed out again.
        w->FileTable().FocusCell(1, 3);
        w->DeleteFile();
        w->AddFiles({File("d.log", "d\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:b.log", "C:d.log"}));
        // Row 2 is B, in the middle. C stays the highest id in use, so e.log becomes D and the gap
        // at B isn't filled.
        w->FileTable().FocusCell(1, 2);
        w->DeleteFile();
        w->AddFiles({File("e.log", "e\n")});
        QCOMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "C:d.log", "D:e.log"}));
        // Entry 0 stays in the list, so a count above 1 means that row 1 still holds a file. Once
        // all are gone the ids start at A again.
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
        // Grid rows count from 1 below the heading, table entries from 0.
        const TLine& line = w->LineView().Table().Entry(static_cast<size_t>(w->LineView().Grid().Row()) - 1);
        QCOMPARE(line.FileId(), u'B');
        QCOMPARE(line.LineNo(), 120u);
    }

    void droppedFilesWithMixedExtensions() {
        auto w = fx->Start();
        QMimeData data;
        // Upper and lower case don't matter for the filter: b.TXT passes. The text in the ".gz"
        // files isn't compressed, but only names and the message are compared here.
        data.setUrls({QUrl::fromLocalFile(File("a.log", "1\n")), QUrl::fromLocalFile(File("b.TXT", "2\n")),
                      QUrl::fromLocalFile(File("c.doc", "3\n")), QUrl::fromLocalFile(File("README", "4\n")),
                      QUrl::fromLocalFile(File("d.doc", "5\n")),
                      // A compressed name counts without its compression suffix.
                      QUrl::fromLocalFile(File("e.log.gz", "6\n")), QUrl::fromLocalFile(File("f.doc.GZ", "7\n"))});
        // Built by hand instead of through Drop, because the acceptance of the enter event is
        // checked too; Qt delivers a real drop only where the drag was accepted.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        QTRY_COMPARE(Ids(*w).mid(1), (QStringList{"A:a.log", "B:b.TXT", "C:e.log.gz"}));
        // One entry per ignored file, in the order dropped and with repeats: c.doc, README, d.doc,
        // f.doc.GZ. README has no extension and appears as "*".
        QTRY_COMPARE(fx->infos, (QStringList{"File(s) ignored with extension: *.doc, *, *.doc, *.doc"}));
    }

    // A folder adds the files in it that pass the file filter, a compressed one by its name
    // without the compression suffix; those of its sub-folders only when asked for. The same
    // from a drop, the command line and the folder dialog.
    void foldersAddTheirFilesThatPassTheFilter_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("files");
        // Ids follow the names; the last number is the line count. notes.doc is left out.
        const QStringList top{"A:a.txt:1", "B:b.log:2", "C:c.log.gz:3"};
        QTest::newRow("drop") << "drop" << false << top;
        QTest::newRow("command line") << "command line" << false << top;
        QTest::newRow("dialog") << "dialog" << false << top;
        QTest::newRow("dialog, sub-folders") << "dialog" << true << (top + QStringList{"D:d.log:1"});
    }
    void foldersAddTheirFilesThatPassTheFilter() {
        QFETCH(QString, way);
        QFETCH(bool, recursive);
        QFETCH(QStringList, files);
        fx->Configure(kFolderConfiguration);
        const QString folder = LogFolder();
        // The command line has to carry the folder into Start; the other ways act on the window
        // once it is up.
        std::vector<UString> args;
        if (way == "command line") args.push_back(UStr(folder));
        auto w = fx->Start(args);
        QVERIFY(w->AddsFolders());
        if (way == "drop") Drop(*w, {folder});
        if (way == "dialog") {
            // Stands in for the dialog. Returning true means the user accepted, with the folder
            // and the choice written to the references.
            TfrmMain::SetFolderDialogHandler([&](QString& aFolder, bool& aRecursive) {
                aFolder = folder;
                aRecursive = recursive;
                return true;
            });
            ClickAddFolder(*w);
        }
        QTRY_COMPARE(Counted(*w), files);
        // 1 + 2 + 3 lines from the folder itself, and one more from sub/d.log.
        QCOMPARE(w->LineView().Table().LineCount(), recursive ? 7u : 6u);
        QCOMPARE(fx->errors, QStringList());
        // Files the filter leaves out of a folder bring no message, unlike such files dropped one
        // by one.
        QCOMPARE(fx->infos, QStringList());
    }

    // The folder dialog's check box decides whether the sub-folders count.
    void folderDialogSubFolderChoice_data() {
        QTest::addColumn<bool>("checked");
        QTest::newRow("without sub-folders") << false;
        QTest::newRow("with sub-folders") << true;
    }
    void folderDialogSubFolderChoice() {
        QFETCH(bool, checked);
        fx->Configure(kFolderConfiguration);
        const QString folder = LogFolder();
        auto w = fx->Start();
        bool shown = false;
        // Here the real dialog opens, and the handler sets it up as a user would.
        TfrmMain::SetFolderDialogShownHandler([&](QFileDialog& aDialog) {
            shown = true;
            auto* box = aDialog.findChild<QCheckBox*>(QStringLiteral("cbSubFolders"));
            QVERIFY(box != nullptr);
            QVERIFY(!box->isChecked());
            box->setChecked(checked);
            aDialog.setDirectory(folder);
            // The handler runs before the dialog can be accepted, so the accept is queued for the
            // event loop. QFileDialog makes accept protected; the cast reaches it through the
            // public one of QDialog, and being virtual it still runs the file dialog's version.
            QTimer::singleShot(0, &aDialog, [&aDialog] { static_cast<QDialog&>(aDialog).accept(); });
        });
        ClickAddFolder(*w);
        TfrmMain::SetFolderDialogShownHandler(nullptr);
        // Without this, a dialog that never called the handler would go unnoticed until the file
        // count.
        QVERIFY(shown);
        QTRY_COMPARE(Counted(*w).size(), checked ? 4 : 3);
    }

    // Files of a folder that can't be read (a link to nothing, a named pipe) are reported in one
    // error box after the others were added; they stay listed without a count.
    void aFolderWithUnreadableFilesAddsTheOthers() {
        fx->Configure(kFolderConfiguration);
        File("mixed/a.log", "a1\n");
        File("mixed/b.log", "b1\nb2\n");
        std::filesystem::create_symlink(fx->dir.File("nowhere.log"), fx->dir.File("mixed/gone.log"));
        // Opening a pipe for reading blocks while nobody writes to it, so the program must tell it
        // from a regular file before it reads.
        QVERIFY(::mkfifo(fx->dir.File("mixed/pipe.log").c_str(), 0600) == 0);
        auto w = fx->Start();
        Drop(*w, {Path("mixed")});
        QTRY_COMPARE(fx->errors.size(), 1);
        const QStringList lines = fx->errors[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(Path("mixed/gone.log")));
        QVERIFY(lines[1].contains(Path("mixed/pipe.log")));
        QVERIFY(lines[1].contains(QStringLiteral("It is not a regular file.")));
        QCOMPARE(Counted(*w), (QStringList{"A:a.log:1", "B:b.log:2", "C:gone.log:?", "D:pipe.log:?"}));
        // One line of a.log and two of b.log; the unreadable files add none.
        QCOMPARE(w->LineView().Table().VisibleLines(), 3u);
        QCOMPARE(fx->infos, QStringList());
    }

    // An empty folder, or one whose files the filter leaves out, says so; files dropped with it
    // are added all the same.
    void emptyOrFilteredOutFolderSaysSo_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        // %1 is filled with the folder's path in the test. A folder with only a sub-folder counts
        // as empty, since a drop doesn't go into sub-folders.
        QTest::newRow("empty") << "" << "The folder \"%1\" holds no file.";
        QTest::newRow("filtered out") << "x.doc" << "No file in the folder \"%1\" passes the file filter.";
        QTest::newRow("only a sub-folder") << "deeper/y.log" << "The folder \"%1\" holds no file.";
    }
    void emptyOrFilteredOutFolderSaysSo() {
        QFETCH(QString, content);
        QFETCH(QString, message);
        fx->Configure(kFolderConfiguration);
        // Made explicitly because the "empty" row writes no file that would bring the folder into
        // being.
        std::filesystem::create_directories(fx->dir.File("quiet"));
        if (!content.isEmpty()) File(("quiet/" + content.toStdString()).c_str(), "1\n");
        auto w = fx->Start();
        Drop(*w, {Path("quiet"), File("z.log", "z1\n")});
        QTRY_COMPARE(fx->infos, QStringList{message.arg(Path("quiet"))});
        // z.log gets the first id, so the quiet folder used none up.
        QCOMPARE(Counted(*w), QStringList{"A:z.log:1"});
        QCOMPARE(fx->errors, QStringList());
    }

    // Without AddFolders the tool bar offers no folder and a folder is read as a file.
    void withoutTheKeyAFolderIsNoFolder() {
        // The folder's name ends in ".log", so it passes the file filter and gets as far as being
        // read.
        File("old.log/a.log", "a\n");
        auto w = fx->Start();
        QVERIFY(!w->AddsFolders());
        auto* bar = w->Toolbox().findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        QVERIFY(bar != nullptr && !bar->actions().contains(w->Toolbox().Action("acFolderAdd")));
        Drop(*w, {Path("old.log")});
        QTRY_COMPARE(fx->errors.size(), 1);
        QVERIFY(fx->errors[0].contains(QStringLiteral("It is a folder, not a file.")));
    }

    void statusBarShowsHintsAsOneLine() {
        auto w = fx->Start();
        QCOMPARE(w->StatusText(), TfrmMain::kBanner);
        // The line break between the two parts of the hint becomes ": ", since the status bar has
        // a single line.
        QStatusTipEvent tip(QStringLiteral("Reload file\r\nReload selected file"));
        QApplication::sendEvent(w.get(), &tip);
        QCOMPARE(w->StatusText(), QStringLiteral("Reload file: Reload selected file"));
        // An empty tip is what Qt sends when the pointer leaves, and it brings the banner back.
        // With round brackets this line would declare a function.
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(w.get(), &none);
        QCOMPARE(w->StatusText(), TfrmMain::kBanner);
    }

    void filePaneGrowsWithTheFilesUntilHalfTheArea() {
        auto w = fx->Start();
        w->resize(727, 600);
        // Lets the resize and the layout take effect before heights are read.
        QTest::qWait(20);
        // The height is the same for no file and for one, as the table has two rows in both cases.
        // The second file adds a row: 61 - 42 = 19 pixels.
        QCOMPARE(w->FilePane().height(), 42);
        w->AddFiles({File("a.log", "1\n")});
        QCOMPARE(w->FilePane().height(), 42);
        w->AddFiles({File("b.log", "1\n")});
        QCOMPARE(w->FilePane().height(), 61);
        QStringList many;
        for (int i = 0; i < 20; ++i) many << File(("m" + std::to_string(i) + ".log").c_str(), "x\n");
        w->AddFiles(many);
        // Half of the window's height of 600, however many files there are.
        QVERIFY(w->FilePane().height() < 300);
        const int before = w->FilePane().height();
        w->FileSplitter().setSizes({100, 400});
        // setSizes doesn't emit this signal, so it is sent by hand to look like a user's drag.
        // From then on the pane keeps its height of 100 when files are added.
        emit w->FileSplitter().splitterMoved(100, 1);
        w->AddFiles({File("z.log", "1\n")});
        QVERIFY(w->FileListSplitterMoved());
        QCOMPARE(w->FilePane().height(), 100);
        // Makes sure that 100 came from the splitter and wasn't the automatic height already.
        QVERIFY(before != 100);
    }
};

// Supplies main with a QApplication. The class is declared in a source file, so its moc output has
// to be included below it.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
