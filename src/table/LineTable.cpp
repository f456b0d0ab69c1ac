#include "table/LineTable.h"

#include <algorithm>
#include <exception>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>

#include "table/LineSorter.h"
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
// 3109939 as "3,109,939".
UString GroupedNumber(size_t aValue) {
    std::string digits = std::to_string(aValue);
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
    return UString(digits.begin(), digits.end());
}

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

// The largest reference: counts of lines stay below it.
constexpr uint64_t kRefLimit = UINT32_MAX;

bool MatchesWithMarks(const TLineMatcher& aMatcher, const BigVector<uint64_t>& aMarks, uint32_t aRef,
                      const TLine& aLine) {
    return aMatcher.MatchesFound(aLine, aMatcher.ByBytes() && ((aMarks[aRef / 64] >> (aRef % 64)) & 1));
}
// The same for the rules of one line model, which share what they learn of the line.
bool MatchesWithMarks(const TLineMatcher& aMatcher, const BigVector<uint64_t>& aMarks, uint32_t aRef,
                      const TLine& aLine, TLineMatcher::TLineFacts& aFacts) {
    return aMatcher.MatchesFound(aLine, aMatcher.ByBytes() && ((aMarks[aRef / 64] >> (aRef % 64)) & 1), aFacts);
}
} // namespace

class TLineTable::TKeepSelected {
public:
    explicit TKeepSelected(TLineTable& aTable) : fTable(aTable), fbOuter(aTable.fiKeeping++ == 0) {
        ILineGrid* grid = fTable.fGrid;
        if (!fbOuter || grid == nullptr) return;
        const int row = grid->SelectedRow();
        if (row < 1 || static_cast<size_t>(row) > fTable.fiVisibleLines) return;
        const TLine& line = fTable.LineOf(fTable.fView[static_cast<size_t>(row) - 1]);
        fcFileId = line.FileId();
        fiLineNo = line.LineNo();
        fiOnScreen = row - grid->TopRow();
    }
    ~TKeepSelected() {
        --fTable.fiKeeping;
        if (fcFileId == 0 || std::uncaught_exceptions() > 0) return;
        try {
            fTable.SelectLine(fcFileId, fiLineNo, fiOnScreen);
        } catch (...) {
            // Only the selection is lost.
        }
    }
    TKeepSelected(const TKeepSelected&) = delete;
    TKeepSelected& operator=(const TKeepSelected&) = delete;

private:
    TLineTable& fTable;
    bool fbOuter;
    UChar fcFileId = 0;
    uint32_t fiLineNo = 0;
    int fiOnScreen = 0;
};

TLineRules::TLineRules(const std::vector<THighlighting*>& aList, const TLineModel& aModel) : fList(aList) {
    for (THighlighting* rule : aList) {
        fMatchers.emplace_back(rule->Text(), aModel, rule->Options());
        fLetsThrough.push_back(rule->State() < esHide);
        if (fLetsThrough.back() && fLetsThrough.size() <= kMaxMatchedRules)
            fiLetsThrough |= uint32_t{1} << (fLetsThrough.size() - 1);
    }
}

TLineTable::TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid)
    : fGrid(aGrid), fCollator(&TCollator::User()), fModel(3, u'\t', UString()) {
    // With fields by layouts the line columns are Level, Source and Message.
    const bool autoFields = aIni.LvAutoFields();
    const int32_t count = autoFields ? 6
                                     : std::clamp(aIni.LvColCount() < INT32_MAX ? aIni.LvColCount() + 1 : INT32_MAX, 3,
                                                  kMaxColumnCount);
    static const UString kFieldHeaders[] = {u"#", u"File", u"Line", u"Level", u"Source", u"Message"};
    for (int32_t k = 0; k < count; ++k) {
        const UString def = autoFields ? kFieldHeaders[k]
                            : k == 0   ? UString(u"#")
                            : k == 1   ? UString(u"File")
                            : k == 2   ? UString(u"Line")
                                       : UString(1, static_cast<UChar>(k + 62));
        fColumns.emplace_back(autoFields && !aIni.LvHeadersSet() ? def : aIni.GetHeader(k, def), k);
    }
    const UString timeHeader = !aIni.LvTimeColumn().empty() ? aIni.LvTimeColumn() : autoFields ? u"Time" : UString();
    if (!timeHeader.empty()) {
        // The time column follows the row numbers; its id is the one after the line columns'.
        fiTimeId = count;
        fColumns.emplace(fColumns.begin() + 1, timeHeader, fiTimeId);
    }
    fbRecords = aIni.LvRecords();
    // A pattern that cannot be read leaves the stamps to be recognised.
    if (ReadsTimes() && !aIni.LvTimeFormat().empty()) fTimePattern.Parse(ToUtf8(aIni.LvTimeFormat()));
    giColumnCount = count;
    gcSeparator = aIni.LvSeparator();
    gsSeparatorSubstitute = aIni.LvSeparatorSubstitute();
    gbMergeSeparators = aIni.LvMergeSeparators();
    gbFindInLine = aIni.LvFindInLine();
    fModel = TLineModel(giColumnCount, gcSeparator, gsSeparatorSubstitute);
    fModel.SetMergeSeparators(gbMergeSeparators);
    fModel.SetFindInLine(gbFindInLine);
    fModel.SetAutoFields(autoFields);
    fEncoding = aIni.LvEncoding();
    fArrangedColumns = fColumns;
}

TLineTable::~TLineTable() = default;

bool TLineTable::IsShown(const TLine& aLine) const {
    if (fbFilterMode) return aLine.Filtered();
    const THighlighting* h = aLine.Highlighting();
    return h == nullptr || h->State() != esHidden;
}

TLogReading TLineTable::Reading() const {
    TLogReading reading;
    reading.Encoding = fEncoding;
    reading.Codec = &fModel.Codec();
    reading.TimePattern = &fTimePattern;
    reading.Times = ReadsTimes();
    reading.Records = fbRecords;
    reading.AutoFields = fModel.AutoFields();
    reading.Levels = fbRulesLookAtLevels;
    return reading;
}

bool TLineTable::FileSource(UChar aFileId, TFileSource& aSource) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0) return false;
    aSource = fFiles[static_cast<size_t>(f)]->Source();
    return true;
}

std::span<const TLine> TLineTable::LinesOf(UChar aFileId) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0) return {};
    const BigVector<TLine>& lines = fFiles[static_cast<size_t>(f)]->lines;
    return {lines.data(), lines.size()};
}

void TLineTable::LoadFile(TLogFileInfo& aFile, bool aWholeLinesOnly) {
    TFileRead read;
    read.file = TLogFile::Read(aFile, aWholeLinesOnly, Reading(), read.typeCounts, read.error);
    TakeFile(aFile, std::move(read));
}

