// Scenarios a user lives through on a large set of logs: load them, arrange them, apply rules,
// search, type into a hiding rule, hide and show, switch filter mode, follow a file that grows,
// arrange by the level column and by the message, close; timed as medians of several runs,
// beside reference tools on the same files.
//
//   line_table_bench [--mb N] [--files K] [--runs R] [--folder DIR] [--no-reference]

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "table/TimeHistogram.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

// Forgets the peak resident set so far, so that the next reading tells the peak of what follows
// (Linux); false when the system does not allow it.
bool ResetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

double TimeCommand(const std::string& cmd) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    return Now() - t0;
}

// The text of a rule after a keystroke.
constexpr const char16_t* kTyped = u"cac";

struct Rules {
    std::vector<std::unique_ptr<THighlighting>> owned;
    std::vector<THighlighting*> list;
    Rules() : Rules({{u"ERROR", 1}, {u"timeout", 2}, {u"WARN", 1}, {u"cache", 0}}) {}
    // Rules of these texts, each with a requested state (1 mark, 2 hide, else none).
    explicit Rules(const std::vector<std::pair<const char16_t*, int>>& rules) {
        for (const auto& [text, state] : rules) {
            owned.push_back(std::make_unique<THighlighting>(u"\"" + UString(text) + u"\"", u"0000FF"));
            owned.back()->ChangeState(state);
            list.push_back(owned.back().get());
        }
    }
    // What the main window does before the table applies the rules.
    void Settle() {
        bool sort = true;
        SettleRules(list, sort);
    }
    // A keystroke in the first rule: its text becomes aText and the table applies the rules;
    // the seconds that took.
    double Type(TLineTable& aTable, const char16_t* aText) {
        owned[0]->SetText(aText);
        Settle();
        const double t0 = Now();
        aTable.UpdateHighlighting(list, true);
        return Now() - t0;
    }
};

// Rules and search on a table whose configuration finds them in the line as written or column by
// column: a keystroke in a hiding rule ("ca" to "cac"), the search, and a hiding rule whose text
// spans two fields (level and component). Medians of aRepeats.
struct FindTimes {
    double keystroke = 0, search = 0, across = 0;
    size_t acrossHidden = 0;
};

FindTimes TimeFinding(const std::string& aIniPath, bool aFindInLine, const std::vector<std::string>& paths,
                      int aRepeats) {
    std::ofstream(aIniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\nFindInLine=" << (aFindInLine ? 1 : 0) << "\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(aIniPath));
    Loaded l = Load(ini, paths);
    TLineTable& t = *l.table;
    t.MoveColumn(3, 1);
    t.SetSortColCount(1);
    std::vector<double> keystroke, search, across;
    Rules typing(std::vector<std::pair<const char16_t*, int>>{{u"ca", 2}});
    typing.Settle();
    t.UpdateHighlighting(typing.list, true);
    FindTimes times;
    for (int k = 0; k < aRepeats; ++k) {
        keystroke.push_back(typing.Type(t, kTyped));
        typing.Type(t, u"ca");

        std::vector<TLine*> found;
        double t0 = Now();
        t.Search(FromUtf8(kSearchText), found);
        search.push_back(Now() - t0);

        Rules phrase(std::vector<std::pair<const char16_t*, int>>{{u"WARN\tcache", 2}});
        phrase.Settle();
        t0 = Now();
        t.UpdateHighlighting(phrase.list, true);
        across.push_back(Now() - t0);
        times.acrossHidden = t.LineCount() - t.VisibleLines();
        t.UpdateHighlighting(typing.list, true);
    }
    times.keystroke = Median(keystroke);
    times.search = Median(search);
    times.across = Median(across);
    return times;
}

// The time strip on a table with a time column: a keystroke in a hiding rule (as above) and the
// strip's counts after it, sorted by the time column and arranged by the level column, beside a
// count that looks each line and its time up on its own (the reference). Medians of aRepeats.
struct StripTimes {
    double keystroke = 0, byTime = 0, byLevel = 0, reference = 0;
    size_t lines = 0, shown = 0, bars = 0;
    std::string arranged;
};

