// Loading the configuration from a file of any bytes, and what the program builds from it at
// start: the line types and the line table's columns.

#include <algorithm>

#include "FuzzSupport.h"
#include "table/LineTable.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const fuzz::ScratchFile& file = fuzz::ScratchFile::Instance();
    file.Write(aData, aSize);
    TIniFileIo ini;
    try {
        FUZZ_CHECK(ini.Load(file.UPath()));
        FUZZ_CHECK(!ini.LvSeparatorSubstitute().empty());
        FUZZ_CHECK(!ini.HighlightingList().empty());
    } catch (const Exception& e) {
        // The one failure: an escape tag in the separator that the transform doesn't know.
        FUZZ_CHECK(ini.LastError() == e.Message());
        FUZZ_CHECK(e.Message().rfind(u"Unknown tag in string", 0) == 0);
    }
    (void)ini.UserKeyExtension();
    try {
        const TLineTypeList types(ini);
        FUZZ_CHECK(types.NumberOfLineTypes() == static_cast<int>(ini.LineTypeList().size()));
    } catch (const Exception& e) {
        FUZZ_CHECK(e.Message().rfind(u"Unknown tag in string", 0) == 0);
    }
    const TLineTable table(ini);
    const int count = table.GetColCount();
    FUZZ_CHECK(count >= 3 && count <= 1000);
    for (int k = 0; k < count; ++k)
        FUZZ_CHECK(table.Columns()[static_cast<size_t>(k)].IdIndex() == k);
    FUZZ_CHECK(ini.GetHeader(-1, u"default") == u"default");
    for (int k = 0; k <= std::min(count, 40); ++k)
        FUZZ_CHECK(!ini.GetHeader(k, u"default").empty());
    return 0;
}
