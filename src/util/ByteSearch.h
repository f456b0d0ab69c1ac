#pragma once
// Finding bytes in bytes. Candidates are found 16 positions at a time by the first and the last
// byte of the needle together, which skips most text without looking closer.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVAN_SSE2 1
#endif

namespace mirvan {

inline const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], n));
    size_t i = 0;
#ifdef MIRVAN_SSE2
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(hay + i + bit + 1, needle + 1, m - 2) == 0) return hay + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    const char firstByte = needle[0];
    const char* const lastStart = hay + (n - m);
    for (const char* p = hay + i; p <= lastStart;) {
        p = static_cast<const char*>(std::memchr(p, firstByte, static_cast<size_t>(lastStart - p) + 1));
        if (p == nullptr) return nullptr;
        if (std::memcmp(p + 1, needle + 1, m - 1) == 0) return p;
        ++p;
    }
    return nullptr;
}

} // namespace mirvan
