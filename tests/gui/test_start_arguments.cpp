// The program's arguments only name the configuration file: Qt's own options (-reverse, -style,
// -stylesheet, ...) given on the command line have no effect. The application is made here, as
// the program makes it, from a command line with such options.

#include <QStyle>
#include <QtTest>
#include <cstdlib>

#include "GuiTestSupport.h"
#include "qtbase/QtText.h"
#include "settings/IniFileIo.h"

using namespace mirvan;

namespace {
// The command line the application was made from.
int gArgc = 0;
char** gArgv = nullptr;
std::string gConfig;
} // namespace

class TestStartArguments : public QObject {
    Q_OBJECT
private slots:
    void qtOptionsHaveNoEffect() {
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY2(QApplication::style()->name().compare(QStringLiteral("windows"),
                                                       Qt::CaseInsensitive) != 0,
                 qPrintable(QApplication::style()->name()));
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(QCoreApplication::arguments().size(), 1);
    }

    void theConfigurationArgumentStillCounts() {
        // The command line is left whole for the program, Qt's options included.
        const TStartOptions options = TStartOptions::FromProcess(gArgc, gArgv);
        QCOMPARE(static_cast<int>(options.Args.size()), gArgc);
        TfrmMain w(options);
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Mirvan V1.00.00  - ") + QString::fromStdString(gConfig));
        QCOMPARE(QStr(w.FileFilter()), QStringLiteral("Site|*.site"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.layoutDirection(), Qt::LeftToRight);
        // The tool pane stays on the left.
        QVERIFY(w.ToolPane().mapTo(&w, QPoint(0, 0)).x() < w.width() / 2);
    }
};

int main(int argc, char** argv) {
    test::TempDir dir;
    gConfig = dir.Write("site.ini", "[General]\nFileFilter=Site|*.site\n");
    const std::string sheet = dir.Write("red.qss", "QWidget { background: red; }\n");
    qputenv("MIRVAN_REGISTRY_FILE", QByteArray::fromStdString(dir.File("settings.reg")));
    std::vector<std::string> args{argc > 0 ? argv[0] : "test_start_arguments",
                                  "-reverse",
                                  "-style",
                                  "windows",
                                  "-stylesheet",
                                  sheet,
                                  "+Cfg:" + gConfig,
                                  "-qwindowgeometry",
                                  "200x100+10+10"};
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    gArgc = static_cast<int>(args.size());
    gArgv = pointers.data();
    TApplication app(gArgc, gArgv);
    // No modal message box may wait for a user.
    SetMessageHandlers([](const QString& s) { qWarning("error box: %s", qPrintable(s)); },
                       [](const QString& s) { qWarning("information box: %s", qPrintable(s)); });
    TestStartArguments test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_start_arguments.moc"
