#include "lineview/LineSorter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "util/Parallel.h"

namespace mirvan {

TSortKeys::TSortKeys(const TLineModel& aModel, std::vector<int32_t> aColumnIds)
    : fModel(aModel), fColumnIds(std::move(aColumnIds)) {}

UString TSortKeys::KeyText(const TLine& aLine) const {
    UString key;
    for (int32_t id : fColumnIds) key += id == 2 ? aLine.LineNoHex() : aLine.GetCol(static_cast<uint32_t>(id), fModel);
    key += aLine.GetCol(0, fModel);
    return key;
}

template <class Sink>
bool TSortKeys::ForEachKeyChar(const TLine& aLine, const TCollationWeights& aWeights, Sink&& sink) const {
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
        for (size_t i = 0; i < n; ++i)
            if (int r = feed(&aWeights.ForByte(static_cast<unsigned char>(p[i]))); r <= 0) return r;
        return 1;
    };
    UChar buf[16];
    const auto count = static_cast<uint32_t>(fModel.ColumnCount());
    const std::string_view sep = fModel.SeparatorBytes();
    const UString& subst = fModel.Substitute();
    std::string_view text;
    bool haveText = false;
    for (int32_t id : fColumnIds) {
        int r = 1;
        if (id == 0) {
            FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
            r = feedChars(buf, 9);
        } else if (id == 1) {
            buf[0] = aLine.FileId();
            r = feedChars(buf, 1);
        } else if (id == 2) {
            FormatLineNoHex(aLine.LineNo(), buf);
            r = feedChars(buf, 8);
        } else {
            if (!haveText) {
                text = aLine.Text();
                haveText = true;
            }
            size_t pos = 0;
            for (int32_t c = 3; c < id && pos < text.size(); ++c) {
                const size_t s = fModel.FindSeparator(text, pos);
                pos = s == std::string_view::npos ? text.size() : s + sep.size();
            }
            size_t end = text.size();
            if (pos < text.size()) {
                const size_t s = fModel.FindSeparator(text, pos);
                if (s != std::string_view::npos) end = s;
            }
            r = feedBytes(text.data() + pos, end - pos);
            if (r > 0 && static_cast<uint32_t>(id) + 1 == count && end < text.size() &&
                end + sep.size() < text.size()) {
                // The last column goes on with the rest of the line, separators as the substitute.
                if (subst.empty()) {
                    r = feedBytes(text.data() + end, text.size() - end);
                } else {
                    size_t p = end;
                    while (r > 0 && p < text.size()) {
                        r = feedChars(subst.data(), subst.size());
                        if (r <= 0) break;
                        const size_t from = p + sep.size();
                        const size_t s = fModel.FindSeparator(text, from);
                        const size_t stop = s == std::string_view::npos ? text.size() : s;
                        r = feedBytes(text.data() + from, stop - from);
                        p = stop;
                    }
                }
            }
        }
        if (r <= 0) return r == 0;
    }
    FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
    const int r = feedChars(buf, 9);
    return r >= 0;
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

constexpr int kWindow = 12;

// A line in the sort: twelve primary weight bytes of its key from the current offset (packed
// big-endian, so that integer order is byte order), and its place in the input.
struct Entry {
    uint64_t hi;
    uint32_t lo;
    uint32_t index;
};
static_assert(sizeof(Entry) == 16);

inline bool WindowLess(const Entry& a, const Entry& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}
inline bool WindowEqual(const Entry& a, const Entry& b) { return a.hi == b.hi && a.lo == b.lo; }
// The key ended inside the window: a zero byte stands where it ended.
inline bool WindowEnded(const Entry& e) {
    const auto hasZero = [](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            if (((v >> (8 * i)) & 0xFF) == 0) return true;
        return false;
    };
    return hasZero(e.lo, 4) || hasZero(e.hi, 8);
}

struct FallBack : std::runtime_error {
    FallBack() : std::runtime_error("weights") {}
};

class Weighing {
public:
    Weighing(const TSortKeys& keys, const TCollationWeights& weights, const BigVector<TLine*>& lines)
        : fKeys(keys), fWeights(weights), fLines(lines), fWeigher(weights.NewWeigher()) {}

    // Fills the window of primary weights from `offset`.
    void Window(Entry& e, size_t offset) {
        uint8_t w[kWindow] = {};
        const TLine& line = *fLines[e.index];
        size_t pos = 0;
        int filled = 0;
        const bool ok = fKeys.ForEachKeyChar(line, fWeights, [&](const TCollationWeights::Entry& x) {
            for (int i = 0; i < x.primaryCount; ++i) {
                if (pos++ >= offset) {
                    w[filled++] = x.primary[i];
                    if (filled == kWindow) return false;
                }
            }
            return true;
        });
        if (!ok) {
            WeighWhole(line);
            std::fill(w, w + kWindow, 0);
            filled = 0;
            for (size_t i = offset; i < fPrimary.size() && filled < kWindow; ++i) w[filled++] = fPrimary[i];
        }
        e.hi = 0;
        for (int i = 0; i < 8; ++i) e.hi = (e.hi << 8) | w[i];
        e.lo = 0;
        for (int i = 8; i < 12; ++i) e.lo = (e.lo << 8) | w[i];
    }

