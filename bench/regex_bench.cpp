// Rules and search by regular expression and without case on a large set of logs, beside grep
// on the same files in the same run: four regular-expression rules applied together, one
// regular-expression search, a rule and a search without case, and a keystroke in a hiding
// regular-expression rule. Rules and search find in the line as written (FindInLine=1), as grep
// does; then the four rules once more in column mode (FindInLine=0: a pattern matches inside one
// column's text). Medians of several runs. --only-rules times the four rules in both modes alone
// (for profiling), without grep.
//
//   regex_bench [--mb N] [--files K] [--runs R] [--folder DIR] [--only-rules]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Corpus.h"
#include "LoadedTable.h"
#include "model/Highlighting.h"
#include "table/LineTable.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

// Gives the wall time of one shell command in seconds, starting the shell included. The call
// returns a wait status with the exit code in its high byte: grep's 1 for no match arrives as 256
// and passes, its 2 for an error as 512 and is reported. The time is returned either way.
double TimeCommand(const std::string& cmd) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) > 256) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    return Now() - t0;
}

struct Rule {
    const char16_t* text;
    TMatchOptions options;
    // Handed to ChangeState: 1 marks the matching lines, 2 hides them.
    int state;
    // Pasted into a shell command as it stands, so the pattern carries its own single quotes;
    // without them the shell would take | and the brackets for itself. It stays empty for a rule
    // that is not timed against grep.
    const char* grep;  // the same as grep's options and pattern
};

// Builds the rule objects and keeps them alive for the table. The list holds bare pointers into
// owned, in the same order; each rule has its own allocation, so the pointers stay good while the
// vectors grow. A Rules must outlive the UpdateHighlighting call that gets its list.
struct Rules {
    std::vector<std::unique_ptr<THighlighting>> owned;
    std::vector<THighlighting*> list;
    explicit Rules(const std::vector<Rule>& aRules) {
        for (const Rule& r : aRules) {
            // The constructor gets the pattern inside double quotes, whereas SetText in main gets
            // it bare.
            owned.push_back(std::make_unique<THighlighting>(u"\"" + UString(r.text) + u"\"", u"0000FF"));
            owned.back()->SetOptions(r.options);
            owned.back()->ChangeState(r.state);
            list.push_back(owned.back().get());
        }
    }
    // Called before each UpdateHighlighting, and again after a rule's text changes. The sort flag
    // is dropped here, as the callers pass true themselves.
    void Settle() {
        bool sort = true;
        SettleRules(list, sort);
    }
};

// The first flag makes case count, the second makes the text a regular expression, as the grep
// options beside the rules show: {false, true} goes with -E -i, {false, false} with -F -i.
constexpr TMatchOptions kRegex{true, true};
constexpr TMatchOptions kNoCase{false, false};

} // namespace

