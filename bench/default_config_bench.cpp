// The installed default configuration (examples/Mirvan.ini: fields by layouts, the time column,
// records, the three line types) on the five common layouts of LayoutCorpus, one-second stamps
// among them: loading as the window loads several files, arranging by time as the first rule
// pass does, and the bytes a line takes at the peak beside its text.
//
//   default_config_bench [--mb N] [--runs R] [--only syslog|access|java|json|logfmt] [--config INI]
//
// N is the size of each file (default 160). The figures of each run's load and arrangement are
// printed with their medians; the peak is that of the first run.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "LayoutCorpus.h"
#include "LoadedTable.h"
#include "model/Highlighting.h"
#include "settings/IniFileIo.h"

using namespace mirvan;
using namespace mirvan::bench;

int main(int argc, char** argv) {
    uint64_t mb = 160;
    int runs = 3;
    std::string only, config = MIRVAN_SOURCE_DIR "/examples/Mirvan.ini";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 < argc && a == "--mb") mb = std::stoull(argv[++i]);
        else if (i + 1 < argc && a == "--runs") runs = std::stoi(argv[++i]);
        else if (i + 1 < argc && a == "--only") only = argv[++i];
        else if (i + 1 < argc && a == "--config") config = argv[++i];
    }
    const std::string folder = "/tmp/mirvan-bench-layouts-" + std::to_string(mb) + "mb";
    const std::vector<std::string> paths = MakeLayoutCorpus(folder, mb << 20, only);
    uint64_t bytes = 0;
    for (const auto& p : paths) {
        bytes += std::filesystem::file_size(p);
        std::ifstream(p, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());
    }
    TIniFileIo ini;
    ini.Load(FromUtf8(config));
    std::printf("corpus: %zu files, %.0f MB in %s; configuration %s\n", paths.size(),
                static_cast<double>(bytes) / (1 << 20), folder.c_str(), config.c_str());

    std::vector<double> load, loadCpu, loadSystem, arrange;
    size_t lines = 0;
    long long peakPerLine = 0;
    const long long before = PeakResidentBytes();
    for (int run = 0; run < runs; ++run) {
        const double t0 = Now(), cpu0 = CpuNow(), user0 = UserCpuNow();
        Loaded l = LoadTogether(ini, paths);
        load.push_back(Now() - t0);
        loadCpu.push_back(CpuNow() - cpu0);
        loadSystem.push_back(CpuNow() - cpu0 - (UserCpuNow() - user0));
        lines = l.table->LineCount();
        if (run == 0)
            std::printf("after loading: peak %lld, now %lld bytes a line beside the text\n",
                        (PeakResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines),
                        (ResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines));
        // The first rule pass arranges the lines (by time, then the other sort columns), at the
        // sort depth mirvan-merge takes by default.
        const double t1 = Now();
        l.table->SetSortColCount(3);
        bool sort = true;
        l.table->UpdateHighlighting(SettleRules({}, sort), sort);
        arrange.push_back(Now() - t1);
        if (run == 0)
            peakPerLine = (PeakResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines);
        std::printf("run %d: load %.3f s (processor %.3f s, system %.3f s), arrange %.3f s\n", run + 1, load.back(),
                    loadCpu.back(), loadSystem.back(), arrange.back());
    }
    const double gb = static_cast<double>(bytes) / 1e9;
    std::printf("lines: %zu\n", lines);
    std::printf("load (median): %.3f s, %.2f GB/s; processor %.3f s, of it system %.3f s\n", Median(load),
                gb / Median(load), Median(loadCpu), Median(loadSystem));
    std::printf("arrange (median): %.3f s, %.1f M lines a second\n", Median(arrange),
                static_cast<double>(lines) / Median(arrange) / 1e6);
    std::printf("peak bytes a line beside its text: %lld\n", peakPerLine);
    return 0;
}
