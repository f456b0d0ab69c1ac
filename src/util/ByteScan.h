#pragma once
// Every place of one byte in a stretch of bytes (the line feeds of a text): 64 bytes are compared
// at a time into a bit mask, so that short lines cost no call each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVAN_BYTESCAN_SSE2 1
#endif

namespace mirvan {

namespace detail {
#ifdef MIRVAN_BYTESCAN_SSE2
// Bit i is set where p[i] == c, for the 64 bytes at p.
inline uint64_t ByteMask64(const char* p, __m128i c) {
    const auto load = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
    const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(0), c)));
    const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(1), c)));
    const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(2), c)));
    const uint64_t m3 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(3), c)));
    return m0 | (m1 << 16) | (m2 << 32) | (m3 << 48);
}
#endif
} // namespace detail

// Calls aFn(p) for each p in [aBegin, aEnd) where *p == c, in order.
template <class Fn>
inline void ForEachByte(const char* aBegin, const char* aEnd, char c, Fn&& aFn) {
    const char* p = aBegin;
#ifdef MIRVAN_BYTESCAN_SSE2
    const __m128i cc = _mm_set1_epi8(c);
    for (; aEnd - p >= 64; p += 64) {
        for (uint64_t m = detail::ByteMask64(p, cc); m != 0; m &= m - 1)
            aFn(p + __builtin_ctzll(m));
    }
#endif
    while (p < aEnd) {
        const auto* at = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(aEnd - p)));
        if (at == nullptr) break;
        aFn(at);
        p = at + 1;
    }
}

// The first byte c in [aBegin, aEnd), or nullptr: made for short stretches (a line), where a
// call of memchr costs more than the looking; a long one is left to memchr after a while.
inline const char* FindByteNear(const char* aBegin, const char* aEnd, char c) {
    const char* p = aBegin;
#ifdef MIRVAN_BYTESCAN_SSE2
    const __m128i cc = _mm_set1_epi8(c);
    for (int k = 0; k < 16 && aEnd - p >= 16; ++k, p += 16) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), cc));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    return p < aEnd ? static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(aEnd - p))) : nullptr;
}

// What one look through a stretch of text finds: the offset of its first byte 0x1A, that of the
// first CR before it (SIZE_MAX: none), and the number of line feeds before it.
struct TTextBytes {
    size_t eof = SIZE_MAX;
    size_t cr = SIZE_MAX;
    size_t lineFeeds = 0;
};

inline TTextBytes ScanTextBytes(const char* aBegin, const char* aEnd) {
    TTextBytes r;
    const char* p = aBegin;
#ifdef MIRVAN_BYTESCAN_SSE2
    const __m128i eofs = _mm_set1_epi8(0x1A), crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // All ones while the first CR is looked for.
    __m128i crWanted = _mm_set1_epi8(-1);
    while (aEnd - p >= 64) {
        // Each byte of the sum counts the line feeds of its column in up to 63 blocks of 64 bytes
        // (at most 252); a block with a 0x1A or the first CR is left to the exact look below.
        const size_t blocks = std::min<size_t>(static_cast<size_t>(aEnd - p) / 64, 63);
        __m128i sum = zero;
        size_t k = 0;
        for (; k < blocks; ++k, p += 64) {
            __m128i v[4];
            for (int j = 0; j < 4; ++j) v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
            __m128i special = zero;
            for (int j = 0; j < 4; ++j)
                special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(v[j], eofs),
                                                             _mm_and_si128(_mm_cmpeq_epi8(v[j], crs), crWanted)));
            if (_mm_movemask_epi8(special) != 0) break;
            for (int j = 0; j < 4; ++j) sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(v[j], lfs));
        }
        const __m128i halves = _mm_sad_epu8(sum, zero);
        r.lineFeeds += static_cast<size_t>(_mm_extract_epi16(halves, 0)) + static_cast<size_t>(_mm_extract_epi16(halves, 4));
        if (k == blocks) continue;
        const uint64_t eof = detail::ByteMask64(p, eofs), cr = detail::ByteMask64(p, crs), lf = detail::ByteMask64(p, lfs);
        // Only the bytes before a 0x1A count.
        const uint64_t before = eof != 0 ? (eof & (~eof + 1)) - 1 : ~uint64_t{0};
        if (r.cr == SIZE_MAX && (cr & before) != 0) {
            r.cr = static_cast<size_t>(p - aBegin) + static_cast<size_t>(__builtin_ctzll(cr & before));
            crWanted = zero;
        }
        r.lineFeeds += static_cast<size_t>(__builtin_popcountll(lf & before));
        if (eof != 0) {
            r.eof = static_cast<size_t>(p - aBegin) + static_cast<size_t>(__builtin_ctzll(eof));
            return r;
        }
        p += 64;
    }
