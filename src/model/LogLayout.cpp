#include "model/LogLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "util/Utf8.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVAN_LAYOUT_SSE2 1
#endif

namespace mirvan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsAlnum(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

using Sv = std::string_view;
constexpr size_t npos = Sv::npos;

size_t SkipBlanks(Sv s, size_t p) {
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
Sv Trim(Sv s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}
// The number that the eight digits at p make, or -1 when one of the bytes is no digit.
int64_t EightDigits(const char* p) {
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
size_t Number(Sv s, size_t p, int& out) {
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
constexpr LevelName kLevelNames[] = {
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
constexpr auto kLevelsByLetter = [] {
    std::array<LevelName, std::size(kLevelNames)> names{};
    std::copy(std::begin(kLevelNames), std::end(kLevelNames), names.begin());
    std::sort(names.begin(), names.end(), [](const LevelName& a, const LevelName& b) { return a.word < b.word; });
    return names;
}();
constexpr auto kPackedLevels = [] {
    std::array<PackedLevelName, kLevelsByLetter.size()> packed{};
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = {PackWord(kLevelsByLetter[i].word), kLevelsByLetter[i].word.size(), kLevelsByLetter[i].level};
    return packed;
}();
struct LetterRange {
    size_t begin = 0, end = 0;
};
constexpr auto kLevelLetters = [] {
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
ELevel LevelToken(Sv t, bool aLetters = false) {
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

constexpr ETimeFamily kStampFamilies[] = {ETimeFamily::Iso,    ETimeFamily::Dense,    ETimeFamily::Ctime,
                                          ETimeFamily::CommonLog, ETimeFamily::Syslog, ETimeFamily::SlashDate,
                                          ETimeFamily::Compact, ETimeFamily::MonthDay, ETimeFamily::Glog};

// The stamp of the family (any family for None), at the usual offset or else the first within
// reach.
Span FindStamp(ETimeFamily aFamily, size_t aOffset, Sv s, const TStampPlace* aKnown = nullptr) {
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
size_t AfterStamp(Sv s, const Span& aStamp) {
    size_t p = aStamp.end;
    if (aStamp.begin > 0 && s[aStamp.begin - 1] == '[' && p < s.size() && s[p] == ']') ++p;
    return SkipBlanks(s, p);
}

// The end of a bracketed group at p ('[' ... ']'), past the ']', or npos.
size_t GroupEnd(Sv s, size_t p) {
    if (p >= s.size() || s[p] != '[') return npos;
    const size_t close = s.find(']', p + 1);
    return close == npos ? npos : close + 1;
}

void SetMessage(TLineFields& f, Sv s, size_t p) {
    f.message = p < s.size() ? s.substr(p) : Sv();
    f.fits = true;
}

// ---- JSON and logfmt -------------------------------------------------------------------------

// The role of a key: 0 time, 1 level, 2 source, 3 message, -1 none; aRank orders keys of one role.
struct KeyName {
    Sv name;
    int role, rank;
};
constexpr KeyName kKeyNames[] = {
    {"time", 0, 0},   {"timestamp", 0, 1}, {"ts", 0, 2},        {"@timestamp", 0, 3}, {"t", 0, 4},
    {"level", 1, 0},  {"severity", 1, 1},  {"lvl", 1, 2},       {"loglevel", 1, 3},   {"logger", 2, 0},
    {"name", 2, 1},   {"component", 2, 2}, {"caller", 2, 3},    {"source", 2, 4},     {"module", 2, 5},
    {"msg", 3, 0},    {"message", 3, 1},   {"text", 3, 2},      {"log", 3, 3},
};
constexpr size_t kLongestKey = 10;
struct PackedKey {
    PackedWord name;
    int role = -1, rank = 0;
};
// The keys by their length: at most four keys share one.
constexpr size_t kMostKeysOfOneLength = [] {
    std::array<size_t, kLongestKey + 1> count{};
    for (const KeyName& k : kKeyNames) ++count[k.name.size()];
    return *std::max_element(count.begin(), count.end());
}();
static_assert(kMostKeysOfOneLength <= 4);
constexpr auto kKeysByLength = [] {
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
constexpr auto kKeyStarts = [] {
    std::array<uint8_t, 256> starts{};
    for (const KeyName& k : kKeyNames)
        starts[static_cast<unsigned char>(k.name[0])] |= static_cast<uint8_t>(1u << k.role);
    return starts;
}();
// Whether the key may have one of the roles of aRoles (bit r: role r).
bool MayHaveRole(Sv k, unsigned aRoles) {
    return !k.empty() && (kKeyStarts[static_cast<unsigned char>(k[0])] & aRoles) != 0;
}
int KeyRole(Sv k, int& aRank) {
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

// Writes code point cp into out in the line's form: UTF-8, or one byte (`?` beyond U+00FF).
void PutCodePoint(uint32_t cp, bool aUtf8, std::string& out) {
    if (cp == '\n' || cp == '\r' || cp == '\t') cp = ' ';
    if (!aUtf8) {
        out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
        return;
    }
    AppendUtf8(cp, out);
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The text of a quoted value's inside, its escapes undone.
void Unescape(Sv in, bool aUtf8, std::string& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\\' || i + 1 >= in.size()) {
            if (c == '\t' || c == '\r') out.push_back(' ');
            else out.push_back(c);
            continue;
        }
        const char e = in[++i];
        switch (e) {
        case 'n': case 'r': case 't': out.push_back(' '); break;
        case 'b': case 'f': break;
        case 'u': {
            uint32_t cp = 0;
            size_t k = 0;
            for (; k < 4 && i + 1 + k < in.size() && HexDigit(in[i + 1 + k]) >= 0; ++k)
                cp = cp * 16 + static_cast<uint32_t>(HexDigit(in[i + 1 + k]));
            if (k < 4) {
                out.push_back('?');
                break;
            }
            i += 4;
            // A surrogate pair.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < in.size() + 0 && in[i + 1] == '\\' && in[i + 2] == 'u') {
                uint32_t lo = 0;
                size_t m = 0;
                for (; m < 4 && HexDigit(in[i + 3 + m]) >= 0; ++m) lo = lo * 16 + static_cast<uint32_t>(HexDigit(in[i + 3 + m]));
                if (m == 4 && lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
            }
            if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
            PutCodePoint(cp, aUtf8, out);
            break;
        }
        default: out.push_back(e); break;
        }
    }
}

// One key and its value as they stand in the line.
struct KeyValue {
    Sv key;
    Sv value;       // a quoted value without its quotes
    bool quoted = false;
    Sv whole;       // logfmt: the pair as written
};

constexpr int kMaxJsonDepth = 64;
constexpr size_t kMaxKeys = 256;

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
constexpr auto kBareValueEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : {',', '}', ']', ' ', '\t', '\r'}) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

// The end of the JSON object or array at p, or npos when it is not one.
size_t JsonNestedEnd(Sv s, size_t p) {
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

// Calls aPair(key, value, quoted) for each pair of a JSON object that makes up the whole line, in order;
// false when it is no such object (the pairs seen so far were handed over all the same).
template <class OnPair>
bool ForEachJsonPair(Sv s, OnPair&& aPair) {
    size_t p = SkipBlanks(s, 0);
    if (p >= s.size() || s[p] != '{') return false;
    p = SkipBlanks(s, p + 1);
    if (p < s.size() && s[p] == '}') return SkipBlanks(s, p + 1) == s.size();
    for (size_t count = 0;; ++count) {
        if (p >= s.size() || s[p] != '"') return false;
        const size_t keyEnd = JsonStringEnd(s, p);
        if (keyEnd == npos) return false;
        const Sv key = s.substr(p + 1, keyEnd - p - 2);
        p = SkipBlanks(s, keyEnd);
        if (p >= s.size() || s[p] != ':') return false;
        p = SkipBlanks(s, p + 1);
        const bool quoted = p < s.size() && s[p] == '"';
        const size_t valueEnd = quoted ? JsonStringEnd(s, p) : JsonValueEnd(s, p);
        if (valueEnd == npos) return false;
        if (count >= kMaxKeys) return false;
        aPair(key, quoted ? s.substr(p + 1, valueEnd - p - 2) : s.substr(p, valueEnd - p), quoted);
        p = SkipBlanks(s, valueEnd);
        if (p < s.size() && s[p] == ',') {
            p = SkipBlanks(s, p + 1);
            continue;
        }
        if (p < s.size() && s[p] == '}') return SkipBlanks(s, p + 1) == s.size();
        return false;
    }
}

// The keys and values of a JSON object that makes up the whole line; false when it is no such object.
bool ParseJson(Sv s, std::vector<KeyValue>& aPairs) {
    aPairs.clear();
    return ForEachJsonPair(s, [&](Sv key, Sv value, bool quoted) {
        KeyValue& kv = aPairs.emplace_back();
        kv.key = key;
        kv.value = value;
        kv.quoted = quoted;
    });
}

bool IsLogfmtKeyChar(char c) { return !IsBlank(c) && c != '=' && c != '"'; }

// The end of a logfmt key that begins at p: the first blank, '=' or '"' from p on.
[[gnu::always_inline]] inline size_t LogfmtKeyEnd(Sv s, size_t p) {
#ifdef MIRVAN_LAYOUT_SSE2
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  equals = _mm_set1_epi8('='), quote = _mm_set1_epi8('"');
    const auto match = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)),
                                         _mm_cmpeq_epi8(v, cr)),
                            _mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, quote)));
    };
#else
    const auto match = [](auto v) { return v; };
#endif
    return FirstOf(s, p, match, [](char c) { return !IsLogfmtKeyChar(c); });
}

// Calls aPair(key, value, quoted, whole) for each element of a logfmt line in order (a word
// without '=' after the first pair has no value); false when the line is not logfmt: fewer than
// two pairs, a stray quote (the elements seen so far were handed over all the same).
template <class OnPair>
bool ForEachLogfmtPair(Sv s, OnPair&& aPair) {
    size_t p = SkipBlanks(s, 0);
    size_t pairs = 0, count = 0;
    while (p < s.size()) {
        const size_t keyStart = p;
        p = LogfmtKeyEnd(s, p);
        if (p == keyStart) return false;
        const Sv key = s.substr(keyStart, p - keyStart);
        Sv value;
        bool quoted = false;
        if (p < s.size() && s[p] == '=') {
            ++p;
            if (p < s.size() && s[p] == '"') {
                const size_t e = JsonValueEnd(s, p);
                if (e == npos) return false;
                quoted = true;
                value = s.substr(p + 1, e - p - 2);
                p = e;
            } else {
                const size_t e = TokenEnd(s, p);
                value = s.substr(p, e - p);
                p = e;
            }
            ++pairs;
        } else if (count == 0) {
            return false;
        }
        if (p < s.size() && !IsBlank(s[p])) return false;
        if (count++ >= kMaxKeys) return false;
        aPair(key, value, quoted, s.substr(keyStart, p - keyStart));
        p = SkipBlanks(s, p);
    }
    return pairs >= 2;
}

// The pairs of a logfmt line; false when it is not one (fewer than two pairs, a stray quote).
bool ParseLogfmt(Sv s, std::vector<KeyValue>& aPairs) {
    aPairs.clear();
    return ForEachLogfmtPair(s, [&](Sv key, Sv value, bool quoted, Sv whole) {
        KeyValue& kv = aPairs.emplace_back();
        kv.key = key;
        kv.value = value;
        kv.quoted = quoted;
        kv.whole = whole;
    });
}

ELevel KeyedLevel(const KeyValue& kv) {
    if (kv.quoted) {
        const Sv v = kv.value;
        return CanonicalLevel(v.empty() || IsBlank(v.front()) || IsBlank(v.back()) ? Trim(v) : v, true);
    }
    int n = 0;
    if (Number(kv.value, 0, n) != kv.value.size()) return CanonicalLevel(kv.value, true);
    // Numbered levels as bunyan and pino write them; small numbers are syslog priorities.
    if (n >= 60) return ELevel::Fatal;
    if (n >= 50) return ELevel::Error;
    if (n >= 40) return ELevel::Warn;
    if (n >= 30) return ELevel::Info;
    if (n >= 20) return ELevel::Debug;
    if (n >= 10) return ELevel::Trace;
    return SyslogLevel(n);
}

// For each key role (time, level, source, text), the index of the first pair of its best rank,
// or -1.
std::array<int, 4> BestKeys(const std::vector<KeyValue>& aPairs) {
    std::array<int, 4> best{-1, -1, -1, -1};
    std::array<int, 4> rank{99, 99, 99, 99};
    for (size_t i = 0; i < aPairs.size(); ++i) {
        int r = 0;
        const int role = KeyRole(aPairs[i].key, r);
        if (role >= 0 && r < rank[static_cast<size_t>(role)]) {
            rank[static_cast<size_t>(role)] = r;
            best[static_cast<size_t>(role)] = static_cast<int>(i);
        }
    }
    return best;
}

// The fields of JSON or logfmt pairs.
void KeyedFields(const std::vector<KeyValue>& aPairs, bool aJson, bool aUtf8, TLineFields& f, bool aWantMessage) {
    const std::array<int, 4> best = BestKeys(aPairs);
    f.fits = true;
    if (best[1] >= 0) f.level = KeyedLevel(aPairs[static_cast<size_t>(best[1])]);
    if (best[2] >= 0) f.source = aPairs[static_cast<size_t>(best[2])].value;
    if (!aWantMessage) return;
    std::string& out = f.built;
    out.clear();
    if (best[3] >= 0) {
        const KeyValue& m = aPairs[static_cast<size_t>(best[3])];
        if (m.quoted) Unescape(m.value, aUtf8, out);
        else out.append(m.value);
    }
    for (size_t i = 0; i < aPairs.size(); ++i) {
        if (std::find(best.begin(), best.end(), static_cast<int>(i)) != best.end()) continue;
        const KeyValue& kv = aPairs[i];
        if (!out.empty()) out.push_back(' ');
        if (!aJson) {
            out.append(kv.whole);
            continue;
        }
        Unescape(kv.key, aUtf8, out);
        out.push_back('=');
        if (!kv.quoted) {
            out.append(kv.value);
            continue;
        }
        const size_t at = out.size();
        Unescape(kv.value, aUtf8, out);
        // A value with blanks is quoted, as logfmt writes it.
        if (std::any_of(out.begin() + static_cast<ptrdiff_t>(at), out.end(), [](char c) { return c == ' '; }) ||
            out.size() == at) {
            out.insert(at, 1, '"');
            out.push_back('"');
        }
    }
    f.message = out;
}

// ---- The layouts with a stamp ---------------------------------------------------------------

bool SplitSyslog(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    int priority = -1;
    if (!s.empty() && s[0] == '<') {
        int n = 0;
        const size_t e = Number(s, 1, n);
        if (e != npos && e < s.size() && s[e] == '>') priority = n;
    }
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    size_t p = AfterStamp(s, stamp);
    const size_t hostEnd = TokenEnd(s, p);
    if (hostEnd == p || s[hostEnd - 1] == ':' || LevelToken(s.substr(p, hostEnd - p)) != ELevel::None) return false;
    p = SkipBlanks(s, hostEnd);
    const size_t tagEnd = TokenEnd(s, p);
    if (tagEnd - p < 2 || s[tagEnd - 1] != ':') return false;
    f.source = s.substr(p, tagEnd - 1 - p);
    p = SkipBlanks(s, tagEnd);
    if (priority >= 0) {
        f.level = SyslogLevel(priority);
    } else {
        // A level word that begins the text ("error: ...", "<warn> ...").
        const size_t e = TokenEnd(s, p);
        const Sv word = s.substr(p, e - p);
        if (word.size() > 2 && (word.back() == ':' || word.front() == '<')) f.level = LevelToken(word);
    }
    SetMessage(f, s, p);
    return true;
}

bool Split5424(Sv s, TLineFields& f) {
    if (s.empty() || s[0] != '<') return false;
    int priority = 0, version = 0;
    size_t p = Number(s, 1, priority);
    if (p == npos || p >= s.size() || s[p] != '>') return false;
    p = Number(s, p + 1, version);
    if (p == npos || p >= s.size() || s[p] != ' ') return false;
    // The stamp, host, app, process id and message id.
    size_t fields[5][2];
    for (auto& field : fields) {
        p = SkipBlanks(s, p);
        if (p >= s.size()) return false;
        field[0] = p;
        field[1] = p = TokenEnd(s, p);
    }
    if (s[fields[0][0]] != '-' && StampLength(ETimeFamily::Iso, s, fields[0][0]) == 0) return false;
    p = SkipBlanks(s, p);
    // Structured data: "-" or groups in brackets, whose values may hold an escaped ']'.
    if (p < s.size() && s[p] == '-') {
        ++p;
    } else {
        while (p < s.size() && s[p] == '[') {
            size_t q = p + 1;
            bool inQuote = false;
            for (; q < s.size(); ++q) {
                if (s[q] == '\\') ++q;
                else if (s[q] == '"') inQuote = !inQuote;
                else if (s[q] == ']' && !inQuote) break;
            }
            if (q >= s.size()) return false;
            p = q + 1;
        }
    }
    f.level = SyslogLevel(priority);
    f.source = s.substr(fields[2][0], fields[2][1] - fields[2][0]);
    if (f.source == "-") f.source = {};
    p = SkipBlanks(s, p);
    if (s.substr(p, 3) == "\xEF\xBB\xBF") p += 3;
    SetMessage(f, s, p);
    return true;
}

bool SplitAccess(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(ETimeFamily::CommonLog, aLayout.offset, s, aKnown);
    if (!stamp.Found() || stamp.begin == 0 || s[stamp.begin - 1] != '[') return false;
    size_t p = stamp.end;
    if (p + 2 >= s.size() || s[p] != ']' || s[p + 1] != ' ' || s[p + 2] != '"') return false;
    const size_t request = p + 2;
    const size_t requestEnd = JsonValueEnd(s, request);
    if (requestEnd == npos || requestEnd >= s.size() || s[requestEnd] != ' ') return false;
    int status = 0;
    const size_t statusEnd = Number(s, requestEnd + 1, status);
    if (statusEnd != requestEnd + 4 || (statusEnd < s.size() && !IsBlank(s[statusEnd]))) return false;
    f.level = HttpStatusLevel(status);
    f.source = s.substr(0, TokenEnd(s, 0));
    SetMessage(f, s, request);
    return true;
}

bool SplitLogcat(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    size_t p = stamp.Found() ? SkipBlanks(s, stamp.end) : 0;
    int n = 0;
    if (p < s.size() && IsDigit(s[p])) {
        // threadtime: pid, tid, the level letter, the tag before ": ".
        p = Number(s, p, n);
        if (p == npos) return false;
        p = SkipBlanks(s, p);
        p = Number(s, p, n);
        if (p == npos || p >= s.size() || s[p] != ' ') return false;
        p = SkipBlanks(s, p);
        if (p + 2 >= s.size() || s[p + 1] != ' ') return false;
        f.level = CanonicalLevel(s.substr(p, 1), true);
        if (f.level == ELevel::None) return false;
        const size_t colon = s.find(": ", p + 2);
        const size_t end = colon == npos ? (s.back() == ':' ? s.size() - 1 : npos) : colon;
        if (end == npos) return false;
        f.source = Trim(s.substr(p + 2, end - p - 2));
        SetMessage(f, s, std::min(s.size(), end + 2));
        return true;
    }
    // time and brief: the level letter, '/', the tag, the pid in parentheses.
    if (p + 2 >= s.size() || s[p + 1] != '/') return false;
    f.level = CanonicalLevel(s.substr(p, 1), true);
    if (f.level == ELevel::None) return false;
    const size_t open = s.find('(', p + 2);
    if (open == npos) return false;
    const size_t close = s.find("):", open);
    if (close == npos) return false;
    f.source = Trim(s.substr(p + 2, open - p - 2));
    SetMessage(f, s, SkipBlanks(s, close + 2));
    return true;
}

bool SplitGlog(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(ETimeFamily::Glog, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    f.level = CanonicalLevel(s.substr(stamp.begin, 1), true);
    size_t p = SkipBlanks(s, stamp.end);
    int n = 0;
    p = Number(s, p, n);
    if (p == npos) return false;
    p = SkipBlanks(s, p);
    const size_t close = s.find("] ", p);
    const size_t end = close != npos ? close : (!s.empty() && s.back() == ']' ? s.size() - 1 : npos);
    if (end == npos || end == p) return false;
    f.source = s.substr(p, end - p);
    if (f.source.find(' ') != npos) return false;
    SetMessage(f, s, std::min(s.size(), end + 2));
    return true;
}

bool SplitPipe(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    size_t p = AfterStamp(s, stamp);
    if (p >= s.size() || s[p] != '|') return false;
    // The fields between the bars after the stamp.
    std::array<Sv, 3> fields;
    size_t count = 0, from = p + 1;
    while (count < fields.size()) {
        const size_t bar = s.find('|', from);
        if (bar == npos) break;
        fields[count++] = Trim(s.substr(from, bar - from));
        from = bar + 1;
    }
    size_t used = 0;
    for (size_t i = 0; i < count && i < 2; ++i)
        if ((f.level = LevelToken(fields[i])) != ELevel::None) {
            used = i + 1;
            break;
        }
    if (used < count) f.source = fields[used++];
    // The message begins after the last field used.
    size_t at = p + 1;
    for (size_t i = 0; i < used; ++i) at = s.find('|', at) + 1;
    SetMessage(f, s, SkipBlanks(s, at));
    return true;
}

// With aLevelOnly the line's fit and level are all that is asked for: past the level every line
// fits, so what follows it is not looked at.
bool SplitLeveled(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown, bool aLevelOnly) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) {
        // A level word before a colon that begins the line (java.util.logging's second line,
        // Python's "LEVEL:logger:text").
        size_t e = 0;
        while (e < s.size() && e < 14 && IsAlnum(s[e])) ++e;
        if (e == 0 || e >= s.size() || s[e] != ':') return false;
        f.level = CanonicalLevel(s.substr(0, e));
        if (f.level == ELevel::None) return false;
        size_t p = e + 1;
        if (p < s.size() && s[p] != ' ') {
            const size_t colon = s.find(':', p);
            if (colon != npos && s.substr(p, colon - p).find(' ') == npos) {
                f.source = s.substr(p, colon - p);
                p = colon + 1;
            }
        }
        SetMessage(f, s, SkipBlanks(s, p));
        return true;
    }
    size_t p = AfterStamp(s, stamp);
    // Python: "- name - LEVEL - text".
    if (s.substr(p, 2) == "- ") {
        const size_t nameEnd = s.find(" - ", p + 2);
        if (nameEnd == npos) return false;
        const size_t levelAt = nameEnd + 3, levelEnd = TokenEnd(s, levelAt);
        f.level = LevelToken(s.substr(levelAt, levelEnd - levelAt));
        if (f.level == ELevel::None || s.substr(levelEnd, 3) != " - ") return false;
        f.source = s.substr(p + 2, nameEnd - p - 2);
        SetMessage(f, s, levelEnd + 3);
        return true;
    }
    // Before the level: a thread in brackets (blanks allowed) or a process number.
    for (int k = 0; k < 4 && f.level == ELevel::None; ++k) {
        if (p >= s.size()) return false;
        size_t e;
        if (s[p] == '[') {
            e = GroupEnd(s, p);
            if (e == npos) return false;
            const Sv inner = Trim(s.substr(p + 1, e - p - 2));
            f.level = CanonicalLevel(inner);
            // Apache's [module:level].
            if (f.level == ELevel::None)
                if (const size_t colon = inner.rfind(':'); colon != npos && colon > 0) {
                    f.level = CanonicalLevel(inner.substr(colon + 1));
                    if (f.level != ELevel::None) f.source = inner.substr(0, colon);
                }
        } else {
            e = TokenEnd(s, p);
            const Sv token = s.substr(p, e - p);
            f.level = LevelToken(token);
            int n = 0;
            if (f.level == ELevel::None && Number(token, 0, n) != token.size()) return false;
        }
        p = SkipBlanks(s, e);
    }
    if (f.level == ELevel::None) return false;
    if (aLevelOnly) return true;
    // After it: a process number, "---", a thread or other bracketed groups.
    for (int k = 0; k < 6 && p < s.size(); ++k) {
        int n = 0;
        if (s[p] == '[') {
            const size_t e = GroupEnd(s, p);
            if (e == npos) break;
            const Sv inner = s.substr(p + 1, e - p - 2);
            if (inner.substr(0, 7) == "client " && f.source.empty()) f.source = Trim(inner.substr(7));
            p = SkipBlanks(s, e);
        } else if (const size_t e = Number(s, p, n); e != npos && (e == s.size() || IsBlank(s[e]))) {
            p = SkipBlanks(s, e);
        } else if (s.substr(p, 4) == "--- ") {
            p = SkipBlanks(s, p + 4);
        } else {
            break;
        }
    }
    if (!f.source.empty()) {
        SetMessage(f, s, p);
        return true;
    }
    // A component: a word before a colon, or a word before " - " or " : ".
    const size_t e = TokenEnd(s, p);
    if (e - p >= 2 && s[e - 1] == ':') {
        f.source = s.substr(p, e - 1 - p);
        SetMessage(f, s, SkipBlanks(s, e));
        return true;
    }
    // Fields separated by TABs: the word before the text's TAB.
    if (e > p && e < s.size() && s[e] == '\t') {
        f.source = s.substr(p, e - p);
        SetMessage(f, s, SkipBlanks(s, e));
        return true;
    }
    const size_t q = SkipBlanks(s, e);
    if (e > p && q + 1 < s.size() && (s[q] == '-' || s[q] == ':') && (q + 2 > s.size() || IsBlank(s[q + 1])) &&
        q > e) {
        f.source = s.substr(p, e - p);
        SetMessage(f, s, SkipBlanks(s, q + 1));
        return true;
    }
    SetMessage(f, s, p);
    return true;
}

// With aLevelOnly, f's level is right and the result is, the other fields may be left unset.
bool Split(const TLogLayout& aLayout, ELayout aKind, Sv s, bool aUtf8, TLineFields& f, bool aWantMessage,
           const TStampPlace* aKnown = nullptr, bool aLevelOnly = false) {
    thread_local std::vector<KeyValue> pairs;
    switch (aKind) {
    case ELayout::None: return false;
    case ELayout::Syslog: return SplitSyslog(s, aLayout, f, aKnown);
    case ELayout::Syslog5424: return Split5424(s, f);
    case ELayout::Json:
        if (!ParseJson(s, pairs)) return false;
        KeyedFields(pairs, true, aUtf8, f, aWantMessage);
        return true;
    case ELayout::Logfmt:
        if (!ParseLogfmt(s, pairs)) return false;
        if (std::none_of(pairs.begin(), pairs.end(), [](const KeyValue& kv) {
                int r = 0;
                const int role = KeyRole(kv.key, r);
                return role == 1 || role == 3;
            }))
            return false;
        KeyedFields(pairs, false, aUtf8, f, aWantMessage);
        return true;
    case ELayout::Access: return SplitAccess(s, aLayout, f, aKnown);
    case ELayout::Logcat: return SplitLogcat(s, aLayout, f, aKnown);
    case ELayout::Glog: return SplitGlog(s, aLayout, f, aKnown);
    case ELayout::Pipe: return SplitPipe(s, aLayout, f, aKnown);
    case ELayout::Leveled: return SplitLeveled(s, aLayout, f, aKnown, aLevelOnly);
    }
    return false;
}

} // namespace

