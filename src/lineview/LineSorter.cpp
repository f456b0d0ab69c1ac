#include "lineview/LineSorter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "util/Parallel.h"

namespace mirvan {

TSortKeys::TSortKeys(const TLineModel& aModel, std::vector<int32_t> aColumnIds, int32_t aTimeId,
                     const ILineTimes* aTimes)
    : fModel(aModel), fColumnIds(std::move(aColumnIds)), fiTimeId(aTimes ? aTimeId : -1), fTimes(aTimes) {}

UString TSortKeys::KeyText(const TLine& aLine) const {
    UString key;
    for (int32_t id : fColumnIds) {
        if (id == fiTimeId) {
            // A line without a time has the key of the time 0: it sorts before all others.
            UChar time[kTimeTextLength];
            FormatTime(fTimes->TimeOf(aLine), time);
            key.append(time, kTimeTextLength);
            continue;
        }
        key += id == 2 ? aLine.LineNoHex() : aLine.GetCol(static_cast<uint32_t>(id), fModel);
    }
    key += aLine.GetCol(0, fModel);
    return key;
}

template <class Sink>
bool TSortKeys::ForEachKeyChar(const TLine& aLine, const TCollationWeights& aWeights, Sink&& sink,
                               bool aWithLineId) const {
    // The settings in the form of the line's file's text.
    const TLineModel& model = fModel.For(aLine.FileId());
    // UTF-8 text: each character of more than one byte is weighed as the character it encodes.
    const bool utf8 = !model.Codec().SingleByte();
    // Returns 1 to go on, 0 when the sink is done, -1 when the text must be weighed whole.
    const auto feed = [&](const TCollationWeights::Entry* e) -> int {
        if (e == nullptr || e->whole) return -1;
        return sink(*e) ? 1 : 0;
    };
    const auto feedChars = [&](const UChar* p, size_t n) -> int {
        for (size_t i = 0; i < n; ++i)
            if (int r = feed(aWeights.ForChar(p[i])); r <= 0) return r;
        return 1;
    };
    const auto feedBytes = [&](const char* p, size_t n) -> int {
        if (!utf8) {
            for (size_t i = 0; i < n; ++i)
                if (int r = feed(&aWeights.ForByte(static_cast<unsigned char>(p[i]))); r <= 0) return r;
            return 1;
        }
        for (size_t i = 0; i < n;) {
            const auto b = static_cast<unsigned char>(p[i]);
            int r;
            if (b < 0x80) {
                r = feed(&aWeights.ForByte(b));
                ++i;
            } else {
                // Two or three bytes make a character of the weights; others are weighed whole.
                const size_t len = b >= 0xE0 ? 3 : 2;
                if (b < 0xC2 || b >= 0xF0 || i + len > n) return -1;
                UChar c = static_cast<UChar>(b & (len == 2 ? 0x1F : 0x0F));
                for (size_t k = 1; k < len; ++k) {
                    const auto t = static_cast<unsigned char>(p[i + k]);
                    if ((t & 0xC0) != 0x80) return -1;
                    c = static_cast<UChar>((c << 6) | (t & 0x3F));
                }
                r = feed(aWeights.ForChar(c));
                i += len;
            }
            if (r <= 0) return r;
        }
        return 1;
    };
    UChar buf[kTimeTextLength];
    const auto count = static_cast<uint32_t>(model.ColumnCount());
    const std::string_view sep = model.SeparatorBytes();
    const bool quick = model.QuickSeparator();
    const char sepByte = quick ? sep[0] : '\n';
    const UString& subst = model.Substitute();
    std::string_view text;
    bool haveText = false;
    for (int32_t id : fColumnIds) {
        int r = 1;
        if (id == fiTimeId) {
            // The time's text, all zeros for none: as the values order.
            FormatTime(fTimes->TimeOf(aLine), buf);
            r = feedChars(buf, kTimeTextLength);
        } else if (id == 0) {
            FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
            r = feedChars(buf, 9);
        } else if (id == 1) {
            buf[0] = aLine.FileId();
            r = feedChars(buf, 1);
        } else if (id == 2) {
            FormatLineNoHex(aLine.LineNo(), buf);
            r = feedChars(buf, 8);
        } else if (quick && static_cast<uint32_t>(id) + 1 != count) {
            // A field before the last column: found by walking to it, without measuring the
            // whole line first.
            if (const char* from = model.FieldStart(aLine.TextStart(), static_cast<uint32_t>(id - 3))) {
                const char* q = from;
                while (*q != sepByte && *q != '\n') ++q;
                r = feedBytes(from, static_cast<size_t>(q - from));
            }
        } else {
            if (!haveText) {
                text = aLine.Text();
                haveText = true;
            }
            const TLineModel::TField field = model.FieldAt(text, static_cast<uint32_t>(id - 3));
            r = feedBytes(text.data() + field.Begin, field.End - field.Begin);
            const size_t restEnd = model.RestEnd(text, field);
            if (r > 0 && static_cast<uint32_t>(id) + 1 == count && field.End < restEnd) {
                // The last column goes on with the rest of the line, separators as the substitute.
                if (subst.empty()) {
                    r = feedBytes(text.data() + field.End, restEnd - field.End);
                } else {
                    const std::string_view rest = text.substr(0, restEnd);
                    size_t p = field.End;
                    while (r > 0 && p < rest.size()) {
                        r = feedChars(subst.data(), subst.size());
                        if (r <= 0) break;
                        const size_t from = p + sep.size();
                        const size_t s = model.FindSeparator(rest, from);
                        const size_t stop = s == std::string_view::npos ? rest.size() : s;
                        r = feedBytes(rest.data() + from, stop - from);
                        p = stop;
                    }
                }
            }
        }
        if (r <= 0) return r == 0;
    }
    if (!aWithLineId) return true;
    FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
    const int r = feedChars(buf, 9);
    return r >= 0;
}

std::string_view TSortKeys::FieldBytes(const TLine& aLine, int32_t aId) const {
    // The same stretch of the text that ForEachKeyChar weighs.
    const TLineModel& model = fModel.For(aLine.FileId());
    const auto count = static_cast<uint32_t>(model.ColumnCount());
    const bool last = static_cast<uint32_t>(aId) + 1 == count;
    if (model.QuickSeparator() && !last) {
        const char sepByte = model.SeparatorBytes()[0];
        const char* from = model.FieldStart(aLine.TextStart(), static_cast<uint32_t>(aId - 3));
        if (from == nullptr) return {};
        const char* q = from;
        while (*q != sepByte && *q != '\n') ++q;
        return {from, static_cast<size_t>(q - from)};
    }
    const std::string_view text = aLine.Text();
    const TLineModel::TField field = model.FieldAt(text, static_cast<uint32_t>(aId - 3));
    if (field.Begin >= text.size()) return {};
    return text.substr(field.Begin, (last ? model.RestEnd(text, field) : field.End) - field.Begin);
}

UString KeyExtraChars(const TLineModel& aModel, const std::vector<UChar>& aFileIds) {
    UString extra = u"0123456789ABCDEF";
    extra += aModel.Substitute();
    extra.push_back(aModel.Separator());
    for (UChar id : aFileIds) extra.push_back(id);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    return extra;
}

namespace {

// A line in the sort is its reference and a key of eight primary weight bytes of its sort text
// from the current offset, packed big-endian so that integer order is byte order. Keys and
// references stand in two arrays, so that the sort needs twelve bytes a line.
constexpr int kWindow = 8;

// The sort text ended inside the window: a zero byte stands where it ended.
inline bool WindowEnded(uint64_t k) {
    return ((k - 0x0101010101010101ull) & ~k & 0x8080808080808080ull) != 0;
}

struct FallBack : std::runtime_error {
    FallBack() : std::runtime_error("weights") {}
};

// Asks the progress callback at most every so many lines of a thread.
constexpr size_t kProgressEvery = size_t{1} << 16;

class Progress {
public:
    Progress(const TProgress& aCallback, double aTotal) : fCallback(aCallback), fTotal(aTotal) {}
    // Counts work done; raises ECancelled when the callback says so. Any thread may call it.
    void Add(size_t aWork) {
        if (!fCallback) return;
        const size_t done = fDone.fetch_add(aWork) + aWork;
        if (fCancelled.load()) throw ECancelled();
        std::unique_lock lock(fMutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        if (!fCallback(std::min(1.0, static_cast<double>(done) / fTotal))) {
            fCancelled = true;
            throw ECancelled();
        }
    }

private:
    const TProgress& fCallback;
    double fTotal;
    std::atomic<size_t> fDone{0};
    std::atomic<bool> fCancelled{false};
    std::mutex fMutex;
};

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