#endif
    for (; p < aEnd; ++p) {
        if (*p == 0x1A) {
            r.eof = static_cast<size_t>(p - aBegin);
            return r;
        }
        if (*p == '\r' && r.cr == SIZE_MAX) r.cr = static_cast<size_t>(p - aBegin);
        r.lineFeeds += *p == '\n';
    }
    return r;
}

// The number of bytes c in [aBegin, aEnd).
inline size_t CountByte(const char* aBegin, const char* aEnd, char c) {
    size_t n = 0;
    const char* p = aBegin;
#ifdef MIRVAN_BYTESCAN_SSE2
    // Each byte of the sum counts up to 255 matches of its column, then the columns are added.
    const __m128i cc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    while (aEnd - p >= 16) {
        const size_t blocks = std::min<size_t>(static_cast<size_t>(aEnd - p) / 16, 255);
        __m128i sum = zero;
        for (size_t k = 0; k < blocks; ++k, p += 16)
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), cc));
        const __m128i halves = _mm_sad_epu8(sum, zero);
        n += static_cast<size_t>(_mm_extract_epi16(halves, 0)) + static_cast<size_t>(_mm_extract_epi16(halves, 4));
    }
#endif
    for (; p < aEnd; ++p) n += *p == c;
    return n;
}

// ScanTextBytes over a text that comes piece by piece into one block (which may move between
// pieces), looked through in blocks of kBlock bytes from its start while each is fresh in the
// cache: Look each time the text has grown, End once it is whole.
class TTextBytesByBlock {
public:
    static constexpr size_t kBlock = size_t{256} << 10;
    // Looks through the whole blocks up to aSize (all of it with aLast).
    void Look(const char* aText, size_t aSize, bool aLast = false) {
        while (fFound.eof == SIZE_MAX && fDone < aSize && (aLast || aSize - fDone >= kBlock)) {
            const size_t end = std::min(aSize, fDone + kBlock);
            const TTextBytes found = ScanTextBytes(aText + fDone, aText + end);
            if (fFound.cr == SIZE_MAX && found.cr != SIZE_MAX) fFound.cr = fDone + found.cr;
            if (found.eof != SIZE_MAX) fFound.eof = fDone + found.eof;
            fFound.lineFeeds += found.lineFeeds;
            fLineFeedsAfter.push_back(fFound.lineFeeds);
            fDone = end;
        }
        if (aLast) fWhole = aSize;
    }
    // What ScanTextBytes finds in the whole text (once it is all looked through).
    const TTextBytes& Found() const { return fFound; }
    // The length of the text that was all looked through (Look with aLast); SIZE_MAX before.
    size_t Whole() const { return fWhole; }
    // The line feeds before aOffset, which lies before a 0x1A the text may have.
    size_t LineFeedsBefore(const char* aText, size_t aOffset) const {
        const size_t block = aOffset / kBlock;
        const size_t before = block == 0 ? 0 : fLineFeedsAfter[block - 1];
        return before + CountByte(aText + block * kBlock, aText + aOffset, '\n');
    }

private:
    TTextBytes fFound;
    size_t fDone = 0;
    size_t fWhole = SIZE_MAX;
    std::vector<size_t> fLineFeedsAfter;  // the line feeds up to the end of each block
};

} // namespace mirvan
