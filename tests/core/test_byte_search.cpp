#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/ByteSearch.h"

using namespace mirvan;

// The fast search must find exactly the first occurrence, at every length and alignment.
TEST(ByteSearch, FindsTheFirstOccurrenceLikeAPlainSearch) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        const char alphabet[] = "aab\0\xFF";
        std::string hay(rng() % 70, 'x'), needle(1 + rng() % 6, 'x');
        for (char& c : hay) c = alphabet[rng() % 5];
        for (char& c : needle) c = alphabet[rng() % 5];
        if (rng() % 3 == 0 && hay.size() >= needle.size()) hay.replace(rng() % (hay.size() - needle.size() + 1), needle.size(), needle);
        const size_t want = hay.find(needle);
        const char* got = FindBytes(hay.data(), hay.size(), needle.data(), needle.size());
        ASSERT_EQ(got == nullptr ? std::string::npos : static_cast<size_t>(got - hay.data()), want)
            << "hay size " << hay.size() << " needle size " << needle.size();
    }

}