void TLineTable::TakeFile(TLogFileInfo& aFile, TFileRead&& aRead, bool aList) {
    std::unique_ptr<TLogFile> file = std::move(aRead.file);
    const std::vector<uint32_t>& typeCounts = aRead.typeCounts;
    const UString& error = aRead.error;
    const bool complete = error.empty();
    size_t listed = 0;
    for (const auto& f : fFiles) listed += f->lines.size();
    try {
        if (listed + file->lines.size() >= kRefLimit)
            throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
        if (aList) {
            fView.reserve(fView.size() + file->lines.size());
            fArranged.reserve(fArranged.size() + file->lines.size());
        }
        PlaceFile(*file);
    } catch (const std::bad_alloc&) {
        // The memory was there when it was counted, and was gone when it was asked for.
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
    }
    const size_t count = file->lines.size();
    for (size_t i = 0; i < count && aList; ++i) {
        fView.push_back(file->base + static_cast<uint32_t>(i));
        fArranged.push_back(file->base + static_cast<uint32_t>(i));
    }
    const bool utf8 = file->encoding != TFileEncoding::Ansi;
    fFiles.push_back(std::move(file));
    fModel.SetUtf8File(aFile.FileId(), utf8);
    if (fModel.AutoFields()) fModel.SetLayout(fFiles.back()->id, fFiles.back()->layout);
    IndexFiles();
    if (count > 0) {
        fbArranged = false;
        fbNewLines = true;
    }

    // A failed file leaves its record without a count; the shared counters stay at zero.
    if (!complete) throw EInOutError(error);
    TLineTypeList& types = aFile.LineTypes();
    for (int t = 0; t < types.NumberOfLineTypes(); ++t)
        types.GetLineType(t).AddToCounter(typeCounts[static_cast<size_t>(t)]);
    aFile.SetLineCount(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
    aFile.ApplyLineTypes();
}

void TLineTable::ListFiles(size_t aFirst) {
    size_t added = 0;
    for (size_t f = aFirst; f < fFiles.size(); ++f) added += fFiles[f]->lines.size();
    if (added == 0) return;
    fView.reserve(fView.size() + added);
    fArranged.reserve(fArranged.size() + added);
    for (size_t f = aFirst; f < fFiles.size(); ++f) {
        const TLogFile& file = *fFiles[f];
        for (size_t i = 0; i < file.lines.size(); ++i) {
            fView.push_back(file.base + static_cast<uint32_t>(i));
            fArranged.push_back(file.base + static_cast<uint32_t>(i));
        }
    }
}

TFollowStatus TLineTable::ReadAppended(const TLogFileInfo& aFile, TAppendedLines& aLines, size_t aMaxBytes) const {
    aLines = TAppendedLines();
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFile.FileId()];
    if (f < 0) return TFollowStatus::Unchanged;
    return fFiles[static_cast<size_t>(f)]->ReadAppended(aFile, fModel.Codec(), aLines, aMaxBytes);
}

bool TLineTable::AppendMovesLines(const TAppendedLines& aLines) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aLines.fileId];
    return f >= 0 && fFiles[static_cast<size_t>(f)]->AppendMovesLines(aLines);
}

