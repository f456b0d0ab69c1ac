/*
 * Puts line references in key order, trying the quickest way first. With collation weights given,
 * a sort for few distinct keys may take the job, then the general sort by weights; without
 * weights, or when a key cannot be weighed, whole key texts are compared through the collator.
 * Lines given by pointers take the same path, sorted as positions in their list.
 */
#include "table/LineSorter.h"

#include <algorithm>
#include <type_traits>

#include "table/SortInternals.h"
#include "util/Parallel.h"

namespace mirvan {

using namespace sorting;

namespace {

// Sorts positions, not references, because keys[i] belongs to the line at position i. aRefs is
// replaced only at the end, so an exception on the way leaves it untouched.
template <class Lines>
void SortWithCollator(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys,
                      const TCollator& aCollator, Progress& aProgress) {
    const size_t n = aRefs.size();
    std::vector<TKeyText> keys(n);
    ParallelRanges(n, [&](unsigned, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) keys[i] = aKeys.KeyText(aLines[aRefs[i]]);
    });
    aProgress.Add(n);
    BigVector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    // std::sort is not stable; the line id settles equal keys, so the result does not depend on
    // the incoming order.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = CompareKeyTexts(aCollator, keys[a], keys[b]);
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
    // SortByFewKeys returns false when it leaves the work to the sorts below; it is compiled in
    // for TLineRefs only.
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
    // May start from references already shuffled by the abandoned attempt, which does not alter
    // the result.
    SortWithCollator(aRefs, aLines, aKeys, aCollator, progress);
}

} // namespace

void SortLinesByKey(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                    const TCollator& aCollator, const TCollationWeights* aWeights, const TProgress& aProgress) {
    SortRefs(aRefs, aLines, aKeys, aCollator, aWeights, aProgress);
}

void SortLinesByKey(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
                    const TCollationWeights* aWeights) {
    // Positions are held in 32 bits, so a longer list could not be numbered.
    if (aLines.size() >= UINT32_MAX) throw std::length_error("too many lines to sort");
    BigVector<uint32_t> order(aLines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    SortRefs(order, PointedLines{aLines}, aKeys, aCollator, aWeights, {});
    BigVector<TLine*> sorted(aLines.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = aLines[order[i]];
    aLines.swap(sorted);
}

} // namespace mirvan