std::string_view LevelWord(ELevel aLevel) {
    static constexpr std::array<Sv, kLevelCount> kWords = {"", "FATAL", "ERROR", "WARN", "NOTICE", "INFO", "DEBUG", "TRACE"};
    return kWords[static_cast<size_t>(aLevel)];
}

std::string_view LevelSortText(ELevel aLevel) {
    static constexpr std::array<Sv, kLevelCount> kTexts = {"8", "1", "2", "3", "4", "5", "6", "7"};
    return kTexts[static_cast<size_t>(aLevel)];
}

ELevel CanonicalLevel(std::string_view aWord, bool aLetters) {
    if (aWord.empty() || aWord.size() > 13 || (aWord.size() == 1 && !aLetters)) return ELevel::None;
    // Most words are no level: only the spellings that begin with the word's letter are compared.
    const char first = Lower(aWord[0]);
    if (first < 'a' || first > 'z') return ELevel::None;
    const LetterRange range = kLevelLetters[static_cast<size_t>(first - 'a')];
    if (range.begin == range.end) return ELevel::None;
    PackedWord word = LoadWord(aWord);
    word.lo = LowerBytes(word.lo);
    word.hi = LowerBytes(word.hi);
    for (size_t i = range.begin; i < range.end; ++i)
        if (kPackedLevels[i].size == aWord.size() && kPackedLevels[i].word == word) return kPackedLevels[i].level;
    return ELevel::None;
}

