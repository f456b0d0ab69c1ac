// The same corpus as 8-bit text (Windows-1252) and as UTF-8, a fifth of its lines holding
// characters beyond ASCII: loading, arranging and a rule on each, measured in one run, with the
// UTF-8 figures beside the 8-bit ones.
//
//   encoding_bench [--mb N] [--files K] [--runs R]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "LoadedTable.h"
#include "table/LineTable.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "platform/TextEncoding.h"
#include "settings/IniFileIo.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

// The median time to find out the encoding of the files' bytes in memory.
double TimeDetection(const std::vector<std::string>& paths, int runs) {
    // The files are read whole before the clock starts, so the times cover detection without the
    // disk. The texts of one corpus are in memory together.
    std::vector<std::string> texts;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        texts.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<double> times;
    // The sum is tested after the loop so that the results count as used and the compiler has no
    // ground to drop the timed calls.
    int found = 0;
    for (int run = 0; run < runs; ++run) {
        const double t0 = Now();
        for (const auto& t : texts) found += static_cast<int>(DetectEncoding(t, TEncodingSetting::Auto).encoding);
        times.push_back(Now() - t0);
    }
    if (found < 0) std::printf("\n");
    return Median(times);
}

// What Measure finds for one corpus: times in seconds, each the median of its runs, and counts by
// which main checks that both corpora held the same lines.
struct Figures {
    double load = 0, byTime = 0, byLevel = 0, byMessage = 0, rule = 0;
    uint64_t bytes = 0;
    size_t lines = 0, ruleHits = 0;
    TFileEncoding encoding = TFileEncoding::Ansi;
};

