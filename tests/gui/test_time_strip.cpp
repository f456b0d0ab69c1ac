#include <QAction>
#include <QWheelEvent>
#include <QtTest>
#include <fstream>
#include <memory>
#include <set>

#include "GuiTestSupport.h"
#include "gridpaint/DrawGrid.h"
#include "lineview/HistogramStrip.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Registry.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "support/TestUtil.h"
#include "toolbox/formToolbox.h"

using namespace mirvan;

// The time strip above the line grid, on the line view over real files, and its toggle in the
// main window.
class TestTimeStrip : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::TempDir> dir;
    std::unique_ptr<TIniFileIo> ini;
    std::unique_ptr<TLineTypeList> types;
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    std::unique_ptr<TfrmLineView> view;
    std::vector<std::unique_ptr<THighlighting>> rules;

    static constexpr const char* kConfig = "[LineView]\nColumnCount=5\nSeparator=;\nTimeColumn=When\n";
    const QColor kRed{255, 0, 0}, kGreen{0, 255, 0};

    void Make(const std::string& config) {
        view.reset();
        ini = std::make_unique<TIniFileIo>();
        ini->Load(FromUtf8(dir->Write("Mirvan.ini", config)));
        types = std::make_unique<TLineTypeList>(*ini);
        view = std::make_unique<TfrmLineView>(*ini);
        view->resize(600, 48 + 18 * 12);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void Load(const char* name, const std::string& text) {
        files.push_back(std::make_unique<TLogFileInfo>(*types));
        files.back()->SetFileId(static_cast<UChar>(u'A' + files.size() - 1));
        files.back()->SetFileName(FromUtf8(dir->Write(name, text)));
        view->Table().LoadFile(*files.back());
    }
    THighlighting* Rule(const char16_t* text, int state, const char16_t* colour) {
        rules.push_back(std::make_unique<THighlighting>(u"\"" + UString(text) + u"\"", colour));
        rules.back()->ChangeState(state);
        rules.back()->UpdateState();
        return rules.back().get();
    }
    THistogramStrip& Strip() { return view->Strip(); }
    // Lines over 20 minutes, 10 s apart: ERR every third, WARN every fifth, two lines in every
    // seventh bucket, no line in every eleventh, and a line without a time.
    std::string Lines() const {
        std::string text;
        for (int i = 0; i < 120; ++i) {
            if (i % 11 == 5) continue;
            for (int k = 0; k < (i % 7 == 0 ? 2 : 1); ++k) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "2026-03-02 10:%02d:%02d.%03d;%s;%d\n", i / 6, i % 6 * 10, k,
                              i % 3 == 0 && k == 0 ? "ERR" : (i % 5 == 0 ? "WARN" : "ok"), i);
                text += buf;
            }
        }
        return text + "no time;ok\n";
    }
    // A strip showing Lines(), sorted by time, ERR marked red, WARN marked green.
    void ShowLines() {
        Load("a.log", Lines());
        view->Complete();
        view->SetSortColCount(1);
        Strip().SetOn(true);
        view->UpdateHighlighting({Rule(u"ERR", 1, u"0000FF"), Rule(u"WARN", 1, u"00FF00")}, true);
        QTRY_VERIFY(Strip().isVisible());
        QVERIFY(!Strip().Stale());
        QCOMPARE(Strip().Histogram().Bucket().Text(), std::string("10s"));
    }
    QPoint BarCentre(size_t aBar) { return Strip().BarRect(aBar).center(); }
    // The first shown row (from 1) whose time lies in the bars, by the times of the lines.
    int FirstRowIn(size_t aFrom, size_t aTo) {
        const TTimeHistogram& h = Strip().Histogram();
        const TLineTable& t = view->Table();
        for (size_t i = 0; i < t.VisibleLines(); ++i) {
            const TTimeValue time = t.TimeOf(t.Entry(i));
            if (time != 0 && time >= h.BarStart(aFrom) && time < h.BarEnd(aTo)) return static_cast<int>(i) + 1;
        }
        return -1;
    }