ELevel SyslogLevel(int aPriority) {
    static constexpr std::array<ELevel, 8> kLevels = {ELevel::Fatal,  ELevel::Error, ELevel::Error, ELevel::Error,
                                                      ELevel::Warn,   ELevel::Notice, ELevel::Info, ELevel::Debug};
    return aPriority < 0 ? ELevel::None : kLevels[static_cast<size_t>(aPriority & 7)];
}

ELevel HttpStatusLevel(int aStatus) {
    if (aStatus >= 500 && aStatus < 600) return ELevel::Error;
    if (aStatus >= 400 && aStatus < 500) return ELevel::Warn;
    return ELevel::Info;
}

std::string_view LayoutName(ELayout aKind) {
    switch (aKind) {
    case ELayout::None: return "none";
    case ELayout::Syslog: return "syslog";
    case ELayout::Syslog5424: return "syslog5424";
    case ELayout::Json: return "json";
    case ELayout::Logfmt: return "logfmt";
    case ELayout::Access: return "access";
    case ELayout::Logcat: return "logcat";
    case ELayout::Glog: return "glog";
    case ELayout::Pipe: return "pipe";
    case ELayout::Leveled: return "leveled";
    }
    return "none";
}

void SplitFields(const TLogLayout& aLayout, std::string_view aLine, bool aUtf8, TLineFields& aFields,
                 bool aWantMessage) {
    aFields.level = ELevel::None;
    aFields.source = {};
    aFields.message = {};
    aFields.fits = false;
    TLineFields& f = aFields;
    if (Split(aLayout, aLayout.kind, aLine, aUtf8, f, aWantMessage)) return;
    f.level = ELevel::None;
    f.source = {};
    f.message = aLine;
    f.fits = false;
}

ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine) {
    if (aLayout.kind == ELayout::None) return ELevel::None;
    thread_local TLineFields fields;
    fields.level = ELevel::None;
    fields.source = {};
    fields.message = {};
    return Split(aLayout, aLayout.kind, aLine, true, fields, false, nullptr, true) ? fields.level : ELevel::None;
}

ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine, const TStampPlace& aStamp) {
    if (aLayout.kind == ELayout::None) return ELevel::None;
    thread_local TLineFields fields;
    fields.level = ELevel::None;
    fields.source = {};
    fields.message = {};
    return Split(aLayout, aLayout.kind, aLine, true, fields, false, &aStamp, true) ? fields.level : ELevel::None;
}

