#pragma once
// The stored column layout of the line view (LVCW): 4 bytes a column in display order from
// position 0, the line column id and the width in pixels, each 16 bits little-endian.

#include <cstdint>
#include <functional>
#include <vector>

namespace mirvan {

class TLineTable;

// At most this much of a stored layout is read.
inline constexpr size_t kColumnLayoutReadLimit = 1024;

std::vector<uint8_t> ColumnLayoutBytes(const TLineTable& aTable, const std::function<int(int)>& aColWidth);
// Moves the table's columns into the stored order and hands each stored width to aSetWidth
// (position, width), also for ids the configuration lacks; entries beyond the columns are ignored.
void ApplyColumnLayout(const std::vector<uint8_t>& aBytes, TLineTable& aTable,
                       const std::function<void(int, int)>& aSetWidth);

} // namespace mirvan
