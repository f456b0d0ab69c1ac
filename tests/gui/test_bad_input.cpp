// The main window on inputs that are no ordinary log files, on a file that changes while it is
// read, with less memory than a file needs, and with a settings store that cannot be written,
// is damaged, or is saved by two running programs at once. Files are added with the "Add File"
// button, so that an error takes the application's own way to its error box; afterwards the
// window must go on working. Cases that need a process of their own (a memory limit, another
// user, a second program) run this test program again as a child.

#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QtTest>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "GuiTestSupport.h"
#include "app/FileTable.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/RegistryText.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

namespace {

const char kConfiguration[] = "[LineTypes]\nErr=ERROR\n[LineView]\nColumnCount=4\nSeparator=;"
                              "\nHeaders=#;File;Line;Time;Text\n";

// Clicks the "Add File" button while the open-file dialog answers aNames, after it has run
// aWhileChoosing.
void AddByButton(TfrmMain& w, const QStringList& aNames,
                 const std::function<void()>& aWhileChoosing = nullptr) {
    TfrmMain::SetOpenDialogHandler([aNames, aWhileChoosing](const QString&) {
        if (aWhileChoosing) aWhileChoosing();
        return aNames;
    });
    auto* bar = w.Toolbox().findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    QWidget* button =
        bar != nullptr ? bar->widgetForAction(w.Toolbox().Action("acFileAdd")) : nullptr;
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The file set as "id:name:line count", the name without its folder.
QStringList Files(const TfrmMain& w) {
    QStringList files;
    for (size_t i = 1; i < w.FileList().size(); ++i) {
        const TLogFileInfo& f = *w.FileList()[i];
        files << QStr(f.GetColumn(0)) + QLatin1Char(':') +
                     QFileInfo(QStr(f.FileName())).fileName() + QLatin1Char(':') +
                     QStr(f.GetColumn(2));
    }
    return files;
}

// The texts of the shown lines, each cut after 20 characters.
QStringList Shown(TfrmMain& w) {
    QStringList lines;
    const TLineTable& table = w.LineView().Table();
    for (size_t i = 0; i < table.VisibleLines(); ++i)
        lines << QString::fromLatin1(table.Entry(i).Text().substr(0, 20));
    return lines;
}

// Paints both tables as the screen would, and selects the first field of row aRow, whose text
// then stands in the status bar.
void PaintAndSelect(TfrmMain& w, int aRow) {
    w.FileTable().viewport()->repaint();
    w.LineView().Grid().viewport()->repaint();
    w.LineView().Grid().FocusCell(3, aRow);
    w.LineView().Grid().viewport()->repaint();
    QStatusTipEvent tip(w.LineView().Grid().Hint());
    QApplication::sendEvent(&w, &tip);
}

void Say(const QString& aText) {
    std::printf("%s\n", aText.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::GuiFixture> fx;

    QString Write(const char* aName, const std::string& aBytes) {
        return QString::fromStdString(fx->dir.Write(aName, aBytes));
    }
    QString Path(const char* aName) const { return QString::fromStdString(fx->dir.File(aName)); }

    // A window with a.log (two lines) loaded.
    std::unique_ptr<TfrmMain> StartWithAFile() {
        auto w = fx->Start();
        AddByButton(*w, {Write("a.log", "10:00;ERROR one\n10:01;two\n")});
        return w;
    }

    // Runs this program as a child (see main) and returns what it printed, and how it ended
    // when that was not normally; a child that has not ended within a minute is killed.
    QStringList Child(const QStringList& aArgs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + aArgs);
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        if (!ended)
            lines << QStringLiteral("the child did not end");
        else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            lines << QStringLiteral("the child ended with status %1").arg(child.exitCode());
        return lines;
    }

private slots:
    void init() {
        fx = std::make_unique<test::GuiFixture>();
        fx->Configure(kConfiguration);
        // An error that unwinds the toolkit's event handling leaves an event unanswered.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not accepted")));
        // Painting a text of millions of characters runs the text engine out of memory.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("allocate")));
    }
    void cleanup() { fx.reset(); }

    void oddContentLoadsAsText() {
        std::string longLines;
        for (int i = 0; i < 12; ++i)
            longLines += std::to_string(10 + i) + ";" + std::string(70000, 'x') + "\n";
        std::string big(100u << 20, 'y');
        big.replace(big.size() - 6, 6, "needle");
        const struct {
            const char* name;
            std::string bytes;
            QStringList shown; // the file's lines (each cut after 20 characters)
            QString status;    // the status bar with the first field of its first line selected
        } cases[] = {
            {"empty", "", {}, {}},
            {"binary: NUL bytes and an early 0x1A",
             std::string("b\0in\n\0\0;\0\n", 10) + "\x1A"
                                                   "hidden\n",
             {QString::fromLatin1("b\0in", 4), QString::fromLatin1("\0\0;\0", 4)},
             QStringLiteral("Time: ") + QString::fromLatin1("b\0in", 4)},
            {"only CRs", "\r\r\r\r", {QString()}, QStringLiteral("Time: ")},
            {"every line longer than 64 KB", longLines, {}, QStringLiteral("Time: 10")},
            // The status bar shows the start of a field that long.
            {"one line of 100 MB",
             big,
             {QString(20, QLatin1Char('y'))},
             QStringLiteral("Time: ") + QString(1999, QLatin1Char('y')) + QChar(0x2026)},
        };
        for (const auto& c : cases) {
            auto w = StartWithAFile();
            AddByButton(*w, {Write("odd.log", c.bytes)});
            QVERIFY2(fx->errors.isEmpty(), c.name);
            const size_t count = c.bytes == longLines ? 12 : static_cast<size_t>(c.shown.size());
            QCOMPARE(Files(*w), (QStringList{"A:a.log:2", "B:odd.log:" + QString::number(count)}));
            QCOMPARE(w->LineView().Table().LineCount(), 2 + count);
            if (c.bytes != longLines) QCOMPARE(Shown(*w).mid(2), c.shown);
            // The window paints and shows the selected cell of the file's first line.
            PaintAndSelect(*w, count > 0 ? 3 : 1);
            if (count > 0) QCOMPARE(w->StatusText(), c.status);
            std::vector<TLine*> hits;
            w->LineView().Table().Search(u"needle", hits);
            QCOMPARE(hits.size(), c.bytes == big ? size_t{1} : size_t{0});
            w.reset();
            fx->errors.clear();
        }
    }

    void refusedInputsNameTheFileAndTheReason() {
        std::filesystem::create_directory(fx->dir.File("folder.log"));
        QVERIFY(::mkfifo(fx->dir.File("pipe.log").c_str(), 0600) == 0);
        const QString chosen = Write("chosen.log", "gone before it was read\n");
        const struct {
            QString path;
            QString reason;
            bool deleteFirst; // deleted between choosing and loading
        } cases[] = {
            {Path("folder.log"), "It is a folder, not a file.", false},
            // Reading a pipe without a writer, or the endless device, would never end.
            {Path("pipe.log"), "It is not a regular file.", false},
            {"/dev/zero", "It is not a regular file.", false},
            {chosen, QString::fromStdString(test::MissingFileReason()), true},
        };
        for (const auto& c : cases) {
            auto w = StartWithAFile();
            AddByButton(*w, {c.path}, [&] {
                if (c.deleteFirst) std::filesystem::remove(c.path.toStdString());
            });
            QCOMPARE(fx->errors, QStringList{"Cannot open file \"" + c.path + "\". " + c.reason});
            const QString name = QFileInfo(c.path).fileName();
            // The failing file stays listed without a count; the loaded lines stay.
            QCOMPARE(Files(*w), (QStringList{"A:a.log:2", "B:" + name + ":?"}));
            QCOMPARE(Shown(*w), (QStringList{"10:00;ERROR one", "10:01;two"}));
            QVERIFY(QApplication::overrideCursor() == nullptr);

            // The window goes on: another file loads, and search and painting work.
            AddByButton(*w, {Write("c.log", "09:59;c1\n")});
            QCOMPARE(fx->errors.size(), 1);
            QCOMPARE(Files(*w), (QStringList{"A:a.log:2", "B:" + name + ":?", "C:c.log:1"}));
            QCOMPARE(Shown(*w), (QStringList{"10:00;ERROR one", "10:01;two", "09:59;c1"}));
            std::vector<TLine*> hits;
            w->LineView().Table().Search(u"c1", hits);
            QCOMPARE(hits.size(), size_t{1});
            PaintAndSelect(*w, 3);
            QCOMPARE(w->StatusText(), QStringLiteral("Time: 09:59"));
            w.reset();
            fx->errors.clear();
        }
    }

    // Files of a batch that can't be read leave the others be: every other file is read,
    // arranged and counted by the rules, and one error box names each failing file with its
    // reason, whether the batch comes from the open-file dialog, a drop or the command line.
    // The failing files stay listed without a count; Line, reloading and removing work on them,
    // also when a failing file was the first added since the start.
    void failingFilesOfABatchLeaveTheOthersBe() {
        fx->Configure(std::string(kConfiguration) + "[HighlightingColors]\n\"ERROR\"=0000FF\n");
        std::filesystem::create_directory(fx->dir.File("folder.log"));
        const QString missing = Path("missing.log"), folder = Path("folder.log");
        const QStringList names{Write("b.log", "10:02;ERROR b\n"), missing, Write("d.log", "09:00;d\n"), folder};
        const QString error = "Cannot open file \"" + folder + "\". It is a folder, not a file.\nCannot open file \"" +
                              missing + "\". " + QString::fromStdString(test::MissingFileReason());
        enum { dialog, drop, commandLine };
        for (const int way : {dialog, drop, commandLine}) {
            qInfo("%s", way == dialog ? "from the dialog" : way == drop ? "from a drop" : "from the command line");
            std::vector<UString> args;
            if (way == commandLine)
                for (const QString& n : names) args.push_back(UStr(n));
            auto w = fx->Start(args);
            if (way == dialog) AddByButton(*w, names);
            if (way == drop) {
                QMimeData data;
                QList<QUrl> urls;
                for (const QString& n : names) urls << QUrl::fromLocalFile(n);
                data.setUrls(urls);
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(w.get(), &enter);
                QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(w.get(), &event);
            }
            QTRY_COMPARE(fx->errors, QStringList{error});
            QCOMPARE(Files(*w), (QStringList{"A:b.log:1", "B:d.log:1", "C:folder.log:?", "D:missing.log:?"}));
            QCOMPARE(Shown(*w), (QStringList{"10:02;ERROR b", "09:00;d"}));
            QCOMPARE(w->LineView().Grid().RowCount(), 3);
            QCOMPARE(w->Toolbox().HighlightingPanel().Rules()[0]->CounterAsStr(), u"1");
            QVERIFY(QApplication::overrideCursor() == nullptr);
            fx->errors.clear();

            w->FileTable().FocusCell(1, 4);
            w->GotoLine(1);
            QVERIFY(!RunReportingErrors([&] { w->ReloadFile(); }));
            QCOMPARE(fx->errors.size(), 1);
            QCOMPARE(Shown(*w), (QStringList{"10:02;ERROR b", "09:00;d"}));
            QCOMPARE(w->Toolbox().HighlightingPanel().Rules()[0]->CounterAsStr(), u"1");
            w->DeleteFile();
            QCOMPARE(Files(*w), (QStringList{"A:b.log:1", "B:d.log:1", "C:folder.log:?"}));
            QCOMPARE(Shown(*w), (QStringList{"10:02;ERROR b", "09:00;d"}));
            fx->errors.clear();
        }

        auto w = fx->Start();
        AddByButton(*w, {missing});
        QCOMPARE(fx->errors.size(), 1);
        QCOMPARE(Files(*w), (QStringList{"A:missing.log:?"}));
        w->FileTable().FocusCell(1, 1);
        w->GotoLine(1);
        QVERIFY(!RunReportingErrors([&] { w->ReloadFile(); }));
        QCOMPARE(fx->errors.size(), 2);
        w->DeleteFile();
        QCOMPARE(w->FileListCount(), 1);
        AddByButton(*w, {names[0]});
        QCOMPARE(Files(*w), (QStringList{"A:b.log:1"}));
        QCOMPARE(Shown(*w), (QStringList{"10:02;ERROR b"}));
    }

    void fileWithoutReadPermission() {
        const QString secret = Write("secret.log", "hidden\n");
        QVERIFY(::chmod(secret.toLocal8Bit().constData(), 0) == 0);
        const QString reason = QString::fromStdString(test::SystemErrorText(EACCES));
        if (::geteuid() == 0) {
            // Root reads every file: a child runs the window as a user without the permission.
            std::filesystem::permissions(fx->dir.Path(), std::filesystem::perms::all);
            const QStringList out = Child({"add", QString::fromStdString(fx->dir.Path()),
                                           "--as-nobody", secret, Write("c.log", "09:59;c1\n")});
            QCOMPARE(out, (QStringList{"error: Cannot open file \"" + secret + "\". " + reason,
                                       "files: A:secret.log:? B:c.log:1", "lines: 1"}));
            return;
        }
        auto w = StartWithAFile();
        AddByButton(*w, {secret});
        QCOMPARE(fx->errors, QStringList{"Cannot open file \"" + secret + "\". " + reason});
        QCOMPARE(Files(*w), (QStringList{"A:a.log:2", "B:secret.log:?"}));
    }

    void fileRewrittenWhileItIsLoaded() {
        // Every version of the file holds the same lines, so whatever a read catches is the
        // first lines, the last one perhaps cut where the file ended at that moment.
        std::vector<std::string> lines;
        std::string text;
        for (int k = 1; k <= 60000; ++k) {
            lines.push_back("line " + std::to_string(k) + ";" + std::string(k % 97, 'f'));
            text += lines.back() + "\n";
        }
        auto w = StartWithAFile();
        const std::string path = fx->dir.Write("rotated.log", text);
        AddByButton(*w, {QString::fromStdString(path)});
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop) {
                // A rotation that truncates the file in place, and a writer that starts over.
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                for (size_t at = 0; out && at < text.size(); at += 65536)
                    out.write(text.data() + at, static_cast<std::streamsize>(
                                                    std::min<size_t>(65536, text.size() - at)));
            }
        });
        w->FileTable().FocusCell(1, 2);
        for (int reload = 0; reload < 30; ++reload) {
            w->ReloadFile();
            const TLineTable& table = w->LineView().Table();
            size_t k = 0;
            for (size_t i = 0; i < table.LineCount(); ++i) {
                const TLine& line = table.Entry(i);
                if (line.FileId() != u'B') continue;
                QVERIFY(k < lines.size());
                const std::string_view got = line.Text();
                QCOMPARE(line.LineNo(), static_cast<uint32_t>(k + 1));
                if (got != lines[k]) {
                    // Only the file's last line may be cut, and only at its end.
                    QCOMPARE(static_cast<int32_t>(k + 1),
                             static_cast<int32_t>(table.LineCount() - 2));
                    QVERIFY(std::string_view(lines[k]).substr(0, got.size()) == got);
                }
                ++k;
            }
        }
        stop = true;
        writer.join();
        QVERIFY(fx->errors.isEmpty());
    }

    // Less memory than the files need: a child lowers its address-space limit to 256 MB above
    // what it uses once the window is up, then adds each file with the button.
    void fileLargerThanTheMemoryLeft() {
        const std::string text = fx->dir.File("text.log");
        {
            std::ofstream sparse(text, std::ios::binary);
            sparse.seekp((std::streamoff{2} << 30) - 1);
            sparse.put('\n');
        }
        const QString lineFeeds = Write("lines.log", std::string(16u << 20, '\n'));
        const QString fits = Write("fits.log", "09:59;fits\n");
        const QStringList out =
            Child({"add", QString::fromStdString(fx->dir.Path()), "--headroom-mb=256",
                   QString::fromStdString(text), lineFeeds, fits});
        QCOMPARE(out.size(), 4);
        QVERIFY2(out[0].startsWith("error: Cannot read file \"" + QString::fromStdString(text) +
                                   "\". Not enough memory for its text: 2048 MB are needed, "),
                 qPrintable(out[0]));
        QVERIFY2(
            out[1].startsWith("error: Cannot read file \"" + lineFeeds +
                              "\". Not enough memory for its 16777216 lines: 640 MB are needed, "),
            qPrintable(out[1]));
        QCOMPARE(out.mid(2),
                 (QStringList{"files: A:text.log:? B:lines.log:? C:fits.log:1", "lines: 1"}));
    }

    void settingsFolderThatCannotBeWritten() {
        // A regular file where the settings folder should be: not even root can make it.
        fx->dir.Write("blocked", "");
        qputenv("MIRVAN_REGISTRY_FILE",
                QByteArray::fromStdString(fx->dir.File("blocked/settings.reg")));
        auto w = StartWithAFile();
        w->move(40, 30);
        QVERIFY(w->close());
        w.reset();
        QVERIFY(!std::filesystem::exists(fx->dir.File("blocked/settings.reg")));
        // The next start has nothing stored: the window opens centred and works.
        w = StartWithAFile();
        QCOMPARE(Files(*w), QStringList{"A:a.log:2"});
        QCOMPARE(w->Left(),
                 (QGuiApplication::primaryScreen()->geometry().width() - w->Width()) / 2);
        QVERIFY(fx->errors.isEmpty());
    }

    void damagedSettingsFileIsKeptAsideAndReplaced() {
        const std::string file = fx->dir.File("settings.reg");
        const std::string damaged =
            std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\") +
            std::string("\0\xFF junk", 7);
        fx->dir.Write("settings.reg", damaged);
        auto w = StartWithAFile();
        QVERIFY(fx->errors.isEmpty());
        w->move(40, 30);
        w->resize(640, 480);
        w->ToolSplitter().setSizes({180, 460});
        const QRect outer = w->frameGeometry();
        QVERIFY(w->close());
        w.reset();
        QCOMPARE(test::ReadAll(file + ".broken"), damaged);
        w = fx->Start();
        QCOMPARE(w->frameGeometry(), outer);
        QCOMPARE(w->ToolPane().width(), 180);
        QVERIFY(fx->errors.isEmpty());
    }

    void twoRunningProgramsSaveAtTheSameMoment() {
        // Another configuration's key is in the file before; both programs save their own
        // placement as soon as the file "go" appears.
        const std::string file = fx->dir.File("settings.reg");
        fx->dir.Write("settings.reg",
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\other]\n"
                      "\"TbW\"=dword:00000077\n");
        const QString folder = QString::fromStdString(fx->dir.Path());
        const QString go = Path("go");
        QProcess first, second;
        const QRect rects[] = {{30, 40, 600, 400}, {70, 80, 700, 500}};
        QProcess* children[] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            children[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            children[i]->start(QCoreApplication::applicationFilePath(),
                               {"--child", "save", folder, QString::number(rects[i].x()),
                                QString::number(rects[i].y()), QString::number(rects[i].width()),
                                QString::number(rects[i].height()), go});
        }
        for (QProcess* c : children)
            QVERIFY(c->waitForReadyRead(30000));
        fx->dir.Write("go", "");
        for (QProcess* c : children) {
            QVERIFY(c->waitForFinished(30000));
            QCOMPARE(c->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(c->readAllStandardOutput()),
                     QStringLiteral("ready\nsaved\n"));
        }

        TRegText text;
        QVERIFY(text.Parse(test::ReadAll(file)));
        const TRegTextKey* other =
            text.FindKey(u"HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\other");
        QVERIFY(other != nullptr && other->Values.size() == 1);
        const TRegTextKey* own = text.FindKey(
            u"HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\Mirvan");
        QVERIFY(own != nullptr);
        for (const char16_t* name : {u"FVH", u"TbW", u"NOSC", u"HLTH", u"HLTT", u"MF", u"WS"})
            QVERIFY2(own->FindValue(name) != nullptr, qPrintable(QString::fromUtf16(name)));
        // The next start takes one of the two placements whole.
        auto w = fx->Start();
        QVERIFY2(w->frameGeometry() == rects[0] || w->frameGeometry() == rects[1],
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w->Left())
                                .arg(w->Top())
                                .arg(w->Width())
                                .arg(w->Height())));
    }
};

