// Paint time of the line view over a large corpus: one page paint and one wheel step, on the
// offscreen platform, after loading and arranging the lines; then, on a view of its own with a
// time column, painting the time strip (its bars counted before) and lines read on added to it.
//
//   QT_QPA_PLATFORM=offscreen line_view_bench [--mb N] [--files K] [--fields auto]

#include <QApplication>
#include <QThread>
#include <QWheelEvent>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "gridpaint/DrawGrid.h"
#include "lineview/HistogramStrip.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"

using namespace mirvan;
using namespace mirvan::bench;

int main(int argc, char** argv) {
    qputenv("MIRVAN_REGISTRY_FILE", "/tmp/mirvan-line-view-bench.reg");
    QApplication app(argc, argv);
    CorpusSpec spec;
    spec.totalBytes = 1500ull << 20;
    // --fields auto: the same files with their fields cut by the layout found for them.
    bool autoFields = false;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fields" && i + 1 < argc)
            autoFields = std::string(argv[++i]) == "auto";
        else
            args.push_back(argv[i]);
    }
    ReadCorpusArgs(static_cast<int>(args.size()), args.data(), "/tmp/mirvan-bench-corpus", spec);
    const auto paths = MakeCorpus(spec);
    const std::string iniPath = spec.folder + (autoFields ? "/bench-auto.ini" : "/bench.ini");
    if (autoFields)
        std::ofstream(iniPath) << "[LineView]\nFields=auto\n";
    else
        std::ofstream(iniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(iniPath));
    TLineTypeList types(ini);

    {
        TfrmLineView view(ini);
        view.resize(1200, 800);
        view.show();
        std::vector<std::unique_ptr<TLogFileInfo>> files;
        UChar id = u'A';
        double t0 = Now();
        for (const auto& p : paths) {
            files.push_back(std::make_unique<TLogFileInfo>(types));
            files.back()->SetFileId(id++);
            files.back()->SetFileName(FromUtf8(p));
            view.Table().LoadFile(*files.back());
        }
        // The time stamp's field, or the time column that leads already.
        if (!autoFields) view.Table().MoveColumn(3, 1);
        view.Complete();
        view.SetSortColCount(1);
        std::printf("%zu lines loaded and arranged in %.2f s\n", view.Table().LineCount(), Now() - t0);

        TDrawGrid& grid = view.Grid();
        QWidget* viewport = grid.viewport();
        // grab() paints the whole viewport at once, as an exposure would.
        const auto paint = [&] { (void)viewport->grab(); };
        std::vector<double> pages, wheels, jumps;
        for (int i = 0; i < 30; ++i) {
            grid.SetTopRow(1 + i * grid.VisibleRowCount());
            t0 = Now();
            paint();
            pages.push_back(Now() - t0);

            t0 = Now();
            QWheelEvent e(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
            paint();
            wheels.push_back(Now() - t0);

            t0 = Now();
            view.GotoRow(static_cast<int>((view.Table().VisibleLines() / 31) * static_cast<size_t>(i + 1)));
            paint();
            jumps.push_back(Now() - t0);
        }
        std::printf("rows shown: %d of %d\n", grid.VisibleRowCount(), grid.RowCount());
        std::printf("page paint:           median %.2f ms\n", Median(pages) * 1e3);
        std::printf("wheel step + paint:   median %.2f ms\n", Median(wheels) * 1e3);
        std::printf("GotoRow far + paint:  median %.2f ms\n", Median(jumps) * 1e3);
    }

    // The time strip over the same lines, sorted by the time column, two rules marking.
    const std::string timeIniPath = spec.folder + "/bench-time.ini";
    std::ofstream(timeIniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\nTimeColumn=Time\n";
    TIniFileIo timeIni;
    timeIni.Load(FromUtf8(timeIniPath));
    TLineTypeList timeTypes(timeIni);
    TfrmLineView view(timeIni);
    view.resize(1200, 800);
    view.show();
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    UChar id = u'A';
    for (const auto& p : paths) {
        files.push_back(std::make_unique<TLogFileInfo>(timeTypes));
        files.back()->SetFileId(id++);
        files.back()->SetFileName(FromUtf8(p));
        view.Table().LoadFile(*files.back());
    }
    view.Complete();
    view.SetSortColCount(1);
    THighlighting error(u"\"ERROR\"", u"0000FF"), warn(u"\"WARN\"", u"00FFFF");
    error.ChangeState(1);
    warn.ChangeState(1);
    bool sort = false;
    THistogramStrip& strip = view.Strip();
    strip.SetOn(true);
    double c0 = Now();
    view.UpdateHighlighting(SettleRules({&error, &warn}, sort), sort);
    const double applyAndCount = Now() - c0;
    // The strip shows once the window has taken the change.
    for (int i = 0; i < 200 && (!strip.isVisible() || strip.Stale()); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    if (!strip.isVisible() || strip.Stale()) std::fprintf(stderr, "no time strip\n");
    (void)strip.grab();
    std::vector<double> strips;
    for (int i = 0; i < 30; ++i) {
        view.Grid().SetTopRow(1 + i * view.Grid().VisibleRowCount() * 1000);
        const double t0 = Now();
        (void)strip.grab();
        strips.push_back(Now() - t0);
    }
    std::printf("\ntime strip: %zu shown lines in %zu bars of %s, %d px wide\n", view.Table().VisibleLines(),
                strip.Histogram().Bars(), strip.Histogram().Bucket().Text().c_str(), strip.width());
    std::printf("rules applied and the strip counted:   %.3f s\n", applyAndCount);
    std::printf("strip paint:          median %.2f ms\n", Median(strips) * 1e3);
    return 0;
}