void TLineTable::Append(TLogFileInfo& aFile, TAppendedLines&& aLines) {
    fbAppendedKnown = false;
    fAppendedShown.clear();
    const int32_t fi = fFileIndex.empty() ? -1 : fFileIndex[aFile.FileId()];
    if (fi < 0 || aLines.fileId != aFile.FileId()) return;
    TLogFile* file = fFiles[static_cast<size_t>(fi)].get();
    if (aLines.lines.empty()) {
        file->TakeEnd(aLines);
        return;
    }
    // A line read without its line end is read again whole: the first of the new lines.
    const bool completes = file->lastOpen;
    const size_t first = file->FirstAppended();
    const size_t newCount = first + aLines.lines.size();
    if (newCount >= kRefLimit || fView.size() + aLines.lines.size() >= kRefLimit)
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its added lines", 0));

    const int selectedRow = fGrid ? fGrid->SelectedRow() : 0;
    const bool selectedLast = selectedRow >= 1 && static_cast<size_t>(selectedRow) == fiVisibleLines;
    const bool selectedShown = selectedRow >= 1 && static_cast<size_t>(selectedRow) <= fiVisibleLines;
    const uint32_t selectedRef = selectedShown ? fView[static_cast<size_t>(selectedRow) - 1] : 0;
    const int topRow = fGrid ? fGrid->TopRow() : 1;

    const TLineRules rules(fRules, fModel);
    std::vector<int32_t> ruleCounts(rules.Size(), 0);
    std::vector<int64_t> typeCounts(aLines.lineTypeCounts.begin(), aLines.lineTypeCounts.end());
    bool completedDeleted = false;
    try {
        file->Reserve(newCount, Reading());
        // Room for more to come: moving the lists costs as much as the lines they hold.
        const auto grow = [&](BigVector<uint32_t>& aList) {
            const size_t need = aList.size() + aLines.lines.size();
            if (need > aList.capacity()) aList.reserve(need + std::max<size_t>(need / 8, 1 << 16));
        };
        grow(fView);
        grow(fArranged);
        MakeRoom(static_cast<size_t>(fi), newCount);
    } catch (const std::bad_alloc&) {
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its added lines", 0));
    }
    // The records may have moved to make room; the file's own record stays where it is.
    IndexFiles();

    if (completes) {
        // The line leaves the counts and the lists, and comes back with its whole text.
        TLine& old = file->lines[first];
        completedDeleted = old.Deleted();
        if (!completedDeleted) {
            for (size_t r = 0; r < rules.Size(); ++r) ruleCounts[r] -= rules.Matcher(r).Matches(old);
            const uint32_t ref = file->base + static_cast<uint32_t>(first);
            const auto at = std::find(fView.begin(), fView.end(), ref);
            if (at != fView.end()) {
                if (static_cast<size_t>(at - fView.begin()) < fiVisibleLines) --fiVisibleLines;
                fView.erase(at);
            }
            fArranged.erase(std::remove(fArranged.begin(), fArranged.end(), ref), fArranged.end());
        }
        const int type = aFile.LineTypes().MatchBytes(old.Text(), file->encoding != TFileEncoding::Ansi);
        if (type >= 0) --typeCounts[static_cast<size_t>(type)];
    }
    file->TakeAppended(std::move(aLines), completedDeleted, Reading());
    // A completed line that was in the lists left them.
    const bool removed = completes && !completedDeleted;

    // The rules and the counts, with the levels of the lines where they are now.
    const TLineRules addedRules(fRules, fModel);
    std::vector<uint32_t> added;
    for (size_t i = first; i < newCount; ++i) {
        TLine& line = file->lines[i];
        if (line.Deleted()) continue;
        if (!fbRecords)
            addedRules.Apply(line, [&](size_t r) { return addedRules.Matcher(r).Matches(line); }, ruleCounts.data());
        added.push_back(file->base + static_cast<uint32_t>(i));
    }
    if (!fbRecords)
        for (size_t r = 0; r < rules.Size(); ++r) fRules[r]->AddToCounter(ruleCounts[r]);
    aFile.SetLineCount(static_cast<int32_t>(std::min<size_t>(newCount, INT32_MAX)));
    aFile.AddLineTypeCounts(typeCounts);

    if (fbRecords) {
        // A line may join the record above it, which then matches other rules and sorts as a
        // whole: the rules are applied anew and the table arranged again.
        fArranged.insert(fArranged.end(), added.begin(), added.end());
        for (THighlighting* r : fRules) r->ResetCounter();
        fbArranged = false;
        fbNewLines = true;
        if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fArranged.size()));
        UpdateHighlighting(std::vector<THighlighting*>(fRules), fiSortColCount >= 0);
        if (fiSortColCount < 0) {
            ShowArranged();
            RefreshLines();
        }
    } else if (!fbArranged || fiSortColCount < 0) {
        // Nothing to merge into: the lines are drawn anew, sorted when the table sorts.
        fArranged.insert(fArranged.end(), added.begin(), added.end());
        if (!added.empty()) fbNewLines = true;
        if (fiSortColCount >= 0) {
            RefreshLines();
        } else {
            const size_t visible = fiVisibleLines;
            ShowArranged();
            // The arrangement went on at its end: the shown ones among the lines follow the others.
            fbAppendedKnown = !removed && fiVisibleLines >= visible;
            for (size_t i = visible; fbAppendedKnown && i < fiVisibleLines; ++i) fAppendedShown.push_back(i);
            if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fView.size()));
            RefreshLines();
        }
    } else {
        // The new lines in order, then each merged in where it belongs.
        const int depth = std::clamp(fiSortColCount, 0, GetColCount() - 1);
        std::vector<int32_t> ids;
        for (int p = 1; p <= depth; ++p) ids.push_back(fColumns[static_cast<size_t>(p)].IdIndex());
        const TSortKeys keys(fModel, ids, fiTimeId, this);
        const TLineRefs refs(fBases, fFileLines);
        BigVector<uint32_t> sorted(added.begin(), added.end());
        SortLinesByKey(sorted, refs, keys, *fCollator, fWeights.get());
        std::vector<TKeyText> newKeys(sorted.size());
        for (size_t k = 0; k < sorted.size(); ++k) newKeys[k] = keys.KeyText(refs[sorted[k]]);
        // Whether the table's line comes before the k-th new line.
        const auto before = [&](uint32_t aRef, size_t k) {
            const TLine& line = refs[aRef];
            const int c = CompareKeyTexts(*fCollator, keys.KeyText(line), newKeys[k]);
            return c != 0 ? c < 0 : LineIdLess(line, refs[sorted[k]]);
        };
        // Where each new line goes into [aBegin, aEnd) of the list: positions in ascending order.
        const auto places = [&](const BigVector<uint32_t>& aList, size_t aBegin, size_t aEnd, auto&& take,
                                std::vector<std::pair<size_t, uint32_t>>& out) {
            size_t from = aBegin;
            for (size_t k = 0; k < sorted.size(); ++k) {
                if (!take(sorted[k])) continue;
                if (from < aEnd && before(aList[aEnd - 1], k))
                    from = aEnd;
                else
                    from = static_cast<size_t>(
                        std::partition_point(aList.begin() + static_cast<ptrdiff_t>(from),
                                             aList.begin() + static_cast<ptrdiff_t>(aEnd),
                                             [&](uint32_t ref) { return before(ref, k); }) -
                        aList.begin());
                out.emplace_back(from, sorted[k]);
            }
        };
        const auto insert = [](BigVector<uint32_t>& aList, const std::vector<std::pair<size_t, uint32_t>>& aPlaces) {
            size_t src = aList.size();
            aList.resize(aList.size() + aPlaces.size());
            size_t dst = aList.size();
            for (size_t j = aPlaces.size(); j-- > 0;) {
                const size_t p = aPlaces[j].first;
                std::move_backward(aList.begin() + static_cast<ptrdiff_t>(p), aList.begin() + static_cast<ptrdiff_t>(src),
                                   aList.begin() + static_cast<ptrdiff_t>(dst));
                dst -= src - p;
                src = p;
                aList[--dst] = aPlaces[j].second;
            }
        };
        std::vector<std::pair<size_t, uint32_t>> arranged, shown, hidden;
        places(fArranged, 0, fArranged.size(), [](uint32_t) { return true; }, arranged);
        const auto isShown = [&](uint32_t ref) { return IsShown(refs[ref]); };
        places(fView, 0, fiVisibleLines, isShown, shown);
        places(fView, fiVisibleLines, fView.size(), [&](uint32_t ref) { return !isShown(ref); }, hidden);
        insert(fArranged, arranged);
        fbAppendedKnown = !removed;
        for (size_t j = 0; j < shown.size(); ++j) fAppendedShown.push_back(shown[j].first + j);
        shown.insert(shown.end(), hidden.begin(), hidden.end());
        insert(fView, shown);
        fiVisibleLines += shown.size() - hidden.size();
        if (fGrid) {
            fGrid->FitNumberColumn(static_cast<int64_t>(fView.size()));
            fGrid->SetRowCount(static_cast<int>(std::min<size_t>(std::max<size_t>(fiVisibleLines, 1), INT_MAX - 1) + 1));
            fGrid->Repaint();
        }
    }

    // The selected line keeps its place on screen, or the last row stays selected.
    if (!fGrid || !selectedShown) return;
    if (selectedLast && fiVisibleLines > 0) {
        GotoRow(static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1)));
        return;
    }
    const auto end = fView.begin() + static_cast<ptrdiff_t>(fiVisibleLines);
    const auto at = std::find(fView.begin(), end, selectedRef);
    if (at == end) return;
    const int row = static_cast<int>(std::min<ptrdiff_t>(at - fView.begin() + 1, INT_MAX - 1));
    if (row == selectedRow) return;
    fGrid->SetTopRow(std::max(1, topRow + row - selectedRow));
    fGrid->SelectRow(row);
}


bool TLineTable::NoteLevels() {
    if (!fModel.AutoFields()) return false;
    bool noted = false;
    for (const auto& file : fFiles) noted = file->NoteLevels() || noted;
    return noted;
}

TTimeValue TLineTable::TimeOf(const TLine& aLine) const {
    if (!ReadsTimes() || fFileIndex.empty()) return 0;
    const int32_t f = fFileIndex[aLine.FileId()];
    if (f < 0) return 0;
    return fFiles[static_cast<size_t>(f)]->TimeOf(aLine);
}

UString TLineTable::ColumnText(const TLine& aLine, int32_t aId, size_t aMaxChars) const {
    if (aId != fiTimeId || aId < 0) return aLine.GetCol(static_cast<uint32_t>(aId), fModel, aMaxChars);
    const TTimeValue time = TimeOf(aLine);
    if (time == 0) return {};
    UString text(kTimeTextLength, u' ');
    FormatTime(time, text.data());
    if (text.size() > aMaxChars) text.resize(aMaxChars);
    return text;
}

void TLineTable::Complete() {
    if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fView.size()));
    RefreshLines();
}

void TLineTable::DeleteFile(UChar aFileId) {
    const TKeepSelected keep(*this);
    for (int32_t f; (f = fFileIndex.empty() ? -1 : fFileIndex[aFileId]) >= 0;) {
        // The file's lines are the references of its range: no line record is read.
        const TLogFile& file = *fFiles[static_cast<size_t>(f)];
        const uint32_t first = file.base, size = static_cast<uint32_t>(file.lines.size());
        const auto own = [&](uint32_t ref) { return ref - first < size; };
        size_t shownRemoved = 0;
        for (size_t i = 0; i < fiVisibleLines; ++i) shownRemoved += own(fView[i]);
        std::erase_if(fView, own);
        std::erase_if(fArranged, own);
        fiVisibleLines -= shownRemoved;
        fFiles.erase(fFiles.begin() + f);
        IndexFiles();
    }
    fModel.SetUtf8File(aFileId, false);
    if (fModel.AutoFields()) fModel.SetLayout(aFileId, TLogLayout());
    Complete();
}

