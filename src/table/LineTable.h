#pragma once
// The merged line table: every line of every loaded log file, the columns of the view, and the
// rules that decide which lines are shown and in which order. The shown lines come first, sorted
// on the first sort-depth columns of the view and then the line id; the hidden ones follow.
//
// The table keeps the arrangement of all its lines, as if every line were shown. When only which
// lines are shown changes (rules, their states, filter mode, a deleted line), the line list is
// drawn from that arrangement in one pass; lines are sorted again only when the sort columns, the
// depth or the set of files change. Lines are named by 32-bit references: each file owns a range
// of them, beginning at a multiple of 64, so that a reference's file follows from its value.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <span>
#include <vector>

#include "table/FileText.h"
#include "table/LogFile.h"
#include "table/LineGrid.h"
#include "table/LineSorter.h"
#include "model/Column.h"
#include "model/Line.h"
#include "model/LineMatcher.h"
#include "model/LineModel.h"
#include "platform/TextEncoding.h"
#include "model/TimeStamp.h"

namespace mirvan {

class TIniFileIo;
class TLogFileInfo;
class THighlighting;
class TCollator;
class TCollationWeights;

// The rules with a text, in their order, as they apply to a line: the first rule that matches is
// the line's rule, and a matching rule that does not hide lets the line through the filter.
class TLineRules {
public:
    TLineRules(const std::vector<THighlighting*>& aList, const TLineModel& aModel);

    size_t Size() const { return fList.size(); }
    const TLineMatcher& Matcher(size_t aRule) const { return fMatchers[aRule]; }
    // Whether a line's level may make a rule match.
    bool LookAtLevels() const {
        return std::any_of(fMatchers.begin(), fMatchers.end(), [](const TLineMatcher& m) { return m.LooksAtLevels(); });
    }
    // Sets the line's rule and filter mark; aMatches(r) tells whether rule r matches, and each
    // match is counted in aCount[r] when aCount is given.
    template <class TMatches>
    void Apply(TLine& aLine, TMatches&& aMatches, int32_t* aCount = nullptr) const {
        THighlighting* first = nullptr;
        bool filtered = false;
        for (size_t r = 0; r < fList.size(); ++r) {
            if (!aMatches(r)) continue;
            if (aCount) ++aCount[r];
            if (first == nullptr) first = fList[r];
            if (fLetsThrough[r]) filtered = true;
        }
        aLine.SetHighlighting(first);
        aLine.SetFiltered(filtered);
    }
    void Apply(TLine& aLine) const {
        Apply(aLine, [&](size_t r) { return fMatchers[r].Matches(aLine); });
    }
    // The same for at most kMaxMatchedRules rules, the bits of aMatched telling which match (rule
    // r: bit r), without a branch per rule.
    static constexpr size_t kMaxMatchedRules = 32;
    void ApplyMatched(TLine& aLine, uint32_t aMatched, int32_t* aCount) const {
        aLine.SetHighlighting(aMatched != 0 ? fList[static_cast<size_t>(std::countr_zero(aMatched))] : nullptr);
        aLine.SetFiltered((aMatched & fiLetsThrough) != 0);
        for (size_t r = 0; r < fList.size(); ++r) aCount[r] += static_cast<int32_t>((aMatched >> r) & 1);
    }

private:
    std::vector<THighlighting*> fList;
    std::vector<TLineMatcher> fMatchers;
    std::vector<char> fLetsThrough;
    // The bits of the first kMaxMatchedRules rules that let a line through.
    uint32_t fiLetsThrough = 0;
};

// What loading the file shows while it is read: "Reading NAME", or "Decompressing NAME".
UString ReadingText(const TLogFileInfo& aFile);

// Called now and then by long work of the table with what it does ("Sorting 3,109,939 lines")
// and the share of it done (0 to 1); returning false asks to cancel the work where that loses
// nothing.
using TTableProgress = std::function<bool(const UString& aWhat, double aShare)>;

class TLineTable : public ILineTimes {
public:
    // Builds the columns from the configuration and sets the line-model settings.
    explicit TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid = nullptr);
    ~TLineTable() override;
    TLineTable(const TLineTable&) = delete;
    TLineTable& operator=(const TLineTable&) = delete;

