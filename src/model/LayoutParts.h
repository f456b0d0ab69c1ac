#pragma once
// What the readers of the layouts share (not for other folders): looking through a line's bytes,
// the level words, the place of a line's stamp, the keys of JSON and logfmt lines, and the
// reader of each layout, which the table of layouts in LogLayout.cpp names.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/LogLayout.h"
#include "model/TimeStamp.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVAN_LAYOUT_SSE2 1
#endif

namespace mirvan::layouts {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool IsAlnum(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

using Sv = std::string_view;
inline constexpr size_t npos = Sv::npos;

inline size_t SkipBlanks(Sv s, size_t p) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    return p;
}
// The first byte from p on that aMatch marks among 16 (aIsOne: the same for one byte), or
// s.size(); p itself when it is past the end. Called for several words and strings of each line
// as a file is read: 16 bytes are looked at a time, and the last few of the line as the 16
// that end it.
template <class Match, class IsOne>
[[gnu::always_inline]] inline size_t FirstOf(Sv s, size_t p, Match aMatch, IsOne aIsOne) {
#ifdef MIRVAN_LAYOUT_SSE2
    const size_t n = s.size();
    const auto marks = [&](size_t at) {
        return static_cast<unsigned>(_mm_movemask_epi8(aMatch(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at)))));
    };
    for (; p + 16 <= n; p += 16)
        if (const unsigned mask = marks(p); mask != 0) return p + static_cast<size_t>(std::countr_zero(mask));
    if (p < n && n >= 16) {
        const unsigned mask = marks(n - 16) >> (p - (n - 16));
        return mask != 0 ? p + static_cast<size_t>(std::countr_zero(mask)) : n;
    }
#else
    (void)aMatch;
#endif
    while (p < s.size() && !aIsOne(s[p])) ++p;
    return p;
}

// The end of the run of non-blank characters at p.
[[gnu::always_inline]] inline size_t TokenEnd(Sv s, size_t p) {
#ifdef MIRVAN_LAYOUT_SSE2
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
    const auto match = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)), _mm_cmpeq_epi8(v, cr));
    };
#else
    const auto match = [](auto v) { return v; };
#endif
    return FirstOf(s, p, match, IsBlank);
}
inline Sv Trim(Sv s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}
// The number that the eight digits at p make, or -1 when one of the bytes is no digit.
inline int64_t EightDigits(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native != std::endian::little) x = __builtin_bswap64(x);
    constexpr uint64_t ones = 0x0101010101010101u;
    // Each byte from '0' to '9': its high half 3, and adding 6 keeps it so.
    if ((x & ones * 0xF0) != ones * 0x30 || ((x + ones * 0x06) & ones * 0xF0) != ones * 0x30) return -1;
    x -= ones * 0x30;
    // Pairs, fours, then eight digits, the first digit the most significant.
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFu;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFu;
    x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFu;
    return static_cast<int64_t>(x);
}
// A number of up to nine digits at p; its end, or npos.
inline size_t Number(Sv s, size_t p, int& out) {
    int v = 0;
    size_t q = p;
    while (q < s.size() && IsDigit(s[q]) && q - p < 9) v = v * 10 + (s[q++] - '0');
    if (q == p) return npos;
    out = v;
    return q;
}

struct LevelName {
    Sv word;
    ELevel level;
};
// The writers' spellings, in lower case; single letters are looked at only where a layout has them.
inline constexpr LevelName kLevelNames[] = {
    {"fatal", ELevel::Fatal},    {"emerg", ELevel::Fatal},   {"emergency", ELevel::Fatal},
    {"panic", ELevel::Fatal},    {"error", ELevel::Error},   {"err", ELevel::Error},
    {"severe", ELevel::Error},   {"crit", ELevel::Error},    {"critical", ELevel::Error},
    {"alert", ELevel::Error},    {"warn", ELevel::Warn},     {"warning", ELevel::Warn},
    {"notice", ELevel::Notice},  {"info", ELevel::Info},     {"information", ELevel::Info},
    {"informational", ELevel::Info}, {"config", ELevel::Info}, {"debug", ELevel::Debug},
    {"dbg", ELevel::Debug},      {"fine", ELevel::Debug},    {"trace", ELevel::Trace},
    {"finer", ELevel::Trace},    {"finest", ELevel::Trace},  {"verbose", ELevel::Trace},
    {"f", ELevel::Fatal},        {"a", ELevel::Fatal},       {"e", ELevel::Error},
    {"w", ELevel::Warn},         {"i", ELevel::Info},        {"d", ELevel::Debug},
    {"v", ELevel::Trace},
};

