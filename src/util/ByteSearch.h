#pragma once
// Finding bytes in bytes. Candidates are found 16 positions at a time (32 where the processor
// has AVX2) by the first and the last byte of the needle together, which skips most text without
// looking closer. FindBytesFolded does the same with ASCII letters of either case alike.

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVAN_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define MIRVAN_AVX2 1
#endif

namespace mirvan {

#ifdef MIRVAN_AVX2
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// From hay[i] on, 32 positions at a time while a whole block and the needle's last byte fit: the
// first candidate whose bytes aMatches accepts, or nullptr with i where the blocks ended. aFold
// is ORed into the bytes compared with the needle's first and last byte.
template <class Matches>
__attribute__((target("avx2"))) inline const char* FindCandidatesAvx2(const char* hay, size_t n, size_t m,
                                                                       char aFirst, char aLast, char aFirstFold,
                                                                       char aLastFold, size_t& i, Matches&& aMatches) {
    const __m256i first = _mm256_set1_epi8(aFirst);
    const __m256i last = _mm256_set1_epi8(aLast);
    const __m256i firstOr = _mm256_set1_epi8(aFirstFold);
    const __m256i lastOr = _mm256_set1_epi8(aLastFold);
    for (; i + m - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i)), firstOr);
        const __m256i b =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + m - 1)), lastOr);
        auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (aMatches(hay + i + bit)) return hay + i + bit;
            mask &= mask - 1;
        }
    }
    return nullptr;
}
#endif

inline const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], n));
    size_t i = 0;
#ifdef MIRVAN_AVX2
    if (n >= 256 && HasAvx2()) {
        const char* hit = FindCandidatesAvx2(hay, n, m, needle[0], needle[m - 1], 0, 0, i, [&](const char* p) {
            return std::memcmp(p + 1, needle + 1, m - 2) == 0;
        });
        if (hit != nullptr) return hit;
    }
#endif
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

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Like FindBytes, with ASCII letters of either case taken alike; aLower is the needle with its
// ASCII letters in lower case. Bytes from 0x80 on compare as they are.
inline const char* FindBytesFolded(const char* hay, size_t n, const char* aLower, size_t m) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    const auto rest = [&](const char* p) {
        for (size_t k = 1; k < m; ++k)
            if (FoldAscii(p[k]) != aLower[k]) return false;
        return true;
    };
    const auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    size_t i = 0;
#ifdef MIRVAN_AVX2
    if (n >= 256 && HasAvx2()) {
        const char* hit =
            FindCandidatesAvx2(hay, n, m, aLower[0], aLower[m - 1], isLetter(aLower[0]) ? 0x20 : 0,
                               isLetter(aLower[m - 1]) ? 0x20 : 0, i, rest);
        if (hit != nullptr) return hit;
    }
#endif
#ifdef MIRVAN_SSE2
    // A letter is compared with bit 5 set, which folds 'A' onto 'a' and nothing else onto it.
    const __m128i firstOr = _mm_set1_epi8(isLetter(aLower[0]) ? 0x20 : 0);
    const __m128i lastOr = _mm_set1_epi8(isLetter(aLower[m - 1]) ? 0x20 : 0);
    const __m128i first = _mm_set1_epi8(aLower[0]);
    const __m128i last = _mm_set1_epi8(aLower[m - 1]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i)), firstOr);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1)), lastOr);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (rest(hay + i + bit)) return hay + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + m <= n; ++i)
        if (FoldAscii(hay[i]) == aLower[0] && rest(hay + i)) return hay + i;
    return nullptr;
}

} // namespace mirvan
