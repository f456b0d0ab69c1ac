/*
 * Turns the shown lines of a table into counts per span of time and prints them as TAB-separated
 * rows. The option's text is checked while the options are parsed and parsed again for printing;
 * TTimeHistogram does the counting, and Row writes each line of figures. Both errors are found
 * before anything goes to the output.
 */
#include "merge/MergeHistogram.h"

#include <string>

#include "merge/MergeProgram.h"
#include "model/Highlighting.h"
#include "table/LineTable.h"
#include "table/TimeHistogram.h"
#include "table/ViewWriter.h"

namespace mirvan {

namespace {

// As many buckets as the strip above the grid shows at most.
constexpr size_t kBars = 200;

void Error(const TMergeStreams& aStreams, const std::string& aMessage) {
    const std::string text = "mirvan-merge: " + aMessage + "\nTry 'mirvan-merge --help'.\n";
    std::fwrite(text.data(), 1, text.size(), aStreams.err);
}

// With two rules, a total of 7 and counts 2 and 5, the first cell "before" is followed by 7, 2 and
// 5 with TABs between. aCounts must hold at least aRules entries.
void Row(TUtf8Output& aOut, std::string_view aFirst, uint64_t aTotal, const std::vector<uint64_t>& aCounts,
         size_t aRules) {
    aOut.Add(aFirst);
    aOut.Char('\t');
    aOut.Add(std::to_string(aTotal));
    for (size_t r = 0; r < aRules; ++r) {
        aOut.Char('\t');
        aOut.Add(std::to_string(aCounts[r]));
    }
    aOut.Char('\n');
}

} // namespace

bool ParseHistogramOption(const UString& aValue, UString& aWidth) {
    TTimeBucket b;
    // An empty value passes and leaves the width to be chosen; a refused one leaves aWidth as it
    // was.
    if (!aValue.empty() && !ParseTimeBucket(ToUtf8(aValue), b)) return false;
    aWidth = aValue;
    return true;
}

int PrintHistogram(const TLineTable& aTable, const std::vector<THighlighting*>& aRules, const UString& aWidth,
                   TUtf8Output& aOut, const TMergeStreams& aStreams) {
    if (aTable.TimeColumnId() < 0) {
        Error(aStreams, "--histogram needs a time column (TimeColumn in [LineView])");
        return 2;
    }
    TTimeBucket width;
    // Callers pass a width that ParseHistogramOption accepted, so the result isn't looked at.
    if (!aWidth.empty()) ParseTimeBucket(ToUtf8(aWidth), width);
    TTimeHistogram h;
    if (!h.Count(aTable, std::vector<const THighlighting*>(aRules.begin(), aRules.end()), kBars, width)) {
        Error(aStreams, "the bucket " + ToUtf8(aWidth) + " makes too many buckets");
        return 2;
    }
    aOut.Add(std::string_view("Start\tTotal"));
    for (const THighlighting* r : aRules) {
        aOut.Char('\t');
        aOut.Add(r->Text());
    }
    aOut.Char('\n');
    const size_t rules = aRules.size();
    if (h.Before().Lines > 0) Row(aOut, "before", h.Before().Lines, h.Before().Counts, rules);
    std::vector<uint64_t> counts(rules);
    for (size_t b = 0; b < h.Bars(); ++b) {
        for (size_t r = 0; r < rules; ++r) counts[r] = h.Count(b, r);
        Row(aOut, TimeText(h.BarStart(b)), h.Total(b), counts, rules);
    }
    if (h.After().Lines > 0) Row(aOut, "after", h.After().Lines, h.After().Counts, rules);
    if (h.Untimed().Lines > 0) Row(aOut, "no time", h.Untimed().Lines, h.Untimed().Counts, rules);
    return 0;
}

} // namespace mirvan
