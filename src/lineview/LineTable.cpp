/*
 * Keeps the lines of all loaded files as records grouped by file and orders them through 32-bit
 * references, a file's base plus the line's index. LoadFile reads, converts and splits a file and
 * appends its references; they count as shown only once Complete or another refresh has arranged
 * them. RefreshLines calls SortLines, which sorts fArranged unless fbArranged says it is in order,
 * and ShowArranged then fills fView with the shown references first and the hidden ones behind.
 * fiVisibleLines is the border between the two, and navigation, search and deletion by row rely on
 * it. Passes over the records run in parallel and share bit sets indexed by reference.
 */
#include "lineview/LineTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "lineview/LineSorter.h"
#include "model/Highlighting.h"
#include "model/LineMatcher.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"
#include "util/Format.h"
#include "util/ByteSearch.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {
// A configured column count beyond this is taken as this: every line would otherwise carry
// thousands of empty columns.
constexpr int32_t kMaxColumnCount = 1000;

// Holds the grid busy for the length of a scope. The destructor ends the busy state when an
// exception leaves the scope too; a null grid is ignored.
struct BusyScope {
    ILineGrid* grid;
    explicit BusyScope(ILineGrid* g) : grid(g) {
        if (grid) grid->SetBusy(true);
    }
    ~BusyScope() {
        if (grid) grid->SetBusy(false);
    }
};

// The largest reference: counts of lines stay below it.
constexpr uint64_t kRefLimit = UINT32_MAX;

// ByBytes must be tested first, because MarkByBytes returns an empty vector for a matcher that
// cannot search by bytes. Reference 133 is bit 5 of word 2.
bool MatchesWithMarks(const TLineMatcher& aMatcher, const BigVector<uint64_t>& aMarks, uint32_t aRef,
                      const TLine& aLine) {
    return (aMatcher.ByBytes() && ((aMarks[aRef / 64] >> (aRef % 64)) & 1)) || aMatcher.MatchesBesideBytes(aLine);
}
} // namespace

// Matcher r and entry r of fLetsThrough belong to rule r of the list, so the three must keep the
// same order.
TLineRules::TLineRules(const std::vector<THighlighting*>& aList, const TLineModel& aModel) : fList(aList) {
    for (THighlighting* rule : aList) {
        fMatchers.emplace_back(rule->Text(), aModel);
        fLetsThrough.push_back(rule->State() < esHide);
    }
}

// The model gets provisional settings here because the configured ones are read in the body, which
// then replaces it.
TLineTable::TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid)
    : fGrid(aGrid), fCollator(&TCollator::User()), fModel(3, u'\t', UString()) {
    // One is added for the row-number column, except at INT32_MAX, where the sum would overflow. A
    // configured 5 gives 6 columns, 0 gives the minimum of 3.
    const int32_t count = std::clamp(aIni.LvColCount() < INT32_MAX ? aIni.LvColCount() + 1 : INT32_MAX, 3,
                                     kMaxColumnCount);
    for (int32_t k = 0; k < count; ++k) {
        // Columns past the third are named by letters by default: position 3 gives character 65,
        // "A", position 4 gives "B".
        const UString def = k == 0 ? UString(u"#") : k == 1 ? UString(u"File") : k == 2 ? UString(u"Line")
                                                                                      : UString(1, static_cast<UChar>(k + 62));
        fColumns.emplace_back(aIni.GetHeader(k, def), k);
    }
    giColumnCount = count;
    gcSeparator = aIni.LvSeparator();
    gsSeparatorSubstitute = aIni.LvSeparatorSubstitute();
    fModel = TLineModel(giColumnCount, gcSeparator, gsSeparatorSubstitute);
    fEncoding = aIni.LvEncoding();
}

TLineTable::~TLineTable() = default;

// In filter mode the line's filter flag alone decides and its highlighting is not looked at.
// Otherwise a line is shown unless its rule's state is esHidden.
bool TLineTable::IsShown(const TLine& aLine) const {
    if (fbFilterMode) return aLine.Filtered();
    const THighlighting* h = aLine.Highlighting();
    return h == nullptr || h->State() != esHidden;
}

