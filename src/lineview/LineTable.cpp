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

struct BusyScope {
    ILineGrid* grid;
    explicit BusyScope(ILineGrid* g) : grid(g) {
        if (grid) grid->SetBusy(true);
    }
    ~BusyScope() {
        if (grid) grid->SetBusy(false);
    }
};

// Weights for sorting, kept while the characters of the keys stay the same.
struct WeightsCache {
    const TCollator* collator = nullptr;
    UString extra;
    std::unique_ptr<TCollationWeights> weights;
};
} // namespace

static WeightsCache& Cache() {
    static WeightsCache cache;
    return cache;
}

TLineTable::TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid)
    : fGrid(aGrid), fCollator(&TCollator::User()), fModel(3, u'\t', UString()) {
    const int32_t count = std::clamp(aIni.LvColCount() < INT32_MAX ? aIni.LvColCount() + 1 : INT32_MAX, 3,
                                     kMaxColumnCount);
    for (int32_t k = 0; k < count; ++k) {
        const UString def = k == 0 ? UString(u"#") : k == 1 ? UString(u"File") : k == 2 ? UString(u"Line")
                                                                                      : UString(1, static_cast<UChar>(k + 62));
        fColumns.emplace_back(aIni.GetHeader(k, def), k);
    }
    giColumnCount = count;
    gcSeparator = aIni.LvSeparator();
    gsSeparatorSubstitute = aIni.LvSeparatorSubstitute();
    fModel = TLineModel(giColumnCount, gcSeparator, gsSeparatorSubstitute);
}

TLineTable::~TLineTable() = default;

bool TLineTable::IsShown(const TLine& aLine) const {
    if (fbFilterMode) return aLine.Filtered();
    const THighlighting* h = aLine.Highlighting();
    return h == nullptr || h->State() != esHidden;
}

void TLineTable::LoadFile(TLogFileInfo& aFile) {
    TReadResult read = ReadWholeFile(aFile.FileName());
    if (!read.data) throw EInOutError(read.error);
    const bool complete = read.error.empty();
    if (!fModel.Codec().SingleByte()) {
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
        split = SplitLines(read.data.get(), read.size, aFile.FileId(), complete, &aFile.LineTypes(), kMemoryPerLine);
        if (split.linesWithoutRoom > 0)
            throw EInOutError(NoMemoryError(aFile.FileName(), Format(u"its %u lines", {split.linesWithoutRoom}),
                                            split.linesWithoutRoom * kMemoryPerLine));
        file->text = std::make_unique<TFileText>(aFile.FileId(), std::move(read.data), read.size);
        file->lines = std::move(split.lines);
        fOrder.reserve(fOrder.size() + file->lines.size());
    } catch (const std::bad_alloc&) {
        // The memory was there when it was counted, and was gone when it was asked for.
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
    }
    for (TLine& line : file->lines) fOrder.push_back(&line);
    const size_t count = file->lines.size();
    fFiles.push_back(std::move(file));
    IndexFiles();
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
    if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fOrder.size()));
    RefreshLines();
}

void TLineTable::DeleteFile(UChar aFileId) {
    size_t kept = 0, shownRemoved = 0;
    for (size_t i = 0; i < fOrder.size(); ++i) {
        if (fOrder[i]->FileId() == aFileId) {
            if (i < fiVisibleLines) ++shownRemoved;
            continue;
        }
        fOrder[kept++] = fOrder[i];
    }
    fOrder.resize(kept);
    fiVisibleLines -= shownRemoved;
    std::erase_if(fFiles, [&](const auto& f) { return f->text->FileId() == aFileId; });
    IndexFiles();
    Complete();
}

UChar TLineTable::DeleteSelectedLine() {
    const int r = fGrid ? fGrid->SelectedRow() : 0;
    if (r < 1 || static_cast<size_t>(r) > fiVisibleLines) return 0;
    TLine* line = fOrder[static_cast<size_t>(r) - 1];
    const UChar id = line->FileId();
    line->MarkDeleted();
    fOrder.erase(fOrder.begin() + (r - 1));
    --fiVisibleLines;
    Complete();
    return id;
}

void TLineTable::IndexFiles() {
    fFileIndex.assign(0x10000, -1);
    for (size_t i = 0; i < fFiles.size(); ++i) fFileIndex[fFiles[i]->text->FileId()] = static_cast<int32_t>(i);
}

