#pragma once
// Splitting work over the processor's cores. Every call joins its threads before it returns, so
// the order of events stays that of one thread.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace mirvan {

inline unsigned WorkerCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 8u);
}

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

template <class Fn>
void ParallelRanges(size_t n, Fn&& fn) {
    ParallelRanges(n, WorkerCount(), std::forward<Fn>(fn));
}

} // namespace mirvan
