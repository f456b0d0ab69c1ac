// Following: the whole lines added to a file since it was read, taken into the table and merged
// into the arrangement and the line list where they belong, without sorting again.

#include <algorithm>
#include <climits>

#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "table/LineTable.h"
#include "util/Exception.h"

namespace mirvan {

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

} // namespace mirvan