UChar TLineTable::DeleteSelectedLine() {
    const int r = fGrid ? fGrid->SelectedRow() : 0;
    if (r < 1 || static_cast<size_t>(r) > fiVisibleLines) return 0;
    const uint32_t ref = fView[static_cast<size_t>(r) - 1];
    TLine& line = LineOf(ref);
    const UChar id = line.FileId();
    line.MarkDeleted();
    fView.erase(fView.begin() + (r - 1));
    fArranged.erase(std::find(fArranged.begin(), fArranged.end(), ref));
    --fiVisibleLines;
    Complete();
    return id;
}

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

namespace {
uint64_t Aligned(uint64_t n) { return (n + 63) & ~uint64_t{63}; }
} // namespace

void TLineTable::CloseGaps() {
    std::vector<uint32_t> oldBases = fBases;
    uint64_t next = 0;
    for (auto& f : fFiles) {
        f->base = static_cast<uint32_t>(next);
        next = Aligned(next + f->lines.size());
    }
    const auto renumber = [&](BigVector<uint32_t>& refs) {
        ParallelRanges(refs.size(), [&](unsigned, size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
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
    if (last ? file->base + aLines < kRefLimit : file->base + aLines <= fFiles[aFile + 1]->base) {
        if (last) fiNextBase = std::max(fiNextBase, Aligned(file->base + aLines));
        return;
    }
    // Behind the others, with room for more lines to come.
    const uint64_t room = aLines + std::max<uint64_t>(aLines / 4, 1 << 16);
    if (fiNextBase + room >= kRefLimit) {
        CloseGaps();
        if (fiNextBase + room >= kRefLimit) throw std::bad_alloc();
        if (aFile + 1 == fFiles.size() && file->base + aLines < kRefLimit) {
            fiNextBase = Aligned(file->base + aLines);
            return;
        }
    }
    const uint32_t from = file->base, size = static_cast<uint32_t>(file->lines.size());
    const auto to = static_cast<uint32_t>(fiNextBase);
    const auto renumber = [&](BigVector<uint32_t>& refs) {
        ParallelRanges(refs.size(), [&](unsigned, size_t b, size_t e) {
            for (size_t i = b; i < e; ++i)
                if (refs[i] - from < size) refs[i] = refs[i] - from + to;
        });
    };
    renumber(fView);
    renumber(fArranged);
    file->base = to;
    fiNextBase = Aligned(to + room);
    std::rotate(fFiles.begin() + static_cast<ptrdiff_t>(aFile), fFiles.begin() + static_cast<ptrdiff_t>(aFile) + 1,
                fFiles.end());
    IndexFiles();
}

std::vector<TLineTable::Stretch> TLineTable::Stretches() const {
    // A multiple of 64 lines each, so that no two share a word of a bit set.
    constexpr size_t kStretch = size_t{1} << 18;
    std::vector<Stretch> stretches;
    for (size_t f = 0; f < fFiles.size(); ++f)
        for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
            stretches.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});
    return stretches;
}

template <class Scan>
void TLineTable::ForEachBlockPart(const Stretch& aStretch, Scan&& scan) const {
    const TLogFile& file = *fFiles[aStretch.file];
    const size_t blocks = file.blocks.size();
    for (size_t b = 0; b < blocks; ++b) {
        const size_t blockFirst = file.blocks[b].firstLine;
        const size_t blockLast = b + 1 < blocks ? file.blocks[b + 1].firstLine : file.lines.size();
        const size_t first = std::max(aStretch.first, blockFirst), last = std::min(aStretch.last, blockLast);
        if (first >= last) continue;
        scan(first, last, last < blockLast ? file.lines[last].TextStart() : file.blocks[b].end);
    }
}

TLineTable::TLineMarks TLineTable::MarkByBytes(const TLineMatcher& aMatcher) const {
    std::vector<TLineMarks> marks = MarkByBytes(std::vector<const TLineMatcher*>{&aMatcher});
    return std::move(marks[0]);
}

std::vector<TLineTable::TLineMarks> TLineTable::MarkByBytes(const std::vector<const TLineMatcher*>& aMatchers) const {
    // The text is looked through a part at a time by every matcher, while it is in the cache.
    constexpr size_t kPartBytes = size_t{256} << 10;
    std::vector<TLineMarks> marks(aMatchers.size());
    bool any = false;
    for (size_t r = 0; r < aMatchers.size(); ++r) {
        if (!aMatchers[r]->ByBytes()) continue;
        marks[r].assign(static_cast<size_t>((fiNextBase + 63) / 64), 0);
        any = true;
    }
    if (!any) return marks;
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const TLogFile& file = *fFiles[tasks[t].file];
            // Each file's text is searched for the text in its own form.
            const bool utf8 = fModel.IsUtf8File(file.id);
            const TLine* lines = file.lines.data();
            ForEachBlockPart(tasks[t], [&](size_t first, size_t last, const char* stop) {
                struct Look {
                    size_t rule;
                    TTextScan scan;
                    size_t i;
                    const char* from;
                };
                std::vector<Look> looks;
                looks.reserve(aMatchers.size());
                for (size_t r = 0; r < aMatchers.size(); ++r)
                    if (aMatchers[r]->ByBytes(utf8))
                        looks.push_back({r, TTextScan(aMatchers[r]->Pattern(), utf8, lines[first].TextStart(), stop),
                                         first, lines[first].TextStart()});
                for (size_t partFirst = first; partFirst < last;) {
                    // The part ends at the start of a line, or at the end of the block.
                    const char* partStop = lines[partFirst].TextStart() + kPartBytes;
                    const size_t partLast =
                        partStop >= stop ? last
                                         : static_cast<size_t>(std::lower_bound(lines + partFirst + 1, lines + last, partStop,
                                                                                [](const TLine& l, const char* p) {
                                                                                    return l.TextStart() < p;
                                                                                }) -
                                                               lines);
                    partStop = partLast < last ? lines[partLast].TextStart() : stop;
                    for (Look& look : looks) {
                        TLineMarks& m = marks[look.rule];
                        look.scan.SetStop(partStop);
                        size_t& i = look.i;
                        const char*& from = look.from;
                        while (from < partStop) {
                            const char* hit = look.scan.Next(from);
                            if (hit == nullptr) {
                                i = partLast;
                                from = partStop;
                                break;
                            }
                            // The line of the hit: a few steps, then leaps of growing length and a
                            // binary search within the last one for far hits.
                            for (int step = 0; step < 4 && i + 1 < last && lines[i + 1].TextStart() <= hit; ++step) ++i;
                            if (i + 1 < last && lines[i + 1].TextStart() <= hit) {
                                size_t below = i + 1, leap = 8;
                                while (below + leap < last && lines[below + leap].TextStart() <= hit) {
                                    below += leap;
                                    leap *= 2;
                                }
                                const size_t above = std::min(below + leap, last);
                                i = static_cast<size_t>(std::upper_bound(lines + below + 1, lines + above, hit,
                                                                         [](const char* p, const TLine& l) {
                                                                             return p < l.TextStart();
                                                                         }) -
                                                        lines) - 1;
                            }
                            const char* start = lines[i].TextStart();
                            // The hit counts when it lies within the line's text, before its line feed.
                            if (hit == start || std::memchr(start, '\n', static_cast<size_t>(hit - start)) == nullptr) {
                                const size_t ref = file.base + i;
                                m[ref / 64] |= uint64_t{1} << (ref % 64);
                            }
                            ++i;
                            from = i < last ? lines[i].TextStart() : stop;
                        }
                    }
                    partFirst = partLast;
                }
            });
        }
    });
    return marks;
}

