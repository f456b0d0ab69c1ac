// The Windows collation against the portable one on the same generated keys. The portable
// order comes from the portable build's platform_orders, in the file $MIRVAN_PORTABLE_ORDERS.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CollationKeys.h"
#include "support/TestUtil.h"

using namespace mirvan;

namespace {

std::vector<test::RankedKey> ReadOrder(const std::string& aText) {
    std::vector<test::RankedKey> keys;
    std::istringstream in(aText);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        keys.push_back({std::stoul(line.substr(0, tab)), FromUtf8(line.substr(tab + 1))});
    }
    return keys;
}

// The keys that both collations order alike, "=" before a key equal to the one before.
std::vector<std::string> CommonOrder(const std::vector<test::RankedKey>& aOrder) {
    std::vector<std::string> lines;
    size_t lastRank = SIZE_MAX;
    for (const test::RankedKey& k : aOrder) {
        if (!test::CommonOrderKey(k.key)) continue;
        lines.push_back((k.rank == lastRank ? "= '" : "'") + ToUtf8(k.key) + "'");
        lastRank = k.rank;
    }
    return lines;
}

// Where two orders first part, with the lines around.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return std::string();
    std::string text = "from key " + std::to_string(i) + ":\n";
    for (const auto* side : {&a, &b}) {
        text += side == &a ? "Windows:" : "portable:";
        for (size_t k = i >= 3 ? i - 3 : 0; k < std::min(side->size(), i + 4); ++k)
            text += (k == i ? "  >" : "  ") + (*side)[k];
        text += "\n";
    }
    return text;
}

std::vector<UString> SortedKeys(const std::vector<test::RankedKey>& aOrder) {
    std::vector<UString> keys;
    for (const test::RankedKey& k : aOrder) keys.push_back(k.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

TEST(WindowsCollation, OrdersTheCommonKeysAsThePortableCollation) {
    const char* file = std::getenv("MIRVAN_PORTABLE_ORDERS");
    if (file == nullptr || *file == '\0') GTEST_SKIP() << "MIRVAN_PORTABLE_ORDERS names no portable order";
    const std::vector<test::RankedKey> portable = ReadOrder(test::ReadAll(test::BuildTreePath(file)));
    const std::vector<test::RankedKey> windows = test::RankKeys(TCollator(""), test::CollationKeys());
    ASSERT_EQ(SortedKeys(portable), SortedKeys(windows)) << "the portable list was made of other keys";
    EXPECT_EQ(FirstDifference(CommonOrder(windows), CommonOrder(portable)), "");
}
