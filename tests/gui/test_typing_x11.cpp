// Keys typed under a real X server, by a typing tool at the pace of a fast typist, while each
// keystroke in a rule's text applies the rules to many lines in the background: every key
// arrives, in order. Runs under typing_x11.sh, which starts the X server and a window manager.

#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <string>

#include "GuiTestSupport.h"
#include "gridpaint/DrawGrid.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "qtbase/QtText.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

class TestTypingX11 : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GuiFixture> fx;
    std::unique_ptr<TfrmMain> w;

    // Types aText with xdotool into the focused window, aDelay milliseconds between keys, while
    // this program goes on handling its events.
    bool Type(const QString& aText, int aDelay) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QString::number(aDelay), aText});
        if (!xdotool.waitForStarted(5000)) return false;
        return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000) &&
               xdotool.exitCode() == 0;
    }

private slots:
    void init() { fx = std::make_unique<test::GuiFixture>(); }
    void cleanup() {
        w.reset();
        fx.reset();
    }

    // The typing tool's keys reach a plain field in order: what the next test sees is the
    // program's doing.
    void theTypingToolTypesIntoAPlainField() {
        fx->Configure("[LineView]\nColumnCount=4\nSeparator=;\n");
        w = fx->Start();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get(), 10000));
        QLineEdit edit;
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit, 10000));
        edit.setFocus();
        QVERIFY(Type(QStringLiteral("timed out connection reset"), 4));
        QTRY_COMPARE(edit.text(), QStringLiteral("timed out connection reset"));
    }

    void keysTypedFastArriveInOrder_data() {
        QTest::addColumn<int>("delay");
        QTest::newRow("12 ms") << 12;
        QTest::newRow("4 ms") << 4;
    }
    void keysTypedFastArriveInOrder() {
        QFETCH(int, delay);
        fx->Configure("[HighlightingColors]\n\"x\"=C0FFFF\n\"y\"=80FFFF\n[LineView]\nColumnCount=4\nSeparator=;\n");
        std::string text;
        for (int i = 0; i < 300000; ++i)
            text += "10:" + std::to_string(i % 60) + ";connection reset by peer, request timed out " + std::to_string(i) + "\n";
        w = fx->Start();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->AddFiles({QString::fromStdString(fx->dir.Write("a.log", text))});
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get(), 10000));
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        TDrawGrid& rules = panel.Grid();
        rules.setFocus();
        rules.FocusCell(1, 1);
        rules.ShowEditor();
        QLineEdit* editor = rules.InplaceEditor();
        QVERIFY(editor != nullptr);
        editor->setFocus();
        editor->clear();
        QTRY_VERIFY(editor->hasFocus());
        const QString typed = QStringLiteral("timed out connection reset");
        QVERIFY(Type(typed, delay));
        QTRY_COMPARE_WITH_TIMEOUT(editor->text(), typed, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QStr(panel.Rules()[0]->Text()), typed, 20000);
        rules.HideEditor();
    }
};

QTEST_MAIN(TestTypingX11)
#include "test_typing_x11.moc"
