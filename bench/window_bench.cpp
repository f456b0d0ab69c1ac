// The main window over a large corpus: adding the files (read, arrange, apply the rules) and
// closing the window (saving the settings, freeing the lines), on the offscreen platform; and
// how long the window went without painting meanwhile, with the work in the window's own thread
// and on a worker thread.
//
//   QT_QPA_PLATFORM=offscreen window_bench [--mb N] [--files K] [--worker-first 1]

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "app/formMain.h"
#include "gridpaint/DrawGrid.h"
#include "lineview/formLineView.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {
// Asks the line grid to paint every 16 ms and notes when it does: the longest time without a
// paint is how long the window looked frozen.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& aViewport) : fViewport(aViewport) {
        aViewport.installEventFilter(this);
        fTimer.setInterval(16);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { fViewport.update(); });
    }
    void Start() {
        fPaints = 0;
        fLongest = 0;
        fLast = Now();
        fTimer.start();
    }
    void Stop() {
        fTimer.stop();
        fLongest = std::max(fLongest, Now() - fLast);
    }
    int Paints() const { return fPaints; }
    double LongestGap() const { return fLongest; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && fTimer.isActive()) {
            const double now = Now();
            fLongest = std::max(fLongest, now - fLast);
            fLast = now;
            ++fPaints;
        }
        return false;
    }

private:
    QWidget& fViewport;
    QTimer fTimer;
    int fPaints = 0;
    double fLongest = 0;
    double fLast = 0;
};

// One window: adds the files, changes the sort depth, closes.
void RunWindow(const std::string& aFolder, const std::vector<std::string>& aPaths, int aProgressDelay) {
    std::ofstream(aFolder + "/Mirvan.ini") << "[General]\nProgressDelay=" << aProgressDelay
                                           << "\n[LineView]\nColumnCount=6\nSeparator=\\09\n";
    TStartOptions options;
    options.ProgramPath = FromUtf8(aFolder + "/Mirvan");
    options.Args = {options.ProgramPath};
    auto* w = new TfrmMain(options);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    (void)QTest::qWaitFor([&] { return w->StartUpStepsRun() == 1; }, 5000);
    QStringList names;
    for (const auto& p : aPaths) names << QString::fromStdString(p);
    PaintWatch watch(*w->LineView().Grid().viewport());
    std::printf("ProgressDelay=%d (%s)\n", aProgressDelay,
                aProgressDelay < 0 ? "work in the window's thread" : "work on a worker thread");
    watch.Start();
    double t0 = Now();
    w->AddFiles(names);
    const double add = Now() - t0;
    watch.Stop();
    const size_t lines = w->LineView().Table().LineCount();
    std::printf("%zu lines\n", lines);
    std::printf("add files (read, arrange, rules): %.2f s, %d paints, longest without paint %.3f s\n", add,
                watch.Paints(), watch.LongestGap());
    QApplication::processEvents();

    watch.Start();
    t0 = Now();
    w->LineView().SetSortColCount(1);
    const double sort = Now() - t0;
    watch.Stop();
    std::printf("sort depth to 1:                  %.2f s, %d paints, longest without paint %.3f s\n", sort,
                watch.Paints(), watch.LongestGap());
    QApplication::processEvents();

    t0 = Now();
    w->close();
    const double close = Now() - t0;
    t0 = Now();
    delete w;
    const double destroy = Now() - t0;
    std::printf("close (save settings):            %.3f s\n", close);
    std::printf("destroy (free lines and records): %.3f s\n", destroy);
}
} // namespace

int main(int argc, char** argv) {
    qputenv("MIRVAN_REGISTRY_FILE", "/tmp/mirvan-window-bench.reg");
    QApplication app(argc, argv);
    CorpusSpec spec;
    spec.totalBytes = 400ull << 20;
    ReadCorpusArgs(argc, argv, "/tmp/mirvan-bench-corpus", spec);
    const auto paths = MakeCorpus(spec);
    const std::string folder = spec.folder + "/window";
    std::filesystem::create_directories(folder);
    // The same work in the window's own thread (as before background work) and on a worker;
    // --worker-first 1 turns the order round.
    bool workerFirst = false;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--worker-first") workerFirst = std::string(argv[i + 1]) == "1";
    for (const int delay : workerFirst ? std::vector<int>{300, -1} : std::vector<int>{-1, 300})
        RunWindow(folder, paths, delay);
    return 0;
}
