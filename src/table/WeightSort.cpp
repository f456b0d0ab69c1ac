// The sort by collation weights: eight primary weights of each key packed into a number, a radix
// sort of the numbers on the cores, and the lines of equal numbers ordered by the windows after,
// read in the order their records lie in memory.
#include "table/SortInternals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "util/Parallel.h"

namespace mirvan::sorting {

namespace {
// A line in the sort is its reference and a key of eight primary weight bytes of its sort text
// from the current offset, packed big-endian so that integer order is byte order. Keys and
// references stand in two arrays, so that the sort needs twelve bytes a line.
constexpr int kWindow = 8;
// Windows gathered at most at one visit of a line.
constexpr int kMaxAhead = 4;

// The sort text ended inside the window: a zero byte stands where it ended.
inline bool WindowEnded(uint64_t k) {
    return ((k - 0x0101010101010101ull) & ~k & 0x8080808080808080ull) != 0;
}

// A stretch of primary weights, from the end of the front on, where each weight is the same in
// every key or the weight of a decimal digit in every key: time stamps, dates and numbers of one
// width. Its digits, four bits each, make the first window, which then tells keys apart by up to
// 16 digits instead of 8 weights (constant weights, such as the colons of a time, take no room).
struct DigitPattern {
    static constexpr int kMaxDigits = 16;
    // For each weight of the stretch: kConstant, or a digit's place.
    static constexpr uint8_t kConstant = 0xFF;
    std::vector<uint8_t> place;
    std::vector<uint8_t> constant;  // the weight where place is kConstant
    // Of each primary weight byte: the digit it is the weight of, plus one; 0 for none.
    std::array<uint8_t, 256> digit{};
    int digits = 0;
    size_t Size() const { return place.size(); }
};

// The digit weights when each digit weighs one primary byte, in the digits' order; the pattern
// of the sampled windows (the weights from the end of the front, gathered kMaxAhead windows at a
// time) when it spans more weights than a window and holds a digit. Empty otherwise.
DigitPattern FindDigitPattern(const TCollationWeights& aWeights,
                              const std::vector<std::array<uint64_t, kMaxAhead>>& aSample) {
    DigitPattern none, p;
    unsigned previous = 0;
    for (int d = 0; d < 10; ++d) {
        const TCollationWeights::Entry* e = aWeights.ForChar(static_cast<UChar>(u'0' + d));
        if (e == nullptr || e->whole || e->primaryCount != 1 || e->primary[0] <= previous) return none;
        previous = e->primary[0];
        p.digit[e->primary[0]] = static_cast<uint8_t>(d + 1);
    }
    if (aSample.size() < 2) return none;
    const auto weightAt = [](const std::array<uint64_t, kMaxAhead>& aWindows, size_t aPos) {
        return static_cast<uint8_t>(aWindows[aPos / kWindow] >> (8 * (kWindow - 1 - aPos % kWindow)));
    };
    for (size_t pos = 0; pos < size_t{kWindow} * kMaxAhead; ++pos) {
        const uint8_t first = weightAt(aSample[0], pos);
        bool same = first != 0, digits = true;
        for (const auto& windows : aSample) {
            const uint8_t w = weightAt(windows, pos);
            same = same && w == first;
            digits = digits && p.digit[w] != 0;
        }
        if (same) {
            p.place.push_back(DigitPattern::kConstant);
            p.constant.push_back(first);
        } else if (digits && p.digits < DigitPattern::kMaxDigits) {
            p.place.push_back(static_cast<uint8_t>(p.digits++));
            p.constant.push_back(0);
        } else {
            break;
        }
    }
    // Constant weights at the end tell nothing; but the end of a column right after the digits
    // stays, so that the pattern ends where the next column (the line id after a stamp) begins.
    size_t keep = p.Size();
    while (keep > 0 && p.place[keep - 1] == DigitPattern::kConstant) --keep;
    if (keep > 0 && keep < p.Size() && p.constant[keep] == TCollationWeights::kColumnEnd) ++keep;
    p.place.resize(keep);
    p.constant.resize(keep);
    if (p.digits == 0 || p.Size() <= size_t{kWindow}) return none;
    return p;
}

// Packs the weights of a key from the end of the front on into the first window; false when
// they do not follow the pattern. A digit d packs as d + 1 and the places after the last digit
// are all ones, so that no byte of the window is zero (which would mean that the key ended).
bool PackDigits(const DigitPattern& aPattern, const uint8_t* aWeights, uint64_t& out) {
    uint64_t k = 0;
    for (size_t i = 0; i < aPattern.Size(); ++i) {
        const uint8_t w = aWeights[i];
        if (aPattern.place[i] == DigitPattern::kConstant) {
            if (w != aPattern.constant[i]) return false;
        } else {
            const uint8_t d = aPattern.digit[w];
            if (d == 0) return false;
            k = (k << 4) | d;
        }
    }
    const int rest = 4 * (DigitPattern::kMaxDigits - aPattern.digits);
    out = rest == 0 ? k : (k << rest) | ((uint64_t{1} << rest) - 1);
    return true;
}

template <class Lines>
class Weighing {
public:
    Weighing(const TSortKeys& keys, const TCollationWeights& weights, const Lines& lines)
        : fKeys(keys), fWeights(weights), fLines(lines), fWeigher(weights.NewWeigher()) {}

