#pragma once
// The line view: the merged line table with the grid that shows it. Marked lines are painted in
// their rule's colour, the sort columns' headers are bold and underlined, the selected row is
// bold; moving a column re-sorts; the column order and widths are stored per user (LVCW).

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "table/LineGrid.h"
#include "table/LineTable.h"

namespace mirvan {

class TDrawGrid;
class THistogramStrip;
class TWorkSteps;
class TIniFileIo;
struct TRect;
struct TGridDrawState;

class TfrmLineView : public QWidget, private ILineGrid {
    Q_OBJECT
public:
    TfrmLineView(const TIniFileIo& aIni, QWidget* parent = nullptr);
    ~TfrmLineView() override;

    TLineTable& Table() { return *fTable; }
    TDrawGrid& Grid() { return *fGrid; }
    // The time strip above the grid.
    THistogramStrip& Strip() { return *fStrip; }

    // The table's operations that the main window and the toolbox use. The long ones run as
    // background work (see TBackgroundWork): the table talks to a stand-in of the grid
    // meanwhile, whose calls reach the grid in their order once the work has ended.
    // Runs work of the open logs on the table as background work, its progress shown; false
    // when it was cancelled.
    bool RunWork(const UString& aWhat, const std::function<void(const TTableProgress&)>& aWork);
    // The table's Complete (it sorts the lines) as background work.
    void Complete();
    void DeleteFile(UChar aFileId);
    UChar DeleteSelectedLine() { return fTable->DeleteSelectedLine(); }
    void UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid);
    // The table's Append of lines read on; the time strip adds them to its bars where it can.
    void Append(TLogFileInfo& aFile, TAppendedLines&& aLines);
    int GetColCount() const { return fTable->GetColCount(); }
    int SortColCount() const { return fTable->SortColCount(); }
    // Returns false when the user cancelled the sort: the previous depth and order stay.
    bool SetSortColCount(int aValue);
    bool FilterMode() const { return fTable->FilterMode(); }
    void SetFilterMode(bool aValue) { fTable->SetFilterMode(aValue); }
    void GotoRow(int aRow) { fTable->GotoRow(aRow); }
    bool GotoLine(UChar aFileId, int64_t aLineNo) { return fTable->GotoLine(aFileId, aLineNo); }
    bool GotoLine(const UString& aLineId) { return fTable->GotoLine(aLineId); }
    // Goes to the shown line for a typed time (ReadTypedTime, EntryAtTime); a time of day alone
    // means that time on the day of the selected line. Returns what the status bar is to say when
    // it could not go: the text reads as no time, or no shown line has one; else empty.
    QString GotoTime(const QString& aText);
    void Search(const UString& aText, std::vector<TLine*>& aList, TMatchOptions aOptions = {}) const {
        fTable->Search(aText, aList, aOptions);
    }
    const TLineModel& Model() const { return fTable->Model(); }
    // The current search hit, whose cells show the matched part inverse: its line (compared,
    // never read) and what was searched; a null matcher for none.
    void SetSearchHit(const TLine* aLine, std::shared_ptr<const TLineMatcher> aMatcher);

    // Writes the column order and widths to the per-user store (LVCW).
    void SaveGridSettings();

    // The selected line's text as written in its file, and the selected cell's whole text; empty
    // when no line is selected.
    QString SelectedLineText() const;
    // A line's text as written in its file, cut to aMaxChars characters with an ellipsis.
    QString LineTextOf(const TLine& aLine, size_t aMaxChars) const;
    QString SelectedCellText() const;
    void CopyLine();
    void CopyCell();
    // Asks for a file and a form, then writes the shown lines to it (with progress; an existing
    // file is replaced only once the new one is complete).
    void SaveViewAs();
    // Writes the shown lines to the file: the lines' texts, or the view's columns under a header.
    // Returns false when the user stopped it. Raises EInOutError when the file cannot be written.
    bool SaveView(const QString& aFileName, bool aColumns);
    // Fits a column to the widest of its header and the texts of the rows on screen.
    void FitColumn(int aCol);

    static const QString kSaveLinesFilter;
    static const QString kSaveColumnsFilter;

protected:
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    void LoadGridSettings();
    // Runs the table's work in the background; false when it was cancelled.
    bool RunTableWork(const QString& aWhat, const std::function<void(TWorkSteps&)>& aWork);
    // The selected cell's text as the grid's hint (status bar and tooltip).
    void ShowHintOf(int aCol, int aRow);
    // The cell's text, at most aMaxChars characters of it.
    UString CellText(int aCol, int aRow, size_t aMaxChars) const;

    void GridDrawCell(int aCol, int aRow, const TRect& aRect, TGridDrawState aState);
    void GridColumnMoved(int aFromIndex, int aToIndex);
    bool GridSelectCell(int aCol, int aRow);
    QString GridGetEditText(int aCol, int aRow);
    void GridMouseDown(Qt::MouseButton aButton, int x, int y);
    void GridMouseUp(Qt::MouseButton aButton, int x, int y);
    bool GridMouseWheelDown();
    bool GridMouseWheelUp();
    void GridContextMenu(const QPoint& aPos);

    // What the table needs of the grid.
    void SetRowCount(int aRowCount) override;
    int RowCount() const override;
    void Repaint() override;
    void FitNumberColumn(int64_t aNumber) override;
    int SelectedRow() const override;
    void SetBusy(bool aBusy) override;
    int VisibleDataRows() const override;
    int TopRow() const override;
    void SetTopRow(int aRow) override;
    void SelectRow(int aRow) override;

    TDrawGrid* fGrid;
    std::unique_ptr<TLineTable> fTable;

    // The time strip is counted at the end of the table's work, on its thread; the counts then
    // hold, or a cancelled count switches the strip off.
    void CountStrip(TWorkSteps& aSteps);
    void SettleStrip();
    THistogramStrip* fStrip;
    // The bars the strip holds, taken when the work begins.
    size_t fiStripBars = 1;
    enum class TStripCount { None, Counted, Cancelled } fStripCount = TStripCount::None;
    int fiMouseDownRow = -1;
    // The grid's columns go back where a cancelled arrangement left the table's.
    bool fbUndoingColumnMove = false;
    // The whole text of the cell whose start the in-place editor holds; empty when it holds all.
    QString fsEditorFullText;
    const TLine* fSearchHitLine = nullptr;
    std::shared_ptr<const TLineMatcher> fSearchMatcher;
};

} // namespace mirvan
