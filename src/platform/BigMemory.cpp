/*
 * Hands out memory blocks by two routes, the C heap for small ones and whole pages from the system
 * for large ones, and estimates how much more the process can take. A block carries no mark of its
 * route: freeing and resizing work it out again from the size, so the size passed back must be the
 * one the block was allocated or last resized with. Claims add up in one atomic counter, which the
 * estimate subtracts from the system's figures.
 */
#include "platform/BigMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace mirvan {

namespace {
// 2 MiB, both the size at which blocks leave the heap and the alignment of mapped blocks.
// Allocating, freeing and resizing must compare against the same value, or a block would be
// released by the wrong route.
constexpr size_t kBig = size_t{1} << 21;
}

// Gives null on failure. A request for 0 bytes is served as 1, and BigFree makes the same
// substitution.
void* BigAllocate(size_t aBytes) noexcept {
    if (aBytes == 0) aBytes = 1;
    if (aBytes < kBig) return std::malloc(aBytes);
#ifdef _WIN32
    return VirtualAlloc(nullptr, aBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    // Huge pages need a block that starts at a multiple of their size: map more, trim the ends.
    const size_t mapped = aBytes + kBig;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next multiple of 2 MiB. With start 0x7f0000201000 this gives
    // 0x7f0000400000, and the 0x1ff000 bytes before it are unmapped.
    const uintptr_t aligned = (start + kBig - 1) & ~(uintptr_t{kBig} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + mapped, used = aligned + aBytes;
    // munmap takes only page-aligned addresses, so the page holding the last used byte stays
    // mapped whole and the tail is cut behind it.
    const uintptr_t usedPages = (used + 4095) & ~uintptr_t{4095};
    if (end > usedPages) ::munmap(reinterpret_cast<void*>(usedPages), end - usedPages);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, aBytes, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void BigFree(void* aBlock, size_t aBytes) noexcept {
    if (aBlock == nullptr) return;
    if (aBytes == 0) aBytes = 1;
    if (aBytes < kBig) {
        std::free(aBlock);
        return;
    }
#ifdef _WIN32
    // MEM_RELEASE demands a size of 0 and frees the whole reservation.
    VirtualFree(aBlock, 0, MEM_RELEASE);
#else
    ::munmap(aBlock, aBytes);
#endif
}

namespace {
// The room of every claim (see TMemoryClaim).
std::atomic<size_t> gClaimed{0};
} // namespace

// Moves the shared total by the difference only, so setting a claim again replaces its former
// amount. The two branches keep the unsigned subtraction from wrapping.
void TMemoryClaim::Set(size_t aBytes) noexcept {
    if (aBytes >= fBytes)
        gClaimed.fetch_add(aBytes - fBytes);
    else
        gClaimed.fetch_sub(fBytes - aBytes);
    fBytes = aBytes;
}

// mremap works on mapped blocks only, and the result must still be one that BigFree unmaps, so
// both sizes have to reach kBig.
bool BigBytes::ResizesInPlace(size_t aFrom, size_t aTo) noexcept {
#if defined(__linux__)
    return aFrom >= kBig && aTo >= kBig;
#else
    (void)aFrom;
    (void)aTo;
    return false;
#endif
}

// On failure returns false and leaves the old block and its size as they were. aKeep limits only
// the copying route; mremap preserves everything up to the smaller size.
bool BigBytes::Resize(size_t aBytes, size_t aKeep) noexcept {
    if (aBytes == 0) aBytes = 1;
    if (aBytes == fSize && fData) return true;
#if defined(__linux__)
    if (fData && ResizesInPlace(fSize, aBytes)) {
        void* moved = ::mremap(fData, fSize, aBytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
        if (aBytes > fSize) ::madvise(moved, aBytes, MADV_HUGEPAGE);
#endif
        fData = static_cast<char*>(moved);
        fSize = aBytes;
        return true;
    }
#endif
    BigBytes other(aBytes);
    if (!other) return false;
    // The smallest of the three, so the copy neither reads past the old block nor writes past the
    // new one.
    const size_t keep = std::min({aKeep, aBytes, fSize});
    if (keep) std::memcpy(other.fData, fData, keep);
    *this = std::move(other);
    return true;
}

#ifndef _WIN32
namespace {
// A small file of the system (below /proc), whole; empty when it cannot be read.
std::string ReadSystemFile(const char* aPath) {
    std::string text;
    const int fd = ::open(aPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// The value of the line "aName:  1234 kB" in bytes, or -1.
int64_t KilobyteValue(const std::string& aText, const char* aName) {
    const size_t length = std::strlen(aName);
    for (size_t at = 0; at < aText.size();) {
        // Names are compared only at line starts, and the colon rules out a longer name that
        // begins with aName.
        if (aText.compare(at, length, aName) == 0 && at + length < aText.size() && aText[at + length] == ':') {
            size_t i = at + length + 1;
            while (i < aText.size() && (aText[i] == ' ' || aText[i] == '\t')) ++i;
            int64_t value = 0;
            bool digits = false;
            while (i < aText.size() && aText[i] >= '0' && aText[i] <= '9' && value < (INT64_MAX - 9) / 10) {
                value = value * 10 + (aText[i++] - '0');
                digits = true;
            }
            return digits && aText.compare(i, 3, " kB") == 0 ? value * 1024 : -1;
        }
        const size_t end = aText.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

// What a limit of the process leaves beside aUsed, or SIZE_MAX without a limit.
size_t LimitLeft(int aResource, int64_t aUsed) {
    struct rlimit limit {};
    // A negative aUsed means the usage could not be read; the limit is then ignored.
    if (::getrlimit(aResource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || aUsed < 0) return SIZE_MAX;
    const auto used = static_cast<uint64_t>(aUsed);
    return limit.rlim_cur > used ? static_cast<size_t>(std::min<uint64_t>(limit.rlim_cur - used, SIZE_MAX)) : 0;
}
} // namespace
#endif

size_t AvailableMemory() noexcept {
    try {
#ifdef _WIN32
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        {
            // One call at a time: Wine's answers from a shared cache that a second caller may
            // find half written (files are read on several threads at once).
            static std::mutex one;
            std::lock_guard<std::mutex> lock(one);
            if (!GlobalMemoryStatusEx(&status)) return SIZE_MAX;
        }
        const uint64_t least = std::min({status.ullAvailPhys, status.ullAvailPageFile, status.ullAvailVirtual});
        const auto room = static_cast<size_t>(std::min<uint64_t>(least, SIZE_MAX));
        return room - std::min(room, gClaimed.load());
#else
        // SIZE_MAX stands for "unknown or unlimited"; each figure that can be read only lowers it.
        size_t room = SIZE_MAX;
        const int64_t available = KilobyteValue(ReadSystemFile("/proc/meminfo"), "MemAvailable");
        if (available >= 0) room = static_cast<size_t>(available);
        const std::string status = ReadSystemFile("/proc/self/status");
        room = std::min(room, LimitLeft(RLIMIT_AS, KilobyteValue(status, "VmSize")));
        room = std::min(room, LimitLeft(RLIMIT_DATA, KilobyteValue(status, "VmData")));
        const size_t claimed = gClaimed.load();
        // Claims are taken off only from a real figure, stopping at 0, so that SIZE_MAX keeps its
        // meaning for the caller.
        return room == SIZE_MAX ? room : room - std::min(room, claimed);
#endif
    } catch (...) {
        // Not even the few bytes to read the system's figures.
        return 0;
    }
}

std::string MemorySizeText(uint64_t aBytes) {
    static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    // Four digits at most, so that the figure reads at a glance.
    while (aBytes >= 10000 && unit < 4) {
        // Rounds to the nearest unit: 10000 bytes become 10512 / 1024, shown as "10 KB", while
        // 9999 stay bytes.
        aBytes = (aBytes + 512) / 1024;
        ++unit;
    }
    return std::to_string(aBytes) + " " + kUnits[unit];
}

} // namespace mirvan