// A word of up to 16 bytes as two numbers, its first eight bytes in the first as they lie in
// memory and the rest in the second, the bytes beyond the word zero: words of one length
// compare as two numbers.
struct PackedWord {
    uint64_t lo = 0, hi = 0;
    bool operator==(const PackedWord&) const = default;
};
constexpr PackedWord PackWord(Sv w) {
    PackedWord packed;
    for (size_t i = 0; i < w.size() && i < 16; ++i) {
        const unsigned shift = std::endian::native == std::endian::little ? 8 * (i % 8) : 8 * (7 - i % 8);
        (i < 8 ? packed.lo : packed.hi) |= uint64_t{static_cast<unsigned char>(w[i])} << shift;
    }
    return packed;
}
// The same for a word read from a line (its first 16 bytes), by loads that overlap rather than
// a copy into a buffer (whose reading back would wait on the copy's stores). Called for each
// level word and key of each line as a file is read: inlined.
[[gnu::always_inline]] inline PackedWord LoadWord(Sv w) {
    const size_t n = std::min<size_t>(w.size(), 16);
    const char* const p = w.data();
    if constexpr (std::endian::native != std::endian::little) return PackWord(w.substr(0, n));
    const auto load8 = [](const char* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    const auto load4 = [](const char* at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return uint64_t{v};
    };
    const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    PackedWord packed;
    if (n >= 8) {
        packed.lo = load8(p);
        if (n > 8) packed.hi = load8(p + n - 8) >> (8 * (16 - n));
    } else if (n >= 4) {
        packed.lo = load4(p) | load4(p + n - 4) << (8 * (n - 4));
    } else if (n > 0) {
        packed.lo = byte(0) | byte(n / 2) | byte(n - 1);
    }
    return packed;
}
// The capitals of eight bytes lowered (bytes of 0x80 and more are left alone).
constexpr uint64_t LowerBytes(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101u, high = ones * 0x80;
    const uint64_t seven = x & ~high;
    // The high bit of each byte from 'A' to 'Z'.
    const uint64_t upper = ((seven + ones * (0x80 - 'A')) ^ (seven + ones * (0x80 - 'Z' - 1))) & ~x & high;
    return x | (upper >> 2);
}

// The spellings ordered by their first letter, and where each letter's spellings stand.
struct PackedLevelName {
    PackedWord word;
    size_t size = 0;
    ELevel level = ELevel::None;
};
inline constexpr auto kLevelsByLetter = [] {
    std::array<LevelName, std::size(kLevelNames)> names{};
    std::copy(std::begin(kLevelNames), std::end(kLevelNames), names.begin());
    std::sort(names.begin(), names.end(), [](const LevelName& a, const LevelName& b) { return a.word < b.word; });
    return names;
}();
inline constexpr auto kPackedLevels = [] {
    std::array<PackedLevelName, kLevelsByLetter.size()> packed{};
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = {PackWord(kLevelsByLetter[i].word), kLevelsByLetter[i].word.size(), kLevelsByLetter[i].level};
    return packed;
}();
struct LetterRange {
    size_t begin = 0, end = 0;
};
inline constexpr auto kLevelLetters = [] {
    std::array<LetterRange, 26> ranges{};
    for (size_t i = 0; i < kLevelsByLetter.size(); ++i) {
        LetterRange& r = ranges[static_cast<size_t>(kLevelsByLetter[i].word[0] - 'a')];
        if (r.begin == r.end) r.begin = i;
        r.end = i + 1;
    }
    return ranges;
}();

// A level word standing alone, in brackets or before a colon ("ERROR", "[error]", "<info>",
// "WARN:").
inline ELevel LevelToken(Sv t, bool aLetters = false) {
    if (t.size() >= 2 && t.back() == ':') t.remove_suffix(1);
    if (t.size() >= 3 && ((t.front() == '[' && t.back() == ']') || (t.front() == '<' && t.back() == '>')))
        t = Trim(t.substr(1, t.size() - 2));
    return CanonicalLevel(t, aLetters);
}

// Where the line's stamp lies: [begin, end), or begin == npos.
struct Span {
    size_t begin = npos, end = npos;
    bool Found() const { return begin != npos; }
};

inline constexpr ETimeFamily kStampFamilies[] = {ETimeFamily::Iso,    ETimeFamily::Dense,    ETimeFamily::Ctime,
                                          ETimeFamily::CommonLog, ETimeFamily::Syslog, ETimeFamily::SlashDate,
                                          ETimeFamily::Compact, ETimeFamily::MonthDay, ETimeFamily::Glog};

// The stamp of the family (any family for None), at the usual offset or else the first within
// reach.
inline Span FindStamp(ETimeFamily aFamily, size_t aOffset, Sv s, const TStampPlace* aKnown = nullptr) {
    if (aFamily != ETimeFamily::None) {
        // What the time reader found at this place already.
        if (aKnown != nullptr && aKnown->family == aFamily && aKnown->offset == aOffset) {
            if (aKnown->length > 0) return {aOffset, aOffset + aKnown->length};
        } else if (const size_t n = StampLength(aFamily, s, aOffset)) {
            return {aOffset, aOffset + n};
        }
    }
    const size_t reach = std::min(s.size(), kTimeStampReach);
    for (size_t at = 0; at < reach; ++at) {
        if (!IsAlnum(s[at]) || (at > 0 && IsAlnum(s[at - 1]))) continue;
        if (aFamily != ETimeFamily::None) {
            if (const size_t n = StampLength(aFamily, s, at)) return {at, at + n};
            continue;
        }
        for (const ETimeFamily f : kStampFamilies)
            if (const size_t n = StampLength(f, s, at)) return {at, at + n};
    }
    return {};
}

// Past the stamp and a bracket that closes around it.
inline size_t AfterStamp(Sv s, const Span& aStamp) {
    size_t p = aStamp.end;
    if (aStamp.begin > 0 && s[aStamp.begin - 1] == '[' && p < s.size() && s[p] == ']') ++p;
    return SkipBlanks(s, p);
}

// The end of a bracketed group at p ('[' ... ']'), past the ']', or npos.
inline size_t GroupEnd(Sv s, size_t p) {
    if (p >= s.size() || s[p] != '[') return npos;
    const size_t close = s.find(']', p + 1);
    return close == npos ? npos : close + 1;
}

inline void SetMessage(TLineFields& f, Sv s, size_t p) {
    f.message = p < s.size() ? s.substr(p) : Sv();
    f.fits = true;
}

// ---- JSON and logfmt -------------------------------------------------------------------------

// The role of a key: 0 time, 1 level, 2 source, 3 message, -1 none; aRank orders keys of one role.
struct KeyName {
    Sv name;
    int role, rank;
};
inline constexpr KeyName kKeyNames[] = {
    {"time", 0, 0},   {"timestamp", 0, 1}, {"ts", 0, 2},        {"@timestamp", 0, 3}, {"t", 0, 4},
    {"level", 1, 0},  {"severity", 1, 1},  {"lvl", 1, 2},       {"loglevel", 1, 3},   {"logger", 2, 0},
    {"name", 2, 1},   {"component", 2, 2}, {"caller", 2, 3},    {"source", 2, 4},     {"module", 2, 5},
    {"msg", 3, 0},    {"message", 3, 1},   {"text", 3, 2},      {"log", 3, 3},
};
inline constexpr size_t kLongestKey = 10;
struct PackedKey {
    PackedWord name;
    int role = -1, rank = 0;
};
// The keys by their length: at most four keys share one.
inline constexpr size_t kMostKeysOfOneLength = [] {
    std::array<size_t, kLongestKey + 1> count{};
    for (const KeyName& k : kKeyNames) ++count[k.name.size()];
    return *std::max_element(count.begin(), count.end());
}();
static_assert(kMostKeysOfOneLength <= 4);
inline constexpr auto kKeysByLength = [] {
    std::array<std::array<PackedKey, 4>, kLongestKey + 1> keys{};
    for (const KeyName& k : kKeyNames)
        for (PackedKey& slot : keys[k.name.size()])
            if (slot.role < 0) {
                slot = {PackWord(k.name), k.role, k.rank};
                break;
            }
    return keys;
}();
// The first bytes of the keys of each role (bit r: role r): most keys of a line are told apart
// from the keys looked for by that alone.
inline constexpr auto kKeyStarts = [] {
    std::array<uint8_t, 256> starts{};
    for (const KeyName& k : kKeyNames)
        starts[static_cast<unsigned char>(k.name[0])] |= static_cast<uint8_t>(1u << k.role);
    return starts;
}();
// Whether the key may have one of the roles of aRoles (bit r: role r).
inline bool MayHaveRole(Sv k, unsigned aRoles) {
    return !k.empty() && (kKeyStarts[static_cast<unsigned char>(k[0])] & aRoles) != 0;
}
inline int KeyRole(Sv k, int& aRank) {
    if (k.empty() || k.size() > kLongestKey) return -1;
    const PackedWord name = LoadWord(k);
    for (const PackedKey& key : kKeysByLength[k.size()]) {
        if (key.role < 0) break;
        if (key.name == name) {
            aRank = key.rank;
            return key.role;
        }
    }
    return -1;
}

// JSON values, as JSON lines and the quoted requests of access logs hold them; objects and
// arrays nest this deep at most.
inline constexpr int kMaxJsonDepth = 64;
// The first quote or backslash from q on, or s.size(). Called for each string of each JSON line.
[[gnu::always_inline]] inline size_t QuoteOrEscape(Sv s, size_t q) {
#ifdef MIRVAN_LAYOUT_SSE2
    const __m128i quote = _mm_set1_epi8('"'), escape = _mm_set1_epi8('\\');
    const auto match = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, escape)); };