bool TLineTable::FileSource(UChar aFileId, TFileSource& aSource) const {
    // The index is empty until IndexFiles has run for the first time, so it cannot be subscripted
    // before that.
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0) return false;
    const LoadedFile& file = *fFiles[static_cast<size_t>(f)];
    aSource.Identity = file.identity;
    aSource.Bytes = file.bytesRead;
    aSource.Lines = static_cast<uint32_t>(file.lines.size());
    aSource.Encoding = file.encoding;
    return true;
}

// Appends the file in stages: read, detect the encoding, convert the text to its form in memory,
// split it, then enter the lines in both lists. Errors up to the placing of the file are thrown
// before the lists grow. A read that broke off part way still gets its lines entered, and its
// error is thrown after that. Nothing is arranged here, so Complete has to follow before the lines
// show.
void TLineTable::LoadFile(TLogFileInfo& aFile, bool aWholeLinesOnly) {
    TReadResult read = ReadWholeFile(aFile.FileName());
    if (!read.data) throw EInOutError(read.error);
    const bool complete = read.error.empty();
    TEncodingOfFile encoding = DetectEncoding(std::string_view(read.data.get(), read.size), fEncoding);
    const bool utf16 = encoding.encoding == TFileEncoding::Utf16Le || encoding.encoding == TFileEncoding::Utf16Be;
    // A read that failed part way is not cut back, so its last, partial line is kept.
    if (aWholeLinesOnly && complete) {
        // Only whole lines: up to the last line end before the end of the text (or a character 0x1A).
        read.size = WholeLinesEnd(std::string_view(read.data.get(), read.size), encoding.markSize, encoding.encoding);
        // A line still being written may end inside a character: the whole lines decide.
        if (fEncoding == TEncodingSetting::Auto && !utf16)
            encoding = DetectEncoding(std::string_view(read.data.get(), read.size), fEncoding);
    }
    // Taken before any conversion, so it counts bytes as they lie in the file, the encoding mark
    // included, and not the size of the text in memory.
    const uint64_t bytesRead = read.size;
    const bool utf8 = encoding.Utf8InMemory();
    const auto noMemory = [&] { return EInOutError(NoMemoryError(aFile.FileName(), u"its text", 0)); };
    if (utf16) {
        const std::string_view raw(read.data.get() + encoding.markSize, read.size - encoding.markSize);
        BigBytes text(Utf8SizeOfUtf16(raw.size()) + 1);
        if (!text) throw noMemory();
        size_t written = 0;
        Utf16ToUtf8(raw, encoding.encoding == TFileEncoding::Utf16Be, complete, text.get(), written);
        read.data = std::move(text);
        read.size = written;
    } else if (utf8) {
        char* const data = read.data.get();
        if (encoding.markSize > 0) {
            read.size -= encoding.markSize;
            // Source and target overlap when the mark is closed up, which memmove allows and
            // memcpy does not.
            std::memmove(data, data + encoding.markSize, read.size);
        }
        // A file taken as UTF-8 for its mark or by the configuration may hold what is no UTF-8:
        // it is kept as the replacement characters that it shows.
        if (!encoding.validUtf8 && !IsValidUtf8Text(std::string_view(data, read.size))) {
            const std::string repaired = RepairUtf8(std::string_view(data, read.size));
            BigBytes text(repaired.size() + 1);
            if (!text) throw noMemory();
            std::memcpy(text.get(), repaired.data(), repaired.size());
            read.data = std::move(text);
            read.size = repaired.size();
        }
    } else if (!fModel.Codec().SingleByte()) {
        // A code page with multi-byte characters is transcoded in a copy, since the result may
        // differ in length from what was read.
        std::string bytes(read.data.get(), read.size);
        fModel.Codec().TranscodeFileBytes(bytes);
        read.data = BigBytes(bytes.size() + 1);
        if (!read.data) throw EInOutError(u"Not enough memory for the text of \"" + aFile.FileName() + u"\".");
        std::copy(bytes.begin(), bytes.end(), read.data.get());
        read.size = bytes.size();
    }
    TSplitResult split;
    auto file = std::make_unique<LoadedFile>();
    try {
        split = SplitLines(read.data.get(), read.size, aFile.FileId(), complete, &aFile.LineTypes(), kMemoryPerLine,
                           utf8);
        // Thrown before the file is placed or listed, so the table stays as it was.
        if (split.linesWithoutRoom > 0)
            throw EInOutError(NoMemoryError(aFile.FileName(), Format(u"its %u lines", {split.linesWithoutRoom}),
                                            split.linesWithoutRoom * kMemoryPerLine));
        // The line records point into this text, so both are kept in one LoadedFile and live and
        // die together.
        file->text = std::make_unique<TFileText>(aFile.FileId(), std::move(read.data), read.size);
        file->lines = std::move(split.lines);
        file->identity = read.identity;
        file->bytesRead = bytesRead;
        file->encoding = encoding.encoding;
        if (fView.size() + file->lines.size() >= kRefLimit)
            throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
        // Room is reserved in both lists before the file is placed, so the appends below need no
        // more memory and cannot stop half way with the lists out of step.
        fView.reserve(fView.size() + file->lines.size());
        fArranged.reserve(fArranged.size() + file->lines.size());
        PlaceFile(*file);
    } catch (const std::bad_alloc&) {
        // The memory was there when it was counted, and was gone when it was asked for.
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
    }
    const size_t count = file->lines.size();
    for (size_t i = 0; i < count; ++i) {
        fView.push_back(file->base + static_cast<uint32_t>(i));
        fArranged.push_back(file->base + static_cast<uint32_t>(i));
    }
    fFiles.push_back(std::move(file));
    // The model must know the form of this file's text before its lines are read again for keys or
    // matching.
    fModel.SetUtf8File(aFile.FileId(), utf8);
    IndexFiles();
    // An empty file changes nothing in the order, so the next refresh can skip the sort.
    if (count > 0) fbArranged = false;

    // A failed file leaves its record without a count; the shared counters stay at zero.
    if (!complete) throw EInOutError(read.error);
    TLineTypeList& types = aFile.LineTypes();
    for (int t = 0; t < types.NumberOfLineTypes(); ++t)
        types.GetLineType(t).AddToCounter(split.lineTypeCounts[static_cast<size_t>(t)]);
    aFile.SetLineCount(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
    aFile.ApplyLineTypes();
}

void TLineTable::Complete() {
    // The width is fitted to all listed lines, hidden ones included, so showing more of them later
    // does not outgrow it.
    if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fView.size()));
    RefreshLines();
}