    void SetGrid(ILineGrid* aGrid) { fGrid = aGrid; }
    ILineGrid* Grid() const { return fGrid; }
    // The collation that orders the keys (the user's by default).
    void SetCollator(const TCollator& aCollator) { fCollator = &aCollator; }
    // Reports the progress of sorting and applying rules; empty (the default) reports nothing.
    // A sort that only re-arranges the lines of the last arrangement (the depth or the column
    // order changed) can be cancelled through it: the previous order, depth and column order
    // come back, the grid repaints and ECancelled is raised. Keeping the previous order costs
    // 4 bytes a line meanwhile. A sort that takes in new lines, and applying rules, go on to
    // their end.
    void SetProgress(TTableProgress aProgress) { fProgress = std::move(aProgress); }

    // Reads the file and appends its lines; sets the file's line count and line-type counts.
    // Raises EInOutError naming the file and the reason; lines read before a failure stay.
    // With aWholeLinesOnly a last line without line end is left out (it is still being written).
    void LoadFile(TLogFileInfo& aFile, bool aWholeLinesOnly = false);
    // Called for each file of LoadFiles in turn with the work of putting it into the table (which
    // raises what LoadFile raises); returns false to stop before the next file.
    using TLoadEach = std::function<bool(size_t aIndex, const std::function<void()>& aLoad)>;
    // Loads the files as LoadFile loads each, in their order, while the files after the one being
    // put in are read and decompressed on other threads (as many files at once as the machine
    // has cores, up to WorkerCount()). aProgress hears "Reading NAME" or "Decompressing NAME"
    // (the first file not yet in) and the share of the files' bytes read; when it cancels, the
    // reading stops, also inside a file, and the files put in before stay. Returns false when
    // it was cancelled or aEach stopped it.
    bool LoadFiles(const std::vector<TLogFileInfo*>& aFiles, bool aWholeLinesOnly, const TLoadEach& aEach,
                   const TTableProgress& aProgress = {});
    // Of a file with lines in the table: what its lines were read from; false for other ids.
    bool FileSource(UChar aFileId, TFileSource& aSource) const;
    // The lines of a file in the order of their numbers (none for an id of no file in the table).
    std::span<const TLine> LinesOf(UChar aFileId) const;
    // Reads the whole lines that were added to the end of the file since its lines were read, at
    // most about aMaxBytes of them; a last line that was read without its line end comes again
    // whole. Changes nothing in the table.
    TFollowStatus ReadAppended(const TLogFileInfo& aFile, TAppendedLines& aLines,
                               size_t aMaxBytes = size_t{64} << 20) const;
    // Whether appending these lines moves the file's line records in memory (pointers to them,
    // as a search result holds, must be let go first).
    bool AppendMovesLines(const TAppendedLines& aLines) const;
    // Puts the lines into the table: the rules of the last UpdateHighlighting apply to them, the
    // counts of the rules, of the file's lines and of its line types grow, and they take their
    // places in the arranged order without sorting the other lines again. The selected line
    // stays on its place on screen; when it was the last shown row, the last row is selected.
    // A line that completes one read without its line end takes its place (and stays deleted
    // when the user deleted it).
    void Append(TLogFileInfo& aFile, TAppendedLines&& aLines);
    // Where the last Append put the shown lines it added: their entries in the line list,
    // ascending. False when it drew the line list anew in another way (lines that join records,
    // a table not arranged yet) or took a line out of it (one completed by its line end).
    bool AppendedEntries(std::vector<size_t>& aEntries) const {
        aEntries = fAppendedShown;
        return fbAppendedKnown;
    }
    // Finishes a change of the set of lines: fits the row-number column to the number of lines,
    // then refreshes, which sorts the lines again when the table sorts (see RefreshLines).
    void Complete();
    // Removes every line of the file, then completes.
    void DeleteFile(UChar aFileId);
    // Removes the line of the grid's selected row and returns its file id, or 0.
    UChar DeleteSelectedLine();
    // Applies the rules to every line; re-arranges when aSortGrid, else only repaints.
    void UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid);

    int GetColCount() const { return static_cast<int>(fColumns.size()); }
    int SortColCount() const { return fiSortColCount; }
    void SetSortColCount(int aValue);
    bool FilterMode() const { return fbFilterMode; }
    void SetFilterMode(bool aValue);
    int IndexOfColumnId(int aId) const;
    void SortLines(int aDepth);
    void RefreshLines();
    // Shown entries at the front of the line list.
    size_t VisibleLines() const { return fiVisibleLines; }
    // Whether a line with its rule and filter mark is shown in the table's mode.
    bool IsShown(const TLine& aLine) const;

    // Navigation and search over the shown lines.
    void GotoRow(int aRow);
    bool GotoLine(UChar aFileId, int64_t aLineNo);
    bool GotoLine(const UString& aLineId);
    void Search(const UString& aText, std::vector<TLine*>& aList, TMatchOptions aOptions = {}) const;
    int64_t IndexOfLine(UChar aFileId, int64_t aLineNo) const;

    // The view's columns in display order; position 0 is the row-number column.
    const std::vector<TColumn>& Columns() const { return fColumns; }
    // Moves the column entry at aFrom to aTo (the entries between shift by one).
    void MoveColumn(int aFrom, int aTo);
    // Every entry of the line list, shown or not.
    size_t LineCount() const { return fView.size(); }
    TLine& Entry(size_t aIndex) const { return LineOf(fView[aIndex]); }
    const TLineModel& Model() const { return fModel; }

    // The id of the time column, -1 when there is none.
    int32_t TimeColumnId() const { return fiTimeId; }
    // The configured pattern of time stamps (empty: they are recognised).
    const TTimePattern& TimePattern() const { return fTimePattern; }
    // Whether the time column leads the sort: the shown lines are then in the order of their
    // times, those without one first.
    bool TimeLeadsSort() const {
        return fiTimeId >= 0 && fiSortColCount >= 1 && fColumns.size() > 1 && fColumns[1].IdIndex() == fiTimeId;
    }
    // Calls aVisit(index, line, time) for the entries [aBegin, aEnd) of the line list in their
    // order, the time as TimeOf gives it: the lines and times are read straight from the files'
    // arrays, without a search per line. A visitor that returns bool stops the visit with false.
    // Without aTimes the times are not read (0).
    template <bool aTimes = true, class Visit>
    void VisitEntries(size_t aBegin, size_t aEnd, Visit&& aVisit) const;
    // The time of a line's time stamp, 0 for none or without a time column. A line that is not
    // in the table (one that arrived later) is read in its file's format.
    TTimeValue TimeOf(const TLine& aLine) const override;
    // The text of column aId of the line (any line column, or the time column), at most
    // aMaxChars characters.
    UString ColumnText(const TLine& aLine, int32_t aId, size_t aMaxChars = SIZE_MAX) const;

