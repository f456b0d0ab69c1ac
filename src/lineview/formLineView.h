#pragma once
// The line view: the merged line table with the grid that shows it. Marked lines are painted in
// their rule's colour, the sort columns' headers are bold and underlined, the selected row is
// bold; moving a column re-sorts; the column order and widths are stored per user (LVCW).

#include <QWidget>
#include <memory>
#include <vector>

#include "lineview/LineGrid.h"
#include "lineview/LineTable.h"

namespace mirvan {

class TDrawGrid;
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

    // The table's operations that the main window and the toolbox use.
    void LoadFile(TLogFileInfo& aFile) { fTable->LoadFile(aFile); }
    void Complete() { fTable->Complete(); }
    void DeleteFile(UChar aFileId) { fTable->DeleteFile(aFileId); }
    UChar DeleteSelectedLine() { return fTable->DeleteSelectedLine(); }
    void UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
        fTable->UpdateHighlighting(aList, aSortGrid);
    }
    int GetColCount() const { return fTable->GetColCount(); }
    int SortColCount() const { return fTable->SortColCount(); }
    void SetSortColCount(int aValue) { fTable->SetSortColCount(aValue); }
    bool FilterMode() const { return fTable->FilterMode(); }
    void SetFilterMode(bool aValue) { fTable->SetFilterMode(aValue); }
    void GotoRow(int aRow) { fTable->GotoRow(aRow); }
    bool GotoLine(UChar aFileId, int64_t aLineNo) { return fTable->GotoLine(aFileId, aLineNo); }
    bool GotoLine(const UString& aLineId) { return fTable->GotoLine(aLineId); }
    void Search(const UString& aText, std::vector<TLine*>& aList) const { fTable->Search(aText, aList); }

    // Writes the column order and widths to the per-user store (LVCW).
    void SaveGridSettings();

private:
    void LoadGridSettings();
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

    // What the table needs of the grid.
    void SetRowCount(int aRowCount) override;
    int RowCount() const override;
    void Repaint() override;
    void FitNumberColumn(int64_t aNumber) override;
    int SelectedRow() const override;
    void SetBusy(bool aBusy) override;
    int VisibleDataRows() const override;
    void SetTopRow(int aRow) override;
    void SelectRow(int aRow) override;

    TDrawGrid* fGrid;
    std::unique_ptr<TLineTable> fTable;
    int fiMouseDownRow = -1;
};

} // namespace mirvan
