/*
 * Draws the table of loaded files straight from a record list owned elsewhere. The constructor
 * connects the grid's callbacks to the private methods, and painting asks the record whose index
 * equals the row for each column's text. Record 0 is the header, so rows and records match without
 * an offset. After the list changes, the caller sets the row count and then calls Refresh.
 */
#include "app/FileTable.h"

#include "qtbase/QtText.h"
#include "gridpaint/QuorvelGridUtils.h"
#include "model/LogFileInfo.h"

namespace mirvan {

// Keeps a reference to aRecords, so the list must outlive the table.
TFileTable::TFileTable(const std::vector<std::unique_ptr<TLogFileInfo>>& aRecords, QWidget* parent)
    : TDrawGrid(parent), fRecords(aRecords) {
    SetDefaultRowHeight(kRowHeight);
    SetGridLineWidth(1);
    // The header and one row below it, which DrawCell leaves blank while no record stands behind
    // it.
    SetRowCount(2);
    SetFixedRows(1);
    SetFixedCols(1);
    SetOptions(goColSizing | goRowSelect);
    OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState) { DrawCell(c, r, rect); };
    OnSelectCell = [this](int, int r) { return SelectCell(r); };
    // A wheel step scrolls by one row and leaves the selection where it is.
    OnMouseWheelUp = [this](Qt::KeyboardModifiers, const QPoint&) {
        if (TopRow() > 1) SetTopRow(TopRow() - 1);
        return true;
    };
    OnMouseWheelDown = [this](Qt::KeyboardModifiers, const QPoint&) {
        // With 11 rows and VisibleRowCount() at 5, scrolling down stops at top row 6.
        if (TopRow() < RowCount() - VisibleRowCount()) SetTopRow(TopRow() + 1);
        return true;
    };
}

void TFileTable::InitColumns(int aLineTypeCount) {
    // Four line types give 7 columns, with the counts in columns 3 to 6.
    SetColCount(aLineTypeCount + 3);
    SetColWidth(0, 20);
    SetColWidth(1, 250);
    SetColWidth(2, 70);
    for (int i = 0; i < aLineTypeCount; ++i) SetColWidth(3 + i, 60);
}

void TFileTable::StretchNameColumn() { StretchColToClientWidth(*this, 1); }

void TFileTable::DrawCell(int aCol, int aRow, const TRect& aRect) {
    if (aRow < 0 || static_cast<size_t>(aRow) >= fRecords.size()) return;
    const QString text = QStr(fRecords[static_cast<size_t>(aRow)]->GetColumn(aCol));
    if (aCol == 0) {
        DrawCellTextAligned(*this, aRect, text, taCenter);
    } else if (aRow == 0) {
        DrawCellText(*this, aRect, text);
    } else if (aCol == 1) {
        // A path wider than its cell keeps its end, the file's own name, in view.
        if (Canvas().TextWidth(text) > aRect.Width())
            DrawCellTextAligned(*this, aRect, text, taRightJustify);
        else
            DrawCellText(*this, aRect, text);
    } else {
        DrawCellTextAligned(*this, aRect, text, taRightJustify);
    }
}

bool TFileTable::SelectCell(int aRow) {
    // The hint carries the full name, which the cell may cut off.
    ShowHintOf(aRow);
    return true;
}

void TFileTable::ShowHintOf(int aRow) {
    if (aRow >= 1 && static_cast<size_t>(aRow) < fRecords.size())
        SetHint(QStr(fRecords[static_cast<size_t>(aRow)]->GetColumn(1)));
    else
        SetHint(QString());
}

void TFileTable::Refresh() {
    // After a removal the same row can stand for another record or for none, without a selection
    // event to update the hint.
    ShowHintOf(Row());
    Invalidate();
}

} // namespace mirvan
