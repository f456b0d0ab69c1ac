// Builds a million line records over typical 120-byte log lines with 13 columns and reports the
// memory each line costs beside its text and how fast records are built and read back.

#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "model/Line.h"
#include "model/LineMatcher.h"
#include "model/LineModel.h"

using namespace mirvan;
using namespace mirvan::bench;

// The column count and separator are globals, set before the first record is built because neither
// the TLine constructor nor TLineModel::Current() is passed them.
int main() {
    constexpr int kLines = 1000000;
    giColumnCount = 13;
    gcSeparator = u'\t';
    gsSeparatorSubstitute = u" \u00BB ";

    // Each record is handed a bare pointer into this buffer, so it must not change or be
    // reallocated once records exist.
    std::string text;
    text.reserve(static_cast<size_t>(kLines) * 122);
    for (int i = 0; i < kLines; ++i) {
        char buf[160];
        // One millisecond passes per line: i = 61234 gives 08:01:01.234, worker-00, request
        // 0061234 and 417 ms.
        const int n = std::snprintf(buf, sizeof buf,
                                    "2026-12-14 08:%02d:%02d.%03d\tINFO\tworker-%02d\trequest %07d "
                                    "served from the shared cache in %3d ms with status 200 OK (no retry)\n",
                                    (i / 60000) % 60, (i / 1000) % 60, i % 1000, i % 17, i, i % 997);
        text.append(buf, static_cast<size_t>(n));
    }
    const double avgLen = static_cast<double>(text.size()) / kLines;

    std::vector<double> times;
    long long bytesPerLine = 0;
    for (int run = 0; run < 5; ++run) {
        // Both vectors die at the end of a pass, so each pass builds from nothing.
        const long long before = ResidentBytes();
        // The clock starts before the reserves, so allocating is part of the build time.
        const double t0 = Now();
        std::vector<TLine> lines;
        std::vector<uint32_t> order;
        lines.reserve(kLines);
        order.reserve(kLines);
        const char* p = text.data();
        const char* end = p + text.size();
        uint32_t no = 0;
        while (p < end) {
            // Line numbers start at 1, while the order entry pushed next is the zero-based index
            // into lines.
            lines.emplace_back(u'A', ++no, p);
            order.push_back(no - 1);
            p = FindLineEnd(p) + 1;
        }
        times.push_back(Now() - t0);
        // Only the first pass counts, as later ones may reuse memory that earlier ones freed.
        if (run == 0) bytesPerLine = (ResidentBytes() - before) / kLines;
    }
    const double build = Median(times);

    // Built again, untimed, because the records of the timed passes are gone.
    std::vector<TLine> lines;
    for (const char *p = text.data(), *end = p + text.size(); p < end; p = FindLineEnd(p) + 1)
        lines.emplace_back(u'A', static_cast<uint32_t>(lines.size() + 1), p);
    const TLineModel model = TLineModel::Current();
    double t0 = Now();
    // The sum is printed at the end, which keeps the compiler from dropping the reads.
    size_t chars = 0;
    for (const TLine& line : lines) chars += line.GetCol(6, model).size();
    const double getCol = Now() - t0;
    // Made before the clock restarts, so only matching is timed; the phrase occurs in every
    // generated line.
    const TLineMatcher matcher(u"status 200", model);
    t0 = Now();
    size_t hits = 0;
    for (const TLine& line : lines) hits += matcher.Matches(line);
    const double find = Now() - t0;

    std::printf("lines: %d of %.1f bytes, 13 columns\n", kLines, avgLen);
    std::printf("line record: %zu bytes; resident per line beside the text (record + order entry): %lld bytes\n",
                sizeof(TLine), bytesPerLine);
    std::printf("building records: %.3f s median of 5 = %.1f million lines/s\n", build, kLines / build / 1e6);
    std::printf("GetCol(6) on every line: %.3f s = %.1f million/s (%zu chars)\n", getCol, kLines / getCol / 1e6, chars);
    std::printf("Find on every line: %.3f s = %.1f million/s (%zu hits)\n", find, kLines / find / 1e6, hits);
    return 0;
}
