#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Long texts go through the wide blocks first and the narrow ones and single bytes at their
// end: an occurrence anywhere, near the end above all, is the first one a plain search finds, with
// and without case.
TEST(ByteSearch, LongTextsFindTheFirstOccurrenceInEveryBlockWidth) {
    std::mt19937 rng(9);
    const char alphabet[] = "aAbB \0\xFF";
    const auto fold = [](char c) { return FoldAscii(c); };
    for (int round = 0; round < 3000; ++round) {
        std::string hay(256 + rng() % 400, 'x'), needle(1 + rng() % 8, 'x');
        for (char& c : hay) c = alphabet[rng() % 7];
        for (char& c : needle) c = alphabet[rng() % 7];
        if (rng() % 2 == 0) {
            // Planted in the last hundred bytes, where the blocks end.
            const size_t at = hay.size() - needle.size() - rng() % std::min<size_t>(100, hay.size() - needle.size() + 1);
            hay.replace(at, needle.size(), needle);
        }
        SCOPED_TRACE("hay size " + std::to_string(hay.size()) + " needle size " + std::to_string(needle.size()));
        const char* got = FindBytes(hay.data(), hay.size(), needle.data(), needle.size());
        ASSERT_EQ(got == nullptr ? std::string::npos : static_cast<size_t>(got - hay.data()), hay.find(needle));

        std::string lower = needle, foldedHay = hay;
        for (char& c : lower) c = fold(c);
        for (char& c : foldedHay) c = fold(c);
        const char* gotFolded = FindBytesFolded(hay.data(), hay.size(), lower.data(), lower.size());
        ASSERT_EQ(gotFolded == nullptr ? std::string::npos : static_cast<size_t>(gotFolded - hay.data()),
                  foldedHay.find(lower));
    }
}

// Candidates found by any two places of the needle (the rarest bytes, or others) lead to the
// first occurrence that a plain search finds, with and without case, in short and long texts.
TEST(ByteSearch, EveryProbeFindsTheFirstOccurrence) {
    std::mt19937 rng(31);
    const char alphabet[] = "eEzZ \0\xFF:";
    const auto fold = [](char c) { return FoldAscii(c); };
    for (int round = 0; round < 3000; ++round) {
        std::string hay(rng() % 2 == 0 ? rng() % 90 : 256 + rng() % 400, 'x'), needle(2 + rng() % 12, 'x');
        for (char& c : hay) c = alphabet[rng() % 8];
        for (char& c : needle) c = alphabet[rng() % 8];
        if (rng() % 2 == 0 && hay.size() >= needle.size())
            hay.replace(rng() % (hay.size() - needle.size() + 1), needle.size(), needle);
        std::string lower = needle, foldedHay = hay;
        for (char& c : lower) c = fold(c);
        for (char& c : foldedHay) c = fold(c);
        SCOPED_TRACE("hay size " + std::to_string(hay.size()) + " needle size " + std::to_string(needle.size()));
        const auto at = [&](const char* p) { return p == nullptr ? std::string::npos : static_cast<size_t>(p - hay.data()); };
        TProbe probe{rng() % needle.size(), rng() % needle.size()};
        if (probe.First == probe.Second) probe.Second = (probe.First + 1) % needle.size();
        for (const TProbe p : {ProbeOf(needle.data(), needle.size(), false), probe})
            ASSERT_EQ(at(FindBytes(hay.data(), hay.size(), needle.data(), needle.size(), p)), hay.find(needle));
        for (const TProbe p : {ProbeOf(lower.data(), lower.size(), true), probe})
            ASSERT_EQ(at(FindBytesFolded(hay.data(), hay.size(), lower.data(), lower.size(), p)), foldedHay.find(lower));
    }
}

// The probe takes two different places, rare bytes before frequent ones.
TEST(ByteSearch, TheProbeTakesTheRarestBytes) {
    struct Case {
        const char* needle;
        bool folded;
        size_t first, second;
    };
    const Case cases[] = {
        {"user ", false, 0, 3},          // u, r: not the space
        {"timeout after ", false, 9, 2}, // f, m
        {"ERROR", false, 0, 1},          // capitals before lower case; E, then R
        {"aaaa", false, 0, 1},           // one byte: two of its places
        {"ab", false, 0, 1},
        {"session", true, 0, 6},         // s, then n: not a second s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const TProbe p = ProbeOf(c.needle, std::strlen(c.needle), c.folded);
        EXPECT_EQ(p.First, c.first);
        EXPECT_EQ(p.Second, c.second);
    }
}