    // Full order of two lines whose primary weights are equal up to the end: secondary weights,
    // then the line id.
    bool SecondaryLess(uint32_t a, uint32_t b) {
        const TLine& la = fLines[a];
        const TLine& lb = fLines[b];
        Secondary(la, fSecA);
        Secondary(lb, fSecB);
        if (fWeights.BackwardSecondary()) {
            std::reverse(fSecA.begin(), fSecA.end());
            std::reverse(fSecB.begin(), fSecB.end());
        }
        if (fSecA != fSecB) return fSecA < fSecB;
        return LineIdLess(la, lb);
    }

private:
    void WeighWhole(const TLine& line) {
        if (!fWeigher || !fWeigher->WeighText(fKeys.KeyText(line), fPrimary, fSecondary)) throw FallBack();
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
    std::vector<uint8_t> fPrimary, fSecondary, fSecA, fSecB;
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
    const unsigned workers = WorkerCount();
    if (workers < 2 || n < 100000) {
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

// Orders runs of equal windows by the following windows, and fully equal sort texts by
// secondary weights and line ids.
template <class Lines>
void ResolveRun(Weighing<Lines>& w, uint64_t* k, uint32_t* r, size_t n, size_t offset) {
    struct Run {
        size_t b, e, offset;
    };
    std::vector<Run> stack{{0, n, offset}};
    while (!stack.empty()) {
        const Run run = stack.back();
        stack.pop_back();
        if (WindowEnded(k[run.b])) {
            std::sort(r + run.b, r + run.e, [&](uint32_t x, uint32_t y) { return w.SecondaryLess(x, y); });
            continue;
        }
        const size_t next = run.offset + kWindow;
        // Lines in the order of their references lie in the order of their records and texts.
        if (run.e - run.b > 64) std::sort(r + run.b, r + run.e);
        for (size_t i = run.b; i < run.e; ++i) k[i] = w.Window(r[i], next);
        SortKeyed(k + run.b, r + run.b, run.e - run.b, kWindow - 1);
        for (size_t i = run.b; i < run.e;) {
            size_t j = i + 1;
            while (j < run.e && k[j] == k[i]) ++j;
            if (j - i > 1) stack.push_back({i, j, next});
            i = j;
        }
    }
}

template <class Lines>
void SortWithWeights(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys,
                     const TCollationWeights& aWeights, Progress& aProgress) {
    const size_t n = aRefs.size();
    BigVector<uint64_t> keys(n);
    uint64_t* const k = keys.data();
    uint32_t* const r = aRefs.data();
    const unsigned workers = WorkerCount();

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
    size_t offset = front.size();
    for (;;) {
        std::vector<char> differs(workers, 0);
        ParallelRanges(n, workers, [&](unsigned part, size_t b, size_t e) {
            Weighing<Lines> w(aKeys, aWeights, aLines);
            bool d = false;
            for (size_t i = b; i < e; ++i) {
                k[i] = w.Window(r[i], offset, offset > 0 ? &front : nullptr, &d);
                if ((i - b) % kProgressEvery == kProgressEvery - 1) aProgress.Add(kProgressEvery);
            }
            differs[part] = d;
        });
        if (offset == 0 || std::find(differs.begin(), differs.end(), 1) == differs.end()) break;
        // A key outside the sample begins otherwise: all are weighed from their start.
        offset = 0;
    }

    ParallelSortKeyed(k, r, n);
    aProgress.Add(n);

    // Runs of equal windows, shared out between the cores.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && k[j] == k[i]) ++j;
        if (j - i > 1) runs.emplace_back(i, j);
        i = j;
    }
    std::atomic<size_t> next{0};
    ParallelRanges(workers, workers, [&](unsigned, size_t, size_t) {
        Weighing<Lines> w(aKeys, aWeights, aLines);
        size_t work = 0;
        for (size_t q = next++; q < runs.size(); q = next++) {
            const auto [b, e] = runs[q];
            ResolveRun(w, k + b, r + b, e - b, offset);
            work += e - b;
            if (work >= kProgressEvery) {
                aProgress.Add(work);
                work = 0;
            }
        }
    });
}

// Sort columns of few distinct texts, such as a level column. Each distinct text is weighed once,
// and the lines go to their places by counting, in the order of their references.
//
// A key is the sort text S of the columns, the file id and the line number as eight hexadecimal
// digits. When every digit weighs one primary byte, in the digits' order, the primary weights of a
// key are P(S) + P(file id) + one byte a digit. Where no P(S) + P(file id) of the lines is a
// prefix of another, the keys order by it and then by the line number alone: each such stretch
// holds the lines of one file, which its references list in the order of their numbers. Lines of
// equal primary weights would be the same line, so secondary weights never decide.
constexpr size_t kFewKeys = 4096;
constexpr size_t kKeySlots = 2 * kFewKeys;
// References a thread takes at a time.
constexpr uint32_t kChunk = uint32_t{1} << 16;

// The distinct sort-column bytes one thread meets, each with a number and a line that holds it.
class KeyDictionary {
public:
    // The number of the bytes, added when new; -1 when the dictionary is full.
    int32_t Find(std::string_view aKey, uint32_t aRef) {
        if (fSlots.empty()) fSlots.assign(kKeySlots, -1);
        uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : aKey) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        for (size_t i = (h ^ (h >> 29)) & (kKeySlots - 1);; i = (i + 1) & (kKeySlots - 1)) {
            const int32_t code = fSlots[i];
            if (code < 0) {
                if (fKeys.size() >= kFewKeys) return -1;
                fSlots[i] = static_cast<int32_t>(fKeys.size());
                fKeys.emplace_back(aKey);
                fHashes.push_back(h);
                fRefs.push_back(aRef);
                return fSlots[i];
            }
            if (fHashes[static_cast<size_t>(code)] == h && fKeys[static_cast<size_t>(code)] == aKey) return code;
        }
    }
    size_t Size() const { return fKeys.size(); }
    const std::string& Key(size_t aCode) const { return fKeys[aCode]; }
    uint32_t Ref(size_t aCode) const { return fRefs[aCode]; }

private:
    std::vector<int32_t> fSlots;
    std::vector<std::string> fKeys;
    std::vector<uint64_t> fHashes;
    std::vector<uint32_t> fRefs;
};

// Calls fn(ref) for each reference in [aBegin, aEnd) whose bit is set, in ascending order; stops
// when fn returns false, and then returns false.
template <class Fn>
bool ForEachPresent(const BigVector<uint64_t>& aPresent, uint32_t aBegin, uint32_t aEnd, Fn&& fn) {
    for (size_t w = aBegin / 64; w * 64 < aEnd; ++w) {
        uint64_t bits = aPresent[w];
        if (w * 64 < aBegin) bits &= ~uint64_t{0} << (aBegin % 64);
        if ((w + 1) * 64 > aEnd) bits &= ~(~uint64_t{0} << (aEnd % 64));
        while (bits != 0) {
            const auto ref = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
            if (!fn(ref)) return false;
        }
    }
    return true;
}

// Sorts as SortWithWeights would; returns false, with aRefs as they were, when the sort columns
// hold too many distinct texts or the keys do not allow it.
bool SortByFewKeys(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                   const TCollationWeights& aWeights, Progress& aProgress) {
    const auto columnCount = static_cast<uint32_t>(aKeys.Model().ColumnCount());
    const std::vector<int32_t>& ids = aKeys.ColumnIds();
    for (int32_t id : ids)
        if (id < 3 || static_cast<uint32_t>(id) >= columnCount) return false;
    unsigned previous = 0;
    for (const UChar c : std::u16string_view(u"0123456789ABCDEF")) {
        const TCollationWeights::Entry* e = aWeights.ForChar(c);
        if (e == nullptr || e->whole || e->primaryCount != 1 || e->primary[0] <= previous) return false;
        previous = e->primary[0];
    }
    const size_t n = aRefs.size();
    const std::vector<uint32_t>& bases = aLines.Bases();
    if (bases.empty()) return false;

    // Which references are to be sorted, so that they can be read in ascending order.
    uint32_t maxRef = 0;
    for (const uint32_t ref : aRefs) maxRef = std::max(maxRef, ref);
    const uint32_t limit = maxRef + 1;
    if (limit == 0) return false;
    BigVector<uint64_t> present((size_t{limit} + 63) / 64, 0);
    for (const uint32_t ref : aRefs) present[ref / 64] |= uint64_t{1} << (ref % 64);

    // Parts of the files' ranges, in ascending order.
    struct Chunk {
        size_t file;
        uint32_t begin, end;
        // Of its lines: the file id, the first and the last line number.
        UChar fileId = 0;
        uint32_t firstNo = 0, lastNo = 0;
        bool any = false;
    };
    std::vector<Chunk> chunks;
    const size_t files = bases.size();
    for (size_t f = 0; f < files; ++f) {
        const uint32_t e = f + 1 < files ? std::min(bases[f + 1], limit) : limit;
        for (uint32_t b = bases[f]; b < e; b = e - b > kChunk ? b + kChunk : e)
            chunks.push_back({f, b, e - b > kChunk ? b + kChunk : e});
    }

    // Each thread numbers the distinct texts it meets and counts the lines of each text and file.
    const unsigned workers = n < 100000 ? 1u : static_cast<unsigned>(std::min<size_t>(WorkerCount(), chunks.size()));
    BigVector<uint16_t> codes(limit);
    std::vector<KeyDictionary> dicts(std::max(workers, 1u));
    std::vector<std::vector<size_t>> counts(dicts.size());
    std::atomic<bool> failed{false};
    const auto fail = [&] {
        failed = true;
        return false;
    };
    // Lines of UTF-8 files beside others: equal bytes may be other characters.
    const bool mixed = aKeys.Model().HasUtf8Files();
    ParallelRanges(chunks.size(), workers, [&](unsigned part, size_t cb, size_t ce) {
        KeyDictionary& dict = dicts[part];
        std::vector<size_t>& count = counts[part];
        std::string joined;
        for (size_t c = cb; c < ce && !failed; ++c) {
            Chunk& chunk = chunks[c];
            const TLine* const lines = aLines.FileLines(chunk.file);
            const uint32_t base = bases[chunk.file];
            size_t done = 0;
            const bool ok = ForEachPresent(present, chunk.begin, chunk.end, [&](uint32_t ref) {
                const TLine& line = lines[ref - base];
                if (!chunk.any) {
                    chunk.any = true;
                    chunk.fileId = line.FileId();
                    chunk.firstNo = line.LineNo();
                } else if (line.FileId() != chunk.fileId || line.LineNo() <= chunk.lastNo) {
                    return fail();
                }
                chunk.lastNo = line.LineNo();
                std::string_view key;
                if (ids.size() == 1 && !mixed) {
                    key = aKeys.FieldBytes(line, ids[0]);
                } else {
                    // Each column's bytes after their length, so that no two rows of texts join alike;
                    // where files differ in their form, the same bytes are told apart by it.
                    joined.clear();
                    if (mixed) joined.push_back(aKeys.Model().IsUtf8File(line.FileId()) ? 'U' : 'A');
                    for (const int32_t id : ids) {
                        const std::string_view field = aKeys.FieldBytes(line, id);
                        const auto size = static_cast<uint32_t>(field.size());
                        joined.append(reinterpret_cast<const char*>(&size), sizeof size);
                        joined.append(field);
                    }
                    key = joined;
                }
                const int32_t code = dict.Find(key, ref);
                if (code < 0) return fail();
                codes[ref] = static_cast<uint16_t>(code);
                const size_t slot = static_cast<size_t>(code) * files + chunk.file;
                if (slot >= count.size()) count.resize((static_cast<size_t>(code) + 1) * files, 0);
                ++count[slot];
                ++done;
                return true;
            });
            if (!ok) return;
            aProgress.Add(done);
        }
    });
    if (failed) return false;

    // Each file's lines carry its id and ascend by their numbers across its parts too.
    std::vector<const Chunk*> lastOfFile(files, nullptr);
    for (const Chunk& chunk : chunks) {
        if (!chunk.any) continue;
        const Chunk* before = lastOfFile[chunk.file];
        if (before != nullptr && (before->fileId != chunk.fileId || before->lastNo >= chunk.firstNo)) return false;
        lastOfFile[chunk.file] = &chunk;
    }
    size_t counted = 0;
    for (const auto& count : counts)
        for (const size_t c : count) counted += c;
    if (counted != n) return false;  // a reference given twice

    // The distinct texts of all threads, and the primary weights of each.
    std::unordered_map<std::string_view, uint32_t> numbers;
    std::vector<std::vector<uint32_t>> global(dicts.size());
    std::vector<std::vector<uint8_t>> primary;
    for (size_t w = 0; w < dicts.size(); ++w) {
        for (size_t code = 0; code < dicts[w].Size(); ++code) {
            const auto [at, added] = numbers.try_emplace(dicts[w].Key(code), static_cast<uint32_t>(primary.size()));
            if (added) {
                std::vector<uint8_t> p;
                const auto sink = [&](const TCollationWeights::Entry& x) {
                    p.insert(p.end(), x.primary, x.primary + x.primaryCount);
                    return true;
                };
                if (!aKeys.ForEachKeyChar(aLines[dicts[w].Ref(code)], aWeights, sink, false)) return false;
                primary.push_back(std::move(p));
            }
            global[w].push_back(at->second);
        }
    }
    const size_t distinct = primary.size();

    // The stretches of lines of one text and file, ordered by P(S) + P(file id).
    std::vector<size_t> total(distinct * files, 0);
    for (size_t w = 0; w < dicts.size(); ++w)
        for (size_t slot = 0; slot < counts[w].size(); ++slot)
            total[global[w][slot / files] * files + slot % files] += counts[w][slot];
    struct Stretch {
        std::vector<uint8_t> weights;
        size_t slot;
    };
    std::vector<Stretch> stretches;
    for (size_t f = 0; f < files; ++f) {
        const Chunk* chunk = lastOfFile[f];
        if (chunk == nullptr) continue;
        const TCollationWeights::Entry* id = aWeights.ForChar(chunk->fileId);
        if (id == nullptr || id->whole) return false;
        for (size_t d = 0; d < distinct; ++d) {
            if (total[d * files + f] == 0) continue;
            Stretch s{primary[d], d * files + f};
            s.weights.insert(s.weights.end(), id->primary, id->primary + id->primaryCount);
            stretches.push_back(std::move(s));
        }
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.weights < b.weights; });
    // Stretches of equal weights in one file (texts such as "INFO" and "info") share a bucket, in
    // line order; where one stretch's weights begin another's, the line numbers take part in their
    // order and counting cannot sort them.
    std::vector<uint32_t> bucketOf(distinct * files, 0);
    std::vector<size_t> bucketSize;
    for (size_t i = 0; i < stretches.size(); ++i) {
        if (i > 0) {
            const std::vector<uint8_t>& a = stretches[i - 1].weights;
            const std::vector<uint8_t>& b = stretches[i].weights;
            if (a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin())) {
                if (a.size() != b.size() || stretches[i - 1].slot % files != stretches[i].slot % files) return false;
            } else {
                bucketSize.push_back(0);
            }
        } else {
            bucketSize.push_back(0);
        }
        bucketOf[stretches[i].slot] = static_cast<uint32_t>(bucketSize.size() - 1);
        bucketSize.back() += total[stretches[i].slot];
    }