TLineTable::TLineMarks TLineTable::MarkByBytes(const TLineMatcher& aMatcher) const {
    TLineMarks marks(fFiles.size());
    for (size_t f = 0; f < fFiles.size(); ++f) marks[f].assign((fFiles[f]->lines.size() + 63) / 64, 0);
    if (!aMatcher.ByBytes()) return marks;
    const std::string_view needle = aMatcher.Encoded();

    // Stretches of a file's lines, a multiple of 64 lines each so that no two share a mark word.
    struct Task {
        size_t file, first, last;
    };
    std::vector<Task> tasks;
    constexpr size_t kStretch = size_t{1} << 18;
    for (size_t f = 0; f < fFiles.size(); ++f)
        for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
            tasks.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});

    ParallelRanges(tasks.size(), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const Task& task = tasks[t];
            const LoadedFile& file = *fFiles[task.file];
            const TLine* lines = file.lines.data();
            const char* const textEnd = file.text->Data() + file.text->Size();
            const char* const stop = task.last < file.lines.size() ? lines[task.last].TextStart() : textEnd;
            std::vector<uint64_t>& bits = marks[task.file];
            size_t i = task.first;
            const char* from = lines[i].TextStart();
            while (from < stop) {
                const char* hit = FindBytes(from, static_cast<size_t>(stop - from), needle.data(), needle.size());
                if (hit == nullptr) break;
                // The line of the hit: a few steps, then a binary search for far hits.
                for (int step = 0; step < 4 && i + 1 < task.last && lines[i + 1].TextStart() <= hit; ++step) ++i;
                if (i + 1 < task.last && lines[i + 1].TextStart() <= hit)
                    i = static_cast<size_t>(std::upper_bound(lines + i + 1, lines + task.last, hit,
                                                             [](const char* p, const TLine& l) { return p < l.TextStart(); }) -
                                            lines) - 1;
                const char* start = lines[i].TextStart();
                // The hit counts when it lies within the line's text, before its line feed.
                if (std::memchr(start, '\n', static_cast<size_t>(hit - start)) == nullptr) {
                    bits[i / 64] |= uint64_t{1} << (i % 64);
                    if (++i >= task.last) break;
                    from = lines[i].TextStart();
                } else {
                    from = i + 1 < task.last ? lines[i + 1].TextStart() : stop;
                }
            }
        }
    });
    return marks;
}

bool TLineTable::Marked(const TLineMarks& aMarks, const TLine& aLine) const {
    const int32_t f = fFileIndex[aLine.FileId()];
    const size_t i = static_cast<size_t>(&aLine - fFiles[static_cast<size_t>(f)]->lines.data());
    return (aMarks[static_cast<size_t>(f)][i / 64] >> (i % 64)) & 1;
}

bool TLineTable::MatchesWithMarks(const TLineMatcher& aMatcher, const TLineMarks& aMarks, const TLine& aLine) const {
    return (aMatcher.ByBytes() && Marked(aMarks, aLine)) || aMatcher.MatchesBesideBytes(aLine);
}

void TLineTable::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
    std::vector<TLineMatcher> matchers;
    std::vector<char> letsThrough;
    std::vector<TLineMarks> marks;
    for (THighlighting* rule : aList) {
        matchers.emplace_back(rule->Text(), fModel);
        letsThrough.push_back(rule->State() < esHide);
        marks.push_back(MarkByBytes(matchers.back()));
    }
    const size_t rules = aList.size();
    std::vector<std::vector<int32_t>> counts(WorkerCount(), std::vector<int32_t>(rules, 0));
    // Whether a line now stands on the other side of the shown/hidden border than where the last
    // arrangement put it; if none does, that arrangement still holds.
    std::vector<char> moved(WorkerCount(), 0);
    ParallelRanges(fOrder.size(), [&](unsigned part, size_t b, size_t e) {
        std::vector<int32_t>& count = counts[part];
        bool anyMoved = false;
        for (size_t i = b; i < e; ++i) {
            TLine& line = *fOrder[i];
            THighlighting* first = nullptr;
            bool filtered = false;
            for (size_t r = 0; r < rules; ++r) {
                if (!MatchesWithMarks(matchers[r], marks[r], line)) continue;
                ++count[r];
                if (first == nullptr) first = aList[r];
                if (letsThrough[r]) filtered = true;
            }
            line.SetHighlighting(first);
            line.SetFiltered(filtered);
            anyMoved = anyMoved || IsShown(line) != (i < fiVisibleLines);
        }
        moved[part] = anyMoved;
    });
    for (size_t r = 0; r < rules; ++r) {
        int32_t total = 0;
        for (const auto& c : counts) total += c[r];
        aList[r]->AddToCounter(total);
    }
    if (std::find(moved.begin(), moved.end(), 1) != moved.end()) fbArranged = false;
    if (aSortGrid)
        RefreshLines();
    else if (fGrid)
        fGrid->Repaint();
}