TLogLayout DecideLayout(std::string_view aText, size_t aLines) {
    // The sample: the first non-empty lines.
    std::vector<Sv> lines;
    for (size_t pos = 0; pos < aText.size() && lines.size() < aLines;) {
        size_t end = aText.find('\n', pos);
        if (end == npos) end = aText.size();
        Sv line = aText.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!Trim(line).empty()) lines.push_back(line);
        pos = end + 1;
    }
    TLogLayout layout;
    // Where the stamps stand: the family and offset most stamped lines share.
    struct Place {
        ETimeFamily family;
        size_t offset;
        size_t count;
    };
    std::vector<Place> places;
    for (const Sv line : lines) {
        const Span stamp = FindStamp(ETimeFamily::None, 0, line);
        if (!stamp.Found()) continue;
        ETimeFamily family = ETimeFamily::None;
        for (const ETimeFamily f : kStampFamilies)
            if (StampLength(f, line, stamp.begin) == stamp.end - stamp.begin) {
                family = f;
                break;
            }
        const auto same = std::find_if(places.begin(), places.end(),
                                       [&](const Place& p) { return p.family == family && p.offset == stamp.begin; });
        if (same != places.end()) ++same->count;
        else places.push_back({family, stamp.begin, 1});
    }
    if (!places.empty()) {
        const Place* best = &places[0];
        for (const Place& p : places)
            if (p.count > best->count) best = &p;
        layout.family = best->family;
        layout.offset = static_cast<uint8_t>(std::min<size_t>(best->offset, 255));
    }
    // The layout most lines fit; of equals, the first of this list (the more particular).
    static constexpr ELayout kKinds[] = {ELayout::Json, ELayout::Logfmt, ELayout::Syslog5424, ELayout::Access,
                                         ELayout::Logcat, ELayout::Glog, ELayout::Syslog, ELayout::Pipe,
                                         ELayout::Leveled};
    size_t bestCount = 0;
    TLineFields fields;
    for (const ELayout kind : kKinds) {
        TLogLayout candidate = layout;
        candidate.kind = kind;
        size_t count = 0;
        for (const Sv line : lines) {
            fields = TLineFields();
            if (Split(candidate, kind, line, true, fields, false, nullptr, true)) ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            layout.kind = kind;
        }
    }
    return layout;
}

