// Fields by layouts (Fields=auto) beside the same files cut by blanks with a time column, in one
// run: a corpus written in three layouts (log4j, ISO-stamped syslog and JSON lines), loading,
// the bytes a line takes, the cell texts of a page of 60 rows, a keystroke in a hiding rule
// (a word of the text; one of a level word that every line's level is looked at for, and the
// next keystroke of it) beside `grep -c -F` of the same text, and arranging by Level.
//
//   fields_bench [--mb N] [--runs R] [--load-only] [--only auto|separator] [--one-by-one]
//                [--file java|syslog|json] [--level-types]
//
// The files are loaded as the window loads several files (read on threads of their own);
// --one-by-one loads them one after the other on this thread. --load-only times the loading
// alone; --only loads with one of the two configurations, --file one of the three files (for
// profiling them). --level-types gives both configurations the line types of the installed one
// (Errors=ERROR, Warnings=WARN, Fatal=FATAL), which look at the lines' levels as the files are read.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "LoadedTable.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "table/LineTable.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

double TimeCommand(const std::string& cmd) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    return Now() - t0;
}

const char* const kWords[] = {"cache", "request", "order", "timeout", "user", "session", "payment", "queue",
                              "worker", "retry", "connection", "index", "disk", "checksum", "token", "shard"};
const char* const kLevels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR", "TRACE", "INFO"};
const char* const kLower[] = {"info", "info", "info", "debug", "warning", "error", "trace", "info"};

// Three files of about aBytes each, with the same times: log4j, syslog with ISO stamps, JSON lines.
std::vector<std::string> MakeCorpus(const std::string& aFolder, uint64_t aBytes) {
    std::filesystem::create_directories(aFolder);
    const std::vector<std::string> names = {aFolder + "/java.log", aFolder + "/syslog.log", aFolder + "/json.log"};
    bool present = true;
    for (const auto& n : names) present = present && std::filesystem::exists(n) && std::filesystem::file_size(n) >= aBytes;
    if (present) return names;
    for (size_t k = 0; k < names.size(); ++k) {
        std::ofstream out(names[k], std::ios::binary);
        std::mt19937 engine(static_cast<unsigned>(11 + k));
        const auto rng = [&engine] { return static_cast<unsigned>(engine()); };
        uint64_t written = 0;
        int64_t ms = 1797238800000;
        char buf[640];
        while (written < aBytes) {
            ms += static_cast<int64_t>(rng() % 40);
            std::string message;
            const int words = 3 + static_cast<int>(rng() % 14);
            for (int w = 0; w < words; ++w) {
                if (w > 0) message += ' ';
                message += kWords[rng() % 16];
            }
            const size_t level = rng() % 8;
            const int64_t s = ms / 1000;
            const int h = static_cast<int>(s / 3600 % 24), m = static_cast<int>(s / 60 % 60), sec = static_cast<int>(s % 60);
            const int milli = static_cast<int>(ms % 1000);
            int n = 0;
            if (k == 0)
                n = std::snprintf(buf, sizeof buf, "2026-12-14 %02d:%02d:%02d,%03d %-5s [worker %u] com.example.%s.Service: %s\n",
                                  h, m, sec, milli, kLevels[level], rng() % 8, kWords[rng() % 16], message.c_str());
            else if (k == 1)
                n = std::snprintf(buf, sizeof buf, "2026-12-14T%02d:%02d:%02d.%03d000 web%u %s[%u]: %s: %s\n", h, m,
                                  sec, milli, rng() % 4, kWords[rng() % 16], 1000 + rng() % 9000, kLower[level],
                                  message.c_str());
            else
                n = std::snprintf(buf, sizeof buf,
                                  "{\"ts\":%lld.%03d,\"level\":\"%s\",\"logger\":\"%s\",\"msg\":\"%s\",\"id\":%u}\n",
                                  static_cast<long long>(s), milli, kLower[level], kWords[rng() % 16], message.c_str(),
                                  rng() % 100000);
            out.write(buf, n);
            written += static_cast<uint64_t>(n);
        }
    }
    return names;
}

struct Figures {
    std::vector<double> load, loadCpu, loadUser, page, keyWord, keyLevel, keyLevelNext, byLevel;
    long long perLine = 0;
    size_t lines = 0;
};