private slots:
    void init() {
        dir = std::make_unique<test::TempDir>();
        qputenv("MIRVAN_REGISTRY_FILE", QByteArray::fromStdString(dir->File("settings.reg")));
        Make(kConfig);
    }
    void cleanup() {
        view.reset();
        files.clear();
        rules.clear();
        TRegIo::InstanceRelease();
        dir.reset();
    }

    // Each bar's picture, read from the bottom: the marked rules' colours and the neutral colour
    // appear exactly where the counts have lines of them, in that order; empty buckets stay empty.
    void paintedBarsShowTheRuleColoursWhereTheCountsSay() {
        ShowLines();
        const TTimeHistogram& h = Strip().Histogram();
        QCOMPARE(h.Bucket().Text(), std::string("10s"));
        QCOMPARE(h.Bars(), size_t{120});
        QCOMPARE(h.Untimed().Lines, uint64_t{1});
        // Scrolled away from the first rows, so that most bars lie outside the shaded rows.
        view->Grid().SetTopRow(80);
        const QImage image = Strip().grab().toImage();
        const QColor neutral = THistogramStrip::NeutralColor();
        int checked = 0;
        for (size_t b = 0; b < h.Bars(); ++b) {
            const int x = BarCentre(b).x();
            std::vector<QColor> seen;
            for (int y = image.height() - 1; y >= 0; --y) {
                const QColor c = image.pixelColor(x, y);
                if (c != kRed && c != kGreen && c != neutral) continue;
                if (seen.empty() || seen.back() != c) seen.push_back(c);
            }
            std::vector<QColor> expected;
            if (h.Count(b, 0) > 0) expected.push_back(kRed);
            if (h.Count(b, 1) > 0) expected.push_back(kGreen);
            if (h.Count(b, 2) > 0) expected.push_back(neutral);
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("bar %1").arg(b)));
            // The counts are those of the lines.
            const int i = static_cast<int>(b);
            QCOMPARE(h.Total(b), uint64_t(i % 11 == 5 ? 0 : (i % 7 == 0 ? 2 : 1)));
            QCOMPARE(h.Count(b, 0), uint64_t(i % 11 != 5 && i % 3 == 0));
            ++checked;
        }
        QCOMPARE(checked, 120);
        // A taller bar is taller.
        const auto heightAt = [&](size_t b) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                n += image.pixelColor(BarCentre(b).x(), y) != image.pixelColor(BarCentre(b).x(), 0);
            return n;
        };
        QVERIFY(heightAt(7) > heightAt(8) + 10);
        // The rows on screen are shaded: the rows from 80 lie in the later half of the bars.
        QCOMPARE(image.pixelColor(BarCentre(80).x(), 1), THistogramStrip::ShadeColor());
        QVERIFY(image.pixelColor(BarCentre(10).x(), 1) != THistogramStrip::ShadeColor());
    }

    // A click selects the first shown row of the bucket in the arranged order, a drag the first
    // row of the buckets crossed, whatever the sort columns; an empty bucket selects nothing.
    void clickAndDragGoToTheFirstRowOfTheBuckets() {
        ShowLines();
        // By time, by line id, by the word of the line (ERR first, WARN, then the others).
        for (int depth : {1, 0, -1}) {
            if (depth < 0) {
                view->Grid().MoveColumn(5, 1);
                QTRY_COMPARE(view->Table().Columns()[1].IdIndex(), 4);
            }
            view->SetSortColCount(std::max(depth, 1));
            QTRY_VERIFY(!Strip().Stale());
            for (size_t b : {size_t{0}, size_t{7}, size_t{63}, size_t{119}}) {
                view->Grid().FocusCell(2, 1);
                QTest::mouseClick(&Strip(), Qt::LeftButton, {}, BarCentre(b));
                QCOMPARE(view->Grid().Row(), FirstRowIn(b, b));
            }
            view->Grid().FocusCell(2, 3);
            QTest::mouseClick(&Strip(), Qt::LeftButton, {}, BarCentre(5));  // an empty bucket
            QCOMPARE(view->Grid().Row(), 3);

            // A drag from right to left.
            view->Grid().FocusCell(2, 1);
            QTest::mousePress(&Strip(), Qt::LeftButton, {}, BarCentre(90));
            QMouseEvent move(QEvent::MouseMove, QPointF(BarCentre(40)), Strip().mapToGlobal(QPointF(BarCentre(40))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&Strip(), &move);
            QTest::mouseRelease(&Strip(), Qt::LeftButton, {}, BarCentre(40));
            QCOMPARE(view->Grid().Row(), FirstRowIn(40, 90));
            if (depth < 0) QVERIFY(FirstRowIn(40, 90) < FirstRowIn(40, 40));
        }
        // By line id the first rows of the later buckets come later.
        QVERIFY(FirstRowIn(40, 90) > FirstRowIn(0, 0));
    }

    // Stray times show at an edge marker, which leads to their first row; the tooltip tells
    // the bucket's times and counts per rule and the lines without a time.
    void strayTimesAndTooltips() {
        // With more than 200 lines one stray time lies outside the middle 99 %.
        std::string more = "1970-01-01 00:00:00.000;ERR;early\n";
        for (int i = 0; i < 100; ++i) more += "2026-03-02 10:05:00.500;ok\n";
        Load("b.log", more);
        ShowLines();
        const TTimeHistogram& h = Strip().Histogram();
        QCOMPARE(h.Before().Lines, uint64_t{1});
        QCOMPARE(Strip().BarAt(2), int64_t{-1});
        view->Grid().FocusCell(2, 5);
        QTest::mouseClick(&Strip(), Qt::LeftButton, {}, QPoint(3, Strip().height() / 2));
        QCOMPARE(view->Grid().Row(), 2);  // after the line without a time
        QCOMPARE(Strip().ToolTipAt(2),
                 QStringLiteral("Stray times before 2026-03-02 10:00:00.000\nFrom 1970-01-01 00:00:00.000 to "
                                "1970-01-01 00:00:00.000\n1 line\nERR: 1\nLines without a time (not in the bars): 1"));
        QCOMPARE(Strip().ToolTipAt(BarCentre(0).x()),
                 QStringLiteral("From 2026-03-02 10:00:00.000 to 2026-03-02 10:00:10.000\n2 lines\nERR: 1\nWARN: 1\n"
                                "Lines without a time (not in the bars): 1"));
        QCOMPARE(Strip().ToolTipAt(BarCentre(21).x()),
                 QStringLiteral("From 2026-03-02 10:03:30.000 to 2026-03-02 10:03:40.000\n2 lines\nERR: 1\nOther "
                                "lines: 1\nLines without a time (not in the bars): 1"));
        QCOMPARE(Strip().ToolTipAt(BarCentre(10).x()),
                 QStringLiteral("From 2026-03-02 10:01:40.000 to 2026-03-02 10:01:50.000\n1 line\nWARN: 1\n"
                                "Lines without a time (not in the bars): 1"));
        QCOMPARE(Strip().ToolTipAt(Strip().width() - 2), QString());
    }

    // The strip follows the table: appended lines, a rule's change, the filter mode, a deleted
    // line, a removed file; it scrolls the grid with the wheel.
    void followsTheTable() {
        ShowLines();
        const TTimeHistogram& h = Strip().Histogram();
        const auto total = [&] {
            uint64_t n = 0;
            for (size_t b = 0; b < h.Bars(); ++b) n += h.Total(b);
            return n;
        };
        QCOMPARE(total(), uint64_t{126});
        {
            std::ofstream out(dir->File("a.log"), std::ios::binary | std::ios::app);
            out << "2026-03-02 10:19:55.000;ERR;late\n2026-03-02 10:00:01.000;WARN;out of order\n";
        }
        TAppendedLines added;
        QCOMPARE(view->Table().ReadAppended(*files[0], added), TFollowStatus::Appended);
        view->Table().Append(*files[0], std::move(added));
        QTRY_VERIFY(!Strip().Stale());
        QCOMPARE(total(), uint64_t{128});
        QCOMPARE(h.Count(119, 0), uint64_t{1});
        QCOMPARE(h.Count(0, 1), uint64_t{2});

        // WARN hidden: its lines leave the bars.
        rules[1]->ChangeState(2);
        rules[1]->UpdateState();
        view->UpdateHighlighting({rules[0].get(), rules[1].get()}, true);
        QTRY_VERIFY(!Strip().Stale());
        QCOMPARE(total(), uint64_t{128 - 19});
        // Filter mode: only ERR.
        view->SetFilterMode(true);
        view->UpdateHighlighting({rules[0].get(), rules[1].get()}, true);
        QTRY_VERIFY(!Strip().Stale());
        QCOMPARE(total(), uint64_t{38});
        view->Grid().FocusCell(2, 1);
        view->DeleteSelectedLine();
        QTRY_VERIFY(!Strip().Stale());
        QCOMPARE(total(), uint64_t{37});

        // The wheel over the strip turns the grid.
        view->SetFilterMode(false);
        view->UpdateHighlighting({rules[0].get(), rules[1].get()}, true);
        const int top = view->Grid().TopRow();
        QWheelEvent turn(QPointF(BarCentre(3)), Strip().mapToGlobal(QPointF(BarCentre(3))), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Strip(), &turn);
        QVERIFY(view->Grid().TopRow() > top);

        // Without lines with a time no strip shows.
        view->DeleteFile(u'A');
        QTRY_VERIFY(!Strip().isVisible());
        QCOMPARE(Strip().Absence(), QStringLiteral("No time strip: no shown line has a time stamp"));
    }

    // Lines read on are added to their bars at once, without counting anew: the strip's counts
    // are then those of a count over the whole table, sorted by time and by line id.
    void appendedLinesAddToTheBars() {
        ShowLines();
        const std::vector<const THighlighting*> ruleList{rules[0].get(), rules[1].get()};
        const struct {
            int depth;
            const char* lines;
        } cases[] = {
            {1, "2026-03-02 10:19:57.000;ERR;late\n2026-03-02 10:00:01.000;WARN;early\nno time;ok\n"},
            {1, "2026-03-02 10:21:00.000;ok;later\n2026-03-02 10:22:30.000;ERR;later still\n"},
            {0, "2026-03-02 10:05:03.000;WARN;in the middle\n2026-03-02 10:23:00.000;ok;last\n"},
        };
        for (const auto& c : cases) {
            QVERIFY(view->SetSortColCount(c.depth));
            QTRY_VERIFY(!Strip().Stale());
            {
                std::ofstream out(dir->File("a.log"), std::ios::binary | std::ios::app);
                out << c.lines;
            }
            TAppendedLines added;
            QCOMPARE(view->Table().ReadAppended(*files[0], added), TFollowStatus::Appended);
            view->Append(*files[0], std::move(added));
            // Added at once: a count anew would wait for the event loop.
            QVERIFY(!Strip().Stale());
            const TTimeHistogram& h = Strip().Histogram();
            TTimeHistogram fresh;
            QVERIFY(fresh.Count(view->Table(), ruleList, Strip().MaxBars()));
            QCOMPARE(h.Bucket().Text(), fresh.Bucket().Text());
            QCOMPARE(h.Bars(), fresh.Bars());
            QCOMPARE(h.BarStart(0), fresh.BarStart(0));
            for (size_t b = 0; b < h.Bars(); ++b) {
                QCOMPARE(h.FirstRow(b), fresh.FirstRow(b));
                for (size_t column = 0; column <= 2; ++column) QCOMPARE(h.Count(b, column), fresh.Count(b, column));
            }
            QCOMPARE(h.Untimed().Lines, fresh.Untimed().Lines);
            QCOMPARE(h.Untimed().FirstRow, fresh.Untimed().FirstRow);
            QTRY_VERIFY(Strip().isVisible());
        }
        QCOMPARE(Strip().Histogram().Bars(), size_t{139});
    }

    // The buckets are chosen anew for another width.
    void aNewWidthChoosesTheBuckets() {
        ShowLines();
        QCOMPARE(Strip().Histogram().Bucket().Text(), std::string("10s"));
        view->resize(200, view->height());
        QTRY_COMPARE(Strip().Histogram().Bucket().Text(), std::string("30s"));
        QVERIFY(Strip().Histogram().Bars() <= Strip().MaxBars());
    }

    // In the window: F6 switches the strip, which needs a time column (else the toggle's tooltip
    // says why); its state is kept, written only once switched on.
    void toggleInTheWindow() {
        view.reset();
        test::GuiFixture fx;
        fx.Configure(kConfig);
        auto w = fx.Start();
        QAction* toggle = w->Toolbox().Action("acTimeStrip");
        QVERIFY(toggle && !toggle->isChecked());
        const std::string path = fx.dir.Write("a.log", Lines());
        w->AddFiles({QString::fromStdString(path)});
        THistogramStrip& strip = w->LineView().Strip();
        QVERIFY(!strip.isVisible());
        w->activateWindow();
        w->LineView().Grid().setFocus();
        QTRY_VERIFY(w->LineView().Grid().hasFocus());
        QTest::keyClick(&w->LineView().Grid(), Qt::Key_F6);
        QVERIFY(toggle->isChecked());
        QTRY_VERIFY(strip.isVisible());
        QCOMPARE(strip.Histogram().Bars() > 0, true);
        w->close();
        w.reset();
        QVERIFY(TRegIo::TimeStripLoad());
        w = fx.Start();
        QVERIFY(w->Toolbox().Action("acTimeStrip")->isChecked());
        w->Toolbox().Action("acTimeStrip")->trigger();
        w->close();
        w.reset();
        QVERIFY(!TRegIo::TimeStripLoad());

        // Without a time column.
        fx.Configure("[LineView]\nColumnCount=3\nSeparator=;\n");
        w = fx.Start();
        w->Toolbox().Action("acTimeStrip")->trigger();
        w->AddFiles({QString::fromStdString(path)});
        QTest::qWait(20);
        QVERIFY(!w->LineView().Strip().isVisible());
        QVERIFY(w->Toolbox().Action("acTimeStrip")->toolTip().contains(QStringLiteral("no time column")));
        w->close();
        w.reset();
        TRegIo::InstanceRelease();
    }

    void storedOnlyOnceSwitchedOn() {
        view.reset();
        test::GuiFixture fx;
        fx.Configure(kConfig);
        auto w = fx.Start();
        w->close();
        w.reset();
        const auto registry = TRegistry::CurrentUser(TRegIo::kBaseKey);
        const auto key = registry->OpenKeyReadOnly(TRegIo::UserKey());
        QVERIFY(key);
        int32_t value = 0;
        QVERIFY(key->ReadInteger(u"NOSC", value));
        QVERIFY(!key->ReadInteger(u"TimeStrip", value));
        TRegIo::InstanceRelease();
    }
};

QTEST_MAIN(TestTimeStrip)
#include "test_time_strip.moc"
