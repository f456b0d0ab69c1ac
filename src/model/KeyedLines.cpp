// JSON and logfmt lines: their pairs walked once, the keys of the time, level, source and
// message found by their names and ranks, values unescaped, times read in seconds,
// milliseconds or text.
#include "model/LayoutParts.h"

#include "util/Utf8.h"

namespace mirvan::layouts {

namespace {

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

constexpr size_t kMaxKeys = 256;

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


} // namespace

bool SplitJson(const TLogLayout&, Sv s, bool aUtf8, TLineFields& f, bool aWantMessage, const TStampPlace*, bool) {
    thread_local std::vector<KeyValue> pairs;
    if (!ParseJson(s, pairs)) return false;
    KeyedFields(pairs, true, aUtf8, f, aWantMessage);
    return true;
}

bool SplitLogfmt(const TLogLayout&, Sv s, bool aUtf8, TLineFields& f, bool aWantMessage, const TStampPlace*, bool) {
    thread_local std::vector<KeyValue> pairs;
    if (!ParseLogfmt(s, pairs)) return false;
    // A logfmt line has a level or a message key.
    if (std::none_of(pairs.begin(), pairs.end(), [](const KeyValue& kv) {
            int r = 0;
            const int role = KeyRole(kv.key, r);
            return role == 1 || role == 3;
        }))
        return false;
    KeyedFields(pairs, false, aUtf8, f, aWantMessage);
    return true;
}

} // namespace mirvan::layouts

namespace mirvan {

using namespace layouts;

std::string_view KeyedTimeText(const TLogLayout& aLayout, std::string_view aLine) {
    std::string_view time;
    KeyedLevelAndTime(aLayout, aLine, time);
    return time;
}

ELevel KeyedLevelAndTime(const TLogLayout& aLayout, std::string_view aLine, std::string_view& aTime) {
    aTime = {};
    // The pairs are ranked as the parser hands them over, without being kept: the first key of
    // the best rank of each role, as the fields take them (BestKeys).
    std::array<int, 2> rank{99, 99};
    Sv time;
    KeyValue level;
    const auto take = [&](Sv key, Sv value, bool quoted) {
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
    };
    bool valid = false;
    if (aLayout.kind == ELayout::Json)
        valid = ForEachJsonPair(aLine, take);
    else if (aLayout.kind == ELayout::Logfmt)
        valid = ForEachLogfmtPair(aLine, [&](Sv key, Sv value, bool quoted, Sv) { take(key, value, quoted); });
    if (!valid) return ELevel::None;
    aTime = time;
    // Without a level key there is no level.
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