    // The window of primary weights from `offset`. With aFront, the weights before `offset` are
    // compared with it, and aDiffers is set when they are not the same.
    uint64_t Window(uint32_t ref, size_t offset, const std::vector<uint8_t>* aFront = nullptr,
                    bool* aDiffers = nullptr) {
        uint8_t w[kWindow] = {};
        const TLine& line = fLines[ref];
        size_t pos = 0;
        int filled = 0;
        bool differs = false;
        const bool ok = fKeys.ForEachKeyChar(line, fWeights, [&](const TCollationWeights::Entry& x) {
            for (int i = 0; i < x.primaryCount; ++i) {
                if (pos >= offset) {
                    w[filled++] = x.primary[i];
                    if (filled == kWindow) return false;
                } else if (aFront != nullptr && (*aFront)[pos] != x.primary[i]) {
                    differs = true;
                }
                ++pos;
            }
            return true;
        });
        if (!ok) {
            WeighWhole(line);
            std::fill(w, w + kWindow, 0);
            filled = 0;
            for (size_t i = offset; i < fPrimary.size() && filled < kWindow; ++i) w[filled++] = fPrimary[i];
            pos = fPrimary.size();
            differs = aFront != nullptr && (fPrimary.size() < offset ||
                                            !std::equal(aFront->begin(), aFront->begin() + static_cast<ptrdiff_t>(offset),
                                                        fPrimary.begin()));
        }
        if (aDiffers != nullptr && (differs || pos < offset)) *aDiffers = true;
        uint64_t k = 0;
        for (int i = 0; i < kWindow; ++i) k = (k << 8) | w[i];
        return k;
    }

    // The first window of a key by aPattern, which begins after aFront; false when the key does
    // not begin with aFront or its weights after it do not follow the pattern. aLineIdNext tells
    // whether the line id follows right after the pattern (the sort columns' text ends there).
    bool Packed(uint32_t ref, const std::vector<uint8_t>& aFront, const DigitPattern& aPattern, uint64_t& out,
                bool& aLineIdNext) {
        const size_t front = aFront.size(), end = front + aPattern.Size();
        uint8_t w[kWindow * kMaxAhead];
        size_t pos = 0;
        bool differs = false;
        aLineIdNext = false;
        const TLine& line = fLines[ref];
        // Where the line id begins among the weights: the pattern, found on keys with their line
        // ids, may reach into the line id of keys whose sort text is shorter.
        const size_t lineIdColumn = fKeys.ColumnIds().size();
        struct Track {
            const size_t& pos;
            size_t lineIdColumn;
            size_t lineIdAt = SIZE_MAX;
            const TKeySpot* From() const { return nullptr; }
            void Column(size_t aColumn, bool) {
                if (aColumn == lineIdColumn) lineIdAt = pos;
            }
            void At(const char*) {}
        } track{pos, lineIdColumn};
        const bool ok = fKeys.ForEachKeyChar(
            line, fWeights,
            [&](const TCollationWeights::Entry& x) {
                if (pos == end) {
                    aLineIdNext = track.lineIdAt == end;
                    return false;
                }
                int i = 0;
                for (; i < x.primaryCount && pos < end; ++i, ++pos) {
                    if (pos < front)
                        differs = differs || aFront[pos] != x.primary[i];
                    else
                        w[pos - front] = x.primary[i];
                }
                // A character whose weights go on past the pattern: the column goes on too.
                return !differs && i == x.primaryCount;
            },
            true, track);
        if (!ok) {
            aLineIdNext = false;
            WeighWhole(line);
            if (fPrimary.size() < end || !std::equal(aFront.begin(), aFront.end(), fPrimary.begin())) return false;
            std::copy(fPrimary.begin() + static_cast<ptrdiff_t>(front), fPrimary.begin() + static_cast<ptrdiff_t>(end), w);
            pos = end;
        }
        if (differs || pos < end) return false;
        return PackDigits(aPattern, w, out);
    }