// Each run loads the files afresh and then goes through a fixed order of steps. Every MoveColumn
// starts from the column order the one before it left, so leaving out or swapping a step changes
// what the later indexes mean.
Figures Measure(const TIniFileIo& ini, const std::vector<std::string>& paths, int runs) {
    std::vector<double> load, byTime, byLevel, byMessage, rule;
    Figures f;
    for (const auto& p : paths) f.bytes += std::filesystem::file_size(p);
    for (int run = 0; run < runs; ++run) {
        double t0 = Now();
        Loaded loaded = Load(ini, paths);
        TLineTable& table = *loaded.table;
        load.push_back(Now() - t0);
        f.lines = table.LineCount();
        TFileSource source;
        // Load gives out ids from A on, so this asks for the encoding of the first file, which
        // stands for the whole corpus.
        table.FileSource(u'A', source);
        f.encoding = source.Encoding;

        // Columns: # File Line Time Level Component Message.
        table.MoveColumn(3, 1);  // the time stamp leads
        t0 = Now();
        // Load leaves the table without a sort depth, so setting it to one column brings the first
        // arrangement. The depth stays, and the two later timings need just RefreshLines.
        table.SetSortColCount(1);
        byTime.push_back(Now() - t0);
        // With the time stamp moved to place 1 the order is # Time File Line Level Component
        // Message, so the level is at 4. After this move the message is still at 6. The moves
        // themselves stay outside the clock.
        table.MoveColumn(4, 1);  // the level leads (few distinct texts)
        t0 = Now();
        table.RefreshLines();
        byLevel.push_back(Now() - t0);
        table.MoveColumn(6, 1);  // the message leads (the text with the 8-bit characters)
        t0 = Now();
        table.RefreshLines();
        byMessage.push_back(Now() - t0);

        // The rule's text is UTF-16, so the same rule serves both corpora, whatever bytes their
        // files have for the accented letter.
        THighlighting h(u"\"caf\u00E9\"", u"0000FF");
        h.ChangeState(1);
        std::vector<THighlighting*> list{&h};
        bool sort = true;
        SettleRules(list, sort);
        t0 = Now();
        table.UpdateHighlighting(list, false);
        rule.push_back(Now() - t0);
        // Read after the update has applied the rule; main compares the count between the two
        // encodings.
        f.ruleHits = static_cast<size_t>(h.Counter());
    }
    f.load = Median(load);
    f.byTime = Median(byTime);
    f.byLevel = Median(byLevel);
    f.byMessage = Median(byMessage);
    f.rule = Median(rule);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    // Walks the arguments in the same pairs as ReadCorpusArgs, which passes over --runs just as
    // this loop passes over --mb and --files.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
    CorpusSpec ansi;
    ansi.totalBytes = 256ull << 20;
    ansi.nonAsciiEvery = 5;
    ReadCorpusArgs(argc, argv, "/tmp/mirvan-bench-encoding-8bit", ansi);
    // Copied after the arguments are read, so both specs agree in size, file count and share of
    // 8-bit lines. The folder name doesn't show the encoding, so the second call gives the copy a
    // folder of its own.
    CorpusSpec utf8 = ansi;
    utf8.utf8 = true;
    ReadCorpusArgs(argc, argv, "/tmp/mirvan-bench-encoding-utf8", utf8);
    const auto ansiPaths = MakeCorpus(ansi);
    const auto utf8Paths = MakeCorpus(utf8);

    const std::string iniPath = utf8.folder + "/bench.ini";
    // MakeCorpus has created the folder by now. The unnamed stream closes at the end of this
    // statement, so the settings are in the file before Load reads it.
    std::ofstream(iniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(iniPath));
    std::printf("collation: '%s'; %d files each; medians of %d runs\n", TCollator::User().LocaleName().c_str(),
                ansi.files, runs);

    // Warm the page cache.
    for (const auto* paths : {&ansiPaths, &utf8Paths})
        for (const auto& p : *paths) {
            std::ifstream in(p, std::ios::binary);
            std::vector<char> buf(1 << 20);
            // The last, shorter block makes read report failure although it delivered bytes;
            // gcount keeps the loop going for it and ends it at the next, empty read.
            while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            }
        }
    // The runs alternate between the corpora, so that the load of a shared machine falls on both.
    std::vector<Figures> as, us;
    for (int run = 0; run < runs; ++run) {
        // One run per call, so the medians inside Measure are the plain times and the real ones
        // are taken below.
        as.push_back(Measure(ini, ansiPaths, 1));
        us.push_back(Measure(ini, utf8Paths, 1));
    }
    // Starts from the first run, which supplies bytes, lines, hits and encoding, and replaces the
    // five times by their medians. It needs at least one run.
    const auto median = [](std::vector<Figures> runs) {
        Figures f = runs[0];
        // Takes a pointer to member, so the same few lines serve each of the time fields.
        const auto of = [&](double Figures::*field) {
            std::vector<double> v;
            for (const Figures& r : runs) v.push_back(r.*field);
            f.*field = Median(v);
        };
        of(&Figures::load);
        of(&Figures::byTime);
        of(&Figures::byLevel);
        of(&Figures::byMessage);
        of(&Figures::rule);
        return f;
    };
    const Figures a = median(as), u = median(us);
    const double detectA = TimeDetection(ansiPaths, runs), detectU = TimeDetection(utf8Paths, runs);
    // A failed check prints a warning and the table still follows, so look for "!!" before using
    // the ratios.
    if (u.encoding != TFileEncoding::Utf8 || a.encoding != TFileEncoding::Ansi)
        std::printf("!! the corpora were not read as UTF-8 and 8-bit text\n");
    // Equal counts are expected: the seeds are the same, and MakeCorpus counts the 8-bit size of a
    // line in either encoding, so both corpora stop at the same line.
    if (a.lines != u.lines || a.ruleHits != u.ruleHits)
        std::printf("!! the corpora differ: %zu/%zu lines, %zu/%zu rule hits\n", a.lines, u.lines, a.ruleHits, u.ruleHits);

    // The ratio is UTF-8 time over 8-bit time: 2.0 s and 2.5 s print as 1.25x. Throughput divides
    // each time into its own corpus's bytes, and a ba of 0 leaves it out, as for the arranging
    // rows.
    const auto row = [](const char* what, double ta, double tu, uint64_t ba, uint64_t bu) {
        std::printf("%-34s %8.3f s %8.3f s  %5.2fx", what, ta, tu, tu / ta);
        if (ba != 0) std::printf("   %6.0f MB/s %6.0f MB/s", static_cast<double>(ba) / 1e6 / ta, static_cast<double>(bu) / 1e6 / tu);
        std::printf("\n");
    };
    std::printf("\n%zu lines; 8-bit %.0f MB, UTF-8 %.0f MB\n", a.lines, static_cast<double>(a.bytes) / 1e6,
                static_cast<double>(u.bytes) / 1e6);
    std::printf("%-34s %10s %10s  %6s\n", "", "8-bit", "UTF-8", "ratio");
    row("load (LoadFile each, Complete)", a.load, u.load, a.bytes, u.bytes);
    // (The 8-bit corpus shows itself as no UTF-8 at its first 8-bit character.)
    row("finding out the encoding (in memory)", detectA, detectU, a.bytes, u.bytes);
    row("arrange, time stamp first", a.byTime, u.byTime, 0, 0);
    row("arrange, level first", a.byLevel, u.byLevel, 0, 0);
    row("arrange, message first", a.byMessage, u.byMessage, 0, 0);
    row("rule \"caf\xC3\xA9\" applied", a.rule, u.rule, a.bytes, u.bytes);
    std::printf("rule hits: %zu\n", u.ruleHits);
    return 0;
}
