#pragma once
// A column of the line view: its header and the index of the line column it shows.

#include <cstdint>

#include "util/UString.h"

namespace mirvan {

class TColumn {
public:
    TColumn(const UString& aHeader, int32_t aIndex) : FsHeader(aHeader), FiIdIndex(aIndex) {}

    const UString& Header() const { return FsHeader; }
    int32_t IdIndex() const { return FiIdIndex; }

private:
    UString FsHeader;
    int32_t FiIdIndex;
};

} // namespace mirvan