void TLineTable::DeleteFile(UChar aFileId) {
    // The same id may be loaded more than once. IndexFiles keeps the last file of an id, so each
    // turn removes the latest one until none is left.
    for (int32_t f; (f = fFileIndex[aFileId]) >= 0;) {
        // The file's lines are the references of its range: no line record is read.
        const LoadedFile& file = *fFiles[static_cast<size_t>(f)];
        const uint32_t first = file.base, size = static_cast<uint32_t>(file.lines.size());
        // One unsigned comparison tests both ends of the range: with first 128 and size 50,
        // reference 100 wraps to a huge number and is not the file's own.
        const auto own = [&](uint32_t ref) { return ref - first < size; };
        size_t shownRemoved = 0;
        for (size_t i = 0; i < fiVisibleLines; ++i) shownRemoved += own(fView[i]);
        // Erasing keeps the relative order of the rest, so fbArranged stays valid and the refresh
        // needs no new sort. The gap in the references remains until PlaceFile has to close it.
        std::erase_if(fView, own);
        std::erase_if(fArranged, own);
        fiVisibleLines -= shownRemoved;
        fFiles.erase(fFiles.begin() + f);
        IndexFiles();
    }
    fModel.SetUtf8File(aFileId, false);
    Complete();
}

UChar TLineTable::DeleteSelectedLine() {
    const int r = fGrid ? fGrid->SelectedRow() : 0;
    // Row 0 is the header, so row r shows entry r - 1. With no line shown the grid still has a row
    // 1, which ends here.
    if (r < 1 || static_cast<size_t>(r) > fiVisibleLines) return 0;
    const uint32_t ref = fView[static_cast<size_t>(r) - 1];
    TLine& line = LineOf(ref);
    const UChar id = line.FileId();
    // The record stays in its file, only marked, because removing it would shift the references of
    // the lines after it.
    line.MarkDeleted();
    fView.erase(fView.begin() + (r - 1));
    fArranged.erase(std::find(fArranged.begin(), fArranged.end(), ref));
    --fiVisibleLines;
    Complete();
    return id;
}

