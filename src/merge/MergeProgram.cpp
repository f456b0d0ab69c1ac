/*
 * Runs the command line merge from arguments to exit status. ParseOptions fills Options or ends
 * the run; Merge then loads the configuration, arranges the table's columns, adds the files,
 * applies the rules and prints one kind of result: counts, a histogram, search hits or the view,
 * which may go on into following. The steps build on each other, since the table needs the
 * configuration, TOpenLogs needs the table, and the output needs the rules applied. RunMerge wraps
 * it all to turn a lack of memory into a message and a status.
 */
#include "merge/MergeProgram.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "merge/MergeFollow.h"
#include "merge/MergeHistogram.h"
#include "settings/ProgramStart.h"
#include "logs/OpenLogs.h"
#include "table/LineTable.h"
#include "table/ViewWriter.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/BigMemory.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"
#include "util/MsgExceptions.h"

namespace mirvan {

namespace {

// Repeats values that are set in code: the sort depth of 3 in Options, the 200 buckets of the
// histogram and the exit statuses. Change them together.
const char kUsage[] =
    "Usage: mirvan-merge [+Cfg:FILE] [options] FILE|FOLDER...\n"
    "Shows the lines of the log files merged into one view, as Mirvan does. A folder adds\n"
    "its files that pass the configuration's file filter (a compressed file by its name\n"
    "without .gz, .bz2, .xz or .zst); gzip, bzip2, xz and zstd files are read as their text.\n"
    "\n"
    "  +Cfg:FILE          configuration file, absolute or relative to the program's folder\n"
    "                     (default: Mirvan.ini beside the program)\n"
    "  --sort N           sort depth: the first N view columns form the key (default 3)\n"
    "  --order IDS        view column order after the row numbers, as comma-separated column\n"
    "                     ids (1 file id, 2 line number, 3 and on the fields, the one after\n"
    "                     the last field the time column); ids left out follow in their\n"
    "                     configured order\n"
    "  --rule TEXT        a highlighting rule that only counts (repeatable)\n"
    "  --mark TEXT        a rule that marks the lines containing TEXT (repeatable)\n"
    "  --hide TEXT        a rule that hides the lines containing TEXT (repeatable)\n"
    "  -i, --ignore-case  every --rule, --mark, --hide and --search text matches letters\n"
    "                     of either case\n"
    "  -E, --regex        every --rule, --mark, --hide and --search text is a regular\n"
    "                     expression (RE2 syntax); an invalid one is bad usage\n"
    "  --filter           filter mode: only lines that match a rule that does not hide\n"
    "  --columns          print a header row and the view columns, TAB-separated\n"
    "  --colour[=WHEN]    paint marked lines in their rule's colour: auto (on a terminal,\n"
    "                     the default of --colour), always or never\n"
    "  --search TEXT      print the hits of a search (file id and line number)\n"
    "  --counts           print the file table and the rules' counts instead of lines\n"
    "  --follow           after the view, print the lines appended to the files as they\n"
    "                     arrive (not sorted into the view), in the same form and through\n"
    "                     the same rules, until interrupted or the output is closed;\n"
    "                     a line is printed once its line end has arrived (the view\n"
    "                     leaves out a last line without one until then); a file that\n"
    "                     shrinks or is replaced is read from its start again\n"
    "  --histogram[=BUCKET]  print the number of shown lines per time bucket instead of\n"
    "                     the lines: a header row (Start, Total and each rule's text),\n"
    "                     then a row per bucket: its start, its lines and the lines of\n"
    "                     each rule, TAB-separated; BUCKET is a number and a unit, ms, s,\n"
    "                     m, h, d, w, mo or y (10s, 5m, 1h, 1d); by default the width\n"
    "                     that makes at most 200 buckets. Lines of stray times far from\n"
    "                     the others are counted in a row 'before' or 'after', lines\n"
    "                     without a time in a row 'no time'\n"
    "  --recursive        a folder adds the files of its sub-folders as well\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Without options each shown line is printed as its file id, a TAB and its text.\n"
    "Exit status: 0 success, 1 a file could not be read, or only in part (the others, and\n"
    "the lines read before the fault, are shown all the same; or, following, the output\n"
    "could not be written), 2 bad usage.\n";

void Print(std::FILE* f, const UString& s) {
    const std::string u = ToUtf8(s);
    std::fwrite(u.data(), 1, u.size(), f);
}

// The starting values are what the program does when an option isn't given.
struct Options {
    int sort = 3;
    // Tells a depth the user asked for, which is refused when out of range, from the default,
    // which is lowered to fit.
    bool sortGiven = false;
    std::vector<int> order;
    struct Rule {
        UString text;
        int state;  // 0 none, 1 mark, 2 hide
    };
    std::vector<Rule> rules;
    // One set of match options for all rules and the search, wherever -i and -E stand among the
    // arguments.
    TMatchOptions match;
    bool filter = false;
    bool columns = false;
    enum class Colour { Never, Auto, Always } colour = Colour::Never;
    bool search = false;
    UString searchText;
    bool counts = false;
    bool follow = false;
    bool histogram = false;
    UString histogramWidth;
    bool recursive = false;
    std::vector<UString> files;
};

// Takes digits only, so a sign, a blank or an empty text fails; TryStrToInt then refuses a number
// too large for 32 bits, such as 99999999999. On failure out keeps its value.
bool ParseInt(const UString& s, int& out) {
    int32_t v = 0;
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](UChar c) { return c >= u'0' && c <= u'9'; }) ||
        !TryStrToInt(s, v))
        return false;
    out = v;
    return true;
}