void TLineTable::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
    if (fProgress) (void)fProgress(u"Applying rules", 0);
    fRules = aList;
    std::optional<TLineRules> ruleSet(std::in_place, aList, fModel);
    fbRulesLookAtLevels = fModel.AutoFields() && ruleSet->LookAtLevels();
    // The rules see the levels noted from now on.
    if (fbRulesLookAtLevels && NoteLevels()) ruleSet.emplace(aList, fModel);
    const TLineRules& lineRules = *ruleSet;
    std::vector<const TLineMatcher*> matchers;
    for (size_t r = 0; r < lineRules.Size(); ++r) matchers.push_back(&lineRules.Matcher(r));
    const std::vector<TLineMarks> marks = MarkByBytes(matchers);
    const size_t rules = aList.size();
    // Every line, deleted ones too (they are in no list), in the order of the files.
    const std::vector<Stretch> tasks = Stretches();
    std::vector<std::vector<int32_t>> counts(WorkerCount(), std::vector<int32_t>(rules, 0));
    if (fbRecords) {
        // A rule matches a record when it matches one of its lines, deleted ones too, as long as
        // one line of the record is left: deleting a line does not change what the others show.
        // Every line of the record takes the record's rule and filter mark; the record counts once.
        ParallelRanges(fFiles.size(), PartsFor(fiNextBase, static_cast<unsigned>(fFiles.size())),
                       [&](unsigned part, size_t fb, size_t fe) {
            std::vector<int32_t>& count = counts[part];
            std::vector<char> matched(rules);
            for (size_t f = fb; f < fe; ++f) {
                TLogFile& file = *fFiles[f];
                const size_t n = file.lines.size();
                for (size_t b = 0; b < n;) {
                    const size_t e = file.RecordEnd(b);
                    std::fill(matched.begin(), matched.end(), 0);
                    const bool left = file.AnyLineLeft(b, e);
                    for (size_t i = b; i < e && left; ++i) {
                        const TLine& line = file.lines[i];
                        const auto ref = static_cast<uint32_t>(file.base + i);
                        TLineMatcher::TLineFacts facts;
                        for (size_t r = 0; r < rules; ++r)
                            if (!matched[r] && MatchesWithMarks(lineRules.Matcher(r), marks[r], ref, line, facts))
                                matched[r] = 1;
                    }
                    for (size_t i = b; i < e; ++i)
                        lineRules.Apply(file.lines[i], [&](size_t r) { return matched[r] != 0; },
                                        i == b ? count.data() : nullptr);
                    b = e;
                }
            }
        });
    } else {
        // Where every rule matches a line just when its text was found there, the marks alone
        // tell which rules match.
        bool byMarks = rules <= TLineRules::kMaxMatchedRules;
        for (size_t r = 0; r < rules && byMarks; ++r) byMarks = lineRules.Matcher(r).MatchesAsFound();
        ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned part, size_t tb, size_t te) {
            std::vector<int32_t>& count = counts[part];
            for (size_t t = tb; t < te; ++t) {
                TLogFile& file = *fFiles[tasks[t].file];
                if (byMarks) {
                    for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                        TLine& line = file.lines[i];
                        const size_t ref = file.base + i;
                        uint32_t matched = 0;
                        for (size_t r = 0; r < rules; ++r)
                            matched |= static_cast<uint32_t>((marks[r][ref / 64] >> (ref % 64)) & 1) << r;
                        // A deleted line matches no rule.
                        lineRules.ApplyMatched(line, line.Deleted() ? 0 : matched, count.data());
                    }
                    continue;
                }
                for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                    TLine& line = file.lines[i];
                    const auto ref = static_cast<uint32_t>(file.base + i);
                    TLineMatcher::TLineFacts facts;
                    // A deleted line matches no rule.
                    lineRules.Apply(
                        line,
                        [&](size_t r) {
                            return !line.Deleted() && MatchesWithMarks(lineRules.Matcher(r), marks[r], ref, line, facts);
                        },
                        count.data());
                }
            }
        });
    }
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

void TLineTable::SetSortColCount(int aValue) {
    fiSortColCount = aValue;
    fbArranged = false;
    RefreshLines();
}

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
    fColumns.insert(fColumns.begin() + aTo, moved);
    fbArranged = false;
}

void TLineTable::SortLines(int aDepth) {
    if (!fbArranged) {
        if (aDepth >= GetColCount()) aDepth = GetColCount() - 1;
        if (aDepth < 0) aDepth = 0;
        std::vector<int32_t> ids;
        for (int p = 1; p <= aDepth; ++p) ids.push_back(fColumns[static_cast<size_t>(p)].IdIndex());
        // Each line's level is looked at again and again.
        if (std::find(ids.begin(), ids.end(), 3) != ids.end()) NoteLevels();
        const TSortKeys keys(fModel, ids, fiTimeId, this);
        std::vector<UChar> fileIds;
        for (const auto& f : fFiles) fileIds.push_back(f->id);
        UString extra = KeyExtraChars(fModel, fileIds);
        if (fiTimeId >= 0) {
            // The characters of the time column's texts.
            extra += u" -.:";
            std::sort(extra.begin(), extra.end());
            extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
        }
        if (fWeightsCollator != fCollator || fsWeightsExtra != extra || !fWeights) {
            fWeights = fCollator->Weights(fModel.Codec(), extra);
            fWeightsCollator = fCollator;
            fsWeightsExtra = extra;
        }
        // Only a new order of the lines of the last arrangement can be cancelled: their previous
        // order is kept meanwhile, in the memory of the line list, which is drawn anew below.
        const bool cancellable = fProgress && !fbNewLines && fiArrangedSortColCount >= 0;
        BigVector<uint32_t> previous;
        if (cancellable && fView.size() == fArranged.size()) {
            std::copy(fArranged.begin(), fArranged.end(), fView.begin());
            previous.swap(fView);
        } else {
            BigVector<uint32_t>().swap(fView);
            if (cancellable) previous.assign(fArranged.begin(), fArranged.end());
        }
        TProgress progress;
        if (fProgress) {
            const UString what = u"Sorting " + GroupedNumber(fArranged.size()) + u" lines";
            progress = [this, what, cancellable](double aShare) { return fProgress(what, aShare) || !cancellable; };
        }
        try {
            if (progress && !progress(0)) throw ECancelled();
            const bool byTime = !ids.empty() && ids[0] == fiTimeId;
            if (fbRecords) {
                // The records are arranged by their first lines, then each line follows its first.
                if (byTime) {
                    BigVector<uint32_t>().swap(fArranged);
                    fArranged = ArrangedByTime(ids);
                } else {
                    BigVector<uint32_t> heads = LinesInIdOrder(true);
                    if (!ids.empty())
                        SortLinesByKey(heads, TLineRefs(fBases, fFileLines), keys, *fCollator, fWeights.get(), progress);
                    ExpandRecords(heads);
                }
            } else if (byTime) {
                BigVector<uint32_t>().swap(fArranged);
                fArranged = ArrangedByTime(ids);
            } else if (ids.empty()) {
                // Without a key the lines stand in the order of their ids: no sort is needed.
                fArranged = LinesInIdOrder(false);
            } else {
                SortLinesByKey(fArranged, TLineRefs(fBases, fFileLines), keys, *fCollator, fWeights.get(), progress);
            }
        } catch (const ECancelled&) {
            // The last arrangement comes back with its settings.
            fArranged.swap(previous);
            BigVector<uint32_t>().swap(previous);
            fColumns = fArrangedColumns;
            fiSortColCount = fiArrangedSortColCount;
            fbArranged = true;
            ShowArranged();
            if (fGrid) fGrid->Repaint();
            throw;
        } catch (...) {
            // The arrangement holds every line still, in some order.
            BigVector<uint32_t>().swap(previous);
            ShowArranged();
            throw;
        }
        BigVector<uint32_t>().swap(previous);
        fArrangedColumns = fColumns;
        fiArrangedSortColCount = fiSortColCount;
        fbNewLines = false;
        fbArranged = true;
    }
    ShowArranged();
}