void TLineTable::IndexFiles() {
    // One slot for each 16-bit file id. This has to run after every change to fFiles or to a base,
    // since fBases and fFileLines are read by the same position as fFiles.
    fFileIndex.assign(0x10000, -1);
    fBases.clear();
    fFileLines.clear();
    for (size_t i = 0; i < fFiles.size(); ++i) {
        fFileIndex[fFiles[i]->text->FileId()] = static_cast<int32_t>(i);
        fBases.push_back(fFiles[i]->base);
        fFileLines.push_back(fFiles[i]->lines.data());
    }
}

// Gives the file its range of references. Each range starts at a multiple of 64, so no two files
// share a word of a bit set: after 100 lines at base 0 the next file starts at 128.
void TLineTable::PlaceFile(LoadedFile& aFile) {
    const auto aligned = [](uint64_t n) { return (n + 63) & ~uint64_t{63}; };
    const uint64_t size = aFile.lines.size();
    if (fiNextBase + size >= kRefLimit) {
        // Close the gaps that removed files left: every reference is renumbered.
        std::vector<uint32_t> oldBases = fBases;
        uint64_t next = 0;
        for (auto& f : fFiles) {
            // Bases are handed out anew in the order of fFiles, so they stay ascending, which the
            // binary search over them needs.
            f->base = static_cast<uint32_t>(next);
            next = aligned(next + f->lines.size());
        }
        const auto renumber = [&](BigVector<uint32_t>& refs) {
            ParallelRanges(refs.size(), [&](unsigned, size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) {
                    // The owner is the last file whose old base is not above the reference. An
                    // empty file may share its base with the next one, and taking the last finds
                    // the one that has lines.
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
        // Even without gaps the lines do not fit. LoadFile turns this into its out-of-memory
        // error; the renumbering done so far is complete and stays.
        if (fiNextBase + size >= kRefLimit) throw std::bad_alloc();
    }
    aFile.base = static_cast<uint32_t>(fiNextBase);
    fiNextBase = aligned(fiNextBase + size);
}

// Cuts the files into tasks of at most 262144 lines for the workers. A file of 600000 lines gives
// three, starting at 0, 262144 and 524288; an empty file gives none.
std::vector<TLineTable::Stretch> TLineTable::Stretches() const {
    // A multiple of 64 lines each, so that no two share a word of a bit set.
    constexpr size_t kStretch = size_t{1} << 18;
    std::vector<Stretch> stretches;
    for (size_t f = 0; f < fFiles.size(); ++f)
        for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
            stretches.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});
    return stretches;
}

// Searches the texts as a whole instead of line by line and then finds the line of each hit.
// Workers set bits without a lock because stretches never share a word.
TLineTable::TLineMarks TLineTable::MarkByBytes(const TLineMatcher& aMatcher) const {
    TLineMarks marks;
    if (!aMatcher.ByBytes()) return marks;
    marks.assign(static_cast<size_t>((fiNextBase + 63) / 64), 0);
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const Stretch& task = tasks[t];
            const LoadedFile& file = *fFiles[task.file];
            // Each file's text is searched for the text in its own form.
            const bool utf8 = fModel.IsUtf8File(file.text->FileId());
            if (!aMatcher.ByBytes(utf8)) continue;
            const std::string_view needle = aMatcher.Encoded(utf8);
            const TLine* lines = file.lines.data();
            const char* const textEnd = file.text->Data() + file.text->Size();
            // The search ends where the next stretch's first line begins, so a hit always belongs
            // to this stretch.
            const char* const stop = task.last < file.lines.size() ? lines[task.last].TextStart() : textEnd;
            size_t i = task.first;
            const char* from = lines[i].TextStart();
            while (from < stop) {
                const char* hit = FindBytes(from, static_cast<size_t>(stop - from), needle.data(), needle.size());
                if (hit == nullptr) break;
                // The line of the hit: a few steps, then a binary search for far hits.
                for (int step = 0; step < 4 && i + 1 < task.last && lines[i + 1].TextStart() <= hit; ++step) ++i;
                // Line starts ascend within a file, so the line of a far hit is the last one that
                // starts at or before it.
                if (i + 1 < task.last && lines[i + 1].TextStart() <= hit)
                    i = static_cast<size_t>(std::upper_bound(lines + i + 1, lines + task.last, hit,
                                                             [](const char* p, const TLine& l) { return p < l.TextStart(); }) -
                                            lines) - 1;
                const char* start = lines[i].TextStart();
                // The hit counts when it lies within the line's text, before its line feed.
                if (std::memchr(start, '\n', static_cast<size_t>(hit - start)) == nullptr) {
                    const size_t ref = file.base + i;
                    marks[ref / 64] |= uint64_t{1} << (ref % 64);
                    // One hit is enough for a line, so the search goes on at the start of the next
                    // one.
                    if (++i >= task.last) break;
                    from = lines[i].TextStart();
                } else {
                    // The hit lies behind the line's end. The next line starts after the hit, so
                    // the search moves forward in any case.
                    from = i + 1 < task.last ? lines[i + 1].TextStart() : stop;
                }
            }
        }
    });
    return marks;
}