std::string_view KeyedTimeText(const TLogLayout& aLayout, std::string_view aLine) {
    std::string_view time;
    KeyedLevelAndTime(aLayout, aLine, time);
    return time;
}

ELevel KeyedLevelAndTime(const TLogLayout& aLayout, std::string_view aLine, std::string_view& aTime) {
    aTime = {};
    if (aLayout.kind == ELayout::Json) {
        // The pairs are ranked as the parser hands them over, without being kept.
        KeyValue level;
        Sv time;
        std::array<int, 2> rank{99, 99};
        const bool valid = ForEachJsonPair(aLine, [&](Sv key, Sv value, bool quoted) {
            // Once the first-ranked keys are found, no other key can take their places.
            if ((rank[0] == 0 && rank[1] == 0) || !MayHaveRole(key, 3u)) return;
            int r = 0;
            const int role = KeyRole(key, r);
            if (role < 0 || role > 1 || r >= rank[static_cast<size_t>(role)]) return;
            rank[static_cast<size_t>(role)] = r;
            if (role == 0) {
                time = value;
                return;
            }
            level.value = value;
            level.quoted = quoted;
        });
        if (!valid) return ELevel::None;
        aTime = time;
        return rank[1] == 99 ? ELevel::None : KeyedLevel(level);
    }
    if (aLayout.kind != ELayout::Logfmt) return ELevel::None;
    // The first key of the best rank of each role, as the fields take them (BestKeys).
    std::array<int, 2> rank{99, 99};
    Sv time;
    KeyValue level;
    const bool valid = ForEachLogfmtPair(aLine, [&](Sv key, Sv value, bool quoted, Sv) {
        if ((rank[0] == 0 && rank[1] == 0) || !MayHaveRole(key, 3u)) return;
        int r = 0;
        const int role = KeyRole(key, r);
        if (role < 0 || role > 1 || r >= rank[static_cast<size_t>(role)]) return;
        rank[static_cast<size_t>(role)] = r;
        if (role == 0) {
            time = value;
            return;
        }
        level.value = value;
        level.quoted = quoted;
    });
    if (!valid) return ELevel::None;
    aTime = time;
    // Without a level key there is no level; with one, a logfmt line fits its layout.
    return rank[1] == 99 ? ELevel::None : KeyedLevel(level);
}