#else
    const auto match = [](auto v) { return v; };
#endif
    return FirstOf(s, q, match, [](char c) { return c == '"' || c == '\\'; });
}

// The end of the JSON string whose quote is at p, past its closing quote, or npos.
[[gnu::always_inline]] inline size_t JsonStringEnd(Sv s, size_t p) {
    for (size_t q = QuoteOrEscape(s, p + 1); q < s.size(); q = QuoteOrEscape(s, q)) {
        if (s[q] == '"') return q + 1;
        q += 2;  // past the escaped character
    }
    return npos;
}

// The bytes that end a JSON value written without quotes (a number, true, false, null).
inline constexpr auto kBareValueEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : {',', '}', ']', ' ', '\t', '\r'}) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

// The end of the JSON object or array at p, or npos when it is not one.
inline size_t JsonNestedEnd(Sv s, size_t p) {
    int depth = 0;
    for (size_t q = p; q < s.size(); ++q) {
        const char c = s[q];
        if (c == '"') {
            const size_t e = JsonStringEnd(s, q);
            if (e == npos) return npos;
            q = e - 1;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth) return npos;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return q + 1;
        }
    }
    return npos;
}

// The end of the JSON value at p, or npos when it is not one. Called for each value of each
// JSON line: inlined, but for objects and arrays.
[[gnu::always_inline]] inline size_t JsonValueEnd(Sv s, size_t p) {
    if (p >= s.size()) return npos;
    if (s[p] == '"') return JsonStringEnd(s, p);
    if (s[p] == '{' || s[p] == '[') return JsonNestedEnd(s, p);
#ifdef MIRVAN_LAYOUT_SSE2
    // A number of a JSON line (a time in seconds, an id) is looked through 16 bytes at a time.
    const __m128i comma = _mm_set1_epi8(','), brace = _mm_set1_epi8('}'), bracket = _mm_set1_epi8(']'),
                  blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
    const auto match = [&](__m128i v) {
        return _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, brace)), _mm_cmpeq_epi8(v, bracket)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)), _mm_cmpeq_epi8(v, cr)));
    };
#else
    const auto match = [](auto v) { return v; };
#endif
    const size_t q = FirstOf(s, p, match, [](char c) { return kBareValueEnds[static_cast<unsigned char>(c)]; });
    return q == p ? npos : q;
}

// How a layout reads a line: its fields into f (with aLevelOnly its level alone need be right);
// false when the line does not fit the layout. aKnown, where given, is where the time reader
// found the line's stamp.
using TSplit = bool (*)(const TLogLayout& aLayout, std::string_view aLine, bool aUtf8, TLineFields& f,
                        bool aWantMessage, const TStampPlace* aKnown, bool aLevelOnly);

// The readers of the layouts whose lines begin with a stamp (StampedLayouts.cpp) and of JSON and
// logfmt lines (KeyedLines.cpp).
bool SplitSyslog(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool Split5424(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitAccess(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitLogcat(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitGlog(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitPipe(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitLeveled(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitJson(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);
bool SplitLogfmt(const TLogLayout&, std::string_view, bool, TLineFields&, bool, const TStampPlace*, bool);

} // namespace mirvan::layouts