private:
    // The line of a reference: in the last file whose range begins at or before it.
    TLine& LineOf(uint32_t aRef) const { return LineOfRef(fBases, fFileLines, aRef); }
    // Parts of the files' lines for work on several threads: each covers whole 64-line words of
    // a bit set over the references.
    struct Stretch {
        size_t file, first, last;
    };
    std::vector<Stretch> Stretches() const;
    // One bit per reference, set where the line's text holds the matcher's bytes: found by
    // scanning the files' texts as a whole.
    using TLineMarks = BigVector<uint64_t>;
    TLineMarks MarkByBytes(const TLineMatcher& aMatcher) const;
    // The same for several matchers in one pass over the texts; a matcher that does not look
    // through them gets no marks.
    std::vector<TLineMarks> MarkByBytes(const std::vector<const TLineMatcher*>& aMatchers) const;
    void IndexFiles();
    // Gives the new file a range of references, renumbering the others when the numbers run out.
    void PlaceFile(TLogFile& aFile);
    // A file that was read (on any thread) and is not in the table yet.
    struct TFileRead {
        std::unique_ptr<TLogFile> file;
        std::vector<uint32_t> typeCounts;
        UString error;  // what kept part of the file from being read
    };
    // Puts the read file's lines into the table and counts them (see LoadFile). Without aList
    // its lines are left out of the lists until ListFiles.
    void TakeFile(TLogFileInfo& aFile, TFileRead&& aRead, bool aList = true);
    // Puts the lines of the files from index aFirst on into the lists, after those there (in one
    // growth of the lists, rather than one a file: their old and new memory are held together
    // while they grow).
    void ListFiles(size_t aFirst);
    // Renumbers the files' references without the gaps that removed files left.
    void CloseGaps();
    // Makes the file's range of references hold aLines lines, moving it behind the others when
    // the next file's range is in the way.
    void MakeRoom(size_t aFile, size_t aLines);
    // Calls scan(first, last, stop) for the parts of the stretch that lie in one text block:
    // lines [first, last) whose text ends before stop.
    template <class Scan>
    void ForEachBlockPart(const Stretch& aStretch, Scan&& scan) const;
    // Draws the line list from the arrangement: the shown lines in its order, then the others.
    void ShowArranged();
    // Selects the line (a row of the shown lines) aOnScreen rows below the top of the grid, as
    // far as the rows allow.
    void SelectLine(UChar aFileId, uint32_t aLineNo, int aOnScreen);
    // The selected line, while the shown lines change: it stays selected, at its place on
    // screen, in whatever row it comes to; where it is no longer shown, the nearest shown line
    // before it in the arrangement. Changes inside one change are kept by the outermost.
    class TKeepSelected;
    // Every line but the deleted ones, by file id and line number; with aHeads the first line of
    // each record that has a line left.
    BigVector<uint32_t> LinesInIdOrder(bool aHeads) const;
    // Each file's place (by file index) in the order of the file ids, where the collation orders
    // line ids as their file ids' single weights and then their line numbers (each file id
    // weighs a primary weight of its own that begins no other); empty where it does not.
    std::vector<uint32_t> FileRanks() const;
    // The lines left, arranged by time (records by their first lines, each followed by its lines
    // left), lines of one time by the other sort columns (aIds after the first) and then by line id.
    BigVector<uint32_t> ArrangedByTime(const std::vector<int32_t>& aIds) const;
    // One part of ArrangedByTime: the units of each file from aBegin[aPart] to aBegin[aPart + 1]
    // merged into aOut.
    void MergeByTime(size_t aPart, const std::vector<std::vector<size_t>>& aBegin, const std::vector<char>& aAscending,
                     const std::vector<BigVector<uint32_t>>& aSorted, const std::vector<uint32_t>& aRanks,
                     const std::vector<int32_t>& aRest, bool aIdOrder, uint32_t* aOut) const;
    // Orders lines of one time by the sort columns aRest and then by line id, as the collation
    // orders their texts; aRanks: FileRanks().
    void OrderRun(BigVector<uint32_t>& aRun, const std::vector<int32_t>& aRest, const std::vector<uint32_t>& aRanks) const;
    // The arrangement from the records' first lines in order: each record's lines that are left.
    void ExpandRecords(const BigVector<uint32_t>& aHeads);
    // Notes the level of each line of every file that has none noted (rules and arranging by
    // Level look at them for every line, again and again); false when nothing changed.
    bool NoteLevels();
    bool ReadsTimes() const { return fiTimeId >= 0 || fbRecords; }
    // How the files are read, with the table's settings.
    TLogReading Reading() const;

    ILineGrid* fGrid;
    const TCollator* fCollator;
    TLineModel fModel;
    TEncodingSetting fEncoding = TEncodingSetting::Auto;
    std::vector<TColumn> fColumns;
    // In the order of their references.
    std::vector<std::unique_ptr<TLogFile>> fFiles;
    // The index in fFiles of each file id that has lines loaded, -1 for others.
    std::vector<int32_t> fFileIndex;
    // Of each file in fFiles: the first reference and the lines.
    std::vector<uint32_t> fBases;
    std::vector<TLine*> fFileLines;
    // The reference the next file begins at.
    uint64_t fiNextBase = 0;
    // Every line but the deleted ones, in the order of the last arrangement.
    BigVector<uint32_t> fArranged;
    // The line list: the shown lines in display order, then the others.
    BigVector<uint32_t> fView;
    size_t fiVisibleLines = 0;
    // The largest reference: counts of lines stay below it.
    static constexpr uint64_t kRefLimit = UINT32_MAX;
    int fiSortColCount = -1;
    bool fbFilterMode = false;
    // Changes of the shown lines under way that keep the selected line (see TKeepSelected).
    int fiKeeping = 0;
    // fArranged is what sorting all lines would give now, so only the line list needs drawing.
    bool fbArranged = false;
    // fArranged holds lines that no arrangement has placed yet (at its end).
    bool fbNewLines = false;
    // The sort settings of the last arrangement, which a cancelled sort brings back.
    std::vector<TColumn> fArrangedColumns;
    int fiArrangedSortColCount = -1;
    TTableProgress fProgress;
    // What the last Append added to the shown lines (see AppendedEntries).
    std::vector<size_t> fAppendedShown;
    bool fbAppendedKnown = false;
    // The rules of the last UpdateHighlighting, for lines that come later.
    std::vector<THighlighting*> fRules;
    // Weights for sorting, kept while the collation and the characters of the keys stay.
    const TCollator* fWeightsCollator = nullptr;
    UString fsWeightsExtra;
    std::unique_ptr<TCollationWeights> fWeights;
    // The time column: its id (-1: none) and the configured pattern of time stamps.
    int32_t fiTimeId = -1;
    TTimePattern fTimePattern;
    // Lines without a time stamp belong to the record of the stamped line above them.
    bool fbRecords = false;
    // The rules look at the lines' levels: files read from now on note them as they are read.
    bool fbRulesLookAtLevels = false;
};