namespace {

// The child's side (see TestBadInput::Child): --child MODE FOLDER ARGS. The window uses the
// configuration of FOLDER/bin and the settings file that the environment names.
//   add FOLDER [--as-nobody] [--headroom-mb=N] FILE...: adds each file with the button and
//       prints the errors, then "files: ..." and "lines: N".
//   save FOLDER LEFT TOP WIDTH HEIGHT GO: places the window, prints "ready", closes the window
//       (which saves) once the file GO exists, and prints "saved".
int RunChild(int argc, char** argv) {
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const std::string folder = argv[3];
    int next = 4;
    if (mode == QLatin1String("add") && next < argc &&
        std::strcmp(argv[next], "--as-nobody") == 0) {
        ++next;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    }
    TApplication app(argc, argv);
    SetMessageHandlers([](const QString& s) { Say("error: " + s); },
                       [](const QString& s) { Say("info: " + s); });
    TStartOptions options;
    options.ProgramPath = FromUtf8(folder + "/bin/Mirvan");
    options.Args = {options.ProgramPath};
    auto w = std::make_unique<TfrmMain>(options);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()) ||
        !QTest::qWaitFor([&] { return w->StartUpStepsRun() == 1; }, 5000))
        return 4;
    if (mode == QLatin1String("add")) {
        if (next < argc && std::strncmp(argv[next], "--headroom-mb=", 14) == 0) {
            rlim_t used = 0;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0)
                    used = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
            const rlim_t limit = used + (static_cast<rlim_t>(std::atoi(argv[next] + 14)) << 20);
            const struct rlimit as { limit, limit };
            if (used == 0 || ::setrlimit(RLIMIT_AS, &as) != 0) return 5;
            ++next;
        }
        for (; next < argc; ++next)
            AddByButton(*w, {QString::fromLocal8Bit(argv[next])});
        Say("files: " + Files(*w).join(QLatin1Char(' ')));
        Say("lines: " + QString::number(w->LineView().Table().LineCount()));
        return 0;
    }
    if (mode == QLatin1String("save") && argc == 9) {
        w->move(std::atoi(argv[4]), std::atoi(argv[5]));
        w->resize(std::atoi(argv[6]) - (w->frameGeometry().width() - w->width()),
                  std::atoi(argv[7]) - (w->frameGeometry().height() - w->height()));
        Say(QStringLiteral("ready"));
        if (!QTest::qWaitFor([&] { return std::filesystem::exists(argv[8]); }, 30000)) return 6;
        if (!w->close()) return 7;
        Say(QStringLiteral("saved"));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    TApplication app(argc, argv);
    TestBadInput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_bad_input.moc"