    // Where each thread puts the lines of each bucket: after those of the threads before it.
    const size_t buckets = bucketSize.size();
    std::vector<std::vector<uint32_t>> bucket(dicts.size());
    std::vector<std::vector<size_t>> next(dicts.size(), std::vector<size_t>(buckets, 0));
    for (size_t w = 0; w < dicts.size(); ++w) {
        bucket[w].resize(counts[w].size());
        for (size_t slot = 0; slot < counts[w].size(); ++slot) {
            bucket[w][slot] = bucketOf[global[w][slot / files] * files + slot % files];
            next[w][bucket[w][slot]] += counts[w][slot];
        }
    }
    for (size_t b = 0, pos = 0; b < buckets; ++b) {
        for (size_t w = 0; w < dicts.size(); ++w) {
            const size_t c = next[w][b];
            next[w][b] = pos;
            pos += c;
        }
    }
    uint32_t* const out = aRefs.data();
    ParallelRanges(chunks.size(), workers, [&](unsigned part, size_t cb, size_t ce) {
        std::vector<size_t>& to = next[part];
        const std::vector<uint32_t>& into = bucket[part];
        for (size_t c = cb; c < ce; ++c) {
            const size_t file = chunks[c].file;
            ForEachPresent(present, chunks[c].begin, chunks[c].end, [&](uint32_t ref) {
                out[to[into[size_t{codes[ref]} * files + file]]++] = ref;
                return true;
            });
        }
    });
    return true;
}

template <class Lines>
void SortWithCollator(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys,
                      const TCollator& aCollator, Progress& aProgress) {
    const size_t n = aRefs.size();
    std::vector<UString> keys(n);
    ParallelRanges(n, [&](unsigned, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) keys[i] = aKeys.KeyText(aLines[aRefs[i]]);
    });
    aProgress.Add(n);
    BigVector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = aCollator.Compare(keys[a], keys[b]);
        return c != 0 ? c < 0 : LineIdLess(aLines[aRefs[a]], aLines[aRefs[b]]);
    });
    BigVector<uint32_t> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = aRefs[order[i]];
    aRefs.swap(sorted);
}