    // The primary weights from `offset` on, in aCount windows from out on. When aSpot stands at
    // `offset` (as left by the gathering before), the walk begins there and not at the key's
    // start. aSpot is left standing after the last weight gathered, or nowhere when the key
    // ended first or had to be weighed whole.
    void Gather(uint32_t ref, size_t offset, uint64_t* out, int aCount, TKeySpot& aSpot) {
        uint8_t w[kWindow * kMaxAhead] = {};
        const int wanted = kWindow * aCount;
        const TLine& line = fLines[ref];
        struct Track {
            const TKeySpot* from;
            const char* text;
            const size_t& pos;
            TKeySpot& spot;
            const char* unit = nullptr;
            size_t unitPos = 0;
            size_t column = 0;
            bool toTextEnd = false;
            const TKeySpot* From() const { return from; }
            void Column(size_t aColumn, bool aToTextEnd) {
                column = aColumn;
                toTextEnd = aToTextEnd;
                unit = nullptr;
                unitPos = pos;
            }
            void At(const char* p) {
                unit = p;
                unitPos = pos;
            }
            // The spot of the weight at `pos`, the next after those gathered.
            void Stop(size_t aPos) {
                const size_t skip = aPos - unitPos;
                const auto byte = unit == nullptr ? size_t{TKeySpot::kColumnStart} : static_cast<size_t>(unit - text);
                if (skip > UINT8_MAX || column >= TKeySpot::kNowhere ||
                    (unit != nullptr && byte >= TKeySpot::kColumnStart)) {
                    spot = TKeySpot();
                    return;
                }
                spot.byte = static_cast<uint32_t>(byte);
                spot.column = static_cast<uint16_t>(column);
                spot.skip = static_cast<uint8_t>(skip);
                spot.toTextEnd = toTextEnd;
            }
        };
        const TKeySpot from = aSpot;
        size_t pos = from.Valid() ? offset - from.skip : 0;
        int filled = 0;
        Track track{from.Valid() ? &from : nullptr, line.TextStart(), pos, aSpot};
        aSpot = TKeySpot();
        const bool ok = fKeys.ForEachKeyChar(
            line, fWeights,
            [&](const TCollationWeights::Entry& x) {
                for (int i = 0; i < x.primaryCount; ++i) {
                    if (pos >= offset) {
                        w[filled++] = x.primary[i];
                        if (filled == wanted) {
                            track.Stop(pos + 1);
                            return false;
                        }
                    }
                    ++pos;
                }
                return true;
            },
            true, track);
        if (!ok) {
            aSpot = TKeySpot();
            WeighWhole(line);
            std::fill(w, w + wanted, 0);
            filled = 0;
            for (size_t i = offset; i < fPrimary.size() && filled < wanted; ++i) w[filled++] = fPrimary[i];
        }
        for (int c = 0; c < aCount; ++c) {
            uint64_t k = 0;
            for (int i = 0; i < kWindow; ++i) k = (k << 8) | w[c * kWindow + i];
            out[c] = k;
        }
    }

    // The first byte the walk of a line from aSpot reads: in its text, or in its record when
    // the walk begins at the line id.
    const char* WalkStart(uint32_t ref, const TKeySpot& aSpot) const {
        const TLine& line = fLines[ref];
        if (aSpot.Valid() && aSpot.column >= fKeys.ColumnIds().size()) return reinterpret_cast<const char*>(&line);
        const char* p = line.TextStart();
        if (aSpot.Valid() && aSpot.byte != TKeySpot::kColumnStart) p += aSpot.byte;
        return p;
    }