std::vector<uint32_t> TLineTable::FileRanks() const {
    if (fWeights == nullptr || !HexDigitsWeighInOrder(*fWeights)) return {};
    std::vector<std::vector<uint8_t>> weights(fFiles.size());
    for (size_t f = 0; f < fFiles.size(); ++f) {
        const TCollationWeights::Entry* e = fWeights->ForChar(fFiles[f]->id);
        if (e == nullptr || e->whole || e->primaryCount == 0) return {};
        weights[f].assign(e->primary, e->primary + e->primaryCount);
    }
    std::vector<size_t> files(fFiles.size());
    std::iota(files.begin(), files.end(), size_t{0});
    std::sort(files.begin(), files.end(), [&](size_t a, size_t b) { return weights[a] < weights[b]; });
    std::vector<uint32_t> ranks(fFiles.size());
    for (size_t k = 0; k < files.size(); ++k) {
        // Sorted, so that one that begins another stands right before it.
        if (k > 0) {
            const std::vector<uint8_t>& x = weights[files[k - 1]];
            const std::vector<uint8_t>& y = weights[files[k]];
            if (x.size() <= y.size() && std::equal(x.begin(), x.end(), y.begin())) return {};
        }
        ranks[files[k]] = static_cast<uint32_t>(k);
    }
    return ranks;
}

BigVector<uint32_t> TLineTable::LinesInIdOrder(bool aHeads) const {
    // Line ids are ordered as the collation orders their texts: by the files' ranks and then the
    // line numbers where the collation allows (FileRanks), otherwise the ids are sorted.
    const std::vector<uint32_t> ranks = FileRanks();
    const bool simple = !ranks.empty() || fFiles.empty();
    std::vector<size_t> files(fFiles.size());
    for (size_t f = 0; f < files.size(); ++f) files[simple ? ranks[f] : f] = f;
    BigVector<uint32_t> refs;
    if (!aHeads) {
        // The lines left, file by file: stretches of the files' lines in that order, each part
        // counting the lines left in its stretches and then writing their references in place.
        constexpr size_t kStretch = size_t{1} << 18;
        std::vector<Stretch> stretches;
        for (const size_t f : files)
            for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
                stretches.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});
        std::vector<size_t> at(stretches.size() + 1, 0);
        const unsigned parts = PartsFor(fArranged.size());
        ParallelRanges(stretches.size(), parts, [&](unsigned, size_t sb, size_t se) {
            for (size_t k = sb; k < se; ++k) {
                const TLogFile& file = *fFiles[stretches[k].file];
                size_t left = 0;
                for (size_t i = stretches[k].first; i < stretches[k].last; ++i) left += !file.lines[i].Deleted();
                at[k + 1] = left;
            }
        });
        for (size_t k = 0; k < stretches.size(); ++k) at[k + 1] += at[k];
        refs.resize(at.back());
        ParallelRanges(stretches.size(), parts, [&](unsigned, size_t sb, size_t se) {
            for (size_t k = sb; k < se; ++k) {
                const TLogFile& file = *fFiles[stretches[k].file];
                uint32_t* out = refs.data() + at[k];
                for (size_t i = stretches[k].first; i < stretches[k].last; ++i)
                    if (!file.lines[i].Deleted()) *out++ = file.base + static_cast<uint32_t>(i);
            }
        });
        if (!simple) SortLinesByKey(refs, TLineRefs(fBases, fFileLines), TSortKeys(fModel, {}), *fCollator, fWeights.get());
        return refs;
    }
    for (const size_t f : files) {
        const TLogFile& file = *fFiles[f];
        const size_t n = file.lines.size();
        for (size_t i = 0; i < n;) {
            // A record counts while one of its lines is left.
            const size_t e = file.RecordEnd(i);
            if (file.AnyLineLeft(i, e)) refs.push_back(file.base + static_cast<uint32_t>(i));
            i = e;
        }
    }
    if (!simple) SortLinesByKey(refs, TLineRefs(fBases, fFileLines), TSortKeys(fModel, {}), *fCollator, fWeights.get());
    return refs;
}

void TLineTable::ExpandRecords(const BigVector<uint32_t>& aHeads) {
    fArranged.clear();
    for (const uint32_t head : aHeads) {
        const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), head) - fBases.begin()) - 1;
        const TLogFile& file = *fFiles[f];
        const size_t first = head - file.base;
        for (size_t i = first, e = file.RecordEnd(first); i < e; ++i)
            if (!file.lines[i].Deleted()) fArranged.push_back(file.base + static_cast<uint32_t>(i));
    }
}