// Finds the byte matches of every rule first, then applies the rules to each line in parallel. The
// sort order does not depend on the rules, so a refresh afterwards only divides shown from hidden
// lines again.
void TLineTable::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
    const TLineRules lineRules(aList, fModel);
    std::vector<TLineMarks> marks;
    for (size_t r = 0; r < lineRules.Size(); ++r) marks.push_back(MarkByBytes(lineRules.Matcher(r)));
    const size_t rules = aList.size();
    // Every line, deleted ones too (they are in no list), in the order of the files.
    const std::vector<Stretch> tasks = Stretches();
    // Each worker counts in its own row, so no lock is needed; the rows are summed per rule after
    // the pass.
    std::vector<std::vector<int32_t>> counts(WorkerCount(), std::vector<int32_t>(rules, 0));
    ParallelRanges(tasks.size(), [&](unsigned part, size_t tb, size_t te) {
        std::vector<int32_t>& count = counts[part];
        for (size_t t = tb; t < te; ++t) {
            LoadedFile& file = *fFiles[tasks[t].file];
            for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                TLine& line = file.lines[i];
                const auto ref = static_cast<uint32_t>(file.base + i);
                // A deleted line matches no rule.
                lineRules.Apply(
                    line,
                    [&](size_t r) { return !line.Deleted() && MatchesWithMarks(lineRules.Matcher(r), marks[r], ref, line); },
                    count.data());
            }
        }
    });
    for (size_t r = 0; r < rules; ++r) {
        int32_t total = 0;
        for (const auto& c : counts) total += c[r];
        aList[r]->AddToCounter(total);
    }
    if (aSortGrid)
        RefreshLines();
    else if (fGrid)
        fGrid->Repaint();
}

// A negative value switches arranging off: RefreshLines then leaves the list as it is.
void TLineTable::SetSortColCount(int aValue) {
    fiSortColCount = aValue;
    fbArranged = false;
    RefreshLines();
}

// Takes effect only with the next refresh that arranges the lines.
void TLineTable::SetFilterMode(bool aValue) { fbFilterMode = aValue; }

int TLineTable::IndexOfColumnId(int aId) const {
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i].IdIndex() == aId) return static_cast<int>(i);
    return -1;
}

void TLineTable::MoveColumn(int aFrom, int aTo) {
    const int n = GetColCount();
    if (aFrom < 0 || aFrom >= n || aTo < 0 || aTo >= n || aFrom == aTo) return;
    const TColumn moved = fColumns[static_cast<size_t>(aFrom)];
    fColumns.erase(fColumns.begin() + aFrom);
    // After the erase, aTo is already the final position: moving 1 to 3 in 0,1,2,3 gives 0,2,3,1,
    // and moving 3 to 1 gives 0,3,1,2.
    fColumns.insert(fColumns.begin() + aTo, moved);
    // Sort keys are taken from the columns by position, so the old order no longer holds. The
    // caller has to refresh.
    fbArranged = false;
}

