#pragma once
// The merged line table: every line of every loaded log file, the columns of the view, and the
// rules that decide which lines are shown and in which order. The shown lines come first, sorted
// on the first sort-depth columns of the view and then the line id; the hidden ones follow.

#include <cstdint>
#include <memory>
#include <vector>

#include "lineview/FileText.h"
#include "lineview/LineGrid.h"
#include "model/Column.h"
#include "model/Line.h"
#include "model/LineModel.h"

namespace mirvan {

class TIniFileIo;
class TLogFileInfo;
class THighlighting;
class TCollator;
class TLineMatcher;

class TLineTable {
public:
    // Builds the columns from the configuration and sets the line-model settings.
    explicit TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid = nullptr);
    ~TLineTable();
    TLineTable(const TLineTable&) = delete;
    TLineTable& operator=(const TLineTable&) = delete;

    void SetGrid(ILineGrid* aGrid) { fGrid = aGrid; }
    // The collation that orders the keys (the user's by default).
    void SetCollator(const TCollator& aCollator) { fCollator = &aCollator; }

    // Reads the file and appends its lines; sets the file's line count and line-type counts.
    // Raises EInOutError naming the file and the reason; lines read before a failure stay.
    void LoadFile(TLogFileInfo& aFile);
    // Fits the row-number column to the number of lines, then refreshes.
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

    // Navigation and search over the shown lines.
    void GotoRow(int aRow);
    bool GotoLine(UChar aFileId, int64_t aLineNo);
    bool GotoLine(const UString& aLineId);
    void Search(const UString& aText, std::vector<TLine*>& aList) const;
    int64_t IndexOfLine(UChar aFileId, int64_t aLineNo) const;

    // The view's columns in display order; position 0 is the row-number column.
    const std::vector<TColumn>& Columns() const { return fColumns; }
    // Moves the column entry at aFrom to aTo (the entries between shift by one).
    void MoveColumn(int aFrom, int aTo);
    // Every entry of the line list, shown or not.
    size_t LineCount() const { return fOrder.size(); }
    TLine& Entry(size_t aIndex) const { return *fOrder[aIndex]; }
    const TLineModel& Model() const { return fModel; }

private:
    struct LoadedFile {
        std::unique_ptr<TFileText> text;
        BigVector<TLine> lines;
    };
    bool IsShown(const TLine& aLine) const;
    // One bit per line record of each loaded file (by file index), set where the line's text
    // holds the matcher's bytes: found by scanning the files' texts as a whole.
    using TLineMarks = std::vector<std::vector<uint64_t>>;
    TLineMarks MarkByBytes(const TLineMatcher& aMatcher) const;
    bool Marked(const TLineMarks& aMarks, const TLine& aLine) const;
    // Whether the line matches, given its marks (which hold the bytes' part of the answer).
    bool MatchesWithMarks(const TLineMatcher& aMatcher, const TLineMarks& aMarks, const TLine& aLine) const;
    void IndexFiles();

    ILineGrid* fGrid;
    const TCollator* fCollator;
    TLineModel fModel;
    std::vector<TColumn> fColumns;
    std::vector<std::unique_ptr<LoadedFile>> fFiles;
    // The index in fFiles of each file id that has lines loaded, -1 for others.
    std::vector<int32_t> fFileIndex;
    // The line list in display order; the lines live in fFiles.
    BigVector<TLine*> fOrder;
    size_t fiVisibleLines = 0;
    int fiSortColCount = -1;
    bool fbFilterMode = false;
    // The order is what arranging would give now, so arranging again can be skipped.
    bool fbArranged = false;
};

} // namespace mirvan
