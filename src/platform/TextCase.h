#pragma once

#include "util/UString.h"

namespace mirvan {

// Equality of two texts without regard to letter case (simple Unicode case folding), as the
// configuration compares its section and key names.
bool SameTextIgnoringCase(UStringView a, UStringView b);

} // namespace mirvan
