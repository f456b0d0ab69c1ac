/*
 * Compares two UTF-16 texts for equality without regard to case, by the system's ordinal
 * comparison on Windows and by ICU's simple folding elsewhere.
 */
#include "platform/TextCase.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/uchar.h>
#endif

namespace mirvan {

bool SameTextIgnoringCase(UStringView a, UStringView b) {
    if (a.size() != b.size()) return false;
#ifdef _WIN32
    if (a.empty()) return true;
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
#else
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        // Folding goes unit by unit, so the halves of a surrogate pair must match exactly.
        if (u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT))
            return false;
    }
    return true;
#endif
}

} // namespace mirvan