BigVector<uint32_t> TLineTable::ArrangedByTime(const std::vector<int32_t>& aIds) const {
    // Each file's units (its records' first lines with a line left, or its lines left) come by
    // time; those of the files are merged, equal times in the order of the files' ranks, which
    // is the order of the line ids, and then by the other sort columns (OrderRun) where these
    // don't keep it. A file whose lines are not in the order of their times (or with lines
    // without a time among them, without records) has its units sorted first. The merge is
    // split at times into parts that the workers take, each writing its lines into its place.
    const std::vector<uint32_t> ranks = FileRanks();
    const std::vector<int32_t> rest(aIds.begin() + 1, aIds.end());
    // Whether the order of the line ids is that of the other sort columns (see OrderRun).
    const bool idOrder = !ranks.empty() && (rest.empty() || rest[0] == 0 ||
                                            (rest[0] == 1 && (rest.size() == 1 || rest[1] == 0 || rest[1] == 2)));
    const size_t files = fFiles.size();
    const auto timeAt = [&](size_t f, size_t i) { return fFiles[f]->times[i]; };
    const auto unitEnd = [&](size_t f, size_t i) { return fbRecords ? fFiles[f]->RecordEnd(i) : i + 1; };
    const auto linesLeft = [&](size_t f, size_t b, size_t e) {
        size_t left = 0;
        for (size_t i = b; i < e; ++i) left += !fFiles[f]->lines[i].Deleted();
        return left;
    };
    size_t total = 0;
    for (const auto& f : fFiles) total += f->lines.size();
    const unsigned workers = PartsFor(total);

    // The files whose times don't ascend: their units sorted by time, then by line.
    std::vector<char> ascending(files, 1);
    ParallelRanges(files, PartsFor(total, static_cast<unsigned>(files)), [&](unsigned, size_t fb, size_t fe) {
        for (size_t f = fb; f < fe; ++f) {
            const BigVector<TTimeValue>& times = fFiles[f]->times;
            for (size_t i = 1; i < times.size() && ascending[f]; ++i)
                ascending[f] = times[i] >= times[i - 1];
        }
    });
    std::vector<BigVector<uint32_t>> sorted(files);
    for (size_t f = 0; f < files; ++f) {
        if (ascending[f]) continue;
        std::vector<std::pair<TTimeValue, uint32_t>> units;
        const size_t n = fFiles[f]->lines.size();
        for (size_t i = 0; i < n;) {
            const size_t e = unitEnd(f, i);
            if (linesLeft(f, i, e) > 0) units.emplace_back(timeAt(f, i), static_cast<uint32_t>(i));
            i = e;
        }
        std::sort(units.begin(), units.end());
        sorted[f].reserve(units.size());
        for (const auto& u : units) sorted[f].push_back(u.second);
    }
    // The units of a file in their order: positions [0, UnitCount) of lines or of sorted[f].
    const auto unitCount = [&](size_t f) { return ascending[f] ? fFiles[f]->lines.size() : sorted[f].size(); };
    const auto unitLine = [&](size_t f, size_t at) { return ascending[f] ? at : size_t{sorted[f][at]}; };

    // The times that split the merge into parts: from a sample of the times, each part's first
    // (the parts hold equal times together).
    std::vector<TTimeValue> splits;
    if (workers > 1) {
        std::vector<TTimeValue> sample;
        for (size_t f = 0; f < files; ++f) {
            const size_t n = unitCount(f);
            const size_t take = std::min<size_t>(n, 1 + 4096 * n / std::max<size_t>(total, 1));
            for (size_t k = 0; k < take; ++k) sample.push_back(timeAt(f, unitLine(f, k * n / take)));
        }
        std::sort(sample.begin(), sample.end());
        for (unsigned p = 1; p < workers && !sample.empty(); ++p) {
            const TTimeValue t = sample[sample.size() * p / workers];
            if (splits.empty() ? t > sample.front() : t > splits.back()) splits.push_back(t);
        }
    }
    const size_t parts = splits.size() + 1;
    // Where each part begins in each file, and the lines it gives.
    std::vector<std::vector<size_t>> begin(parts + 1, std::vector<size_t>(files, 0));
    for (size_t f = 0; f < files; ++f) {
        const size_t n = unitCount(f);
        for (size_t p = 1; p < parts; ++p) {
            size_t lo = begin[p - 1][f], hi = n;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (timeAt(f, unitLine(f, mid)) < splits[p - 1]) lo = mid + 1;
                else hi = mid;
            }
            begin[p][f] = lo;
        }
        begin[parts][f] = n;
    }
    std::vector<size_t> at(parts + 1, 0);
    ParallelRanges(parts, static_cast<unsigned>(parts), [&](unsigned, size_t pb, size_t pe) {
        for (size_t p = pb; p < pe; ++p) {
            size_t lines = 0;
            for (size_t f = 0; f < files; ++f) {
                if (ascending[f]) {
                    lines += linesLeft(f, begin[p][f], begin[p + 1][f]);
                    continue;
                }
                for (size_t u = begin[p][f]; u < begin[p + 1][f]; ++u)
                    lines += linesLeft(f, sorted[f][u], unitEnd(f, sorted[f][u]));
            }
            at[p + 1] = lines;
        }
    });
    for (size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
    BigVector<uint32_t> arranged(at[parts]);

    ParallelRanges(parts, static_cast<unsigned>(parts), [&](unsigned, size_t pb, size_t pe) {
        for (size_t p = pb; p < pe; ++p) MergeByTime(p, begin, ascending, sorted, ranks, rest, idOrder, arranged.data() + at[p]);
    });
    return arranged;
}

void TLineTable::MergeByTime(size_t aPart, const std::vector<std::vector<size_t>>& aBegin,
                             const std::vector<char>& aAscending, const std::vector<BigVector<uint32_t>>& aSorted,
                             const std::vector<uint32_t>& aRanks, const std::vector<int32_t>& aRest, bool aIdOrder,
                             uint32_t* aOut) const {
    const size_t files = fFiles.size();
    // A cursor a file: the unit it stands at (a line, by its place in aSorted where the file has
    // its units sorted), its end and time.
    struct Cursor {
        TTimeValue time;
        uint32_t rank;
        uint32_t file;
        size_t at, end;   // its place among the file's units, and where the part ends there
        size_t line, lineEnd;
    };
    const auto later = [](const Cursor& x, const Cursor& y) {
        return x.time != y.time ? x.time > y.time : x.rank > y.rank;
    };
    // Moves a cursor to the next unit with a line left from its place on; false at its end.
    const auto settle = [&](Cursor& c) {
        const TLogFile& file = *fFiles[c.file];
        for (; c.at < c.end; ++c.at) {
            const size_t line = aAscending[c.file] ? c.at : size_t{aSorted[c.file][c.at]};
            const size_t e = fbRecords ? file.RecordEnd(line) : line + 1;
            bool left = false;
            for (size_t i = line; i < e && !left; ++i) left = !file.lines[i].Deleted();
            if (aAscending[c.file]) c.at = e - 1;
            if (!left) continue;
            c.line = line;
            c.lineEnd = e;
            c.time = file.times[line];
            return true;
        }
        return false;
    };
    std::vector<Cursor> heap;
    for (size_t f = 0; f < files; ++f) {
        Cursor c{0, aRanks.empty() ? static_cast<uint32_t>(f) : aRanks[f], static_cast<uint32_t>(f),
                 aBegin[aPart][f], aBegin[aPart + 1][f], 0, 0};
        if (settle(c)) heap.push_back(c);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    const auto emit = [&](size_t f, size_t b, size_t e) {
        const TLogFile& file = *fFiles[f];
        for (size_t i = b; i < e; ++i)
            if (!file.lines[i].Deleted()) *aOut++ = file.base + static_cast<uint32_t>(i);
    };
    // The units of one time, where the other sort columns order them.
    BigVector<uint32_t> run;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor c = heap.back();
        const TTimeValue time = c.time;
        const auto next = [&] {
            ++c.at;
            if (settle(c)) {
                heap.back() = c;
                std::push_heap(heap.begin(), heap.end(), later);
            } else {
                heap.pop_back();
            }
        };
        if (aIdOrder) {
            emit(c.file, c.line, c.lineEnd);
            next();
            continue;
        }
        // Every unit of this time, then ordered.
        run.clear();
        for (;;) {
            run.push_back(fFiles[c.file]->base + static_cast<uint32_t>(c.line));
            next();
            if (heap.empty() || heap.front().time != time) break;
            std::pop_heap(heap.begin(), heap.end(), later);
            c = heap.back();
        }
        if (run.size() > 1) OrderRun(run, aRest, aRanks);
        for (const uint32_t ref : run) {
            const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), ref) - fBases.begin()) - 1;
            const size_t line = ref - fBases[f];
            emit(f, line, fbRecords ? fFiles[f]->RecordEnd(line) : line + 1);
        }
    }
}