void TLineTable::SetSortColCount(int aValue) {
    fiSortColCount = aValue;
    fbArranged = false;
    RefreshLines();
}

void TLineTable::SetFilterMode(bool aValue) {
    fbFilterMode = aValue;
    fbArranged = false;
}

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
    fColumns.insert(fColumns.begin() + aTo, moved);
    fbArranged = false;
}

void TLineTable::SortLines(int aDepth) {
    if (aDepth >= GetColCount()) aDepth = GetColCount() - 1;
    if (aDepth < 0) aDepth = 0;
    std::vector<int32_t> ids;
    for (int p = 1; p <= aDepth; ++p) ids.push_back(fColumns[static_cast<size_t>(p)].IdIndex());

    BigVector<TLine*> shown, hidden;
    shown.reserve(fOrder.size());
    for (TLine* line : fOrder) (IsShown(*line) ? shown : hidden).push_back(line);

    const TSortKeys keys(fModel, ids);
    std::vector<UChar> fileIds;
    for (const auto& f : fFiles) fileIds.push_back(f->text->FileId());
    WeightsCache& cache = Cache();
    const UString extra = KeyExtraChars(fModel, fileIds);
    if (cache.collator != fCollator || cache.extra != extra || !cache.weights) {
        cache.collator = fCollator;
        cache.extra = extra;
        cache.weights = fCollator->Weights(fModel.Codec(), extra);
    }
    SortLinesByKey(shown, keys, *fCollator, cache.weights.get());

    fiVisibleLines = shown.size();
    fOrder.swap(shown);
    fOrder.insert(fOrder.end(), hidden.begin(), hidden.end());
    fbArranged = true;
}

void TLineTable::RefreshLines() {
    BusyScope busy(fGrid);
    if (fiSortColCount >= 0 && !fbArranged) SortLines(fiSortColCount);
    if (!fGrid) return;
    if (fiVisibleLines > 0)
        fGrid->SetRowCount(static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1) + 1));
    else
        fGrid->SetRowCount(2);
    fGrid->Repaint();
}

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
    fGrid->SetTopRow(std::max(top, 1));
    fGrid->SelectRow(row);
}

int64_t TLineTable::IndexOfLine(UChar aFileId, int64_t aLineNo) const {
    if (aLineNo < 0 || aLineNo > UINT32_MAX) return -1;
    const auto no = static_cast<uint32_t>(aLineNo);
    std::vector<int64_t> found(WorkerCount(), -1);
    ParallelRanges(fiVisibleLines, [&](unsigned part, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            if (fOrder[i]->LineNo() == no && fOrder[i]->FileId() == aFileId) {
                found[part] = static_cast<int64_t>(i);
                return;
            }
        }
    });
    for (int64_t f : found)
        if (f >= 0) return f;
    return -1;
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
    return GotoLine(fileId, static_cast<int64_t>(static_cast<uint32_t>(lineNo)));
}

void TLineTable::Search(const UString& aText, std::vector<TLine*>& aList) const {
    aList.clear();
    const TLineMatcher matcher(aText, fModel);
    if (matcher.Empty()) return;
    const TLineMarks marks = MarkByBytes(matcher);
    std::vector<std::vector<TLine*>> parts(WorkerCount());
    ParallelRanges(fiVisibleLines, [&](unsigned part, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
            if (MatchesWithMarks(matcher, marks, *fOrder[i])) parts[part].push_back(fOrder[i]);
    });
    for (const auto& p : parts) aList.insert(aList.end(), p.begin(), p.end());
}

} // namespace mirvan
