/*
 * Stands in for the real grid in table tests: setters store what they are given, getters hand it
 * back, and repaints, column fits and busy changes are recorded for the test to inspect. Tests may
 * also set the public fields directly to arrange a state.
 */
#pragma once
// A grid for the line table that records what the table asks of it.

#include <vector>

#include "table/LineGrid.h"

namespace mirvan::test {

class FakeGrid : public ILineGrid {
public:
    int rowCount = 2;
    int repaints = 0;
    std::vector<int64_t> fits;
    int selectedRow = 1;
    int topRow = 1;
    int visibleRows = 10;
    std::vector<bool> busy;

    // Leaves selectedRow and topRow alone, even when they lie beyond the new count.
    void SetRowCount(int n) override { rowCount = n; }
    int RowCount() const override { return rowCount; }
    void Repaint() override { ++repaints; }
    void FitNumberColumn(int64_t n) override { fits.push_back(n); }
    int SelectedRow() const override { return selectedRow; }
    void SetBusy(bool b) override { busy.push_back(b); }
    int VisibleDataRows() const override { return visibleRows; }
    int TopRow() const override { return topRow; }
    void SetTopRow(int r) override { topRow = r; }
    void SelectRow(int r) override { selectedRow = r; }
};

} // namespace mirvan::test