void TLineTable::OrderRun(BigVector<uint32_t>& aRun, const std::vector<int32_t>& aRest,
                          const std::vector<uint32_t>& aRanks) const {
    // The columns File (1), Line (2) and the line id (0) order as numbers where the collation
    // orders the file ids by their ranks: the leading ones of them, while they leave lines tied,
    // make a number of each line (rank and line number, 48 bits at most).
    size_t numeric = 0;
    bool withFile = false, withLine = false;
    for (; numeric < aRest.size() && !aRanks.empty() && !(withFile && withLine); ++numeric) {
        const int32_t id = aRest[numeric];
        if (id != 0 && id != 1 && id != 2) break;
        withFile = withFile || id != 2;
        withLine = withLine || id != 1;
    }
    const bool textFollows = numeric < aRest.size() && !(withFile && withLine);
    const TSortKeys rest(fModel, aRest, fiTimeId, this);
    // Lines tied on everything before, [b, e): by the text columns (or the line ids) with the
    // collation.
    const auto byText = [&](size_t b, size_t e) {
        BigVector<TLine*> lines;
        for (size_t i = b; i < e; ++i) lines.push_back(&LineOf(aRun[i]));
        SortLinesByKey(lines, rest, *fCollator, fWeights.get());
        for (size_t i = b; i < e; ++i) {
            const TLine* line = lines[i - b];
            const TLogFile& file = *fFiles[static_cast<size_t>(fFileIndex[line->FileId()])];
            aRun[i] = file.base + static_cast<uint32_t>(line - file.lines.data());
        }
    };
    if (numeric == 0) {
        byText(0, aRun.size());
        return;
    }
    // A line's number: the numeric columns in turn, then (where no text column follows) what
    // the line id adds.
    const auto numberOf = [&](uint32_t aRef) {
        const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), aRef) - fBases.begin()) - 1;
        const uint64_t rank = aRanks[f], line = fFiles[f]->lines[aRef - fBases[f]].LineNo();
        uint64_t number = 0;
        bool file = false, lineNo = false;
        for (size_t c = 0; c < numeric; ++c) {
            if (aRest[c] != 2 && !file) number = number << 16 | rank, file = true;
            if (aRest[c] != 1 && !lineNo) number = number << 32 | line, lineNo = true;
        }
        if (!textFollows) {
            if (!file) number = number << 16 | rank;
            if (!lineNo) number = number << 32 | line;
        }
        return number;
    };
    std::vector<std::pair<uint64_t, uint32_t>> byNumber;
    for (const uint32_t ref : aRun) byNumber.emplace_back(numberOf(ref), ref);
    std::sort(byNumber.begin(), byNumber.end());
    for (size_t i = 0; i < aRun.size(); ++i) aRun[i] = byNumber[i].second;
    for (size_t i = 0; textFollows && i < aRun.size();) {
        size_t j = i + 1;
        while (j < aRun.size() && byNumber[j].first == byNumber[i].first) ++j;
        if (j - i > 1) byText(i, j);
        i = j;
    }
}

void TLineTable::ShowArranged() {
    // Whether each line is shown, by reference: the records are read in the order they lie in.
    BigVector<uint64_t> shown(static_cast<size_t>((fiNextBase + 63) / 64), 0);
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const TLogFile& file = *fFiles[tasks[t].file];
            for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                const size_t ref = file.base + i;
                if (IsShown(file.lines[i])) shown[ref / 64] |= uint64_t{1} << (ref % 64);
            }
        }
    });
    const auto isShown = [&](uint32_t ref) { return (shown[ref / 64] >> (ref % 64)) & 1; };

    // Each part of the arrangement counts its shown lines, then puts them and the others in place.
    const size_t n = fArranged.size();
    const unsigned parts = PartsFor(n);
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
    for (size_t part = 0, s = 0, h = visible; part < parts; ++part) {
        shownAt[part] = s;
        hiddenAt[part] = h;
        s += shownIn[part];
        h += n * (part + 1) / parts - n * part / parts - shownIn[part];
    }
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
    const TKeepSelected keep(*this);
    BusyScope busy(fGrid);
    if (fiSortColCount >= 0) SortLines(fiSortColCount);
    if (!fGrid) return;
    if (fiVisibleLines > 0)
        fGrid->SetRowCount(static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1) + 1));
    else
        fGrid->SetRowCount(2);
    fGrid->Repaint();
}

void TLineTable::SelectLine(UChar aFileId, uint32_t aLineNo, int aOnScreen) {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (!fGrid || f < 0 || aLineNo < 1 || aLineNo > fFiles[static_cast<size_t>(f)]->lines.size()) return;
    uint32_t ref = fFiles[static_cast<size_t>(f)]->base + aLineNo - 1;
    const auto shownEnd = fView.begin() + static_cast<ptrdiff_t>(fiVisibleLines);
    auto at = std::find(fView.begin(), shownEnd, ref);
    if (at == shownEnd) {
        // Hidden now: the nearest shown line before it in the arrangement, else the first shown.
        const auto arranged = std::find(fArranged.begin(), fArranged.end(), ref);
        if (arranged == fArranged.end() || fiVisibleLines == 0) return;
        ref = fView.front();
        for (auto p = arranged; p != fArranged.begin();) {
            --p;
            if (IsShown(LineOf(*p))) {
                ref = *p;
                break;
            }
        }
        at = std::find(fView.begin(), shownEnd, ref);
        if (at == shownEnd) return;
    }
    const int row = static_cast<int>(std::min<ptrdiff_t>(at - fView.begin() + 1, INT_MAX - 1));
    const int rows = static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1));
    const int top = std::clamp(row - aOnScreen, 1, std::max(1, rows - fGrid->VisibleDataRows() + 1));
    fGrid->SetTopRow(std::min(top, row));
    fGrid->SelectRow(row);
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
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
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
    return GotoLine(fileId, static_cast<int64_t>(static_cast<uint32_t>(lineNo)));
}

void TLineTable::Search(const UString& aText, std::vector<TLine*>& aList, TMatchOptions aOptions) const {
    aList.clear();
    const TLineMatcher matcher(aText, fModel, aOptions);
    if (matcher.Empty()) return;
    const TLineMarks marks = MarkByBytes(matcher);
    std::vector<std::vector<TLine*>> parts(WorkerCount());
    ParallelRanges(fiVisibleLines, [&](unsigned part, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            TLine& line = LineOf(fView[i]);
            if (MatchesWithMarks(matcher, marks, fView[i], line)) parts[part].push_back(&line);
        }
    });
    for (const auto& p : parts) aList.insert(aList.end(), p.begin(), p.end());
}

} // namespace mirvan