    // Full order of two lines whose primary weights are equal up to the end: secondary weights,
    // then the line id.
    bool SecondaryLess(uint32_t a, uint32_t b) {
        const TLine& la = fLines[a];
        const TLine& lb = fLines[b];
        Secondary(la, fSecA);
        Secondary(lb, fSecB);
        if (fWeights.BackwardSecondary()) {
            // Each column's weights from its end.
            for (std::vector<uint8_t>* sec : {&fSecA, &fSecB})
                for (auto b = sec->begin(); b != sec->end();) {
                    const auto e = std::find(b, sec->end(), TCollationWeights::kColumnEnd);
                    std::reverse(b, e);
                    b = e == sec->end() ? e : e + 1;
                }
        }
        if (fSecA != fSecB) return fSecA < fSecB;
        return LineIdLess(la, lb);
    }

private:
    // The weights of each column's text weighed as a whole, the end of a column after each sort
    // column's, as ForEachKeyChar has them.
    void WeighWhole(const TLine& line) {
        if (!fWeigher) throw FallBack();
        const TKeyText key = fKeys.KeyText(line);
        fPrimary.clear();
        fSecondary.clear();
        for (size_t i = 0; i < key.ColumnCount(); ++i) {
            if (!fWeigher->WeighText(key.Column(i), fColumnPrimary, fColumnSecondary)) throw FallBack();
            fPrimary.insert(fPrimary.end(), fColumnPrimary.begin(), fColumnPrimary.end());
            fSecondary.insert(fSecondary.end(), fColumnSecondary.begin(), fColumnSecondary.end());
            if (i + 1 < key.ColumnCount()) {
                fPrimary.push_back(TCollationWeights::kColumnEnd);
                fSecondary.push_back(TCollationWeights::kColumnEnd);
            }
        }
    }
    void Secondary(const TLine& line, std::vector<uint8_t>& out) {
        out.clear();
        const bool ok = fKeys.ForEachKeyChar(line, fWeights, [&](const TCollationWeights::Entry& x) {
            out.insert(out.end(), x.secondary, x.secondary + x.secondaryCount);
            return true;
        });
        if (!ok) {
            WeighWhole(line);
            out = fSecondary;
        }
    }

    const TSortKeys& fKeys;
    const TCollationWeights& fWeights;
    const Lines& fLines;
    std::unique_ptr<TCollationWeights::Weigher> fWeigher;
    std::vector<uint8_t> fPrimary, fSecondary, fSecA, fSecB, fColumnPrimary, fColumnSecondary;
};

inline unsigned Digit(uint64_t k, int byte) { return static_cast<unsigned>(k >> (8 * byte)) & 0xFF; }

// Moves each key, and its reference with it, into the bucket of its byte d, in place: bucket b
// runs from head[b] to tail[b] (head is used up).
inline void PlaceByDigit(uint64_t* k, uint32_t* r, size_t* head, const size_t* tail, int d) {
    for (int b = 0; b < 256; ++b) {
        while (head[b] < tail[b]) {
            uint64_t key = k[head[b]];
            uint32_t ref = r[head[b]];
            unsigned g = Digit(key, d);
            while (g != static_cast<unsigned>(b)) {
                std::swap(key, k[head[g]]);
                std::swap(ref, r[head[g]]);
                ++head[g];
                g = Digit(key, d);
            }
            k[head[b]] = key;
            r[head[b]] = ref;
            ++head[b];
        }
    }
}

// Sorts n keys, and their references with them, on their bytes from `byte` down (the bytes
// above are equal): a radix sort in place, most significant byte first.
void SortKeyed(uint64_t* k, uint32_t* r, size_t n, int byte) {
    struct Job {
        size_t b, n;
        int byte;
    };
    std::vector<Job> jobs{{0, n, byte}};
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        uint64_t* kk = k + job.b;
        uint32_t* rr = r + job.b;
        if (job.n <= 32) {
            for (size_t i = 1; i < job.n; ++i) {
                const uint64_t key = kk[i];
                const uint32_t ref = rr[i];
                size_t j = i;
                for (; j > 0 && kk[j - 1] > key; --j) {
                    kk[j] = kk[j - 1];
                    rr[j] = rr[j - 1];
                }
                kk[j] = key;
                rr[j] = ref;
            }
            continue;
        }
        int d = job.byte;
        size_t count[256];
        for (; d >= 0; --d) {
            std::fill(count, count + 256, 0);
            for (size_t i = 0; i < job.n; ++i) ++count[Digit(kk[i], d)];
            if (count[Digit(kk[0], d)] != job.n) break;
        }
        if (d < 0) continue;  // all keys equal
        size_t head[256], tail[256];
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            head[b] = sum;
            sum += count[b];
            tail[b] = sum;
        }
        PlaceByDigit(kk, rr, head, tail, d);
        if (d == 0) continue;
        size_t from = 0;
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1) jobs.push_back({job.b + from, count[b], d - 1});
            from += count[b];
        }
    }
}