// The time of applying one hiding rule of this text.
double Keystroke(TLineTable& aTable, const char16_t* aText) {
    THighlighting rule(u"\"" + UString(aText) + u"\"", u"0000FF");
    rule.ChangeState(2);
    bool sort = false;
    const auto list = SettleRules({&rule}, sort);
    const double t0 = Now();
    aTable.UpdateHighlighting(list, sort);
    return Now() - t0;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t mb = 300;
    int runs = 3;
    bool loadOnly = false;
    std::string only;
    bool oneByOne = false;
    std::string file;
    bool levelTypes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--load-only") loadOnly = true;
        else if (i + 1 < argc && std::string(argv[i]) == "--only") only = argv[++i];
        else if (std::string(argv[i]) == "--one-by-one") oneByOne = true;
        else if (std::string(argv[i]) == "--level-types") levelTypes = true;
        else if (i + 1 < argc && std::string(argv[i]) == "--file") file = argv[++i];
        else if (i + 1 < argc && std::string(argv[i]) == "--mb") mb = std::stoull(argv[++i]);
        else if (i + 1 < argc && std::string(argv[i]) == "--runs") runs = std::stoi(argv[++i]);
    }
    const std::string folder = "/tmp/mirvan-bench-fields-" + std::to_string(mb) + "mb";
    auto paths = MakeCorpus(folder, (mb << 20) / 3);
    if (!file.empty())
        std::erase_if(paths, [&](const std::string& p) { return std::filesystem::path(p).stem() != file; });
    uint64_t bytes = 0;
    for (const auto& p : paths) bytes += std::filesystem::file_size(p);
    std::printf("corpus: %zu of 3 files (log4j, syslog, JSON lines), %.0f MB in %s; loaded %s\n", paths.size(),
                static_cast<double>(bytes) / (1 << 20), folder.c_str(),
                oneByOne ? "one after the other" : "as the window loads them");

    const std::string sepIni = folder + "/separator.ini", autoIni = folder + "/auto.ini";
    const std::string types = levelTypes ? "[LineTypes]\nErrors=ERROR\nWarnings=WARN\nFatal=FATAL\n" : "";
    std::ofstream(sepIni) << types << "[LineView]\nColumnCount=6\nSeparator=\\20\nMergeSeparators=1\nSeparatorSubstitute=\" \"\n"
                             "TimeColumn=Time\nFindInLine=1\n";
    std::ofstream(autoIni) << types << "[LineView]\nFields=auto\nFindInLine=1\n";
    TIniFileIo separator, automatic;
    separator.Load(FromUtf8(sepIni));
    automatic.Load(FromUtf8(autoIni));
    for (const auto& p : paths) std::ifstream(p, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());

    Figures sep, aut;
    for (int run = 0; run < runs; ++run) {
        for (Figures* f : {&sep, &aut}) {
            const bool isAuto = f == &aut;
            if (!only.empty() && only != (isAuto ? "auto" : "separator")) {
                f->load.push_back(1);
                f->loadCpu.push_back(1);
                f->loadUser.push_back(1);
                continue;
            }
            const long long before = ResidentBytes();
            double t0 = Now();
            const double cpu0 = CpuNow(), user0 = UserCpuNow();
            const TIniFileIo& ini = isAuto ? automatic : separator;
            Loaded l = oneByOne ? Load(ini, paths) : LoadTogether(ini, paths);
            f->load.push_back(Now() - t0);
            f->loadCpu.push_back(CpuNow() - cpu0);
            f->loadUser.push_back(UserCpuNow() - user0);
            f->lines = l.table->LineCount();
            if (run == 0)
                f->perLine = (ResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(f->lines);
            if (loadOnly) continue;
            l.table->SetSortColCount(1);
            // The cell texts of a page of 60 rows in every column, at ten places of the table.
            std::vector<double> pages;
            for (int p = 0; p < 10; ++p) {
                const size_t first = l.table->VisibleLines() / 10 * static_cast<size_t>(p);
                size_t chars = 0;
                t0 = Now();
                for (size_t r = first; r < first + 60 && r < l.table->VisibleLines(); ++r)
                    for (const TColumn& c : l.table->Columns())
                        if (c.IdIndex() > 0) chars += l.table->ColumnText(l.table->Entry(r), c.IdIndex(), 256).size();
                pages.push_back(Now() - t0);
                if (chars == 1) std::printf(" ");
            }
            f->page.push_back(Median(pages));
            f->keyWord.push_back(Keystroke(*l.table, u"cac"));
            // The first rule that looks at levels notes them (unless they came with the times);
            // the next keystroke finds them noted.
            f->keyLevel.push_back(Keystroke(*l.table, u"ERRO"));
            f->keyLevelNext.push_back(Keystroke(*l.table, u"ERROR"));
            // Arranging by the level: the Level column (auto) or the level's field (separator).
            Keystroke(*l.table, u"");
            l.table->MoveColumn(l.table->IndexOfColumnId(isAuto ? 3 : 4), 1);
            t0 = Now();
            l.table->SetSortColCount(1);
            f->byLevel.push_back(Now() - t0);
        }
    }
    const double gb = static_cast<double>(bytes) / 1e9;
    if (loadOnly) {
        std::printf("lines: %zu\nload (median): separator %.4f s (%.2f GB/s), auto %.4f s (%.2f GB/s), auto/sep %.2f\n",
                    aut.lines, Median(sep.load), gb / Median(sep.load), Median(aut.load), gb / Median(aut.load),
                    Median(aut.load) / Median(sep.load));
        std::printf("load processor time (median): separator %.4f s, auto %.4f s, auto/sep %.2f\n",
                    Median(sep.loadCpu), Median(aut.loadCpu), Median(aut.loadCpu) / Median(sep.loadCpu));
        std::printf("  of it in the program (user): separator %.4f s, auto %.4f s, auto/sep %.2f\n",
                    Median(sep.loadUser), Median(aut.loadUser), Median(aut.loadUser) / Median(sep.loadUser));
        std::printf("bytes a line beside its text: separator %lld, auto %lld\n", sep.perLine, aut.perLine);
        return 0;
    }
    std::string fileList;
    for (const auto& p : paths) fileList += " '" + p + "'";
    const auto grep = [&](const char* text) {
        const std::string cmd = std::string("grep -c -F '") + text + "'" + fileList + " > " + folder + "/grep.out";
        return Median({TimeCommand(cmd), TimeCommand(cmd), TimeCommand(cmd)});
    };
    const double grepWord = grep("cac"), grepLevel = grep("ERRO"), grepLevelNext = grep("ERROR");

    std::printf("lines: %zu\n", aut.lines);
    std::printf("%-38s %12s %12s %8s\n", "", "separator", "auto", "auto/sep");
    const auto row = [](const char* what, double a, double b, const char* unit) {
        std::printf("%-38s %12.4f %12.4f %8.2f  %s\n", what, a, b, b / a, unit);
    };
    row("load (median)", Median(sep.load), Median(aut.load), "s");
    std::printf("%-38s %12.2f %12.2f\n", "load (GB/s)", gb / Median(sep.load), gb / Median(aut.load));
    row("load processor time (median)", Median(sep.loadCpu), Median(aut.loadCpu), "s");
    row("  of it in the program (user)", Median(sep.loadUser), Median(aut.loadUser), "s");
    std::printf("%-38s %12lld %12lld\n", "bytes a line beside its text", sep.perLine, aut.perLine);
    row("cell texts of a 60-row page (median)", Median(sep.page) * 1e3, Median(aut.page) * 1e3, "ms");
    row("hiding rule 'cac' (median)", Median(sep.keyWord), Median(aut.keyWord), "s");
    row("hiding rule 'ERRO' (median)", Median(sep.keyLevel), Median(aut.keyLevel), "s");
    row("  then 'ERROR' (median)", Median(sep.keyLevelNext), Median(aut.keyLevelNext), "s");
    row("arrange by level (median)", Median(sep.byLevel), Median(aut.byLevel), "s");
    std::printf("grep -c -F cac: %.3f s, ERRO: %.3f s, ERROR: %.3f s\n", grepWord, grepLevel, grepLevelNext);
    std::printf("hiding rule / grep -c -F:  cac  separator %.2f  auto %.2f;  ERRO  separator %.2f  auto %.2f;"
                "  ERROR  separator %.2f  auto %.2f\n",
                Median(sep.keyWord) / grepWord, Median(aut.keyWord) / grepWord, Median(sep.keyLevel) / grepLevel,
                Median(aut.keyLevel) / grepLevel, Median(sep.keyLevelNext) / grepLevelNext,
                Median(aut.keyLevelNext) / grepLevelNext);
    std::printf("arrange by Level: %.0f M lines a second\n", static_cast<double>(aut.lines) / Median(aut.byLevel) / 1e6);
    return 0;
}
