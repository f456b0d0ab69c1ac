#include "platform/BigMemory.h"

#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace mirvan {

namespace {
constexpr size_t kBig = size_t{1} << 21;
}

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
    const uintptr_t aligned = (start + kBig - 1) & ~(uintptr_t{kBig} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + mapped, used = aligned + aBytes;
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
    VirtualFree(aBlock, 0, MEM_RELEASE);
#else
    ::munmap(aBlock, aBytes);
#endif
}

} // namespace mirvan
