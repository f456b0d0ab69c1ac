// The time column on the benchmark corpus, beside the same work without it in one run: loading
// (with the time stamp of every line read), arranging by the time column against arranging by
// the time-stamp field, the memory a line takes, and counting the lines per time bucket for the
// time strip (200 bars, with two rules).
//
//   time_column_bench [--mb N] [--files K] [--runs R]

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "LoadedTable.h"
#include "table/LineTable.h"
#include "table/TimeHistogram.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "model/TimeStamp.h"
#include "settings/IniFileIo.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

// CPU seconds of the calling thread: what a step costs whatever else the machine runs.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of all threads of the process.
double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
    std::vector<double> load, arrange, histogram, histogramCpu;
    long long perLine = 0;
    size_t lines = 0, shown = 0, bars = 0;
};

} // namespace

int main(int argc, char** argv) {
    CorpusSpec spec;
    int runs = 3;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::stoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    ReadCorpusArgs(static_cast<int>(rest.size()), rest.data(), "/tmp/mirvan-bench-corpus", spec);
    const auto paths = MakeCorpus(spec);
    uint64_t bytes = 0;
    for (const auto& p : paths) bytes += std::filesystem::file_size(p);
    std::printf("corpus: %d files, %.0f MB in %s\n", spec.files, static_cast<double>(bytes) / (1 << 20),
                spec.folder.c_str());

    // Today's view (the time stamp is field 3) and the same with a time column.
    const std::string plainIni = spec.folder + "/bench-plain.ini", timeIni = spec.folder + "/bench-time.ini";
    std::ofstream(plainIni) << "[LineView]\nColumnCount=6\nSeparator=\\09\n";
    std::ofstream(timeIni) << "[LineView]\nColumnCount=6\nSeparator=\\09\nTimeColumn=Time\n";
    TIniFileIo plain, timed;
    plain.Load(FromUtf8(plainIni));
    timed.Load(FromUtf8(timeIni));

    for (const auto& p : paths) std::ifstream(p, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());
    Figures field, column;
    for (int run = 0; run < runs; ++run) {
        for (Figures* f : {&field, &column}) {
            const bool withTime = f == &column;
            const long long before = ResidentBytes();
            double t0 = Now();
            Loaded l = Load(withTime ? timed : plain, paths);
            f->load.push_back(Now() - t0);
            f->lines = l.table->LineCount();
            if (run == 0)
                f->perLine = (ResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(f->lines);
            // By the time-stamp field: field 3 leads the key; by the time column: it leads already.
            if (!withTime) l.table->MoveColumn(3, 1);
            t0 = Now();
            l.table->SetSortColCount(1);
            f->arrange.push_back(Now() - t0);
            if (withTime) {
                // Two marking rules, as after a keystroke; then the strip's counts.
                THighlighting error(u"\"ERROR\"", u"0000FF"), warn(u"\"WARN\"", u"00FFFF");
                error.ChangeState(1);
                warn.ChangeState(1);
                bool sort = false;
                l.table->UpdateHighlighting(SettleRules({&error, &warn}, sort), sort);
                TTimeHistogram h;
                t0 = Now();
                const double c0 = ProcessCpu();
                h.Count(*l.table, {&error, &warn}, 200);
                f->histogram.push_back(Now() - t0);
                f->histogramCpu.push_back(ProcessCpu() - c0);
                f->shown = l.table->VisibleLines();
                f->bars = h.Bars();
            }
        }
    }
    // Reading the time stamps alone, on one thread, over the first file's lines.
    double readCpu = 0;
    size_t readLines = 0;
    {
        std::ifstream in(paths[0], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TTimeReader reader(TTimePattern(), 0);
        reader.Decide(text);
        TLocalZone zone;
        TTimeValue sum = 0;
        const double c0 = ThreadCpu();
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            sum += reader.Read(std::string_view(text).substr(pos, end - pos), zone);
            pos = end + 1;
            ++readLines;
        }
        readCpu = ThreadCpu() - c0;
        if (sum == 1) std::printf(" ");
    }
    const double gb = static_cast<double>(bytes) / 1e9;
    std::printf("lines: %zu\n", field.lines);
    std::printf("%-28s %12s %12s\n", "", "time field", "time column");
    std::printf("%-28s %12.3f %12.3f\n", "load (s, median)", Median(field.load), Median(column.load));
    std::printf("%-28s %12.2f %12.2f\n", "load (GB/s)", gb / Median(field.load), gb / Median(column.load));
    std::printf("%-28s %12.3f %12.3f\n", "arrange by time (s, median)", Median(field.arrange), Median(column.arrange));
    std::printf("%-28s %12lld %12lld\n", "bytes a line beside text", field.perLine, column.perLine);
    std::printf("arrange ratio (column / field): %.2f\n", Median(column.arrange) / Median(field.arrange));
    std::printf("time strip counts, %zu shown lines in %zu bars: %.3f s (median), %.3f s CPU of all threads\n",
                column.shown, column.bars, Median(column.histogram), Median(column.histogramCpu));
    std::printf("reading time stamps: %.1f ns a line, %.2f GB/s on one thread (CPU time, %zu lines)\n",
                readCpu * 1e9 / static_cast<double>(readLines),
                static_cast<double>(std::filesystem::file_size(paths[0])) / 1e9 / readCpu, readLines);
    return 0;
}
