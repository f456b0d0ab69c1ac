#pragma once
// Keys that put a collation to the test: letters in both cases, accented letters, digits,
// punctuation and symbols, alone, in every pair, and in words of three characters. Both
// platforms order them; the Windows tests compare the orders.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Collation.h"
#include "util/UString.h"

namespace mirvan::test {

// Keys made only of these characters come in the same order from the Windows collation and
// from the portable one (letter case ignored, accents counted, punctuation before digits,
// digits before letters).
inline const UString kCommonOrderChars = u"aAbBeEzZ\u00E9\u00C9\u00E8\u00F6\u00DF\u00F1\u00F8019 ./\u20AC";
// Characters that the two collations place differently: ring and diaeresis, the ligature, and
// punctuation that Windows orders by code or ignores in words (hyphen, apostrophe).
inline const UString kOtherOrderChars = u"\u00E4\u00C4\u00E5\u00E6-'_:#(\u00BB";

// Every key of one or two characters of both sets, and of three characters of a few.
inline std::vector<UString> CollationKeys() {
    const UString all = kCommonOrderChars + kOtherOrderChars;
    std::vector<UString> keys;
    for (const UChar a : all) {
        keys.push_back(UString(1, a));
        for (const UChar b : all) keys.push_back(UString{a, b});
    }
    const UString few = u"aB\u00E91-' .";
    for (const UChar a : few)
        for (const UChar b : few)
            for (const UChar c : few) keys.push_back(UString{a, b, c});
    return keys;
}

// Whether the key holds only characters of kCommonOrderChars.
inline bool CommonOrderKey(const UString& aKey) {
    return aKey.find_first_not_of(kCommonOrderChars) == UString::npos;
}

struct RankedKey {
    size_t rank;  // the index of the first key that compares equal
    UString key;
    bool operator==(const RankedKey&) const = default;
};

// The keys in the collator's order; equal keys keep the order in which they were made.
inline std::vector<RankedKey> RankKeys(const TCollator& aCollator, std::vector<UString> aKeys) {
    std::stable_sort(aKeys.begin(), aKeys.end(),
                     [&](const UString& a, const UString& b) { return aCollator.Compare(a, b) < 0; });
    std::vector<RankedKey> ranked;
    for (size_t i = 0; i < aKeys.size(); ++i) {
        const bool tie = i > 0 && aCollator.Compare(aKeys[i - 1], aKeys[i]) == 0;
        ranked.push_back({tie ? ranked.back().rank : i, std::move(aKeys[i])});
    }
    return ranked;
}

} // namespace mirvan::test
