/*
 * Drives the toolbox of the real main window through simulated clicks, keys and actions, and
 * checks what the rule grid, the search panel, the goto fields and the line table show as a
 * result. Each test writes a configuration, starts the window through the fixture, usually loads
 * small logs whose match counts are known by heart, then acts and compares. The fixture and the
 * window are shared by the helpers and made anew for each test, so nothing but the tests that
 * restart the window themselves looks across two runs. The helpers reach through the window, so
 * Start has to come before them.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include "GuiTestSupport.h"
#include "app/FileTable.h"
#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/HighlightingTexts.h"
#include "settings/RegIo.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/SearchPanel.h"
#include "toolbox/ToolboxImages.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

// QtTest runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row, and gotoTime_data, which supplies the rows for gotoTime.
class TestToolbox : public QObject {
    Q_OBJECT
private:
    // Declared before the window, so that even plain member destruction would take the window down
    // first and the fixture after it.
    std::unique_ptr<test::GuiFixture> fx;
    std::unique_ptr<TfrmMain> w;

    TfrmToolbox& Box() { return w->Toolbox(); }
    THighlightingPanel& Panel() { return Box().HighlightingPanel(); }
    TDrawGrid& RuleGrid() { return Panel().Grid(); }
    // Counts rules from 0, while the grid counts rows from 1 below its header: rule 0 is grid row
    // 1. There is no range check, so the configuration or the test must have made the rule.
    THighlighting& RuleAt(int i) { return *Panel().Rules()[static_cast<size_t>(i)]; }
    TLineTable& Table() { return w->LineView().Table(); }

    // Configure has to precede fx->Start so that the window comes up with this configuration. A
    // test that starts twice resets w itself first; otherwise the assignment would build the
    // second window while the first still exists.
    void Start(const std::string& config) {
        fx->Configure(config);
        w = fx->Start();
        w->resize(900, 700);
        Box().parentWidget()->parentWidget();
        // A fixed width for the toolbox keeps the grid columns at a usable size for clicks given
        // in pixels. The short wait lets pending layout events run before cell rectangles are
        // read.
        w->ToolSplitter().setSizes({300, 600});
        QTest::qWait(10);
    }
    // The counts in the tests rest on these six lines: ERROR stands in three of them, WARN in two,
    // and either word in four, because "ERROR WARN three" has both. Changing a line here changes
    // the expected numbers throughout.
    void AddLogs() {
        w->AddFiles({QString::fromStdString(fx->dir.Write("a.log", "ERROR one\nWARN two\nERROR WARN three\nplain four\n")),
                     QString::fromStdString(fx->dir.Write("b.log", "plain five\nERROR six\n"))});
    }
    // Clicks a point of a cell of the rule grid.
    void ClickRuleCell(int aCol, int aRow, int dx, int dy = 5) {
        // dx and dy are offsets from the cell's top left corner, so a test can aim at one zone
        // within a cell. Row 0 is the header row.
        const TRect r = RuleGrid().CellRect(aCol, aRow);
        QTest::mouseClick(RuleGrid().viewport(), Qt::LeftButton, {}, QPoint(r.Left + dx, r.Top + dy));
    }
    // Walks only the visible lines, in table order, so one comparison covers both which lines are
    // hidden and how the rest are sorted.
    QStringList ShownTexts() {
        QStringList out;
        for (size_t i = 0; i < Table().VisibleLines(); ++i)
            out << QString::fromUtf8(Table().Entry(i).Text().data(), static_cast<int>(Table().Entry(i).Text().size()));
        return out;
    }
    // Lets the event loop go idle once, as between two user actions.
    static void Idle() {
        // A nested loop that quits after 20 ms. Tests call this after moving the focus or the
        // current row, before they read whether an action is enabled or send a Delete key.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // aRow is a grid row, so row 1 edits rule 0. The editor is fetched after ShowEditor has opened
    // it, the old text is selected so that typing replaces it, and Return commits the new one.
    void TypeRuleText(int aRow, const QString& aText) {
        RuleGrid().FocusCell(1, aRow);
        RuleGrid().ShowEditor();
        QLineEdit* editor = RuleGrid().InplaceEditor();
        editor->selectAll();
        QTest::keyClicks(editor, aText);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private slots:
    void init() { fx = std::make_unique<test::GuiFixture>(); }
    void cleanup() {
        // The window goes before the fixture that started it, so the fixture is still there while
        // the window is torn down.
        w.reset();
        fx.reset();
    }

    void aRuleTypedMarkedHiddenAndFiltered() {
        // Two rules with a colour but no text yet; the test types their texts through the grid.
        Start("[HighlightingColors]\n\"\"=0000FF\n\"\"=00FF00\n[LineView]\nColumnCount=4\n");
        AddLogs();
        QCOMPARE(Table().VisibleLines(), 6u);
        TypeRuleText(1, QStringLiteral("ERROR"));
        QCOMPARE(RuleAt(0).Text(), u"ERROR");
        QCOMPARE(RuleAt(0).CounterAsStr(), u"3");

        // Column 4 holds the state zones. Offset 20 lies in the middle one, and the hide zone
        // begins at 28, which is why 30 is used further down.
        ClickRuleCell(4, 1, 20);  // the mark zone, 14 to 27
        QCOMPARE(RuleAt(0).State(), esMarked);
        // Compares addresses: the line refers to the rule that governs it, not to an equal one.
        QCOMPARE(Table().Entry(0).Highlighting(), &RuleAt(0));
        const QImage rules = RuleGrid().viewport()->grab().toImage();
        const TRect colour = RuleGrid().CellRect(0, 1);
        // The configured 0000FF comes out as red 255, 0, 0, so the hex digits are read in the
        // order blue, green, red. The sampled point lies near the lower left corner of the colour
        // cell.
        QCOMPARE(rules.pixelColor(colour.Left + 2, colour.Bottom - 3), QColor(255, 0, 0));

        TypeRuleText(2, QStringLiteral("WARN"));
        ClickRuleCell(4, 2, 30);  // the hide zone
        QCOMPARE(RuleAt(1).State(), esHidden);
        // "ERROR WARN three" is governed by the first rule: marked, not hidden.
        QCOMPARE(ShownTexts(), (QStringList{"ERROR one", "ERROR WARN three", "plain four", "plain five", "ERROR six"}));

        Box().Action("acHighlightModeFilter")->trigger();
        QCOMPARE(Panel().ModeIconIndex(), static_cast<int>(iiModeFilter));
        // The filter leaves only the marked lines: the two plain lines match no rule and drop out,
        // and "WARN two" was hidden already.
        QCOMPARE(ShownTexts(), (QStringList{"ERROR one", "ERROR WARN three", "ERROR six"}));
        Panel().tbbModeClick();  // toggles back
        QCOMPARE(Panel().ModeIconIndex(), static_cast<int>(iiModeOriginal));
        // Back to the six loaded lines less the hidden "WARN two".
        QCOMPARE(Table().VisibleLines(), 5u);

        // Editing a hidden rule's text re-sorts at once.
        TypeRuleText(2, QStringLiteral("plain"));
        // The rule stays hidden but now matches "plain", so "WARN two" returns while "plain four"
        // and "plain five" go.
        QCOMPARE(ShownTexts(), (QStringList{"ERROR one", "WARN two", "ERROR WARN three", "ERROR six"}));
    }

    void hideAllFromTheHeaderClearsTheSearch() {
        Start("[HighlightingColors]\n\"ERROR\"=0000FF\n[LineView]\nColumnCount=4\n");
        AddLogs();
        TSearchPanel& search = Box().SearchPanel();
        // The one hit is "WARN two", which the ERROR rule does not match. Hiding all rules
        // therefore leaves that line in view, and the search is cleared all the same.
        search.SearchText().setText(QStringLiteral("two"));
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QCOMPARE(search.Results().size(), 1u);
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kResults);
        // Row 0 is the header, where a click in a state zone applies to the rules as a whole.
        ClickRuleCell(4, 0, 20);  // mark all: the search stays
        QCOMPARE(search.Results().size(), 1u);
        ClickRuleCell(4, 0, 30);  // hide all: the search goes
        QVERIFY(search.Results().empty());
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kSearchAgain);
        QCOMPARE(RuleAt(0).State(), esHidden);
    }

    void theSearchIconOfARuleSearchesItsText() {
        Start("[HighlightingColors]\n\"ERROR\"=0000FF\n\"WARN\"=00FF00\n[LineView]\nColumnCount=4\n");
        AddLogs();
        TSearchPanel& search = Box().SearchPanel();
        // Column 3 is the search icon and row 2 the second rule, so WARN is put into the search
        // field and run at once, giving "WARN two" and "ERROR WARN three".
        ClickRuleCell(3, 2, 15);
        QCOMPARE(search.SearchText().text(), QStringLiteral("WARN"));
        QCOMPARE(search.Results().size(), 2u);
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kResults);
        // The icon column of the header row searches nothing.
        search.SearchText().setText(QStringLiteral("plain"));
        ClickRuleCell(3, 0, 15);
        QCOMPARE(search.SearchText().text(), QStringLiteral("plain"));
        // Had the header click started a search, "plain" would have given two hits here.
        QVERIFY(search.Results().empty());
    }

    void radioZonesMeetAtTheirBorders() {
        Start("[HighlightingColors]\n\"ERROR\"=0000FF\n[LineView]\nColumnCount=4\n");
        AddLogs();
        // 14-pixel zones from the cell's left edge: none, mark, hide; the last pixel is the grid line.
        const struct {
            int x;
            int before;  // a zone centre clicked first, for a state other than the expected one
            EStateValue state;
        } cases[] = {{0, 20, esNoneDone}, {13, 20, esNoneDone}, {14, 6, esMarked}, {27, 6, esMarked},
                     {28, 6, esHidden},   {39, 6, esHidden},    {40, 20, esHidden}};
        // Each case clicks twice: first into another zone, then at the offset under test.
        for (const auto& c : cases) {
            ClickRuleCell(4, 1, c.before);
            // Makes sure the second click has a change to bring about. Without this, a click that
            // did nothing could pass when the rule was already in the expected state.
            QVERIFY(RuleAt(0).State() != c.state);
            ClickRuleCell(4, 1, c.x);
            QVERIFY2(RuleAt(0).State() == c.state, qPrintable(QStringLiteral("x offset %1").arg(c.x)));
        }
    }

    // Match case and Regular expression of a rule (the toggles of the last column, Alt+C and
    // Alt+R in the grid) and of the search (its two buttons, Alt+C and Alt+R in the panel); a bad
    // pattern marks its rule and leaves the others; the options are stored once used.
    void matchOptionsByMouseAndKeyboard() {
        // Options follow the quoted text after a slash, here r for a regular expression. The first
        // rule has none, so it matches case and is taken literally; the third has no text yet.
        Start("[HighlightingColors]\n\"error\"=0000FF\n\"ERROR|WARN\"/r=00FF00\n\"\"=FF0000\n[LineView]\nColumnCount=4\n");
        AddLogs();
        // Case counts by default, and the logs hold ERROR in capitals only. Switching Aa off below
        // brings the count to 3.
        QCOMPARE(RuleAt(0).CounterAsStr(), u"0");
        QCOMPARE(RuleAt(1).CounterAsStr(), u"4");
        ClickRuleCell(THighlightingPanel::kOptionsCol, 1, 5);  // Aa
        QVERIFY(!RuleAt(0).Options().MatchCase);
        QCOMPARE(RuleAt(0).CounterAsStr(), u"3");
        RuleGrid().setFocus();
        // Alt+R acts on the rule of the current row, so row 2 has to be focused first; it is rule
        // 1.
        RuleGrid().FocusCell(1, 2);
        QTest::keyClick(&RuleGrid(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(!RuleAt(1).Options().Regex);
        // Taken literally, "ERROR|WARN" with its bar stands in no line. As an expression it
        // matches four.
        QCOMPARE(RuleAt(1).CounterAsStr(), u"0");
        // The two toggles share one cell, each kOptionWidth wide, so this offset lands 5 pixels
        // into the second.
        ClickRuleCell(THighlightingPanel::kOptionsCol, 2, THighlightingPanel::kOptionWidth + 5);  // .*
        QVERIFY(RuleAt(1).Options().Regex);
        QCOMPARE(RuleAt(1).CounterAsStr(), u"4");

        // A bad pattern: its text cell turns red and tells why; the other rules count on.
        TypeRuleText(3, QStringLiteral("(ERROR"));
        RuleGrid().setFocus();
        RuleGrid().FocusCell(1, 3);
        QTest::keyClick(&RuleGrid(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(RuleAt(2).Options().Regex);
        QVERIFY(Panel().RuleError(RuleAt(2)).find(u"missing )") != UString::npos);
        QCOMPARE(RuleAt(2).CounterAsStr(), u"0");
        QCOMPARE(RuleAt(0).CounterAsStr(), u"3");
        // The message numbers rules from 1, like the grid rows: RuleAt(2) is "Rule 3".
        QVERIFY(w->StatusText().contains(QStringLiteral("Rule 3: invalid regular expression: missing )")));
        const QImage rules = RuleGrid().viewport()->grab().toImage();
        const TRect text = RuleGrid().CellRect(1, 3);
        // Sampled near the lower right corner, where the cell shows background and not text. The
        // valid rule in row 2 is checked at the same spot so that a grid painted red all over
        // would not pass.
        QCOMPARE(rules.pixelColor(text.Right - 3, text.Bottom - 3), QColor(255, 200, 200));
        const TRect good = RuleGrid().CellRect(1, 2);
        QVERIFY(rules.pixelColor(good.Right - 3, good.Bottom - 3) != QColor(255, 200, 200));

        // The search: a mouse click on Aa, Alt+R in the text.
        TSearchPanel& search = Box().SearchPanel();
        search.SearchText().setText(QStringLiteral("error"));
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        // The search starts out matching case as well, so lower-case "error" finds nothing in
        // these logs.
        QVERIFY(search.Results().empty());
        QTest::mouseClick(&search.MatchCaseButton(), Qt::LeftButton);
        QVERIFY(!search.Options().MatchCase);
        // Changing an option puts the panel back to asking for a new search; the hits come with
        // the next Enter.
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kSearchAgain);
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QCOMPARE(search.Results().size(), 3u);
        search.SearchText().setFocus();
        QTest::keyClick(&search.SearchText(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(search.Options().Regex);
        // The rule grid still has row 3 as its current row. If the shortcut had reached it too,
        // this rule's expression option would now be off.
        QVERIFY(RuleAt(2).Options().Regex);
        search.SearchText().setText(QStringLiteral("^(error|warn) t"));
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        // With case ignored only "WARN two" fits. "ERROR WARN three" contains "WARN t", but the
        // anchor demands it at the start of the line.
        QCOMPARE(search.Results().size(), 1u);
        search.SearchText().setText(QStringLiteral("[a-"));
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QVERIFY(search.Results().empty());
        QVERIFY(search.SearchInfo().text().startsWith(TSearchPanel::kBadPattern));

        Box().SaveSettings();
        // One entry for each rule in order, each closed by a semicolon: the first ignores case,
        // the second and third are expressions. The search below has both options in one entry
        // without a semicolon.
        QCOMPARE(TRegIo::RuleOptionsLoad(), u"i;r;r;");
        QCOMPARE(TRegIo::SearchOptionsLoad(), u"ir");
    }

    // A user who never switched an option stores none; the configuration's options stand.
    void noOptionsStoredUnlessUsed() {
        Start("[HighlightingColors]\n\"ERROR|WARN\"/ri=00FF00\n[LineView]\nColumnCount=4\n");
        // The fields are MatchCase, then Regex, so /ri reads as case ignored and expression on.
        QCOMPARE(RuleAt(0).Options(), (TMatchOptions{false, true}));
        Box().SaveSettings();
        QVERIFY(TRegIo::RuleOptionsLoad().empty());
        QVERIFY(TRegIo::SearchOptionsLoad().empty());
        QVERIFY(TRegIo::TextLoad(u"HLTO").empty());
        // Loading with nothing stored must leave the configured options alone; an empty value must
        // not be taken as both options at their defaults.
        Box().LoadSettings();
        QCOMPARE(RuleAt(0).Options(), (TMatchOptions{false, true}));
    }

    void searchPanelStates() {
        Start("[LineView]\nColumnCount=4\n");
        AddLogs();
        TSearchPanel& search = Box().SearchPanel();
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kSearchAgain);
        // Enter on an empty field counts as a search without results, not as a search that matches
        // every line.
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kNoResults);
        QVERIFY(!search.SearchGrid().isVisible());
        QTest::keyClicks(&search.SearchText(), "ERROR");
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kSearchAgain);
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QCOMPARE(search.Results().size(), 3u);
        QVERIFY(search.SearchGrid().isVisible());
        // The header row and the three hits.
        QCOMPARE(search.SearchGrid().RowCount(), 4);
        search.SearchGrid().FocusCell(1, 3);
        const TLine& shown = Table().Entry(static_cast<size_t>(w->LineView().Grid().Row()) - 1);
        // Compares addresses. Results point at the table's own lines, so focusing hit row 3 has
        // moved the line grid to that very line. The grid row is 1-based and the table entry
        // 0-based, hence the subtraction above.
        QCOMPARE(&shown, search.Results()[2]);
        QTest::keyClicks(&search.SearchText(), "X");
        QVERIFY(search.Results().empty());
        QCOMPARE(search.SearchInfo().text(), TSearchPanel::kSearchAgain);
    }

    // Enter lists the hits and goes to the first; F3 and Shift+F3 walk them, also from the line
    // grid, and go round at either end with a note; the panel counts the hits, and each hit's
    // line is its tooltip and stands in the status bar while the hit is current.
    void f3WalksTheHits() {
        Start("[LineView]\nColumnCount=4\n");
        AddLogs();
        // Widgets only report focus while their window is active, and this test checks hasFocus
        // later on.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        TSearchPanel& search = Box().SearchPanel();
        TDrawGrid& lines = w->LineView().Grid();
        const auto shownLine = [&] {
            const TLine& l = Table().Entry(static_cast<size_t>(lines.Row()) - 1);
            return QString::fromLatin1(l.Text().data(), static_cast<qsizetype>(l.Text().size()));
        };
        QTest::keyClicks(&search.SearchText(), "ERROR");
        QVERIFY(search.HitCount().text().isEmpty());
        QTest::keyClick(&search.SearchText(), Qt::Key_Return);
        QCOMPARE(search.HitCount().text(), QStringLiteral("3 hits"));
        QVERIFY(search.HitCount().isVisible());
        QCOMPARE(shownLine(), QStringLiteral("ERROR one"));
        QCOMPARE(w->StatusText(), QStringLiteral("ERROR one"));
        QCOMPARE(search.SearchGrid().Row(), 1);

        lines.setFocus();
        QTRY_VERIFY(lines.hasFocus());
        // Starts on hit 1, where Enter left it. F3 goes to 2, then 3, then round to 1; Shift+F3
        // goes round to 3 and back to 2. A step that wraps carries a note, which the status bar
        // shows before the line.
        const struct {
            Qt::KeyboardModifiers modifiers;
            int hit;
            QString line, note;
        } steps[] = {
            {Qt::NoModifier, 2, "ERROR WARN three", ""},
            {Qt::NoModifier, 3, "ERROR six", ""},
            {Qt::NoModifier, 1, "ERROR one", TSearchPanel::kWrappedToFirst},
            {Qt::ShiftModifier, 3, "ERROR six", TSearchPanel::kWrappedToLast},
            {Qt::ShiftModifier, 2, "ERROR WARN three", ""},
        };
        for (const auto& step : steps) {
            QTest::keyClick(&lines, Qt::Key_F3, step.modifiers);
            QCOMPARE(search.SearchGrid().Row(), step.hit);
            QCOMPARE(shownLine(), step.line);
            QCOMPARE(w->StatusText(), step.note.isEmpty() ? step.line : step.note + QStringLiteral(": ") + step.line);
            // Walking the hits must not pull the focus into the search panel, or the user could
            // not go on working in the lines.
            QVERIFY(lines.hasFocus());
        }
        // The arrow keys in the hit list show each hit's line in the status bar too.
        search.SearchGrid().setFocus();
        // The steps ended on hit 2, so one Up reaches hit 1.
        QTest::keyClick(&search.SearchGrid(), Qt::Key_Up);
        QCOMPARE(w->StatusText(), QStringLiteral("ERROR one"));

        // Each hit's tooltip is its line.
        for (int hit = 1; hit <= 3; ++hit) {
            const TRect cell = search.SearchGrid().CellRect(1, hit);
            const QPoint at(cell.Left + 3, cell.Top + 3);
            // The help event is built and sent by hand, since no mouse rests on the cell. It
            // carries the point in viewport coordinates and again in global ones.
            QHelpEvent help(QEvent::ToolTip, at, search.SearchGrid().viewport()->mapToGlobal(at));
            QApplication::sendEvent(search.SearchGrid().viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), QString::fromLatin1(search.Results()[static_cast<size_t>(hit) - 1]->Text().data(),
                                                           static_cast<qsizetype>(search.Results()[static_cast<size_t>(hit) - 1]->Text().size())));
        }
        QToolTip::hideText();

        // A changed text lists its hits at the first F3; one hit is counted as such.
        QTest::keyClicks(&search.SearchText(), "x");
        search.SearchText().setText(QStringLiteral("six"));
        QVERIFY(search.HitCount().text().isEmpty());
        lines.setFocus();
        QTest::keyClick(&lines, Qt::Key_F3);
        QCOMPARE(search.HitCount().text(), QStringLiteral("1 hit"));
        QCOMPARE(shownLine(), QStringLiteral("ERROR six"));
        QTest::keyClick(&lines, Qt::Key_F3);
        // With a single hit the next one is the same hit again, and that still counts as going
        // round.
        QCOMPARE(w->StatusText(), TSearchPanel::kWrappedToFirst + QStringLiteral(": ERROR six"));
    }

    void ruleOrderByDragAndByTheMoveActions() {
        Start("[HighlightingColors]\n\"one\"=0000FF\n\"two\"=00FF00\n\"three\"=FF0000\n[LineView]\nColumnCount=4\n");
        RuleGrid().FocusCell(1, 1);
        // The rule is at the top already, so nothing changes.
        Box().Action("acMoveUp")->trigger();
        QCOMPARE(RuleAt(0).Text(), u"one");
        Box().Action("acMoveDown")->trigger();
        QCOMPARE(RuleAt(0).Text(), u"two");
        QCOMPARE(RuleAt(1).Text(), u"one");
        // The current row follows the moved rule, so repeated moves carry the same rule along.
        QCOMPARE(RuleGrid().Row(), 2);
        // From two, one, three, row 3 goes to the top, giving three, two, one.
        RuleGrid().MoveRow(3, 1);
        QCOMPARE(RuleAt(0).Text(), u"three");
        QCOMPARE(RuleAt(1).Text(), u"two");

        // Reset restores the configured order as well as the states.
        Box().Action("acHighlightReset")->trigger();
        QCOMPARE(RuleAt(0).Text(), u"one");
        QCOMPARE(RuleAt(2).Text(), u"three");
        QCOMPARE(RuleAt(0).State(), esNoneDone);
    }

    void moveActionsFollowTheCurrentRow() {
        Start("[HighlightingColors]\n\"one\"=0000FF\n\"two\"=00FF00\n[LineView]\nColumnCount=4\n");
        RuleGrid().FocusCell(1, 1);
        // The enabled states are brought up to date when the event loop runs, so each change is
        // followed by an idle turn before it is read.
        Idle();
        QVERIFY(!Box().Action("acMoveUp")->isEnabled());
        QVERIFY(Box().Action("acMoveDown")->isEnabled());
        RuleGrid().FocusCell(1, 2);
        Idle();
        QVERIFY(Box().Action("acMoveUp")->isEnabled());
        QVERIFY(!Box().Action("acMoveDown")->isEnabled());
        QVERIFY(!Box().Action("acFileReload")->isEnabled());
        AddLogs();
        Idle();
        QVERIFY(Box().Action("acFileReload")->isEnabled());
    }

    void sortDepthLists() {
        Start("[LineView]\nColumnCount=4\n");
        QComboBox& depth = Box().SortedColCount();
        // "None" and one entry for each of the four columns, so an entry's index equals its sort
        // depth.
        QCOMPARE(depth.count(), 5);
        QCOMPARE(depth.itemText(0), QStringLiteral("None"));
        QCOMPARE(depth.itemText(1), QStringLiteral("1 sorted column"));
        QCOMPARE(depth.itemText(4), QStringLiteral("1-4 sorted columns"));
        QCOMPARE(depth.currentIndex(), 3);
        QCOMPARE(Table().SortColCount(), 3);
        w.reset();
        Start("[LineView]\nColumnCount=2\n");
        QCOMPARE(Box().SortedColCount().count(), 3);
        // Two columns give a list with indexes 0 to 2. The depth of 3 seen above has no entry
        // there, so nothing is selected, and the table reports -1 as well.
        QCOMPARE(Box().SortedColCount().currentIndex(), -1);
        QCOMPARE(Table().SortColCount(), -1);
    }

    void aSavedDepthTheListLacksSelectsNothing() {
        Start("[LineView]\nColumnCount=4\n");
        QVERIFY(w->close());
        w.reset();
        // Written only after the window is closed and gone, because a run stores its own depth
        // when it ends. Nine is beyond the four columns.
        TRegIo::Instance().SetNumberOfSortedCols(9);
        QVERIFY(TRegIo::Instance().CurrentUserSave());
        // Drops the instance holding the value in memory, so the next start does not simply carry
        // on with it.
        TRegIo::InstanceRelease();
        Start("[LineView]\nColumnCount=4\n");
        QCOMPARE(Box().SortedColCount().currentIndex(), -1);
        QCOMPARE(Table().SortColCount(), -1);
    }

    void gotoFields() {
        Start("[LineView]\nColumnCount=4\n");
        std::string text;
        for (int i = 1; i <= 50; ++i) text += "l" + std::to_string(i) + "\n";
        w->AddFiles({QString::fromStdString(fx->dir.Write("a.log", text))});
        QLineEdit& row = Box().RowNo();
        // A row below the range goes to the first row and the field is corrected to show it; 999
        // below likewise ends on row 50, the last one.
        row.setText(QStringLiteral("0"));
        QTest::keyClick(&row, Qt::Key_Return);
        QCOMPARE(row.text(), QStringLiteral("1"));
        QCOMPARE(w->LineView().Grid().Row(), 1);
        row.setText(QStringLiteral("999"));
        QTest::keyClick(&row, Qt::Key_Enter);
        QCOMPARE(w->LineView().Grid().Row(), 50);
        QLineEdit& line = Box().LineNo();
        line.setText(QString());
        // Typed key by key, because setText does not pass through a line edit's input check. The x
        // is refused and 2 and 7 remain.
        QTest::keyClicks(&line, "2x7");  // digits only
        QCOMPARE(line.text(), QStringLiteral("27"));
        QTest::keyClick(&line, Qt::Key_Return);
        QCOMPARE(Table().Entry(static_cast<size_t>(w->LineView().Grid().Row()) - 1).LineNo(), 27u);
    }

    // The Time field: a stamp in any recognised format, a time of day on the day of the selected
    // line, the first line at or after it when sorted by time, else the nearest line; an
    // unreadable time is told in the status bar and moves nothing.
    void gotoTime_data() {
        // depth 1 sorts by time and 0 by line id. selected and expected name a line by file letter
        // and line number, such as b2; typed goes into the field as it stands, blanks included.
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // By time: a1 b1 a2 b2 a3; by line id: a1 a2 a3 b1 b2.
        QTest::newRow("a stamp") << 1 << "a1" << "2026-03-02 10:03" << "a2";
        QTest::newRow("a stamp of the other format") << 1 << "a1" << "26/03/03 08:00:00" << "b2";
        QTest::newRow("exactly a line's time") << 1 << "a3" << "2026-03-02 10:02:00.000" << "b1";
        // No line is at or after this time, so the last one is taken.
        QTest::newRow("after every line") << 1 << "a1" << "2027-01-01 00:00:00" << "a3";
        QTest::newRow("a time of day, on the selected line's day") << 1 << "b2" << "10:00" << "a3";
        QTest::newRow("a time of day, on the first day") << 1 << "a1" << " 10:01 " << "b1";
        QTest::newRow("a time of day with seconds") << 1 << "a2" << "10:02:00" << "b1";
        // On the day of a1, 10:03 is one minute from b1 at 10:02 and two from a2 at 10:05. Sorted
        // by time the same input would give a2.
        QTest::newRow("nearest, by line id") << 0 << "a1" << "10:03" << "b1";
        // b2 lies on the second day at 09:00, an hour off; a3 at 10:05 is five minutes off.
        QTest::newRow("nearest on the next day") << 0 << "b2" << "10:00" << "a3";
        QTest::newRow("unreadable") << 1 << "b1" << "half past ten" << "b1";
        QTest::newRow("unreadable hour") << 0 << "a2" << "24:00" << "a2";
    }
    void gotoTime() {
        QFETCH(int, depth);
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Only with a time column.
        Start("[LineView]\nColumnCount=4\nSeparator=;\n");
        // Without a time column the field is not created at all, so callers must expect null,
        // though the action exists.
        QVERIFY(Box().Time() == nullptr);
        QVERIFY(Box().Action("acGotoTime") != nullptr);
        w.reset();
        Start("[LineView]\nColumnCount=4\nSeparator=;\nTimeColumn=When\n");
        QVERIFY(Box().Time() != nullptr);
        QVERIFY(Box().Time()->isVisible());
        // The two files write their stamps in different formats, and b1 falls between a1 and a2,
        // so sorting by time has to interleave them.
        w->AddFiles({QString::fromStdString(fx->dir.Write("a.log", "2026-03-02 10:00:00.000;a1\n2026-03-02 10:05:00.000;a2\n"
                                                                   "2026-03-03 10:05:00.000;a3\n")),
                     QString::fromStdString(fx->dir.Write("b.log", "26/03/02 10:02:00;b1\n26/03/03 09:00:00;b2\n"))});
        QVERIFY(w->LineView().SetSortColCount(depth));
        QCOMPARE(Table().VisibleLines(), size_t{5});
        // Turns a grid row into a name as used in the data rows: file id A and line number 2
        // become "a2".
        const auto name = [&](int aRow) {
            const TLine& line = Table().Entry(static_cast<size_t>(aRow) - 1);
            return QString(QChar(line.FileId() - u'A' + u'a')) + QString::number(line.LineNo());
        };
        // The row is looked up by name because the same line stands in different rows depending on
        // the sort depth. The check after the loop catches a name that was not found.
        for (int r = 1; r <= 5; ++r)
            if (name(r) == selected) w->LineView().Grid().FocusCell(1, r);
        QCOMPARE(name(w->LineView().Grid().Row()), selected);

        QLineEdit& field = *Box().Time();
        field.setFocus();
        field.setText(QString());
        QTest::keyClicks(&field, typed);
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(name(w->LineView().Grid().Row()), expected);
        // The message quotes the typed text without surrounding blanks. In the other rows the
        // status bar must not complain, even when the selection stays put.
        if (QTest::currentDataTag() == QLatin1String("unreadable") || QTest::currentDataTag() == QLatin1String("unreadable hour"))
            QVERIFY2(w->StatusText().startsWith(QStringLiteral("Unreadable time \"") + typed.trimmed() + QStringLiteral("\"")),
                     qPrintable(w->StatusText()));
        else
            QVERIFY2(!w->StatusText().startsWith(QStringLiteral("Unreadable")), qPrintable(w->StatusText()));
    }

    void deleteGoesToTheFocusedControl() {
        Start("[LineView]\nColumnCount=4\n");
        AddLogs();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QLineEdit& text = Box().SearchPanel().SearchText();
        text.setText(QStringLiteral("abc"));
        text.setFocus();
        text.setCursorPosition(0);
        // Gives the focus change time to take effect before Delete is sent; the same key serves
        // the text field, the line grid and the file table.
        Idle();
        QTest::keyClick(&text, Qt::Key_Delete);
        QCOMPARE(text.text(), QStringLiteral("bc"));
        // Delete took a letter from the field and no line from the table.
        QCOMPARE(Table().LineCount(), 6u);

        TDrawGrid& grid = w->LineView().Grid();
        grid.setFocus();
        grid.FocusCell(1, 2);
        Idle();
        QTest::keyClick(grid.viewport(), Qt::Key_Delete);
        QCOMPARE(Table().LineCount(), 5u);
        // Entry 1 of the file list is a.log, the file that lost the line, and its column text now
        // ends in an asterisk.
        QVERIFY(QStr(w->FileList()[1]->GetColumn(1)).endsWith(QLatin1Char('*')));

        w->FileTable().setFocus();
        w->FileTable().FocusCell(1, 2);
        Idle();
        QTest::keyClick(w->FileTable().viewport(), Qt::Key_Delete);
        QCOMPARE(w->FileListCount(), 2);
        // Four lines of a.log less the one deleted above. Removing b.log took its two lines along.
        QCOMPARE(Table().LineCount(), 3u);
    }

    void settingsOfOneRunComeBackInTheNext() {
        const std::string config = "[HighlightingColors]\n\"first\"=0000FF\nb=00FF00\nc=FF0000\nd=FFFFFF\ne=000000\n"
                                   "[LineView]\nColumnCount=6\n";
        Start(config);
        // Five texts for the five rules, each with something a semicolon-separated value could
        // garble: the separator itself, outer blanks, a lone quote, a backslash, and a text that
        // resembles the escaped form.
        const std::vector<QString> texts = {QStringLiteral("ERR;x"), QStringLiteral(" padded "),
                                            QStringLiteral("odd \"quote"), QStringLiteral("back\\slash"),
                                            QStringLiteral("\"\\=looks escaped\"")};
        for (size_t i = 0; i < texts.size(); ++i) RuleAt(static_cast<int>(i)).SetText(UStr(texts[i]));
        Box().Action("acShowTooltip")->trigger();
        QVERIFY(!Box().Action("acShowTooltip")->isChecked());
        Box().SortedColCount().setCurrentIndex(2);
        // Setting the index from code does not emit activated, which comes only from a user's
        // choice, so the signal is sent by hand.
        QMetaObject::invokeMethod(&Box().SortedColCount(), "activated", Q_ARG(int, 2));
        Box().MiddleArea().setSizes({120, 300});
        // Measured rather than assumed to be 120, since a splitter may adjust the sizes it is
        // given.
        const int height = Panel().height();
        QVERIFY(w->close());
        w.reset();

        // The same configuration again, so whatever differs from it now can only come from the
        // stored settings.
        Start(config);
        QVERIFY(!Box().Action("acShowTooltip")->isChecked());
        QVERIFY(!Box().TooltipsShown());
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), Box().mapToGlobal(QPoint(2, 2)));
        // Either the event goes unhandled or it is handled without a tooltip appearing; both count
        // as tooltips being off.
        QVERIFY(!QApplication::sendEvent(&Box().RowNo(), &help) || !QToolTip::isVisible());
        QCOMPARE(Box().SortedColCount().currentIndex(), 2);
        QCOMPARE(Table().SortColCount(), 2);
        QCOMPARE(Panel().height(), height);
        for (size_t i = 0; i < texts.size(); ++i) QCOMPARE(QStr(RuleAt(static_cast<int>(i)).Text()), texts[i]);
    }

    void highlightingTextValues() {
        // Texts without awkward characters keep the plain format; values of that format read as before.
        QCOMPARE(HighlightingTextsValue({u"ERR", u"Timeout", u""}), u"ERR;Timeout;;");
        QCOMPARE(HighlightingTextsValue({}), u"");
        // The text has its own quotes, and a semicolon between quotes does not end it, so it is
        // stored unchanged.
        QCOMPARE(HighlightingTextsValue({u"\"a;b\""}), u"\"a;b\";");
        // Reading trims blanks around a text, drops a last piece with no closing semicolon, so
        // "ERR;Timeout" gives only ERR, and keeps a quoted semicolon as part of its text.
        const struct {
            const char16_t* value;
            std::vector<UString> texts;
        } reads[] = {
            {u"ERR; Timeout ;", {u"ERR", u"Timeout"}},
            {u"ERR;Timeout", {u"ERR"}},
            {u"\"x;y\";z;", {u"\"x;y\"", u"z"}},
            {u"", {}},
        };
        for (const auto& r : reads) QCOMPARE(ParseHighlightingTexts(r.value), r.texts);
        for (const UString& awkward : {UString(u"a;b"), UString(u"\""), UString(u" x"), UString(u"\\q\\"),
                                       UString(u"tab\there"), UString(u"\"\\=x\"")}) {
            // A plain text follows the awkward one so that a wrong end of the first would show up
            // in the second.
            const auto back = ParseHighlightingTexts(HighlightingTextsValue({awkward, u"next"}));
            QCOMPARE(back, (std::vector<UString>{awkward, u"next"}));
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it is included at
// the end, after the class.
QTEST_MAIN(TestToolbox)
#include "test_toolbox.moc"