// The same on the cores: the first byte that tells divides the keys into parts, which the
// cores then take one by one, the largest first.
void ParallelSortKeyed(uint64_t* k, uint32_t* r, size_t n) {
    const unsigned workers = PartsFor(n);
    if (workers < 2) {
        SortKeyed(k, r, n, kWindow - 1);
        return;
    }
    std::vector<size_t> total(256, 0);
    int d = kWindow - 1;
    for (; d >= 0; --d) {
        std::vector<std::vector<size_t>> counts(workers, std::vector<size_t>(256, 0));
        ParallelRanges(n, workers, [&](unsigned part, size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) ++counts[part][Digit(k[i], d)];
        });
        std::fill(total.begin(), total.end(), 0);
        for (const auto& c : counts)
            for (int b = 0; b < 256; ++b) total[static_cast<size_t>(b)] += c[static_cast<size_t>(b)];
        if (total[Digit(k[0], d)] != n) break;
    }
    if (d < 0) return;
    size_t head[256], tail[256];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        head[b] = sum;
        sum += total[static_cast<size_t>(b)];
        tail[b] = sum;
    }
    struct Part {
        size_t b, n;
    };
    std::vector<Part> parts;
    for (int b = 0; b < 256; ++b)
        if (total[static_cast<size_t>(b)] > 1) parts.push_back({head[b], total[static_cast<size_t>(b)]});
    PlaceByDigit(k, r, head, tail, d);
    if (d == 0) return;
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.n > b.n; });
    std::atomic<size_t> next{0};
    ParallelRanges(workers, workers, [&](unsigned, size_t, size_t) {
        for (size_t p = next++; p < parts.size(); p = next++) SortKeyed(k + parts[p].b, r + parts[p].b, parts[p].n, d - 1);
    });
}

// Sorts the lines of a run whose keys ended inside their last window: by secondary weights,
// then by line id. at(i) is the reference of r[i].
template <class Lines, class RefAt>
void SortEqualKeys(Weighing<Lines>& w, uint32_t* r, size_t n, RefAt&& at) {
    std::sort(r, r + n, [&](uint32_t x, uint32_t y) { return w.SecondaryLess(at(x), at(y)); });
}

// Calls fn(b, e) for each stretch of two or more equal keys.
template <class Fn>
void ForEachTie(const uint64_t* k, size_t b, size_t e, Fn&& fn) {
    for (size_t i = b; i < e;) {
        size_t j = i + 1;
        while (j < e && k[j] == k[i]) ++j;
        if (j - i > 1) fn(i, j);
        i = j;
    }
}

// Each line of a run gets memory of its own while its run is ordered: where its walk stands and
// the windows gathered ahead, so that it is visited about once. The lines of small runs are
// visited together, in the order of their references, which is the order of their records and
// texts in memory. A run larger than a batch is first split by one more window, weighed from
// the start of each key, which needs no memory besides the keys.
// A batch holds up to a share of all lines, and no fewer than the least batch.
constexpr size_t kBatchShare = 256;
constexpr size_t kLeastBatch = size_t{1} << 13;

// Keeps a value the compiler would otherwise drop: the bytes read to have them in the cache.
inline void KeepRead(unsigned aValue) {
#if defined(__GNUC__)
    asm volatile("" : : "r"(aValue));
#else
    static volatile unsigned sink;
    sink = aValue;
#endif
}

// What a thread keeps for the runs it orders, to be used again.
struct RunScratch {
    std::vector<uint32_t> refs;
    std::vector<TKeySpot> spots;
    std::vector<uint64_t> ahead;
};

// A stretch [b, e) of the sorted lines whose windows are equal.
struct Tie {
    size_t b, e;
};