template <bool aTimes, class Visit>
void TLineTable::VisitEntries(size_t aBegin, size_t aEnd, Visit&& aVisit) const {
    // Each file's first reference, lines and times; a reference's file is looked up by its block
    // of 64 (the files' ranges begin at multiples of 64).
    struct Arrays {
        uint32_t first;
        const TLine* lines;
        const TTimeValue* times;
    };
    std::vector<Arrays> files(fFiles.size());
    std::vector<uint16_t> fileOfBlock;
    for (size_t f = 0; f < fFiles.size(); ++f) {
        const TLogFile& file = *fFiles[f];
        const bool timed = ReadsTimes() && file.times.size() >= file.lines.size();
        files[f] = {fBases[f], fFileLines[f], timed ? file.times.data() : nullptr};
    }
    if (files.size() > 1) {
        fileOfBlock.resize(static_cast<size_t>((fiNextBase + 63) / 64), 0);
        for (size_t f = 0; f < files.size(); ++f) {
            const uint64_t end = f + 1 < files.size() ? fBases[f + 1] : fiNextBase;
            std::fill(fileOfBlock.begin() + fBases[f] / 64, fileOfBlock.begin() + static_cast<ptrdiff_t>((end + 63) / 64),
                      static_cast<uint16_t>(f));
        }
    }
    const uint16_t* const block = fileOfBlock.empty() ? nullptr : fileOfBlock.data();
    // In an order other than the files' the lines lie anywhere in memory: they are asked for
    // ahead of their turn, so that waiting for them overlaps.
    constexpr size_t kAhead = 16;
    for (size_t i = aBegin; i < aEnd; ++i) {
        if (i + kAhead < aEnd) {
            const uint32_t ahead = fView[i + kAhead];
            const Arrays& p = files[block != nullptr ? block[ahead / 64] : 0];
            __builtin_prefetch(p.lines + (ahead - p.first));
            if (aTimes && p.times != nullptr) __builtin_prefetch(p.times + (ahead - p.first));
        }
        const uint32_t ref = fView[i];
        const Arrays& a = files[block != nullptr ? block[ref / 64] : 0];
        const uint32_t at = ref - a.first;
        const TTimeValue time = aTimes && a.times != nullptr ? a.times[at] : TTimeValue{0};
        // A visitor that answers false stops the visit.
        if constexpr (std::is_same_v<decltype(aVisit(i, a.lines[at], time)), bool>) {
            if (!aVisit(i, a.lines[at], time)) return;
        } else {
            aVisit(i, a.lines[at], time);
        }
    }
}

} // namespace mirvan