TTimeValue KeyedTime(std::string_view aValue, const TTimeReader& aReader, TLocalZone& aZone) {
    // Most values have no blanks around them.
    const Sv v = aValue.empty() || IsBlank(aValue.front()) || IsBlank(aValue.back()) ? Trim(aValue) : aValue;
    if (v.empty()) return 0;
    // Seconds since 1970, with a fraction, or a larger unit; the first eight digits at once.
    size_t p = 0;
    int64_t whole = 0;
    int digits = 0;
    if (v.size() >= 8) {
        if (const int64_t eight = EightDigits(v.data()); eight >= 0) {
            whole = eight;
            p = 8;
            digits = 8;
        }
    }
    while (p < v.size() && IsDigit(v[p]) && digits < 19) {
        whole = whole * 10 + (v[p++] - '0');
        ++digits;
    }
    if (digits > 0 && (p == v.size() || v[p] == '.')) {
        int64_t milli = 0;
        if (p < v.size()) {
            ++p;
            int fraction = 0;
            for (; p < v.size() && IsDigit(v[p]); ++p)
                if (fraction < 3) {
                    milli = milli * 10 + (v[p] - '0');
                    ++fraction;
                }
            if (p != v.size()) return 0;
            for (; fraction < 3; ++fraction) milli *= 10;
        }
        int64_t ms;
        if (whole >= 100000000000000000) ms = whole / 1000000;
        else if (whole >= 100000000000000) ms = whole / 1000;
        else if (whole >= 100000000000) ms = whole;
        else ms = whole * 1000 + milli;
        return LocalTimeOfEpoch(ms, aZone);
    }
    return aReader.Find(v, aZone).value;
}

} // namespace mirvan
