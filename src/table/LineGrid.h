#pragma once
// What the line table needs of the grid that shows it. The form implements it; tests use a fake.

#include <cstdint>

namespace mirvan {

class ILineGrid {
public:
    virtual ~ILineGrid() = default;
    // Rows of the grid, the header row included.
    virtual void SetRowCount(int aRowCount) = 0;
    virtual int RowCount() const = 0;
    virtual void Repaint() = 0;
    // Fits the row-number column to a number: its text width plus 8 pixels.
    virtual void FitNumberColumn(int64_t aNumber) = 0;
    // The selected row (1 for the first data row).
    virtual int SelectedRow() const = 0;
    virtual void SetBusy(bool aBusy) = 0;
    // Data rows that fit fully into the visible area.
    virtual int VisibleDataRows() const = 0;
    // The first data row shown.
    virtual int TopRow() const = 0;
    // Makes aRow the first data row shown.
    virtual void SetTopRow(int aRow) = 0;
    // Selects aRow (the grid's cell-selected handling follows).
    virtual void SelectRow(int aRow) = 0;
};

} // namespace mirvan
