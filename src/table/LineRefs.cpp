// The lines' references: each file's lines take a range of 32-bit references, in the order of
// the files, each range beginning at a multiple of 64.

#include <algorithm>
#include <new>

#include "table/LineTable.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {
// Rounds up to a multiple of 64: 0 and 64 stay, 65 becomes 128. So no two files share a word of a
// mark bit set, which parallel tasks fill without locks.
uint64_t Aligned(uint64_t n) { return (n + 63) & ~uint64_t{63}; }
} // namespace

// Rebuilds the lookup tables from fFiles; an id without a file gets -1. It has to run after each
// change to a base or to the order of the files, and the line pointers go stale when a file's
// lines move in memory.
void TLineTable::IndexFiles() {
    fFileIndex.assign(0x10000, -1);
    fBases.clear();
    fFileLines.clear();
    for (size_t i = 0; i < fFiles.size(); ++i) {
        fFileIndex[fFiles[i]->id] = static_cast<int32_t>(i);
        fBases.push_back(fFiles[i]->base);
        fFileLines.push_back(fFiles[i]->lines.data());
    }
}

void TLineTable::CloseGaps() {
    // The old bases are needed to decode the references after the loop below has overwritten the
    // files' own.
    std::vector<uint32_t> oldBases = fBases;
    uint64_t next = 0;
    for (auto& f : fFiles) {
        f->base = static_cast<uint32_t>(next);
        next = Aligned(next + f->lines.size());
    }
    const auto renumber = [&](BigVector<uint32_t>& refs) {
        ParallelRanges(refs.size(), [&](unsigned, size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                // With old bases 0 and 128, reference 130 belongs to file 1; if file 0 has 10
                // lines, file 1 now begins at 64 and the reference becomes 66.
                const size_t f = static_cast<size_t>(std::upper_bound(oldBases.begin(), oldBases.end(), refs[i]) -
                                                     oldBases.begin()) - 1;
                refs[i] = refs[i] - oldBases[f] + fFiles[f]->base;
            }
        });
    };
    renumber(fView);
    renumber(fArranged);
    fiNextBase = next;
    IndexFiles();
}

void TLineTable::PlaceFile(TLogFile& aFile) {
    const uint64_t size = aFile.lines.size();
    if (fiNextBase + size >= kRefLimit) {
        CloseGaps();
        if (fiNextBase + size >= kRefLimit) throw std::bad_alloc();
    }
    aFile.base = static_cast<uint32_t>(fiNextBase);
    fiNextBase = Aligned(fiNextBase + size);
}

void TLineTable::MakeRoom(size_t aFile, size_t aLines) {
    TLogFile* file = fFiles[aFile].get();
    const bool last = aFile + 1 == fFiles.size();
    // aLines is the file's whole new line count. The file stays put while that ends by the next
    // file's base or, for the last file, below the limit.
    if (last ? file->base + aLines < kRefLimit : file->base + aLines <= fFiles[aFile + 1]->base) {
        if (last) fiNextBase = std::max(fiNextBase, Aligned(file->base + aLines));
        return;
    }
    // Behind the others, with room for more lines to come.
    const uint64_t room = aLines + std::max<uint64_t>(aLines / 4, 1 << 16);
    if (fiNextBase + room >= kRefLimit) {
        CloseGaps();
        if (fiNextBase + room >= kRefLimit) throw std::bad_alloc();
        // Closing the gaps may have moved this file down far enough to grow where it is.
        if (aFile + 1 == fFiles.size() && file->base + aLines < kRefLimit) {
            fiNextBase = Aligned(file->base + aLines);
            return;
        }
    }
    const uint32_t from = file->base, size = static_cast<uint32_t>(file->lines.size());
    const auto to = static_cast<uint32_t>(fiNextBase);
    const auto renumber = [&](BigVector<uint32_t>& refs) {
        ParallelRanges(refs.size(), [&](unsigned, size_t b, size_t e) {
            // The subtraction is unsigned, so a reference below the range wraps to a huge number
            // and one comparison checks both ends.
            for (size_t i = b; i < e; ++i)
                if (refs[i] - from < size) refs[i] = refs[i] - from + to;
        });
    };
    renumber(fView);
    renumber(fArranged);
    file->base = to;
    fiNextBase = Aligned(to + room);
    // The moved file now has the highest base, so it goes last to keep the bases ascending for the
    // binary searches; the files behind it move down one index.
    std::rotate(fFiles.begin() + static_cast<ptrdiff_t>(aFile), fFiles.begin() + static_cast<ptrdiff_t>(aFile) + 1,
                fFiles.end());
    IndexFiles();
}

} // namespace mirvan
