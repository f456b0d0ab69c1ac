#pragma once
// Small helpers for the benchmark programs: clocks, medians and memory readings.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace mirvan::bench {

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of the process, all its threads together.
inline double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Resident and peak resident memory of this process in bytes (Linux).
inline long long StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line)) {
        if (line.compare(0, k.size(), k) == 0) return std::stoll(line.substr(k.size() + 1)) * 1024;
    }
    return 0;
}
inline long long ResidentBytes() { return StatusBytes("VmRSS"); }
inline long long PeakResidentBytes() { return StatusBytes("VmHWM"); }

} // namespace mirvan::bench
