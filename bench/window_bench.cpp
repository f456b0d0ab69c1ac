// The main window over a large corpus: adding the files (read, arrange, apply the rules) and
// closing the window (saving the settings, freeing the lines), on the offscreen platform.
//
//   QT_QPA_PLATFORM=offscreen window_bench [--mb N] [--files K]

#include <QApplication>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "app/formMain.h"
#include "lineview/formLineView.h"

using namespace mirvan;
using namespace mirvan::bench;

int main(int argc, char** argv) {
    qputenv("MIRVAN_REGISTRY_FILE", "/tmp/mirvan-window-bench.reg");
    QApplication app(argc, argv);
    CorpusSpec spec;
    spec.totalBytes = 400ull << 20;
    ReadCorpusArgs(argc, argv, "/tmp/mirvan-bench-corpus", spec);
    const auto paths = MakeCorpus(spec);
    const std::string folder = spec.folder + "/window";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Mirvan.ini") << "[LineView]\nColumnCount=6\nSeparator=\\09\n";

    TStartOptions options;
    options.ProgramPath = FromUtf8(folder + "/Mirvan");
    options.Args = {options.ProgramPath};
    auto* w = new TfrmMain(options);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    (void)QTest::qWaitFor([&] { return w->StartUpStepsRun() == 1; }, 5000);
    QStringList names;
    for (const auto& p : paths) names << QString::fromStdString(p);
    double t0 = Now();
    w->AddFiles(names);
    const double add = Now() - t0;
    const size_t lines = w->LineView().Table().LineCount();
    QApplication::processEvents();

    t0 = Now();
    w->close();
    const double close = Now() - t0;
    t0 = Now();
    delete w;
    const double destroy = Now() - t0;
    std::printf("%zu lines\n", lines);
    std::printf("add files (read, arrange, rules): %.2f s\n", add);
    std::printf("close (save settings):            %.3f s\n", close);
    std::printf("destroy (free lines and records): %.3f s\n", destroy);
    return 0;
}