// Parses the options; returns -1 to go on, else an exit status.
int ParseOptions(const std::vector<UString>& args, Options& o, const TMergeStreams& io) {
    // Gives back the status for bad usage, so that a caller can report and return in one
    // statement.
    const auto usage = [&](const UString& message) {
        Print(io.err, u"mirvan-merge: " + message + u"\nTry 'mirvan-merge --help'.\n");
        return 2;
    };
    bool onlyFiles = false;
    // Starts at 1, as the first argument is the program's own name.
    for (size_t i = 1; i < args.size(); ++i) {
        const UString& a = args[i];
        // Moves i on past the value it takes. The next argument is taken whatever it looks like:
        // "--rule --mark" makes a rule with the text "--mark". It fails only when no argument
        // follows.
        const auto value = [&](UString& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // An empty argument and a lone "-" count as file names too, as does everything after "--".
        if (onlyFiles || a.empty() || a[0] != u'-' || a == u"-") {
            // Passed over here because ChooseConfigPath gets the same arguments and picks the
            // configuration from them. After "--" such an argument is a file name.
            if (!onlyFiles && a.compare(0, 5, kCfgPrefix) == 0) continue;
            o.files.push_back(a);
        } else if (a == u"--") {
            onlyFiles = true;
        } else if (a == u"--help") {
            // Ends the parsing at once: later arguments are not looked at, but a fault in an
            // earlier one has already been reported.
            std::fputs(kUsage, io.out);
            return 0;
        } else if (a == u"--version") {
            Print(io.out, UString(kProgramName) + u" mirvan-merge V" + Trim(kVersionText) + u"\n");
            return 0;
        } else if (a == u"--sort") {
            UString v;
            if (!value(v) || !ParseInt(v, o.sort)) return usage(u"--sort needs a number");
            o.sortGiven = true;
        } else if (a == u"--order") {
            UString v;
            if (!value(v)) return usage(u"--order needs a list of column ids");
            UString part;
            // The added comma lets the last id end like the others: "2,1" is read as "2,1,",
            // giving 2 and then 1. An empty part, as in "2,,1", fails in ParseInt.
            v.push_back(u',');
            for (UChar c : v) {
                if (c != u',') {
                    part.push_back(c);
                    continue;
                }
                int id = 0;
                if (!ParseInt(Trim(part), id)) return usage(u"unknown column id '" + part + u"' in --order");
                o.order.push_back(id);
                part.clear();
            }
        } else if (a == u"--rule" || a == u"--mark" || a == u"--hide") {
            UString v;
            if (!value(v)) return usage(a + u" needs a text");
            o.rules.push_back({v, a == u"--rule" ? 0 : (a == u"--mark" ? 1 : 2)});
        } else if (a == u"-i" || a == u"--ignore-case") {
            o.match.MatchCase = false;
        } else if (a == u"-E" || a == u"--regex") {
            o.match.Regex = true;
        } else if (a == u"--filter") {
            o.filter = true;
        } else if (a == u"--columns") {
            o.columns = true;
        } else if (a == u"--colour" || a == u"--color" || a == u"--colour=auto" || a == u"--color=auto") {
            // Each colour option overwrites the one before, so the last one given counts.
            o.colour = Options::Colour::Auto;
        } else if (a == u"--colour=always" || a == u"--color=always") {
            o.colour = Options::Colour::Always;
        } else if (a == u"--colour=never" || a == u"--color=never") {
            o.colour = Options::Colour::Never;
        } else if (a == u"--search") {
            if (!value(o.searchText)) return usage(u"--search needs a text");
            o.search = true;
        } else if (a == u"--counts") {
            o.counts = true;
        } else if (a == u"--follow") {
            o.follow = true;
        } else if (a == u"--histogram" || a.compare(0, 12, u"--histogram=") == 0) {
            // "--histogram=" is 12 characters long, so "--histogram=5m" gives "5m", while the bare
            // option and one with nothing after the sign both give an empty width. An empty width
            // is accepted, so the message below is only reached with text to show.
            if (!ParseHistogramOption(a.size() > 12 ? a.substr(12) : UString(), o.histogramWidth))
                return usage(u"unknown bucket '" + a.substr(12) + u"' in --histogram (such as 10s, 5m, 1h, 1d)");
            o.histogram = true;
        } else if (a == u"--recursive") {
            o.recursive = true;
        } else {
            return usage(u"unknown option '" + a + u"'");
        }
    }
    if (o.files.empty()) return usage(u"no log file given");
    // The patterns are tried only after all arguments are read, because -E or -i may come after
    // the texts they apply to. A bad expression is thus refused before any file is opened.
    std::vector<UString> texts;
    for (const auto& r : o.rules) texts.push_back(r.text);
    if (o.search) texts.push_back(o.searchText);
    for (const UString& t : texts) {
        const TTextPattern pattern(t, o.match, TextCodec::Ansi());
        if (!pattern.Error().empty())
            return usage(u"invalid regular expression '" + t + u"': " + pattern.Error());
    }
    if (o.follow && (o.counts || o.search)) return usage(u"--follow follows the view, not --counts or --search");
    if (o.histogram && (o.follow || o.counts || o.search))
        return usage(u"--histogram counts the view's lines, not with --follow, --counts or --search");
    // Negative, so that it can't be taken for an exit status; Merge returns anything from 0 up.
    return -1;
}

} // namespace