// Orders the lines of runs whose windows at `offset` (in k) are equal; the runs lie in
// ascending order. aStart, when valid, is where the walks of all lines stand at offset + kWindow.
template <class Lines>
void ResolveBatch(Weighing<Lines>& w, RunScratch& s, uint64_t* k, uint32_t* r, const Tie* aRuns, size_t aCount,
                  size_t offset, int aAhead, const TKeySpot& aStart) {
    const auto ahead = static_cast<size_t>(aAhead);
    size_t m = 0;
    for (size_t q = 0; q < aCount; ++q) m += aRuns[q].e - aRuns[q].b;
    // The lines in the order of their references; from here on r holds each line's index in it.
    // The references are sorted with where they stand, in memory that serves for more later.
    s.ahead.resize(std::max(m * ahead, m));
    s.refs.resize(m);
    for (size_t q = 0, j = 0; q < aCount; ++q)
        for (size_t i = aRuns[q].b; i < aRuns[q].e; ++i, ++j) {
            s.ahead[j] = r[i];
            s.refs[j] = static_cast<uint32_t>(i);
        }
    SortKeyed(s.ahead.data(), s.refs.data(), m, 3);
    for (size_t j = 0; j < m; ++j) {
        r[s.refs[j]] = static_cast<uint32_t>(j);
        s.refs[j] = static_cast<uint32_t>(s.ahead[j]);
    }
    // Whatever happens, r gets its references back.
    struct Restore {
        RunScratch& s;
        uint32_t* r;
        const Tie* runs;
        size_t count;
        ~Restore() {
            for (size_t q = 0; q < count; ++q)
                for (size_t i = runs[q].b; i < runs[q].e; ++i) r[i] = s.refs[r[i]];
        }
    } restore{s, r, aRuns, aCount};

    s.spots.assign(m, aStart);
    // Gathers the next windows from `from` of the lines index(b) to index(e - 1), which ascend.
    const auto gather = [&](size_t b, size_t e, size_t from, auto&& index) {
        // A block of lines at a time: their records, then their texts, are read in loops of
        // independent reads, which the processor overlaps, before each line is walked.
        constexpr size_t kBlock = 16;
        const char* texts[kBlock];
        for (size_t i0 = b; i0 < e; i0 += kBlock) {
            const size_t n = std::min(kBlock, e - i0);
            for (size_t i = 0; i < n; ++i) texts[i] = w.WalkStart(s.refs[index(i0 + i)], s.spots[index(i0 + i)]);
            unsigned read = 0;
            for (size_t i = 0; i < n; ++i) read += static_cast<unsigned char>(*texts[i]);
            KeepRead(read);
            for (size_t i = i0; i < i0 + n; ++i) {
                const uint32_t j = index(i);
                w.Gather(s.refs[j], from, &s.ahead[size_t{j} * ahead], aAhead, s.spots[j]);
            }
        }
    };
    gather(0, m, offset + kWindow, [](size_t i) { return static_cast<uint32_t>(i); });

    // The windows of a run's lines are gathered from `offset` up to `gathered`.
    struct Run {
        size_t b, e, offset, gathered;
    };
    std::vector<Run> stack;
    for (size_t q = aCount; q-- > 0;)
        stack.push_back({aRuns[q].b, aRuns[q].e, offset + kWindow, offset + kWindow * (1 + ahead)});
    while (!stack.empty()) {
        Run run = stack.back();
        stack.pop_back();
        if (run.offset == run.gathered) {
            // Index order is reference order.
            std::sort(r + run.b, r + run.e);
            gather(run.b, run.e, run.offset, [r](size_t i) { return r[i]; });
            run.gathered = run.offset + ahead * kWindow;
        }
        const size_t slot = ahead - (run.gathered - run.offset) / kWindow;
        for (size_t i = run.b; i < run.e; ++i) k[i] = s.ahead[size_t{r[i]} * ahead + slot];
        SortKeyed(k + run.b, r + run.b, run.e - run.b, kWindow - 1);
        ForEachTie(k, run.b, run.e, [&](size_t i, size_t j) {
            if (WindowEnded(k[i]))
                SortEqualKeys(w, r + i, j - i, [&](uint32_t x) { return s.refs[x]; });
            else
                stack.push_back({i, j, run.offset + kWindow, run.gathered});
        });
    }
}

// Orders a run too large for a batch by one more window at a time, until its parts fit in one.
// aStart as for ResolveBatch.
template <class Lines>
void SplitLargeRun(Weighing<Lines>& w, RunScratch& s, uint64_t* k, uint32_t* r, Tie aRun, size_t offset,
                   int aAhead, size_t aBatchLines, const TKeySpot& aStart) {
    struct Run {
        size_t b, e, offset;
    };
    std::vector<Run> stack{{aRun.b, aRun.e, offset}};
    while (!stack.empty()) {
        const Run run = stack.back();
        stack.pop_back();
        if (WindowEnded(k[run.b])) {
            SortEqualKeys(w, r + run.b, run.e - run.b, [](uint32_t x) { return x; });
            continue;
        }
        if (run.e - run.b <= aBatchLines) {
            const Tie tie{run.b, run.e};
            ResolveBatch(w, s, k, r, &tie, 1, run.offset, aAhead, run.offset == offset ? aStart : TKeySpot());
            continue;
        }
        const size_t next = run.offset + kWindow;
        std::sort(r + run.b, r + run.e);
        for (size_t i = run.b; i < run.e; ++i) k[i] = w.Window(r[i], next);
        SortKeyed(k + run.b, r + run.b, run.e - run.b, kWindow - 1);
        ForEachTie(k, run.b, run.e, [&](size_t i, size_t j) { stack.push_back({i, j, next}); });
    }
}