    // Full order of two keys whose primary weights are equal up to the end: secondary weights,
    // then the place in the input.
    bool SecondaryLess(const Entry& a, const Entry& b) {
        Secondary(*fLines[a.index], fSecA);
        Secondary(*fLines[b.index], fSecB);
        if (fWeights.BackwardSecondary()) {
            std::reverse(fSecA.begin(), fSecA.end());
            std::reverse(fSecB.begin(), fSecB.end());
        }
        if (fSecA != fSecB) return fSecA < fSecB;
        return a.index < b.index;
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
    const BigVector<TLine*>& fLines;
    std::unique_ptr<TCollationWeights::Weigher> fWeigher;
    std::vector<uint8_t> fPrimary, fSecondary, fSecA, fSecB;
};

// Sorts by window; below a size, or past the depth that the cores allow, on this thread.
void ParallelWindowSort(Entry* b, Entry* e, int depth) {
    const size_t n = static_cast<size_t>(e - b);
    if (depth <= 0 || n < 200000) {
        std::sort(b, e, WindowLess);
        return;
    }
    // Pivot: the median of a sample, then a three-way partition; the middle is all equal.
    std::vector<Entry> sample;
    for (size_t i = 0; i < 255; ++i) sample.push_back(b[i * (n - 1) / 254]);
    std::nth_element(sample.begin(), sample.begin() + 127, sample.end(), WindowLess);
    const Entry pivot = sample[127];
    Entry* mid1 = std::partition(b, e, [&](const Entry& x) { return WindowLess(x, pivot); });
    Entry* mid2 = std::partition(mid1, e, [&](const Entry& x) { return !WindowLess(pivot, x); });
    std::exception_ptr error;
    std::thread t;
    try {
        t = std::thread([&] {
            try {
                ParallelWindowSort(b, mid1, depth - 1);
            } catch (...) {
                error = std::current_exception();
            }
        });
    } catch (const std::exception&) {
        // No thread to be had: this part is sorted here.
        ParallelWindowSort(b, mid1, 0);
    }
    try {
        ParallelWindowSort(mid2, e, depth - 1);
    } catch (...) {
        if (t.joinable()) t.join();
        throw;
    }
    if (t.joinable()) t.join();
    if (error) std::rethrow_exception(error);
}

// Orders runs of equal windows by the following windows, and fully equal keys by secondary weights.
void ResolveRun(Weighing& w, Entry* b, Entry* e, size_t offset) {
    struct Run {
        Entry* b;
        Entry* e;
        size_t offset;
    };
    std::vector<Run> stack{{b, e, offset}};
    while (!stack.empty()) {
        const Run run = stack.back();
        stack.pop_back();
        if (WindowEnded(*run.b)) {
            std::sort(run.b, run.e, [&](const Entry& x, const Entry& y) { return w.SecondaryLess(x, y); });
            continue;
        }
        const size_t next = run.offset + kWindow;
        for (Entry* p = run.b; p != run.e; ++p) w.Window(*p, next);
        std::sort(run.b, run.e, WindowLess);
        for (Entry* p = run.b; p != run.e;) {
            Entry* q = p + 1;
            while (q != run.e && WindowEqual(*p, *q)) ++q;
            if (q - p > 1) stack.push_back({p, q, next});
            p = q;
        }
    }
}

void SortWithWeights(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollationWeights& aWeights) {
    const size_t n = aLines.size();
    BigVector<Entry> entries(n);
    const unsigned workers = WorkerCount();

    // Skip the stretch at the front that all keys share, so that the first window tells.
    size_t offset = 0;
    for (int pass = 0;; ++pass) {
        ParallelRanges(n, workers, [&](unsigned, size_t b, size_t e) {
            Weighing w(aKeys, aWeights, aLines);
            for (size_t i = b; i < e; ++i) {
                entries[i].index = static_cast<uint32_t>(i);
                w.Window(entries[i], offset);
            }
        });
        if (pass == 7 || WindowEnded(entries[0])) break;
        const auto bytes = [](const Entry& x, uint8_t* out) {
            for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(x.hi >> (56 - 8 * i));
            for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(x.lo >> (24 - 8 * i));
        };
        uint8_t first[kWindow], other[kWindow];
        bytes(entries[0], first);
        int common = kWindow;
        for (size_t i = 1; i < n && common > 0; ++i) {
            if (WindowEqual(entries[i], entries[0])) continue;
            bytes(entries[i], other);
            int k = 0;
            while (k < common && other[k] == first[k]) ++k;
            common = k;
        }
        if (common < 4) break;
        offset += static_cast<size_t>(common);
    }

    int depth = 0;
    while ((1u << depth) < workers) ++depth;
    ParallelWindowSort(entries.data(), entries.data() + n, depth);

    // Runs of equal windows, shared out between the cores.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && WindowEqual(entries[i], entries[j])) ++j;
        if (j - i > 1) runs.emplace_back(i, j);
        i = j;
    }
    ParallelRanges(runs.size(), workers, [&](unsigned, size_t b, size_t e) {
        Weighing w(aKeys, aWeights, aLines);
        for (size_t r = b; r < e; ++r)
            ResolveRun(w, entries.data() + runs[r].first, entries.data() + runs[r].second, offset);
    });

    BigVector<TLine*> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = aLines[entries[i].index];
    aLines.swap(sorted);
}

void SortWithCollator(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator) {
    const size_t n = aLines.size();
    std::vector<UString> keys(n);
    ParallelRanges(n, [&](unsigned, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) keys[i] = aKeys.KeyText(*aLines[i]);
    });
    BigVector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = aCollator.Compare(keys[a], keys[b]);
        return c != 0 ? c < 0 : a < b;
    });
    BigVector<TLine*> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = aLines[order[i]];
    aLines.swap(sorted);
}

} // namespace

void SortLinesByKey(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
                    const TCollationWeights* aWeights) {
    if (aLines.size() < 2) return;
    if (aWeights != nullptr) {
        try {
            SortWithWeights(aLines, aKeys, *aWeights);
            return;
        } catch (const FallBack&) {
            // A key met a weight that the ranks lack: compare whole keys instead.
        }
    }
    SortWithCollator(aLines, aKeys, aCollator);
}

} // namespace mirvan
