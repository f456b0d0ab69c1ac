// How the main window opens: centred with its restored size when a per-user value is missing, and
// with a tool pane in which both tool bars and the rule texts fit, or whose tool buttons that
// don't fit are reached through the tool bar's extension menu.

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "GuiTestSupport.h"
#include "gridpaint/DrawGrid.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/ToolboxImages.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

namespace {

// The stored rectangle as the registry export writes it: four little-endian 32-bit integers.
std::string RectBytes(int aLeft, int aTop, int aWidth, int aHeight) {
    std::string hex;
    char byte[4];
    for (const int v : {aLeft, aTop, aWidth, aHeight})
        for (int shift = 0; shift < 32; shift += 8) {
            std::snprintf(byte, sizeof byte, "%02x", (static_cast<unsigned>(v) >> shift) & 0xFFu);
            hex += (hex.empty() ? "" : ",") + std::string(byte);
        }
    return hex;
}

// Every tool-bar button of the toolbox that can be neither seen nor chosen from its tool bar's
// extension menu, as "bar: action".
QStringList Unreachable(TfrmToolbox& aToolbox) {
    QStringList out;
    for (QToolBar* bar : aToolbox.findChildren<QToolBar*>()) {
        const auto* extension =
            bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        const QMenu* overflow =
            extension != nullptr && extension->isVisible() && extension->isEnabled()
                ? extension->menu()
                : nullptr;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            const QWidget* button = bar->widgetForAction(a);
            if (button != nullptr && button->isVisible()) continue;
            if (overflow != nullptr && overflow->actions().contains(a)) continue;
            out << bar->objectName() + QStringLiteral(": ") +
                       (a->objectName().isEmpty() ? a->text() : a->objectName());
        }
    }
    return out;
}

} // namespace

class TestFirstStart : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::GuiFixture> fx;

    // Writes the settings store with the per-user values given (lines of the registry export).
    void WriteStore(const std::string& aUserValues) {
        const std::string base = "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001";
        fx->dir.Write("settings.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + base +
                                          "]\r\n\"SH\"=dword:00000001\r\n\r\n" + base +
                                          "\\Mirvan]\r\n" + aUserValues + "\r\n");
    }
    static QPoint Centred(const QSize& aOuter) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return {(screen.width() - aOuter.width()) / 2, (screen.height() - aOuter.height()) / 2};
    }
    // Lets the layouts of the event loop settle.
    static void Settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        fx = std::make_unique<test::GuiFixture>();
        fx->Configure(
            "[HighlightingColors]\n\"ERROR\"=8080FF\n\"WARN\"=80FFFF\n[LineView]\nColumnCount=6\n");
    }
    void cleanup() { fx.reset(); }

    void aMissingValueCentresTheRestoredSize() {
        // TbW is missing: the size and state are restored, the position and the pane width not.
        WriteStore(
            "\"FVH\"=dword:00000050\r\n\"NOSC\"=dword:00000002\r\n\"HLTH\"=dword:00000060\r\n"
            "\"HLTT\"=\"\"\r\n\"WS\"=dword:00000000\r\n\"MF\"=hex:" +
            RectBytes(40, 30, 600, 400) + "\r\n");
        auto w = fx->Start();
        QCOMPARE(w->frameGeometry().size(), QSize(600, 400));
        QCOMPARE(w->frameGeometry().topLeft(), Centred(QSize(600, 400)));
        QCOMPARE(w->ToolPane().width(), w->DesignToolboxWidth());
        w.reset();

        // Saved maximized: it opens maximized, and its normal placement is the centred one.
        WriteStore("\"FVH\"=dword:00000050\r\n\"WS\"=dword:00000002\r\n\"MF\"=hex:" +
                   RectBytes(40, 30, 600, 400) + "\r\n");
        w = fx->Start();
        QVERIFY(w->isMaximized());
        w->showNormal();
        QTRY_VERIFY(!w->isMaximized());
        QTRY_COMPARE(w->frameGeometry(), QRect(Centred(QSize(600, 400)), QSize(600, 400)));
    }

    void firstStartFitsBothToolBarsAndTwelveCharacterRules() {
        auto w = fx->Start();
        Settle();
        TfrmToolbox& box = w->Toolbox();
        QCOMPARE(w->ToolPane().width(), w->DesignToolboxWidth());
        QVERIFY(w->DesignToolboxWidth() >= TfrmMain::kDesignToolboxWidth);
        const QStringList toolBars{QStringLiteral("ToolBar1"), QStringLiteral("ToolBar2")};
        for (const QString& name : toolBars) {
            const QToolBar* bar = box.findChild<QToolBar*>(name);
            QVERIFY2(bar != nullptr, qPrintable(name));
            for (QAction* a : bar->actions())
                if (!a->isSeparator())
                    QVERIFY2(bar->widgetForAction(a)->isVisible(),
                             qPrintable(name + QStringLiteral(": ") + a->objectName()));
        }
        TDrawGrid& rules = box.HighlightingPanel().Grid();
        const int twelve = 12 * QFontMetrics(rules.font()).averageCharWidth();
        QVERIFY2(rules.ColWidth(1) >= twelve,
                 qPrintable(QStringLiteral("text column %1, 12 characters %2")
                                .arg(rules.ColWidth(1))
                                .arg(twelve)));

        // A stored width wins over the design width.
        w->ToolSplitter().setSizes({190, 600});
        QVERIFY(w->close());
        w.reset();
        w = fx->Start();
        QCOMPARE(w->ToolPane().width(), 190);
    }

    void aNarrowPaneOverflowsEveryButtonIntoTheExtensionMenu() {
        auto w = fx->Start();
        THighlightingPanel& panel = w->Toolbox().HighlightingPanel();
        w->ToolSplitter().setSizes({110, 700});
        Settle();
        QCOMPARE(w->ToolPane().width(), 110);
        QCOMPARE(Unreachable(w->Toolbox()), QStringList());
        QVERIFY(!panel.ModeButton().isVisible());

        // The mode switch is chosen from the overflow: its entry opens the mode menu.
        const QToolBar* bar = w->Toolbox().findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        QVERIFY(bar != nullptr);
        const QMenu* overflow =
            bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))->menu();
        QVERIFY(overflow->actions().contains(&panel.ModeAction()));
        QMenu* modes = panel.ModeAction().menu<QMenu*>();
        QVERIFY(modes != nullptr);
        QVERIFY(modes->actions().contains(w->Toolbox().Action("acHighlightModeFilter")));
        w->Toolbox().Action("acHighlightModeFilter")->trigger();
        QCOMPARE(panel.ModeIconIndex(), static_cast<int>(iiModeFilter));

        // Wide again, every button is back on its bar.
        w->ToolSplitter().setSizes({400, 400});
        Settle();
        QVERIFY(panel.ModeButton().isVisible());
        QCOMPARE(Unreachable(w->Toolbox()), QStringList());
    }
};

QTEST_MAIN(TestFirstStart)
#include "test_first_start.moc"