// The windows from `offset`, kMaxAhead of them, of up to 1,024 keys spread evenly over the
// references (at least two).
template <class Lines>
std::vector<std::array<uint64_t, kMaxAhead>> SampleWindows(const TSortKeys& aKeys, const TCollationWeights& aWeights,
                                                           const Lines& aLines, const BigVector<uint32_t>& aRefs,
                                                           size_t offset) {
    const size_t n = aRefs.size();
    const size_t samples = std::min<size_t>(n, 1024);
    Weighing<Lines> w(aKeys, aWeights, aLines);
    std::vector<std::array<uint64_t, kMaxAhead>> sample(samples);
    for (size_t i = 0; i < samples; ++i) {
        TKeySpot spot;
        w.Gather(aRefs[i * (n - 1) / (samples - 1)], offset, sample[i].data(), kMaxAhead, spot);
    }
    return sample;
}

// How many windows past the first to gather at a visit of a line in a run: about as many as
// the keys of n lines share past the first window, estimated from a sample. Sorted, the
// neighbours of a sample share a stretch that grows with the logarithm of the number of keys;
// the longer stretches count, since a line that needs more than was gathered is visited again.
template <class Lines>
int WindowsAhead(const TSortKeys& aKeys, const TCollationWeights& aWeights, const Lines& aLines,
                 const BigVector<uint32_t>& aRefs, size_t offset) {
    const size_t n = aRefs.size();
    const size_t samples = std::min<size_t>(n, 1024);
    if (samples < 64) return 1;
    std::vector<std::array<uint64_t, kMaxAhead>> sample = SampleWindows(aKeys, aWeights, aLines, aRefs, offset);
    std::sort(sample.begin(), sample.end());
    std::vector<int> shared;
    for (size_t i = 1; i < samples; ++i) {
        int same = 0;
        for (int c = 0; c < kMaxAhead; ++c) {
            const uint64_t x = sample[i][static_cast<size_t>(c)] ^ sample[i - 1][static_cast<size_t>(c)];
            same += x == 0 ? kWindow : std::countl_zero(x) / 8;
            if (x != 0) break;
        }
        shared.push_back(same);
    }
    auto at = shared.begin() + static_cast<ptrdiff_t>(shared.size() * 9 / 10);
    std::nth_element(shared.begin(), at, shared.end());
    const double longer = *at * std::log(static_cast<double>(n)) / std::log(static_cast<double>(samples));
    const double windows = std::ceil((longer + 1 - kWindow) / kWindow);
    return static_cast<int>(std::clamp(windows, 1.0, 3.0));
}

} // namespace

