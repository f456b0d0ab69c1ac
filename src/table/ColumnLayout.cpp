/*
 * Turns the order and widths of a line table's columns into bytes and back. ColumnLayoutBytes asks
 * a callback for each width; ApplyColumnLayout decodes the same four-byte entries, moves the
 * columns into place one position after another and passes the widths on through its own callback.
 */
#include "table/ColumnLayout.h"

#include "table/LineTable.h"

#include <algorithm>

namespace mirvan {

std::vector<uint8_t> ColumnLayoutBytes(const TLineTable& aTable, const std::function<int(int)>& aColWidth) {
    const auto& columns = aTable.Columns();
    std::vector<uint8_t> bytes(4 * columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto id = static_cast<uint16_t>(columns[i].IdIndex());
        const auto width = static_cast<uint16_t>(aColWidth(static_cast<int>(i)));
        // Id 3 with width 300 becomes the bytes 03 00 2C 01.
        bytes[4 * i] = static_cast<uint8_t>(id);
        bytes[4 * i + 1] = static_cast<uint8_t>(id >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(width);
        bytes[4 * i + 3] = static_cast<uint8_t>(width >> 8);
    }
    return bytes;
}

void ApplyColumnLayout(const std::vector<uint8_t>& aBytes, TLineTable& aTable,
                       const std::function<void(int, int)>& aSetWidth) {
    struct Entry {
        int id;
        int width;  // -1: the column keeps its width
    };
    std::vector<Entry> entries;
    // A tail shorter than four bytes is left out.
    for (size_t pos = 0; pos + 4 <= aBytes.size(); pos += 4)
        entries.push_back({aBytes[pos] | (aBytes[pos + 1] << 8), aBytes[pos + 2] | (aBytes[pos + 3] << 8)});
    // A layout stored without the time column keeps it right after the row numbers.
    const int timeId = aTable.TimeColumnId();
    // The insertion after the first entry needs one to exist; an empty layout thus changes
    // nothing.
    if (timeId >= 0 && !entries.empty() &&
        std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == timeId; }))
        entries.insert(entries.begin() + 1, Entry{timeId, -1});
    const int count = aTable.GetColCount();
    for (size_t i = 0; i < entries.size() && static_cast<int>(i) < count; ++i) {
        const int id = entries[i].id;
        // Positions before i are settled by now, so with distinct ids the wanted column is here or
        // further right.
        if (aTable.Columns()[i].IdIndex() != id) {
            const int j = aTable.IndexOfColumnId(id);
            if (j >= 0) aTable.MoveColumn(j, static_cast<int>(i));
        }
        if (entries[i].width >= 0) aSetWidth(static_cast<int>(i), entries[i].width);
    }
}

} // namespace mirvan