StripTimes TimeStrip(const std::string& aIniPath, const std::vector<std::string>& paths, int aRepeats) {
    std::ofstream(aIniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\nTimeColumn=Time\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(aIniPath));
    Loaded l = Load(ini, paths);
    TLineTable& t = *l.table;
    t.SetSortColCount(1);  // the time column leads
    Rules typing(std::vector<std::pair<const char16_t*, int>>{{u"ca", 2}, {u"ERROR", 1}, {u"WARN", 1}});
    typing.Settle();
    t.UpdateHighlighting(typing.list, true);
    const std::vector<const THighlighting*> counted(typing.list.begin(), typing.list.end());
    std::vector<double> keystroke, byTime, byLevel, reference;
    StripTimes times;
    for (int k = 0; k < aRepeats; ++k) {
        keystroke.push_back(typing.Type(t, kTyped));
        TTimeHistogram h;
        double t0 = Now();
        h.Count(t, counted, 200);
        byTime.push_back(Now() - t0);
        times.bars = h.Bars();
        // The reference: each shown line and its time looked up on its own, its bar found from
        // its time, on one thread.
        t0 = Now();
        std::vector<uint64_t> bars(h.Bars() + 2, 0);
        for (size_t i = 0; i < t.VisibleLines(); ++i)
            ++bars[static_cast<size_t>(h.BarOf(t.TimeOf(t.Entry(i))) + 1)];
        reference.push_back(Now() - t0);
        if (bars[1] != h.Total(0)) std::fprintf(stderr, "the reference count differs\n");
        typing.Type(t, u"ca");
    }
    times.shown = t.VisibleLines();
    times.lines = t.LineCount();
    // Arranged by the level column: the range is read from every line, not at the ends.
    t.MoveColumn(5, 1);
    t.RefreshLines();
    times.arranged = ToUtf8(t.Columns()[1].Header());
    for (int k = 0; k < aRepeats; ++k) {
        TTimeHistogram h;
        const double t0 = Now();
        h.Count(t, counted, 200);
        byLevel.push_back(Now() - t0);
    }
    times.keystroke = Median(keystroke);
    times.byTime = Median(byTime);
    times.byLevel = Median(byLevel);
    times.reference = Median(reference);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    CorpusSpec spec;
    spec.folder = "/tmp/mirvan-bench-corpus";
    int runs = 3;
    bool reference = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) spec.totalBytes = std::stoull(argv[++i]) << 20;
        else if (a == "--files" && i + 1 < argc) spec.files = std::stoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else if (a == "--folder" && i + 1 < argc) spec.folder = argv[++i];
        else if (a == "--no-reference") reference = false;
        else {
            std::fprintf(stderr, "usage: %s [--mb N] [--files K] [--runs R] [--folder DIR] [--no-reference]\n", argv[0]);
            return 2;
        }
    }
    spec.folder += "-" + std::to_string(spec.totalBytes >> 20) + "mb-" + std::to_string(spec.files);
    std::printf("corpus: %d files, %llu MB in %s\n", spec.files, static_cast<unsigned long long>(spec.totalBytes >> 20),
                spec.folder.c_str());
    const double g0 = Now();
    const auto paths = MakeCorpus(spec);
    std::printf("  (made or found in %.1f s)\n", Now() - g0);
    uint64_t bytes = 0;
    for (const auto& p : paths) bytes += std::filesystem::file_size(p);
    std::string fileList;
    for (const auto& p : paths) fileList += " '" + p + "'";

    const std::string iniPath = spec.folder + "/bench.ini";
    std::ofstream(iniPath) << "[LineView]\nColumnCount=6\nSeparator=\\09\n";
    TIniFileIo ini;
    ini.Load(FromUtf8(iniPath));
    std::printf("collation: '%s'\n", TCollator::User().LocaleName().c_str());

    // A small file beside the corpus that grows while it is followed: it starts with the first
    // lines of the first corpus file; 1,000 lines of the last file's end come at the end of the
    // order, 1,000 of the first file's middle go into its middle.
    const std::string followPath = spec.folder + "/follow.log";
    std::string followStart, followEnd, followMiddle;
    {
        std::ifstream first(paths.front(), std::ios::binary), last(paths.back(), std::ios::binary);
        const std::string a((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
        const std::string z((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
        const auto linesFrom = [](const std::string& text, size_t from, size_t count) {
            size_t b = from == 0 ? 0 : text.find('\n', from) + 1, e = b;
            for (size_t k = 0; k < count && e < text.size(); ++k) e = text.find('\n', e) + 1;
            return text.substr(b, e - b);
        };
        followStart = linesFrom(a, 0, 1000);
        followMiddle = linesFrom(a, a.size() / 2, 1000);
        size_t from = z.size();
        for (int k = 0; k <= 1000 && from > 0; ++k) from = z.rfind('\n', from - 1);
        followEnd = linesFrom(z, from == std::string::npos ? 0 : from, 1000);
    }
    std::vector<std::string> loadedPaths = paths;
    loadedPaths.push_back(followPath);

    // Warm the page cache, then measure.
    TimeCommand("cat" + fileList + " > /dev/null");
    std::vector<double> load, sort1, sort3, rulesOriginal, rulesFilter, applyOnly, search;
    std::vector<double> keystroke, hide, show, filterOn, filterOff, sortLevel, sortMessage, close, followFirst,
        followAtEnd, followInMiddle;
    size_t lines = 0, hits = 0;
    long long perLine = 0, peakPerLine = -1, messagePeakPerLine = -1;
    for (int run = 0; run < runs; ++run) {
        std::ofstream(followPath, std::ios::binary | std::ios::trunc) << followStart;
        const long long before = ResidentBytes();
        double t0 = Now();
        Loaded l = Load(ini, loadedPaths);
        load.push_back(Now() - t0);
        TLineTable& t = *l.table;
        lines = t.LineCount();
        if (run == 0) perLine = (ResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines);

        t.MoveColumn(3, 1);  // the time stamp leads the key
        t0 = Now();
        t.SetSortColCount(1);
        sort1.push_back(Now() - t0);
        t.MoveColumn(1, 3);
        t0 = Now();
        t.SetSortColCount(3);
        sort3.push_back(Now() - t0);

        std::vector<TLine*> found;
        t0 = Now();
        t.Search(FromUtf8(kSearchText), found);
        search.push_back(Now() - t0);
        hits = found.size();

        Rules rules;
        rules.Settle();
        t0 = Now();
        t.UpdateHighlighting(rules.list, true);
        rulesOriginal.push_back(Now() - t0);
        rules.Settle();
        t0 = Now();
        t.UpdateHighlighting(rules.list, false);
        applyOnly.push_back(Now() - t0);
        t.SetFilterMode(true);
        rules.Settle();
        t0 = Now();
        t.UpdateHighlighting(rules.list, true);
        rulesFilter.push_back(Now() - t0);

        // Interactive steps with the time stamp leading at depth 1, as a user works.
        t.SetFilterMode(false);
        t.MoveColumn(3, 1);
        t.SetSortColCount(1);
        // Typing into the only rule, set to hide: each keystroke applies it anew, and "cac"
        // hides fewer lines than "ca".
        Rules typing(std::vector<std::pair<const char16_t*, int>>{{u"ca", 2}});
        typing.Settle();
        t.UpdateHighlighting(typing.list, true);
        for (int k = 0; k < 3; ++k) {
            typing.owned[0]->SetText(kTyped);
            typing.Settle();
            t0 = Now();
            t.UpdateHighlighting(typing.list, true);
            keystroke.push_back(Now() - t0);
            typing.owned[0]->SetText(u"ca");
            typing.Settle();
            t.UpdateHighlighting(typing.list, true);
        }
        // One marked rule hidden and shown again, then filter mode on and off.
        Rules marking(std::vector<std::pair<const char16_t*, int>>{{u"WARN", 1}});
        marking.Settle();
        t.UpdateHighlighting(marking.list, false);
        marking.owned[0]->ChangeState(2);
        bool sort = false;
        const auto hiding = SettleRules(marking.list, sort);
        t0 = Now();
        t.UpdateHighlighting(hiding, sort);
        hide.push_back(Now() - t0);
        marking.owned[0]->ChangeState(1);
        sort = false;
        const auto showing = SettleRules(marking.list, sort);
        t0 = Now();
        t.UpdateHighlighting(showing, sort);
        show.push_back(Now() - t0);
        marking.Settle();
        t0 = Now();
        t.SetFilterMode(true);
        t.UpdateHighlighting(marking.list, true);
        filterOn.push_back(Now() - t0);
        marking.Settle();
        t0 = Now();
        t.SetFilterMode(false);
        t.UpdateHighlighting(marking.list, true);
        filterOff.push_back(Now() - t0);

        // Lines written to the followed file: read, given their rules and merged into the order.
        const auto follow = [&](const std::string& aText) {
            std::ofstream(followPath, std::ios::binary | std::ios::app) << aText;
            const double f0 = Now();
            TAppendedLines added;
            if (t.ReadAppended(*l.files.back(), added) != TFollowStatus::Appended) std::fprintf(stderr, "nothing appended\n");
            t.Append(*l.files.back(), std::move(added));
            return Now() - f0;
        };
        // The first addition makes room in the lists for more; the next ones find it.
        followFirst.push_back(follow(followEnd));
        followAtEnd.push_back(follow(followEnd));
        followInMiddle.push_back(follow(followMiddle));

        // The level column (a few distinct values, ties down to the line id) dragged to the front.
        t.MoveColumn(1, 3);
        t.MoveColumn(4, 1);
        const bool peakKnown = ResetPeakResident();
        t0 = Now();
        t.RefreshLines();
        sortLevel.push_back(Now() - t0);
        if (run == 0 && peakKnown)
            peakPerLine = (PeakResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines);

        // The message (free text, the last column) dragged to the front.
        t.MoveColumn(6, 1);
        const bool messagePeakKnown = ResetPeakResident();
        t0 = Now();
        t.RefreshLines();
        sortMessage.push_back(Now() - t0);
        if (run == 0 && messagePeakKnown)
            messagePeakPerLine =
                (PeakResidentBytes() - before - static_cast<long long>(bytes)) / static_cast<long long>(lines);

        // Closing frees every line.
        t0 = Now();
        l.table.reset();
        close.push_back(Now() - t0);
    }

    const double mb = static_cast<double>(bytes) / 1e6;
    const double tLoad = Median(load), tSort1 = Median(sort1), tSort3 = Median(sort3), tSearch = Median(search);
    std::printf("\n%zu lines, %.0f MB (%.1f bytes a line); medians of %d runs\n", lines, mb,
                static_cast<double>(bytes) / static_cast<double>(lines), runs);
    std::printf("load (LoadFile each, Complete at depth -1)   %7.3f s  %7.0f MB/s  %6.2f M lines/s\n", tLoad,
                mb / tLoad, static_cast<double>(lines) / tLoad / 1e6);
    std::printf("arrange depth 1, time stamp first            %7.3f s\n", tSort1);
    std::printf("arrange depth 3, configured order            %7.3f s\n", tSort3);
    std::printf("4 rules, original mode (with arranging)      %7.3f s  %7.0f MB/s\n", Median(rulesOriginal), mb / Median(rulesOriginal));
    std::printf("4 rules, filter mode (with arranging)        %7.3f s  %7.0f MB/s\n", Median(rulesFilter), mb / Median(rulesFilter));
    std::printf("4 rules applied without arranging            %7.3f s  %7.0f MB/s\n", Median(applyOnly), mb / Median(applyOnly));
    std::printf("search '%s' (%zu hits)          %7.3f s  %7.0f MB/s\n", kSearchText, hits, tSearch, mb / tSearch);
    std::printf("keystroke 'ca' to 'cac' in the only rule, hiding %.3f s\n", Median(keystroke));
    std::printf("hide the lines of a marked rule              %7.3f s\n", Median(hide));
    std::printf("show them again                              %7.3f s\n", Median(show));
    std::printf("filter mode on                               %7.3f s\n", Median(filterOn));
    std::printf("filter mode off                              %7.3f s\n", Median(filterOff));
    std::printf("follow: 1,000 lines added, first time        %7.3f s\n", Median(followFirst));
    std::printf("follow: 1,000 lines added, end of the order  %7.3f s\n", Median(followAtEnd));
    std::printf("follow: 1,000 lines added, middle of order   %7.3f s\n", Median(followInMiddle));
    std::printf("arrange depth 1, level column first          %7.3f s\n", Median(sortLevel));
    std::printf("arrange depth 1, message column first        %7.3f s\n", Median(sortMessage));
    std::printf("close (free the table)                       %7.3f s\n", Median(close));
    std::printf("resident per line beside the file bytes      %7lld bytes\n", perLine);
    std::printf("peak per line beside the file bytes, arranging by level %lld bytes\n", peakPerLine);
    std::printf("peak per line beside the file bytes, arranging by message %lld bytes\n", messagePeakPerLine);
    std::printf("peak resident                                %7.0f MB\n", static_cast<double>(PeakResidentBytes()) / 1e6);

    // The same rules and search found in the line as written, each configuration on a table of
    // its own, in turn.
    {
        std::vector<FindTimes> columnRuns, lineRuns;
        for (int run = 0; run < runs; ++run) {
            columnRuns.push_back(TimeFinding(spec.folder + "/bench-columns.ini", false, paths, 3));
            lineRuns.push_back(TimeFinding(spec.folder + "/bench-in-line.ini", true, paths, 3));
        }
        // Medians over the runs of each run's medians.
        const auto median = [](const std::vector<FindTimes>& all) {
            std::vector<double> k, s, a;
            for (const FindTimes& f : all) {
                k.push_back(f.keystroke);
                s.push_back(f.search);
                a.push_back(f.across);
            }
            FindTimes m = all.front();
            m.keystroke = Median(k);
            m.search = Median(s);
            m.across = Median(a);
            return m;
        };
        const FindTimes inColumns = median(columnRuns), inLine = median(lineRuns);
        std::printf("\nrules and search in the line as written (FindInLine=1) beside column by column (0)\n");
        std::printf("keystroke 'ca' to 'cac', hiding         0: %7.3f s   1: %7.3f s   1/0 %5.2f\n", inColumns.keystroke,
                    inLine.keystroke, inLine.keystroke / inColumns.keystroke);
        std::printf("search '%s'                0: %7.3f s   1: %7.3f s   1/0 %5.2f\n", kSearchText, inColumns.search,
                    inLine.search, inLine.search / inColumns.search);
        std::printf("hiding rule 'WARN<TAB>cache'            0: %7.3f s   1: %7.3f s   (%zu and %zu lines hidden)\n",
                    inColumns.across, inLine.across, inColumns.acrossHidden, inLine.acrossHidden);
    }

    // The time strip, on a table of its own with a time column.
    {
        std::vector<StripTimes> all;
        for (int run = 0; run < runs; ++run) all.push_back(TimeStrip(spec.folder + "/bench-time.ini", paths, 3));
        std::vector<double> k, s, a, r;
        for (const StripTimes& f : all) {
            k.push_back(f.keystroke);
            s.push_back(f.byTime);
            a.push_back(f.byLevel);
            r.push_back(f.reference);
        }
        const StripTimes& f = all.front();
        std::printf("\ntime strip (TimeColumn=Time, %zu lines, %zu shown, %zu bars, rules 'cac' hiding, ERROR, WARN)\n",
                    f.lines, f.shown, f.bars);
        std::printf("keystroke 'ca' to 'cac', hiding, by time      %7.3f s\n", Median(k));
        std::printf("strip counts after it, sorted by time        %7.3f s  %6.1f ns a line\n", Median(s),
                    Median(s) * 1e9 / static_cast<double>(f.shown));
        std::printf("strip counts, arranged by column '%s'  %7.3f s  %6.1f ns a line\n", f.arranged.c_str(), Median(a),
                    Median(a) * 1e9 / static_cast<double>(f.shown));
        std::printf("reference: a lookup per line, one thread     %7.3f s\n", Median(r));
        std::printf("strip counts sorted by time / reference      %7.3f\n", Median(s) / Median(r));
    }

    if (reference) {
        const double tCat = Median({TimeCommand("cat" + fileList + " > /dev/null"),
                                    TimeCommand("cat" + fileList + " > /dev/null"),
                                    TimeCommand("cat" + fileList + " > /dev/null")});
        // Not to /dev/null: grep stops at the first match when nobody reads its output.
        const std::string grep = "grep -c -F '" + std::string(kSearchText) + "'" + fileList + " > " + spec.folder + "/grep.out";
        const double tGrep = Median({TimeCommand(grep), TimeCommand(grep), TimeCommand(grep)});
        const std::string grepTyped = "grep -c -F '" + ToUtf8(kTyped) + "'" + fileList + " > " + spec.folder + "/grep.out";
        const double tGrepTyped = Median({TimeCommand(grepTyped), TimeCommand(grepTyped), TimeCommand(grepTyped)});
        const char* lc = std::getenv("LC_ALL");
        const std::string sortCmd = "sort -s -f -t \"$(printf '\\t')\" -k1,1 --parallel=2" + fileList + " > /dev/null";
        const double tSort = TimeCommand(sortCmd);
        const std::string sortLevelCmd = "sort -f -t \"$(printf '\\t')\" -k2,2 --parallel=2" + fileList + " > /dev/null";
        const double tSortLevel = TimeCommand(sortLevelCmd);
        const std::string sortMessageCmd = "sort -f -t \"$(printf '\\t')\" -k4 --parallel=2" + fileList + " > /dev/null";
        const double tSortMessage = TimeCommand(sortMessageCmd);
        std::printf("\nreferences (LC_ALL=%s)\n", lc ? lc : "");
        std::printf("cat > /dev/null                              %7.3f s  %7.0f MB/s\n", tCat, mb / tCat);
        std::printf("grep -c -F                                   %7.3f s  %7.0f MB/s\n", tGrep, mb / tGrep);
        std::printf("grep -c -F cac                               %7.3f s  %7.0f MB/s\n", tGrepTyped, mb / tGrepTyped);
        std::printf("sort -s -f -t TAB -k1,1 --parallel=2         %7.3f s\n", tSort);
        std::printf("sort -f -t TAB -k2,2 --parallel=2 (level)    %7.3f s\n", tSortLevel);
        std::printf("sort -f -t TAB -k4 --parallel=2 (message)    %7.3f s\n", tSortMessage);
        std::printf("\nratios Mirvan / reference\n");
        std::printf("load / cat                                   %7.2f\n", tLoad / tCat);
        std::printf("arrange depth 1 / sort                       %7.3f\n", tSort1 / tSort);
        std::printf("search / grep                                %7.2f\n", tSearch / tGrep);
        std::printf("keystroke in a hiding rule / grep -c -F cac  %7.2f\n", Median(keystroke) / tGrepTyped);
        std::printf("arrange by level / sort -k2,2                %7.3f\n", Median(sortLevel) / tSortLevel);
        std::printf("arrange by message / sort -k4                %7.3f\n", Median(sortMessage) / tSortMessage);
    }
    return 0;
}
