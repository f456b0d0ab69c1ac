#pragma once
// The file table: one row per loaded file under a header row, with the file's id, name, line
// count and a count per line type. It holds no data: every cell comes from the file's record.

#include <functional>
#include <memory>
#include <vector>

#include "gridpaint/DrawGrid.h"

namespace mirvan {

class TLogFileInfo;

class TFileTable : public TDrawGrid {
    Q_OBJECT
public:
    // aRecords: the file set, the header record first.
    TFileTable(const std::vector<std::unique_ptr<TLogFileInfo>>& aRecords, QWidget* parent = nullptr);

    // Sets the columns: id, name, line count and one per line type, with their start widths.
    void InitColumns(int aLineTypeCount);
    // Column 1 takes what the other columns leave of the table's width.
    void StretchNameColumn();
    // Repaints the rows and the hint from the records, after the file set changed.
    void Refresh();

    static constexpr int kRowHeight = 18;

private:
    void DrawCell(int aCol, int aRow, const TRect& aRect);
    bool SelectCell(int aRow);
    void ShowHintOf(int aRow);

    const std::vector<std::unique_ptr<TLogFileInfo>>& fRecords;
};

} // namespace mirvan
