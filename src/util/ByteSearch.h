#pragma once
// Finding bytes in bytes, as fast as the platform allows.

#include <algorithm>
#include <cstring>

namespace mirvan {

inline const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], n));
    // Short texts: a scan for the first byte beats the set-up of a general search.
    const char first = needle[0];
    const char* last = hay + (n - m);
    for (const char* p = hay; p <= last;) {
        p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
        if (p == nullptr) return nullptr;
        if (std::memcmp(p + 1, needle + 1, m - 1) == 0) return p;
        ++p;
    }
    return nullptr;
}

} // namespace mirvan