// The depth is used only when a sort is due; whoever changes it must clear fbArranged first, as
// SetSortColCount does.
void TLineTable::SortLines(int aDepth) {
    if (!fbArranged) {
        if (aDepth >= GetColCount()) aDepth = GetColCount() - 1;
        if (aDepth < 0) aDepth = 0;
        std::vector<int32_t> ids;
        // Position 0, the row number, is never a key. Depth 2 takes the columns at positions 1 and
        // 2, and depth 0 sorts by line id alone.
        for (int p = 1; p <= aDepth; ++p) ids.push_back(fColumns[static_cast<size_t>(p)].IdIndex());
        const TSortKeys keys(fModel, ids);
        std::vector<UChar> fileIds;
        for (const auto& f : fFiles) fileIds.push_back(f->text->FileId());
        const UString extra = KeyExtraChars(fModel, fileIds);
        // The weights are kept between sorts and made again only when the collator or the set of
        // extra characters has changed, or when there are none.
        if (fWeightsCollator != fCollator || fsWeightsExtra != extra || !fWeights) {
            fWeights = fCollator->Weights(fModel.Codec(), extra);
            fWeightsCollator = fCollator;
            fsWeightsExtra = extra;
        }
        // The line list is drawn anew below: its memory serves the sort meanwhile.
        BigVector<uint32_t>().swap(fView);
        // fView is empty from here on while fiVisibleLines keeps its old value, so ShowArranged
        // has to run whether the sort succeeds or fails.
        try {
            SortLinesByKey(fArranged, TLineRefs(fBases, fFileLines), keys, *fCollator, fWeights.get());
        } catch (...) {
            // The arrangement holds every line still, in some order.
            ShowArranged();
            // fbArranged is still false, so the next refresh tries the sort again.
            throw;
        }
        fbArranged = true;
    }
    ShowArranged();
}

// Splits fArranged into shown and hidden lines without changing the order within either group. It
// works in two passes: count the shown lines of each part, then let each part write to places
// computed from the counts.
void TLineTable::ShowArranged() {
    // Whether each line is shown, by reference: the records are read in the order they lie in.
    BigVector<uint64_t> shown(static_cast<size_t>((fiNextBase + 63) / 64), 0);
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const LoadedFile& file = *fFiles[tasks[t].file];
            for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                const size_t ref = file.base + i;
                if (IsShown(file.lines[i])) shown[ref / 64] |= uint64_t{1} << (ref % 64);
            }
        }
    });
    const auto isShown = [&](uint32_t ref) { return (shown[ref / 64] >> (ref % 64)) & 1; };

    // Each part of the arrangement counts its shown lines, then puts them and the others in place.
    const size_t n = fArranged.size();
    const unsigned parts = n < 100000 ? 1 : WorkerCount();
    std::vector<size_t> shownIn(parts, 0);
    ParallelRanges(n, parts, [&](unsigned part, size_t b, size_t e) {
        size_t c = 0;
        for (size_t i = b; i < e; ++i) c += isShown(fArranged[i]);
        shownIn[part] = c;
    });
    size_t visible = 0;
    for (size_t c : shownIn) visible += c;
    fView.resize(n);
    std::vector<size_t> shownAt(parts), hiddenAt(parts);
    // With 200000 lines in two parts showing 60000 and 10000, the shown lines start at 0 and
    // 60000, the hidden ones at 70000 and 110000. The part bounds computed here must equal those
    // ParallelRanges uses, or parts would overwrite each other.
    for (size_t part = 0, s = 0, h = visible; part < parts; ++part) {
        shownAt[part] = s;
        hiddenAt[part] = h;
        s += shownIn[part];
        h += n * (part + 1) / parts - n * part / parts - shownIn[part];
    }
    // The part count must be the same as in the counting pass, since the start places were
    // computed for those ranges.
    ParallelRanges(n, parts, [&](unsigned part, size_t b, size_t e) {
        uint32_t* s = fView.data() + shownAt[part];
        uint32_t* h = fView.data() + hiddenAt[part];
        for (size_t i = b; i < e; ++i) {
            const uint32_t ref = fArranged[i];
            if (isShown(ref))
                *s++ = ref;
            else
                *h++ = ref;
        }
    });
    fiVisibleLines = visible;
}