template <class Lines>
void SortWithWeights(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys,
                     const TCollationWeights& aWeights, Progress& aProgress) {
    const size_t n = aRefs.size();
    BigVector<uint64_t> keys(n);
    uint64_t* const k = keys.data();
    uint32_t* const r = aRefs.data();
    const unsigned workers = PartsFor(n);

    // Skip the stretch at the front that all keys share, so that the first window tells: what a
    // sample of the keys shares, checked on every key as it is weighed.
    std::vector<uint8_t> front;
    {
        Weighing<Lines> w(aKeys, aWeights, aLines);
        const size_t samples = std::min<size_t>(n, 1024);
        std::vector<uint64_t> sample(samples);
        for (int pass = 0; pass < 8; ++pass) {
            for (size_t i = 0; i < samples; ++i) sample[i] = w.Window(r[i * (n - 1) / (samples - 1)], front.size());
            if (WindowEnded(sample[0])) break;
            int common = kWindow;
            for (size_t i = 1; i < samples && common > 0; ++i) {
                const uint64_t x = sample[i] ^ sample[0];
                if (x != 0) common = std::min(common, std::countl_zero(x) / 8);
            }
            for (int i = 0; i < common; ++i) front.push_back(static_cast<uint8_t>(sample[0] >> (8 * (kWindow - 1 - i))));
            if (common < kWindow) break;
        }
        if (front.size() < 4) front.clear();
    }
    // Digits past the front, such as those of a time stamp, as the sample shows them.
    const DigitPattern pattern =
        FindDigitPattern(aWeights, SampleWindows(aKeys, aWeights, aLines, aRefs, front.size()));
    // The lines in the order of their references: their records and texts are then read in the
    // order they lie in memory.
    if (!std::is_sorted(r, r + n)) {
        for (size_t i = 0; i < n; ++i) k[i] = r[i];
        ParallelSortKeyed(k, r, n);
    }
    // The first window: the digits of the pattern after the front, the weights after the front,
    // or the weights from the start, the first that every key follows.
    enum class First { Digits, AfterFront, FromStart };
    First firstWindow = pattern.digits > 0 ? First::Digits : !front.empty() ? First::AfterFront : First::FromStart;
    // With the digits: whether every key goes on with the line id right after them.
    std::vector<char> lineIdNext(workers, 1);
    for (;;) {
        std::vector<char> differs(workers, 0);
        ParallelRanges(n, workers, [&](unsigned part, size_t b, size_t e) {
            Weighing<Lines> w(aKeys, aWeights, aLines);
            bool d = false, next = true;
            for (size_t i = b; i < e; ++i) {
                if (firstWindow == First::Digits) {
                    bool lineId = false;
                    d = !w.Packed(r[i], front, pattern, k[i], lineId) || d;
                    next = next && lineId;
                } else if (firstWindow == First::AfterFront) {
                    k[i] = w.Window(r[i], front.size(), &front, &d);
                } else {
                    k[i] = w.Window(r[i], 0);
                }
                if ((i - b) % kProgressEvery == kProgressEvery - 1) aProgress.Add(kProgressEvery);
            }
            differs[part] = d;
            lineIdNext[part] = next;
        });
        if (firstWindow == First::FromStart || std::find(differs.begin(), differs.end(), 1) == differs.end()) break;
        // A key outside the sample goes otherwise.
        firstWindow = firstWindow == First::Digits && !front.empty() ? First::AfterFront : First::FromStart;
    }
    // The weights before the next window: the next window begins at offset + kWindow.
    const size_t offset = firstWindow == First::Digits      ? front.size() + pattern.Size() - kWindow
                          : firstWindow == First::AfterFront ? front.size()
                                                             : 0;
    const int ahead = WindowsAhead(aKeys, aWeights, aLines, aRefs, offset);
    // Where the lines' walks stand at the next window: at the line id when every key goes on
    // with it after the digits (as a time stamp alone does), so that lines of equal stamps are
    // ordered by their records, without reading their texts again.
    TKeySpot start;
    if (firstWindow == First::Digits && aKeys.ColumnIds().size() < TKeySpot::kNowhere &&
        std::find(lineIdNext.begin(), lineIdNext.end(), 0) == lineIdNext.end()) {
        start.column = static_cast<uint16_t>(aKeys.ColumnIds().size());
        start.byte = TKeySpot::kColumnStart;
    }

    ParallelSortKeyed(k, r, n);
    aProgress.Add(n);

    // Runs of equal windows in batches, shared out between the cores; a run too large for a
    // batch makes one of its own. A batch is a stretch of the sorted lines from the start of a
    // run to the end of one; its runs are found again when it is ordered, so that they need no
    // memory all at once (a time stamp may leave a run for every few lines).
    struct Batch {
        Tie lines;
        size_t tied;  // lines in its runs
    };
    const size_t batchLines = std::max(kLeastBatch, n / kBatchShare);
    std::vector<Batch> batches;
    ForEachTie(k, 0, n, [&](size_t i, size_t j) {
        const size_t size = j - i;
        if (!batches.empty() && batches.back().tied + size <= batchLines) {
            batches.back().lines.e = j;
            batches.back().tied += size;
        } else {
            batches.push_back({{i, j}, size});
        }
    });
    std::atomic<size_t> next{0};
    ParallelRanges(workers, workers, [&](unsigned, size_t, size_t) {
        Weighing<Lines> w(aKeys, aWeights, aLines);
        RunScratch scratch;
        std::vector<Tie> runs;
        for (size_t q = next++; q < batches.size(); q = next++) {
            const Batch& batch = batches[q];
            if (batch.tied > batchLines) {
                SplitLargeRun(w, scratch, k, r, batch.lines, offset, ahead, batchLines, start);
            } else {
                runs.clear();
                ForEachTie(k, batch.lines.b, batch.lines.e, [&](size_t i, size_t j) { runs.push_back({i, j}); });
                ResolveBatch(w, scratch, k, r, runs.data(), runs.size(), offset, ahead, start);
            }
            aProgress.Add(batch.tied);
        }
    });
}

template void SortWithWeights<TLineRefs>(BigVector<uint32_t>&, const TLineRefs&, const TSortKeys&,
                                         const TCollationWeights&, Progress&);
template void SortWithWeights<PointedLines>(BigVector<uint32_t>&, const PointedLines&, const TSortKeys&,
                                            const TCollationWeights&, Progress&);

} // namespace mirvan::sorting