template <class Lines>
void SortRefs(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
              const TCollationWeights* aWeights, const TProgress& aProgress) {
    if (aRefs.size() < 2) return;
    // Weighing every line, sorting, and the runs; the fall-back counts as much.
    Progress progress(aProgress, 3.0 * static_cast<double>(aRefs.size()));
    if (aWeights != nullptr) {
        if constexpr (std::is_same_v<Lines, TLineRefs>) {
            if (SortByFewKeys(aRefs, aLines, aKeys, *aWeights, progress)) return;
        }
        try {
            SortWithWeights(aRefs, aLines, aKeys, *aWeights, progress);
            return;
        } catch (const FallBack&) {
            // A key met a weight that the ranks lack: compare whole keys instead.
        }
    }
    SortWithCollator(aRefs, aLines, aKeys, aCollator, progress);
}

struct PointedLines {
    const BigVector<TLine*>& lines;
    const TLine& operator[](uint32_t i) const { return *lines[i]; }
};

} // namespace

void SortLinesByKey(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                    const TCollator& aCollator, const TCollationWeights* aWeights, const TProgress& aProgress) {
    SortRefs(aRefs, aLines, aKeys, aCollator, aWeights, aProgress);
}

void SortLinesByKey(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
                    const TCollationWeights* aWeights) {
    if (aLines.size() >= UINT32_MAX) throw std::length_error("too many lines to sort");
    BigVector<uint32_t> order(aLines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    SortRefs(order, PointedLines{aLines}, aKeys, aCollator, aWeights, {});
    BigVector<TLine*> sorted(aLines.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = aLines[order[i]];
    aLines.swap(sorted);
}

} // namespace mirvan