void TLineTable::RefreshLines() {
    BusyScope busy(fGrid);
    if (fiSortColCount >= 0) SortLines(fiSortColCount);
    if (!fGrid) return;
    // The header takes one row, hence the added 1; the cap keeps the sum within int. Without shown
    // lines the grid keeps the header and one blank row.
    if (fiVisibleLines > 0)
        fGrid->SetRowCount(static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1) + 1));
    else
        fGrid->SetRowCount(2);
    fGrid->Repaint();
}

// Brings the row to the middle of the window where possible. With 101 rows and 20 visible, row 50
// puts row 40 on top, row 5 puts row 1 there, and row 95 puts row 81 there, so the last row closes
// the window.
void TLineTable::GotoRow(int aRow) {
    if (!fGrid) return;
    const int rowCount = fGrid->RowCount();
    int row = aRow;
    if (row < 1) row = 1;
    if (row >= rowCount) row = rowCount - 1;
    const int v = fGrid->VisibleDataRows();
    const int h = v / 2;
    int top;
    if (row <= h)
        top = 1;
    else if (row > rowCount - h)
        top = rowCount - v;
    else
        top = row - h;
    // A window taller than the data would give a top below 1: 6 rows, 7 visible and row 4 give -1.
    fGrid->SetTopRow(std::max(top, 1));
    fGrid->SelectRow(row);
}

// Line n of a file has the reference base + n - 1. Only the shown front of fView is searched, one
// by one since it is ordered by key, so hidden and deleted lines give -1.
int64_t TLineTable::IndexOfLine(UChar aFileId, int64_t aLineNo) const {
    const int32_t f = fFileIndex[aFileId];
    if (f < 0 || aLineNo < 1 || static_cast<uint64_t>(aLineNo) > fFiles[static_cast<size_t>(f)]->lines.size()) return -1;
    const uint32_t ref = fFiles[static_cast<size_t>(f)]->base + static_cast<uint32_t>(aLineNo - 1);
    const auto end = fView.begin() + static_cast<ptrdiff_t>(fiVisibleLines);
    const auto at = std::find(fView.begin(), end, ref);
    return at == end ? -1 : at - fView.begin();
}

bool TLineTable::GotoLine(UChar aFileId, int64_t aLineNo) {
    const int64_t index = IndexOfLine(aFileId, aLineNo);
    if (index < 0) return false;
    GotoRow(static_cast<int>(std::min<int64_t>(index + 1, INT_MAX)));
    return true;
}

bool TLineTable::GotoLine(const UString& aLineId) {
    UChar fileId = 0;
    int32_t lineNo = 0;
    if (!TLine::SplitLineId(aLineId, fileId, lineNo)) return false;
    // Going through uint32_t keeps numbers above INT32_MAX, which arrive negative, as large
    // positive ones.
    return GotoLine(fileId, static_cast<int64_t>(static_cast<uint32_t>(lineNo)));
}

// Returns the matching shown lines in display order. The pointers lead into the files' records, so
// they end with the file.
void TLineTable::Search(const UString& aText, std::vector<TLine*>& aList) const {
    aList.clear();
    const TLineMatcher matcher(aText, fModel);
    if (matcher.Empty()) return;
    const TLineMarks marks = MarkByBytes(matcher);
    std::vector<std::vector<TLine*>> parts(WorkerCount());
    ParallelRanges(fiVisibleLines, [&](unsigned part, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            TLine& line = LineOf(fView[i]);
            if (MatchesWithMarks(matcher, marks, fView[i], line)) parts[part].push_back(&line);
        }
    });
    // Each worker gathers its own range of the view; joining the ranges in order restores the
    // display order.
    for (const auto& p : parts) aList.insert(aList.end(), p.begin(), p.end());
}

} // namespace mirvan
