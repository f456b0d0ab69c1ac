#pragma once
// Splitting work over the processor's cores. Every call joins its threads before it returns, so
// the order of events stays that of one thread.

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace mirvan {

// The number of threads worth running at once: the processor's cores, up to 8. The system is
// asked once; asking costs a file read on some systems.
inline unsigned WorkerCount() {
    static const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return n;
}

// Below this many items of work (lines, bytes / 16, keys) starting threads costs more than it
// saves: a thread's start and join take about as long as a few thousand lines' work.
inline constexpr size_t kParallelMinItems = 100000;

// The same for work that goes through bytes: below 1 MiB one part.
inline constexpr size_t kParallelMinBytes = size_t{1} << 20;

// The parts worth splitting aItems items of work into: one below kParallelMinItems, else one a
// worker (at most aMost).
inline unsigned PartsFor(size_t aItems, unsigned aMost = UINT32_MAX) {
    return aItems < kParallelMinItems ? 1u : std::min(WorkerCount(), std::max(aMost, 1u));
}
inline unsigned PartsForBytes(size_t aBytes) { return aBytes < kParallelMinBytes ? 1u : WorkerCount(); }

namespace detail {
inline thread_local unsigned tCurrentPart = 0;
}

// The part of ParallelRanges that the calling thread runs now (0 outside of one): work shared
// by the parts can keep a copy of what would otherwise be shared between threads per part.
inline unsigned CurrentPart() { return detail::tCurrentPart; }

// Runs fn(part, begin, end) for `parts` consecutive ranges of [0, n), each on its own thread
// (the first on the calling thread). An error of any part is raised after all have ended.
template <class Fn>
void ParallelRanges(size_t n, unsigned parts, Fn&& fn) {
    if (parts <= 1 || n < 2) {
        fn(0u, size_t{0}, n);
        return;
    }
    parts = static_cast<unsigned>(std::min<size_t>(parts, n));
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> errors(parts);
    const auto run = [&](unsigned part) {
        const size_t b = n * part / parts, e = n * (part + 1) / parts;
        const unsigned outer = detail::tCurrentPart;
        detail::tCurrentPart = part;
        try {
            fn(part, b, e);
        } catch (...) {
            errors[part] = std::current_exception();
        }
        detail::tCurrentPart = outer;
    };
    threads.reserve(parts - 1);
    unsigned started = 1;
    try {
        for (; started < parts; ++started) threads.emplace_back(run, started);
    } catch (const std::exception&) {
        // No thread to be had (memory or the process limit): the calling thread does the rest.
    }
    for (unsigned part = started; part < parts; ++part) run(part);
    run(0);
    for (auto& t : threads) t.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// The same for n items of work: split as PartsFor(n) tells.
template <class Fn>
void ParallelRanges(size_t n, Fn&& fn) {
    ParallelRanges(n, PartsFor(n), std::forward<Fn>(fn));
}

} // namespace mirvan
