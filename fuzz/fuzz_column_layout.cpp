// A stored column layout of any bytes applied to the line table of any column count: the
// columns stay one of each, every covered position gets its width, and the layout written
// afterwards restores the same order.

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "table/ColumnLayout.h"
#include "table/LineTable.h"
#include "settings/IniFileIo.h"

using namespace mirvan;

namespace {
// The configuration of a column count, read once from a file.
const TIniFileIo& Configuration(int aColumnCount) {
    static std::map<int, std::unique_ptr<TIniFileIo>> configurations;
    auto& ini = configurations[aColumnCount];
    if (!ini) {
        const std::string text = "[LineView]\nColumnCount=" + std::to_string(aColumnCount) + "\n";
        const fuzz::ScratchFile& file = fuzz::ScratchFile::Instance();
        file.Write(text.data(), text.size());
        ini = std::make_unique<TIniFileIo>();
        ini->Load(file.UPath());
    }
    return *ini;
}

std::vector<int32_t> Order(const TLineTable& aTable) {
    std::vector<int32_t> ids;
    for (const TColumn& c : aTable.Columns())
        ids.push_back(c.IdIndex());
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    // Past 1000 the table takes 1000; a few more show that.
    const int configured = input.ConsumeBool() ? input.ConsumeIntegralInRange(-2, 20)
                                               : input.ConsumeIntegralInRange(0, 1005);
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    TLineTable table(Configuration(configured));
    const int count = table.GetColCount();

    std::vector<int> widths(static_cast<size_t>(count), -1);
    int next = 0;
    ApplyColumnLayout(bytes, table, [&](int aPos, int aWidth) {
        FUZZ_CHECK(aPos == next++);
        FUZZ_CHECK(aWidth >= 0 && aWidth <= 0xFFFF);
        widths[static_cast<size_t>(aPos)] = aWidth;
    });
    FUZZ_CHECK(next == std::min<int>(count, static_cast<int>(bytes.size() / 4)));
    std::vector<int32_t> ids = Order(table);
    std::sort(ids.begin(), ids.end());
    for (int k = 0; k < count; ++k)
        FUZZ_CHECK(ids[static_cast<size_t>(k)] == k);

    const std::vector<uint8_t> saved = ColumnLayoutBytes(
        table, [&](int c) { return std::max(widths[static_cast<size_t>(c)], 0); });
    FUZZ_CHECK(saved.size() == 4 * static_cast<size_t>(count));
    TLineTable restored(Configuration(configured));
    ApplyColumnLayout(saved, restored, [&](int aPos, int aWidth) {
        FUZZ_CHECK(aWidth == std::max(widths[static_cast<size_t>(aPos)], 0));
    });
    FUZZ_CHECK(Order(restored) == Order(table));
    return 0;
}
