#pragma once
// Finding bytes in bytes. Candidates are found 16 positions at a time (32 where the processor
// has AVX2) by two bytes of the needle together (its probe: the first and the last, or the two
// rarest in usual text, see ProbeOf), which skips most text without looking closer.
// FindBytesFolded does the same with ASCII letters of either case alike.

#include <cstddef>
#include <cstdint>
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

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The two places of a needle whose bytes find its candidates.
struct TProbe {
    size_t First = 0;
    size_t Second = 0;
};

// How often a byte is met in usual log text, roughly: spaces most, then lower-case letters (by
// their frequency in English), digits, punctuation, capitals; aFolded counts a letter's two cases.
inline int ByteFrequency(char aByte, bool aFolded) {
    static constexpr char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz";
    const char c = aFolded ? FoldAscii(aByte) : aByte;
    if (c == ' ') return 1000;
    if (c >= 'a' && c <= 'z') {
        int rank = 0;
        while (kLetters[rank] != c) ++rank;
        return 600 - 20 * rank + (aFolded ? 40 : 0);
    }
    if (c >= '0' && c <= '9') return 400;
    if (c >= 'A' && c <= 'Z') return 120;
    if (c == '.' || c == ':' || c == '-' || c == '/' || c == '=' || c == ',' || c == '_') return 250;
    return static_cast<unsigned char>(c) >= 0x80 ? 60 : 100;
}

// The probe of the two rarest bytes of a needle of at least two bytes (aFolded: ASCII letters in
// lower case, found in either case).
inline TProbe ProbeOf(const char* aNeedle, size_t m, bool aFolded) {
    TProbe probe{0, m - 1};
    if (m < 3) return probe;
    int best = INT32_MAX;
    for (size_t k = 0; k < m; ++k) {
        const int f = ByteFrequency(aNeedle[k], aFolded);
        if (f < best) best = f, probe.First = k;
    }
    best = INT32_MAX;
    for (size_t k = 0; k < m; ++k) {
        // A different byte tells more than a second copy of the same one.
        const int f = ByteFrequency(aNeedle[k], aFolded) + (aNeedle[k] == aNeedle[probe.First] ? 500 : 0);
        if (k != probe.First && f < best) best = f, probe.Second = k;
    }
    return probe;
}

#ifdef MIRVAN_AVX2
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// From hay[i] on, 32 positions at a time while a whole block and the needle's last byte fit: the
// first candidate whose bytes aMatches accepts, or nullptr with i where the blocks ended. A
// candidate has aFirst at aProbe.First and aSecond at aProbe.Second; aFirstFold and aSecondFold
// are ORed into the bytes compared with them.
template <class Matches>
__attribute__((target("avx2"))) inline const char* FindCandidatesAvx2(const char* hay, size_t n, size_t m,
                                                                       TProbe aProbe, char aFirst, char aSecond,
                                                                       char aFirstFold, char aSecondFold, size_t& i,
                                                                       Matches&& aMatches) {
    const __m256i first = _mm256_set1_epi8(aFirst);
    const __m256i second = _mm256_set1_epi8(aSecond);
    const __m256i firstOr = _mm256_set1_epi8(aFirstFold);
    const __m256i secondOr = _mm256_set1_epi8(aSecondFold);
    for (; i + m - 1 + 32 <= n; i += 32) {
        const __m256i a =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + aProbe.First)), firstOr);
        const __m256i b =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + aProbe.Second)), secondOr);
        auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (aMatches(hay + i + bit)) return hay + i + bit;
            mask &= mask - 1;
        }
    }
    return nullptr;
}
#endif

// Whether the m bytes at p are those of aNeedle.
inline bool SameBytes(const char* p, const char* aNeedle, size_t m) {
    if (m >= 8 && m <= 16) {
        uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, aNeedle, 8);
        std::memcpy(&c, p + m - 8, 8);
        std::memcpy(&d, aNeedle + m - 8, 8);
        return a == b && c == d;
    }
    if (m >= 4 && m < 8) {
        uint32_t a, b, c, d;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, aNeedle, 4);
        std::memcpy(&c, p + m - 4, 4);
        std::memcpy(&d, aNeedle + m - 4, 4);
        return a == b && c == d;
    }
    return std::memcmp(p, aNeedle, m) == 0;
}

// aProbe: two different places of the needle (m >= 2).
inline const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m, TProbe aProbe) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], n));
    size_t i = 0;
#ifdef MIRVAN_AVX2
    if (n >= 256 && HasAvx2()) {
        const char* hit = FindCandidatesAvx2(hay, n, m, aProbe, needle[aProbe.First], needle[aProbe.Second], 0, 0, i,
                                             [&](const char* p) { return SameBytes(p, needle, m); });
        if (hit != nullptr) return hit;
    }
#endif
#ifdef MIRVAN_SSE2
    const __m128i first = _mm_set1_epi8(needle[aProbe.First]);
    const __m128i second = _mm_set1_epi8(needle[aProbe.Second]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + aProbe.First));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + aProbe.Second));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (SameBytes(hay + i + bit, needle, m)) return hay + i + bit;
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

inline const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
    return FindBytes(hay, n, needle, m, TProbe{0, m > 0 ? m - 1 : 0});
}

// Like FindBytes, with ASCII letters of either case taken alike; aLower is the needle with its
// ASCII letters in lower case. Bytes from 0x80 on compare as they are.
inline const char* FindBytesFolded(const char* hay, size_t n, const char* aLower, size_t m, TProbe aProbe) {
    if (m == 0) return hay;
    if (m > n) return nullptr;
    const auto same = [&](const char* p) {
        for (size_t k = 0; k < m; ++k)
            if (FoldAscii(p[k]) != aLower[k]) return false;
        return true;
    };
    const auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    if (m == 1) aProbe = TProbe{0, 0};
    const char firstByte = aLower[aProbe.First], secondByte = aLower[aProbe.Second];
    size_t i = 0;
#ifdef MIRVAN_AVX2
    if (n >= 256 && HasAvx2()) {
        const char* hit = FindCandidatesAvx2(hay, n, m, aProbe, firstByte, secondByte, isLetter(firstByte) ? 0x20 : 0,
                                             isLetter(secondByte) ? 0x20 : 0, i, same);
        if (hit != nullptr) return hit;
    }
#endif
#ifdef MIRVAN_SSE2
    // A letter is compared with bit 5 set, which folds 'A' onto 'a' and nothing else onto it.
    const __m128i firstOr = _mm_set1_epi8(isLetter(firstByte) ? 0x20 : 0);
    const __m128i secondOr = _mm_set1_epi8(isLetter(secondByte) ? 0x20 : 0);
    const __m128i first = _mm_set1_epi8(firstByte);
    const __m128i second = _mm_set1_epi8(secondByte);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + aProbe.First)), firstOr);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + aProbe.Second)), secondOr);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (same(hay + i + bit)) return hay + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + m <= n; ++i)
        if (same(hay + i)) return hay + i;
    return nullptr;
}

inline const char* FindBytesFolded(const char* hay, size_t n, const char* aLower, size_t m) {
    return FindBytesFolded(hay, n, aLower, m, TProbe{0, m > 0 ? m - 1 : 0});
}

} // namespace mirvan
