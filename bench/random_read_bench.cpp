// What reading a line costs on this machine, by the order the lines are read in: a text of the
// size of the large corpus in memory such as the table keeps it (huge pages where offered), one
// 24-byte record a line pointing at its text, and the first bytes of each line read through its
// record. Ordering lines by a column whose first characters tie for most of them reads each line
// again in an order unrelated to memory; this shows the least that costs.
//
// usage: random_read_bench [--mb N] (default 1,700: 11.5 M lines of 148 bytes)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "platform/BigMemory.h"

using namespace mirvan;
using namespace mirvan::bench;

namespace {

constexpr size_t kLineBytes = 148;

struct Record {
    const char* text;
    void* other;
    uint32_t number;
    uint32_t flags;
};
static_assert(sizeof(Record) == 24);

// Reads the first byte of each line in the order given, a block of 16 lines at a time: their
// records, then their texts, in loops of independent reads that the processor overlaps.
unsigned ReadOverlapped(const BigVector<Record>& records, const std::vector<uint32_t>& order) {
    unsigned sum = 0;
    const char* texts[16];
    for (size_t i = 0; i < order.size(); i += 16) {
        const size_t n = std::min<size_t>(16, order.size() - i);
        for (size_t j = 0; j < n; ++j) texts[j] = records[order[i + j]].text;
        for (size_t j = 0; j < n; ++j) sum += static_cast<unsigned char>(*texts[j]);
    }
    return sum;
}

// The same, each read waiting for the one before: the byte read (always 'a') steers the next.
unsigned ReadChained(const BigVector<Record>& records, const std::vector<uint32_t>& order) {
    unsigned sum = 0, step = 0;
    for (const uint32_t i : order) {
        const unsigned c = static_cast<unsigned char>(records[i + step].text[step]);
        step = c - 'a';
        sum += c;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    size_t mb = 1700;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) {
            mb = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--mb N]\n", argv[0]);
            return 2;
        }
    }
    const size_t bytes = mb << 20;
    const size_t n = bytes / kLineBytes;
    BigBytes text(bytes);
    if (!text) {
        std::fprintf(stderr, "no memory for %zu MB\n", mb);
        return 1;
    }
    std::memset(text.get(), 'a', bytes);
    BigVector<Record> records(n);
    for (size_t i = 0; i < n; ++i) records[i] = {text.get() + i * kLineBytes, nullptr, static_cast<uint32_t>(i), 0};
    std::printf("%zu lines of %zu bytes, %zu MB of text, 2 reads a line (record, text)\n", n, kLineBytes, mb);
    std::printf("%-34s %14s %14s\n", "order of the lines", "overlapped", "one by one");

    std::vector<uint32_t> order(n);
    std::mt19937 random(1);
    const auto measure = [&](const char* what) {
        double t0 = Now();
        const unsigned a = ReadOverlapped(records, order);
        const double overlapped = Now() - t0;
        t0 = Now();
        const unsigned b = ReadChained(records, order);
        const double chained = Now() - t0;
        std::printf("%-34s %11.1f ns %11.1f ns  (%u)\n", what, overlapped / static_cast<double>(n) * 1e9,
                    chained / static_cast<double>(n) * 1e9, (a ^ b) & 1);
    };
    std::iota(order.begin(), order.end(), 0u);
    measure("in memory order");
    for (const size_t window : {size_t{64}, size_t{256}}) {
        // Random within stretches of that much text, the stretches in order.
        const size_t per = (window << 20) / kLineBytes;
        std::iota(order.begin(), order.end(), 0u);
        for (size_t b = 0; b < n; b += per)
            std::shuffle(order.begin() + static_cast<ptrdiff_t>(b),
                         order.begin() + static_cast<ptrdiff_t>(std::min(n, b + per)), random);
        const std::string what = "random within " + std::to_string(window) + " MB stretches";
        measure(what.c_str());
    }
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    measure("random over all the text");
    return 0;
}
