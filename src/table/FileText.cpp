/*
 * Turns a file's bytes into line records that point into those same bytes, sharing the work out in
 * parts. First the end of the text is settled and a line feed put there, then the text is divided
 * at line starts, the lines of each part are counted, and last each part writes its records into
 * the slots reserved by those counts. Counting has to come before writing, because a text with CRs
 * is rewritten in place while its records are made. Such a text goes line by line; one without CRs
 * goes block by block and can be shown to a sink.
 */
#include "table/FileText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "model/LogFileInfo.h"
#include "util/ByteScan.h"
#include "util/Parallel.h"

namespace mirvan {

// aData needs room for one byte beyond aSize, as a line feed is written after the text. On return
// aSize is the length of the text kept, which may be less than what came in.
TSplitResult SplitLines(char* aData, size_t& aSize, UChar aFileId, bool aComplete,
                        const TLineTypeList* aLineTypes, size_t aMemoryPerLine, bool aUtf8, TLineSink* aSink,
                        const TTextBytesByBlock* aFound) {
    TSplitResult result;
    // Where the first byte 0x1A ends the text, the first CR before it, and the line feeds: a large
    // text is looked through once, in parts side by side.
    size_t firstCr = SIZE_MAX;
    const size_t wholeSize = aSize;
    const unsigned scanParts = PartsForBytes(aSize);
    std::vector<size_t> lineFeedsAt(scanParts, 0);
    // Once the text is shortened, line feeds counted over all the bytes no longer fit it, so cut
    // has the lines counted anew.
    bool cut = !aComplete;
    if (aFound != nullptr && aFound->Whole() == aSize) {
        if (aFound->Found().eof != SIZE_MAX) {
            aSize = aFound->Found().eof;
            cut = true;
        }
        firstCr = aFound->Found().cr;
    } else {
        aFound = nullptr;
        // SIZE_MAX stands for "not found", so the smallest entry is the first hit in the whole
        // text whichever part met it.
        std::vector<size_t> eofAt(scanParts, SIZE_MAX), crAt(scanParts, SIZE_MAX);
        ParallelRanges(aSize, scanParts, [&](unsigned part, size_t b, size_t e) {
            const TTextBytes found = ScanTextBytes(aData + b, aData + e);
            if (found.eof != SIZE_MAX) eofAt[part] = b + found.eof;
            if (found.cr != SIZE_MAX) crAt[part] = b + found.cr;
            lineFeedsAt[part] = found.lineFeeds;
        });
        const size_t firstEof = *std::min_element(eofAt.begin(), eofAt.end());
        if (firstEof != SIZE_MAX) {
            aSize = firstEof;
            cut = true;
        }
        firstCr = *std::min_element(crAt.begin(), crAt.end());
    }
    if (!aComplete) {
        // For "ab", a line feed and "cd", aSize goes from 5 to 3; without a line feed it becomes
        // 0.
        size_t end = aSize;
        while (end > 0 && aData[end - 1] != '\n') --end;
        aSize = end;
    }
    aData[aSize] = '\n';
    const int typeCount = aLineTypes ? aLineTypes->NumberOfLineTypes() : 0;
    // Sized before the return for empty text, so that the result has a count for each type even
    // then.
    result.lineTypeCounts.assign(static_cast<size_t>(typeCount), 0);
    if (aSize == 0) return result;
    // A CR that lies beyond the shortened end does not matter.
    const bool hasCR = firstCr < aSize;

    // Parts that begin at line starts.
    const unsigned parts = PartsForBytes(aSize);
    std::vector<size_t> starts{0};
    for (unsigned k = 1; k < parts; ++k) {
        // Looking from the previous start too keeps the starts ascending when a line spans several
        // parts. With 100 bytes in 4 parts, the second is sought from 25, and a line feed at 30
        // makes it begin at 31. Where no line feed is left, the remaining parts are empty.
        size_t p = std::max(aSize * k / parts, starts.back());
        const void* lf = std::memchr(aData + p, '\n', aSize - p);
        p = lf ? static_cast<const char*>(lf) - aData + 1 : aSize;
        starts.push_back(p);
    }
    starts.push_back(aSize);

    // Count the lines of each part first, so that every part writes its lines in place: a line for
    // each line feed, and the last line of the text without one.
    std::vector<size_t> partCount(parts, 0);
    // Adds 1 for the last part that holds text at most, since a part before it ends just after a
    // line feed.
    const auto lastWithout = [&](size_t part) {
        const char* const b = aData + starts[part];
        const char* const e = aData + starts[part + 1];
        return e > b && e[-1] != '\n' ? 1u : 0u;
    };
    // The line feeds before each part's first line, where a look above counted them already.
    std::vector<size_t> before;
    if (!cut && aFound != nullptr && aSize == wholeSize) {
        before.assign(parts + 1, 0);
        for (unsigned k = 0; k < parts; ++k) before[k] = aFound->LineFeedsBefore(aData, starts[k]);
        before[parts] = aFound->Found().lineFeeds;
    } else if (!cut && parts == scanParts && aSize == wholeSize) {
        // The parts looked through above began at the same places the parts of lines begin near.
        before.assign(parts + 1, 0);
        size_t lineFeeds = 0;
        for (unsigned k = 0; k < parts; ++k) {
            const size_t from = aSize * k / parts;
            // If the first of two parts scanned holds 10 line feeds and the second begins its
            // lines one line feed later, before[1] is 11; of 25 in all, 14 are left for the
            // second.
            before[k] = lineFeeds + CountByte(aData + from, aData + std::max(from, starts[k]), '\n');
            lineFeeds += lineFeedsAt[k];
        }
        before[parts] = lineFeeds;
    }
    if (!before.empty()) {
        for (unsigned k = 0; k < parts; ++k) partCount[k] = before[k + 1] - before[k] + lastWithout(k);
    } else {
        ParallelRanges(parts, parts, [&](unsigned, size_t first, size_t last) {
            for (size_t part = first; part < last; ++part)
                partCount[part] = CountByte(aData + starts[part], aData + starts[part + 1], '\n') + lastWithout(part);
        });
    }
    std::vector<size_t> partFirst(parts + 1, 0);
    for (unsigned k = 0; k < parts; ++k) partFirst[k + 1] = partFirst[k] + partCount[k];
    // Dividing the memory, not multiplying the lines, rules out an overflow, and the lower bound
    // of 1 a division by zero.
    if (partFirst[parts] > AvailableMemory() / std::max<size_t>(aMemoryPerLine, 1)) {
        result.linesWithoutRoom = partFirst[parts];
        return result;
    }
    // The slots exist before the parts run, so each part fills its own stretch and the vector
    // never grows under them.
    result.lines.resize(partFirst[parts], TLine(aFileId, 0, aData));
    // Begin is called last in this test, so the sink hears of a text only when no CR will make it
    // change.
    TLineSink* const sink = aSink != nullptr && !hasCR && aSink->Begin(aData, aSize, partFirst[parts]) ? aSink : nullptr;

    // Each part counts into its own vector, so no counter is shared while they run.
    std::vector<std::vector<uint32_t>> partTypes(parts, std::vector<uint32_t>(static_cast<size_t>(typeCount), 0));
    ParallelRanges(parts, parts, [&](unsigned, size_t first, size_t last) {
        for (size_t part = first; part < last; ++part) {
            TLine* out = result.lines.data() + partFirst[part];
            char* p = aData + starts[part];
            char* const e = aData + starts[part + 1];
            auto no = static_cast<uint32_t>(partFirst[part]);
            const auto countType = [&](const char* aBegin, const char* aEnd) {
                const int t = aLineTypes->MatchBytes(std::string_view(aBegin, static_cast<size_t>(aEnd - aBegin)), aUtf8);
                if (t >= 0) ++partTypes[part][static_cast<size_t>(t)];
            };
            if (!hasCR) {
                char* start = p;
                // Block by block, so that the sink sees the lines of a block while it is in the cache.
                constexpr size_t kBlock = size_t{256} << 10;
                TLine* const lineList = result.lines.data();
                // The first line not yet handed to the sink.
                size_t given = partFirst[part];
                const char* lastEnd = nullptr;
                std::optional<TLineTypeScan> scan;
                if (typeCount > 0) scan.emplace(*aLineTypes, aUtf8, e);
                // The types of the lines of a block, for the sink.
                std::vector<int> blockTypes;
                const bool typesToSink = sink != nullptr && typeCount > 0;
                const auto typeOf = [&](const char* aBegin, const char* aEnd) {
                    const int t = scan->TypeOf(aBegin, aEnd);
                    if (t >= 0) ++partTypes[part][static_cast<size_t>(t)];
                    // A line without a type is added too, as -1, so that entry k belongs to line
                    // given + k.
                    if (typesToSink) blockTypes.push_back(t);
                };
                // A line may cross a block's end: start stays where it is until the line feed
                // turns up in a later block. A block that ends no line gives the sink nothing.
                for (char* b = p; b < e;) {
                    char* const blockEnd = static_cast<size_t>(e - b) > kBlock ? b + kBlock : e;
                    ForEachByte(b, blockEnd, '\n', [&](const char* lf) {
                        *out++ = TLine(aFileId, ++no, start);
                        if (typeCount > 0) typeOf(start, lf);
                        start = aData + (lf - aData) + 1;
                        lastEnd = lf;
                    });
                    b = blockEnd;
                    const auto made = static_cast<size_t>(out - lineList);
                    if (sink != nullptr && made > given) {
                        sink->Lines(lineList, given, made, lastEnd, typesToSink ? blockTypes.data() : nullptr);
                        given = made;
                        blockTypes.clear();
                    }
                }
                // Lines made earlier in this part have been handed over by now, so this one is a
                // run of its own.
                if (start < e) {
                    // The last line, without line end.
                    *out++ = TLine(aFileId, ++no, start);
                    if (typeCount > 0) typeOf(start, aData + aSize);
                    if (sink != nullptr)
                        sink->Lines(lineList, given, given + 1, aData + aSize, typesToSink ? blockTypes.data() : nullptr);
                }
                continue;
            }
            while (p < e) {
                char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
                if (lf == nullptr) lf = aData + aSize;  // the last line, without line end
                char* end = lf;
                if (hasCR) {
                    // The line now ends at the former CR, while lf still marks the old end.
                    if (end > p && end[-1] == '\r') *--end = '\n';
                    // In "a", CR, "b", CR, LF the second CR has just become a line feed; then "b"
                    // moves to index 1 and a line feed goes to index 2, so the line reads "ab".
                    if (char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) {
                        char* w = cr;
                        for (char* r = cr + 1; r < end; ++r)
                            if (*r != '\r') *w++ = *r;
                        end = w;
                        *end = '\n';
                    }
                }
                *out++ = TLine(aFileId, ++no, p);
                if (typeCount > 0) countType(p, end);
                // Going on from the old line feed skips the bytes left over by the move, which
                // would otherwise look like empty lines.
                p = lf + 1;
            }
        }
    });
    // Added up only after the parts are done.
    for (unsigned part = 0; part < parts; ++part)
        for (int t = 0; t < typeCount; ++t)
            result.lineTypeCounts[static_cast<size_t>(t)] += partTypes[part][static_cast<size_t>(t)];
    return result;
}

} // namespace mirvan