int main(int argc, char** argv) {
    CorpusSpec spec;
    spec.folder = "/tmp/mirvan-bench-corpus";
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) spec.totalBytes = std::stoull(argv[++i]) << 20;
        else if (a == "--files" && i + 1 < argc) spec.files = std::stoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else if (a == "--folder" && i + 1 < argc) spec.folder = argv[++i];
        else if (a == "--only-rules") only = "rules";
        else {
            // Also reached when an option that needs a value comes last on the command line.
            std::fprintf(stderr, "usage: %s [--mb N] [--files K] [--runs R] [--folder DIR] [--only-rules]\n", argv[0]);
            return 2;
        }
    }
    // Size and file count become part of the folder name, also after --folder, so corpora of
    // different shape stay apart: --mb 100 --files 4 gives a name ending in -100mb-4.
    spec.folder += "-" + std::to_string(spec.totalBytes >> 20) + "mb-" + std::to_string(spec.files);
    const auto paths = MakeCorpus(spec);
    uint64_t bytes = 0;
    std::string fileList;
    for (const auto& p : paths) {
        bytes += std::filesystem::file_size(p);
        fileList += " '" + p + "'";
    }
    const double mb = static_cast<double>(bytes) / (1 << 20);
    std::printf("corpus: %d files, %.0f MB in %s\n", spec.files, mb, spec.folder.c_str());

    const std::string iniPath = spec.folder + "/regex.ini";
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before Load reads it.
    std::ofstream(iniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\nFindInLine=1\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(iniPath));
    Loaded l = Load(ini, paths);
    TLineTable& t = *l.table;
    t.SetSortColCount(0);

    const std::vector<Rule> four = {{u"ERROR|FATAL", kRegex, 1, "-E 'ERROR|FATAL'"},
                                    {u"timeout after [a-z]+", kRegex, 1, "-E 'timeout after [a-z]+'"},
                                    {u"user [a-z]+ (login|accepted)", kRegex, 1, "-E 'user [a-z]+ (login|accepted)'"},
                                    {u"SESSION", {false, true}, 1, "-E -i 'SESSION'"}};
    const Rule search = {u"checksum mis[a-z]+", kRegex, 0, "-E 'checksum mis[a-z]+'"};
    const Rule noCase = {u"Checksum MISMATCH", kNoCase, 0, "-F -i 'Checksum MISMATCH'"};
    const Rule typed = {u"ca[a-z]he", kRegex, 2, "-E 'ca[a-z]he'"};

    std::vector<double> cFour, tFour, tSearch, tNoCaseRule, tNoCaseSearch, tKey;
    std::vector<TLine*> hits;
    for (int run = 0; run < runs; ++run) {
        Rules rules(four);
        rules.Settle();
        double t0 = Now();
        const double c0 = CpuNow();
        t.UpdateHighlighting(rules.list, true);
        tFour.push_back(Now() - t0);
        cFour.push_back(CpuNow() - c0);
        // The later vectors stay empty with --only-rules, which is why main must return before it
        // takes their medians.
        if (only == "rules") continue;

        t0 = Now();
        t.Search(search.text, hits, search.options);
        tSearch.push_back(Now() - t0);

        Rules one({noCase});
        one.Settle();
        t0 = Now();
        t.UpdateHighlighting(one.list, true);
        tNoCaseRule.push_back(Now() - t0);
        t0 = Now();
        t.Search(noCase.text, hits, noCase.options);
        tNoCaseSearch.push_back(Now() - t0);

        // A hiding rule "ca[a-z]h" becomes "ca[a-z]he".
        Rules typing({{u"ca[a-z]h", kRegex, 2, ""}});
        typing.Settle();
        // Untimed: it sets the state before the keystroke, so that the timed call below measures
        // only the change to the longer pattern. A line with "cathode" matches the first pattern
        // but not the second, so it was hidden and has to come back.
        t.UpdateHighlighting(typing.list, true);
        typing.owned[0]->SetText(typed.text);
        typing.Settle();
        t0 = Now();
        t.UpdateHighlighting(typing.list, true);
        tKey.push_back(Now() - t0);
    }

    const size_t lineCount = t.LineCount();
    // The first table goes before the second load, because assigning to l would free it only after
    // Load had built the new one, with both in memory at once. From here t refers to a destroyed
    // table, so the line count is taken above and the code below goes through l.table.
    l.table.reset();
    l.files.clear();
    l.types.reset();

    // The same rules in column mode.
    const std::string columnsPath = spec.folder + "/regex-columns.ini";
    std::ofstream(columnsPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\nFindInLine=0\n";
    TIniFileIo columnsIni;
    columnsIni.Load(FromUtf8(columnsPath));
    l = Load(columnsIni, paths);
    l.table->SetSortColCount(0);
    std::vector<double> tColumns, cColumns;
    for (int run = 0; run < runs; ++run) {
        Rules rules(four);
        rules.Settle();
        const double t0 = Now();
        const double c0 = CpuNow();
        l.table->UpdateHighlighting(rules.list, true);
        tColumns.push_back(Now() - t0);
        cColumns.push_back(CpuNow() - c0);
    }
    const double columns = Median(tColumns);
    std::printf("processor time: 4 regex rules together %.3f s, in column mode %.3f s\n", Median(cFour),
                Median(cColumns));
    if (only == "rules") {
        std::printf("4 regex rules together %7.3f s, in column mode %7.3f s\n", Median(tFour), columns);
        return 0;
    }
    // Not to /dev/null: grep stops at the first match when nobody reads its output.
    const auto grep = [&](const char* aArgs) {
        const std::string cmd = std::string("grep -c ") + aArgs + fileList + " > " + spec.folder + "/grep.out";
        // Three runs, whatever --runs says.
        return Median({TimeCommand(cmd), TimeCommand(cmd), TimeCommand(cmd)});
    };
    double gFour = 0;
    // grep makes one pass over the files for each rule, while the table applies all four in one
    // call; the ratio sets that call against the sum.
    for (const Rule& r : four) gFour += grep(r.grep);
    const double gSearch = grep(search.grep), gNoCase = grep(noCase.grep), gKey = grep(typed.grep);
    // Ratios are table time over grep time: 0.5 s against 2.0 s prints 0.25, and below 1 the table
    // is faster. MB/s counts the whole corpus for each step, so 1,000 MB in 0.5 s prints 2000.
    const double four1 = Median(tFour), search1 = Median(tSearch), noCaseRule = Median(tNoCaseRule),
                 noCaseSearch = Median(tNoCaseSearch), key = Median(tKey);
    std::printf("\n%zu lines, %d runs (medians)\n", lineCount, runs);
    std::printf("4 regex rules together         %7.3f s  %7.0f MB/s   sum of 4 grep -E -c  %7.3f s   ratio %5.2f\n",
                four1, mb / four1, gFour, four1 / gFour);
    std::printf("4 regex rules, column mode     %7.3f s  %7.0f MB/s   sum of 4 grep -E -c  %7.3f s   ratio %5.2f\n",
                columns, mb / columns, gFour, columns / gFour);
    std::printf("regex search                   %7.3f s  %7.0f MB/s   grep -E -c           %7.3f s   ratio %5.2f\n",
                search1, mb / search1, gSearch, search1 / gSearch);
    std::printf("rule without case              %7.3f s  %7.0f MB/s   grep -c -F -i        %7.3f s   ratio %5.2f\n",
                noCaseRule, mb / noCaseRule, gNoCase, noCaseRule / gNoCase);
    std::printf("search without case            %7.3f s  %7.0f MB/s   grep -c -F -i        %7.3f s   ratio %5.2f\n",
                noCaseSearch, mb / noCaseSearch, gNoCase, noCaseSearch / gNoCase);
    std::printf("keystroke, hiding regex rule   %7.3f s  %7.0f MB/s   grep -E -c           %7.3f s   ratio %5.2f\n",
                key, mb / key, gKey, key / gKey);
    return 0;
}