namespace {

// Messages about the configuration and the files go to the error stream and the work goes on where
// it can. Only file errors are carried into the final status; a configuration that fails to load
// leaves it as it is.
int Merge(const std::vector<UString>& aArgs, const UString& aProgramPath, const TMergeStreams& io) {
    Options o;
    if (const int status = ParseOptions(aArgs, o, io); status >= 0) return status;

    // Both programs read the same configuration: Mirvan.ini beside them, else Mirvan/Mirvan.ini in
    // the configuration folders, unless "+Cfg:" names one.
    const UString asMirvan = ExtractFilePath(aProgramPath) + kProgramName;
    const ConfigChoice config = ChooseConfigPath(asMirvan, aArgs);
    TIniFileIo ini;
    try {
        ini.Load(config.Path);
    } catch (const Exception& e) {
        Print(io.err, u"mirvan-merge: " + config.Path + u": " + e.Message() + u"\n");
    }
    TOpenLogs logs;
    try {
        // Even when this raises, the header record has been made and the logs can take files, only
        // without line types.
        logs.Configure(ini);
    } catch (const Exception& e) {
        Print(io.err, u"mirvan-merge: " + config.Path + u": " + e.Message() + u"\n");
    }
    TLineTable table(ini);
    const int colCount = table.GetColCount();
    // Column 0 is left out of the key, so the depth is at most the column count less one. With 3
    // columns the default of 3 becomes 2, whereas "--sort 3" is refused.
    if (o.sort < 0 || o.sort > colCount - 1) {
        if (o.sortGiven) {
            Print(io.err, u"mirvan-merge: --sort must lie between 0 and " + IntToStr(colCount - 1) +
                              u"\nTry 'mirvan-merge --help'.\n");
            return 2;
        }
        o.sort = colCount - 1;
    }
    // Places the named columns from position 1 on, leaving position 0 alone. A column found before
    // its target has been placed already: in "--order 3,3" the second 3 is found at 1 while the
    // target is 2, so it is reported as repeated.
    for (size_t k = 0; k < o.order.size(); ++k) {
        const int id = o.order[k];
        const int at = table.IndexOfColumnId(id);
        if (id < 1 || at < 0 || at < static_cast<int>(k) + 1) {
            Print(io.err, u"mirvan-merge: unknown or repeated column id " + IntToStr(id) +
                              u" in --order (1 to " + IntToStr(colCount - 1) + u")\nTry 'mirvan-merge --help'.\n");
            return 2;
        }
        table.MoveColumn(at, static_cast<int>(k) + 1);
    }
    // Set after the columns have moved and before any file is loaded, so the depth applies to the
    // order the user asked for.
    table.SetSortColCount(o.sort);
    table.SetFilterMode(o.filter);

    // Files are added as the open-file dialog adds them; a folder gives its files. A file that
    // can't be read, or only in part, is reported with the others; the rest, and what was read of
    // it, are merged.
    logs.Attach(table);
    // When following, a last line without its line end is held back here; otherwise it would be
    // printed now in part and again once whole.
    const TAddOutcome added = logs.Add(o.files, true, o.recursive, o.follow);
    // An empty folder is only noted and does not by itself make the status 1, as long as some file
    // was added.
    for (const TAddOutcome::TEmptyFolder& folder : added.emptyFolders)
        Print(io.err, u"mirvan-merge: " + folder.name +
                          (folder.filteredOut > 0 ? u": no file in the folder passes the file filter\n"
                                                  : u": the folder holds no file\n"));
    if (!added.errors.empty()) {
        UString text = u"mirvan-merge: " + IntToStr(static_cast<int64_t>(added.errors.size())) +
                       u" file(s) could not be read:\n";
        for (const UString& e : added.errors) text += u"  " + e + u"\n";
        Print(io.err, text);
    }
    // Counts the files that failed as well, so this ends the run only when no file was put into
    // the table at all, for example when the folders named were all empty.
    if (added.added == 0) return 1;
    // The status of the loading, kept for the end: the lines that could be read are still printed,
    // but a file error shows as 1.
    const int done = added.errors.empty() ? 0 : 1;

    // The rules take the configured colours in turn.
    std::vector<std::unique_ptr<THighlighting>> rules;
    const auto& colours = ini.HighlightingList();
    // The remainder starts the colours over when there are more rules than colours: with 4
    // colours, the rule at index 5 takes the colour at index 1.
    for (size_t i = 0; i < o.rules.size(); ++i) {
        // The text is set apart: a text with double quotes can't stand in the key's quotes.
        rules.push_back(std::make_unique<THighlighting>(UString(), TIniFileIo::SplitEntry(colours[i % colours.size()]).Value));
        rules.back()->SetText(o.rules[i].text);
        rules.back()->SetOptions(o.match);
        rules.back()->ChangeState(o.rules[i].state);
    }
    // Plain pointers to the rules; the vector above keeps owning them and has to outlive their use
    // in the table and the output.
    std::vector<THighlighting*> list;
    for (auto& r : rules) list.push_back(r.get());
    bool sort = true;
    const std::vector<THighlighting*> settled = SettleRules(list, sort);
    table.UpdateHighlighting(settled, sort);

    // Written by length, not as a terminated string, since the bytes handed over need not end in a
    // zero.
    TUtf8Output out([&io](std::string_view aBytes) { std::fwrite(aBytes.data(), 1, aBytes.size(), io.out); });
    if (o.counts) {
        // The first record is the header record, so the same loop prints the heading row and then
        // a row a file.
        for (const auto& f : logs.Records()) {
            for (int c = 0; c < f->ColumnCount(); ++c) {
                if (c > 0) out.Char('\t');
                out.Add(f->GetColumn(c));
            }
            out.Char('\n');
        }
        // Goes through the rules as given on the command line, not the list that SettleRules
        // returned, so each option gets its row in the user's order.
        for (const auto& r : rules) {
            out.Add(r->Text());
            out.Char('\t');
            out.Add(r->CounterAsStr());
            out.Char('\n');
        }
        return done;
    }
    if (o.histogram) {
        const int printed = PrintHistogram(table, settled, o.histogramWidth, out, io);
        // A failure to make the histogram, status 2, goes before a file error from the loading.
        return printed != 0 ? printed : done;
    }
    if (o.search) {
        std::vector<TLine*> hits;
        // An empty text searches nothing: no hits are printed and the status is that of the
        // loading.
        if (!o.searchText.empty()) table.Search(o.searchText, hits, o.match);
        for (const TLine* l : hits) {
            const UChar id = l->FileId();
            out.Add(UString(1, id) + UIntToStr(l->LineNo()));
            out.Char('\n');
        }
        return done;
    }
    TViewFormat format;
    format.Columns = o.columns;
    format.FileIdPrefix = true;
    if (o.colour == Options::Colour::Always || (o.colour == Options::Colour::Auto && io.outIsTerminal)) {
        // Called for a line with aBefore true to start the colour and false to end it. Both calls
        // make the same test first, so the reset is written only for a line that was painted.
        format.Decorate = [](const TLine& aLine, TUtf8Output& aOut, bool aBefore) {
            const THighlighting* h = aLine.Highlighting();
            if (h == nullptr || h->State() != esMarked) return;
            if (!aBefore) {
                aOut.Add(std::string_view("\x1b[0m"));
                return;
            }
            // The longest sequence, with three parts of 255, takes 22 characters and the closing
            // zero, so it fits.
            char escape[48];
            const TColor c = h->Color();
            // Black text on a background given as red, green and blue, with red in the lowest
            // byte: the colour 0x80C0FF becomes 255;192;128.
            std::snprintf(escape, sizeof escape, "\x1b[30;48;2;%u;%u;%um", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            aOut.Add(std::string_view(escape));
        };
    }
    // Has to come before the view is written, as a reader that closes the pipe during the view
    // would otherwise end the program by signal.
    if (o.follow) PrepareFollowing();
    WriteView(table, format, out);
    if (!o.follow) return done;
    // The higher status wins, so a file error from the loading still gives 1 when following ends
    // normally.
    return std::max(done, PrintFollowedLines(logs, format, out, io));
}

} // namespace

// Catches only a lack of memory; other exceptions pass on to the caller. The amount left is
// measured after the table and records of Merge have been released, so it can be more than there
// was when the allocation failed.
int RunMerge(const std::vector<UString>& aArgs, const UString& aProgramPath, const TMergeStreams& io) {
    try {
        return Merge(aArgs, aProgramPath, io);
    } catch (const std::bad_alloc&) {
        // Loading checks each file against the memory left; arranging all of them may still fail.
        Print(io.err, u"mirvan-merge: not enough memory to arrange the lines (" +
                          FromUtf8(MemorySizeText(AvailableMemory())) + u" left)\n");
        return 1;
    }
}

} // namespace mirvan
