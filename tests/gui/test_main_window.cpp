#include <QtTest>

#include "app/Application.h"
#include "app/formMain.h"
#include "gridpaint/QtText.h"
#include "settings/IniFileIo.h"
#include "support/TestUtil.h"

using namespace mirvan;

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    QStringList fErrors;

    TStartOptions Options(const test::TempDir& dir, std::vector<UString> args = {}) {
        TStartOptions o;
        o.ProgramPath = dir.UFile("Mirvan");
        o.Args = std::move(args);
        o.Args.insert(o.Args.begin(), o.ProgramPath);
        return o;
    }

private slots:
    void init() {
        fErrors.clear();
        SetMessageHandlers([this](const QString& s) { fErrors << s; }, nullptr);
    }
    void cleanup() { SetMessageHandlers(nullptr, nullptr); }

    void titleWithoutArgument() {
        test::TempDir dir;
        TfrmMain w(Options(dir));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mirvan V1.00.00 "));
        QCOMPARE(w.Configuration().Path, dir.UFile("Mirvan.ini"));
    }

    void titleWithConfigurationArgument() {
        test::TempDir dir;
        dir.Write("site.ini", "[General]\nFileFilter=Logs|*.log\n");
        TfrmMain w(Options(dir, {u"a.log", u"+Cfg:site.ini"}));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mirvan V1.00.00  - ") + QString::fromStdString(dir.File("site.ini")));
        QCOMPARE(QStr(w.FileFilter()), QStringLiteral("Logs|*.log"));
    }

    void configurationErrorIsShownAndTheWindowStillOpens() {
        test::TempDir dir;
        dir.Write("Mirvan.ini", "[LineView]\nSeparator=\\q\n");
        TfrmMain w(Options(dir));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(fErrors.size(), 1);
        QCOMPARE(fErrors[0], QStringLiteral("Unknown tag in string \"\\q\"!"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mirvan V1.00.00 "));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
