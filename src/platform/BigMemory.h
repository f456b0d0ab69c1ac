#pragma once
// Memory for large arrays (file texts, line records, sort entries). Fresh pages cost a fault
// each; large blocks are asked for in huge pages where the system offers them, which makes
// filling them several times faster.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace mirvan {

// Null when the memory is not available.
void* BigAllocate(size_t aBytes) noexcept;
void BigFree(void* aBlock, size_t aBytes) noexcept;

// The bytes this process can still allocate and fill: the least of the memory the system has
// available without paging and what the limits on the address space and on the data of the
// process leave. SIZE_MAX when the system tells nothing. A larger allocation may succeed and
// still end the process when its pages are filled, as the system may promise more than it has.
size_t AvailableMemory() noexcept;
// A memory size for messages: "512 bytes", "40 KB", "130 MB", "12 GB".
std::string MemorySizeText(uint64_t aBytes);

// Room that a growing block was given and has not filled yet. Its pages cost nothing until they
// are written, so the system still counts them as available: AvailableMemory leaves out the
// room of every claim, so that blocks growing on several threads at once don't count the same
// memory twice. Each claim's owner adds its own room back when it asks for itself.
class TMemoryClaim {
public:
    TMemoryClaim() = default;
    ~TMemoryClaim() { Set(0); }
    TMemoryClaim(const TMemoryClaim&) = delete;
    TMemoryClaim& operator=(const TMemoryClaim&) = delete;
    void Set(size_t aBytes) noexcept;
    size_t Bytes() const { return fBytes; }

private:
    size_t fBytes = 0;
};

template <class T>
struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = BigAllocate(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept { BigFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

// A byte block that frees itself.
class BigBytes {
public:
    BigBytes() = default;
    explicit BigBytes(size_t aBytes) : fData(static_cast<char*>(BigAllocate(aBytes))), fSize(fData ? aBytes : 0) {}
    ~BigBytes() { BigFree(fData, fSize); }
    BigBytes(BigBytes&& o) noexcept : fData(o.fData), fSize(o.fSize) {
        o.fData = nullptr;
        o.fSize = 0;
    }
    BigBytes& operator=(BigBytes&& o) noexcept {
        if (this != &o) {
            BigFree(fData, fSize);
            fData = o.fData;
            fSize = o.fSize;
            o.fData = nullptr;
            o.fSize = 0;
        }
        return *this;
    }
    char* get() const { return fData; }
    size_t capacity() const { return fSize; }
    // Makes the block aBytes long, keeping its first aKeep bytes (at most aBytes); false, with the
    // block as it was, when the memory is not there. Large blocks change their length in place
    // of being copied where the system can (Linux), so that growing costs only the new pages.
    bool Resize(size_t aBytes, size_t aKeep) noexcept;
    // Whether Resize of a block of this length to aBytes moves no bytes.
    static bool ResizesInPlace(size_t aFrom, size_t aTo) noexcept;
    explicit operator bool() const { return fData != nullptr; }

private:
    char* fData = nullptr;
    size_t fSize = 0;
};

} // namespace mirvan
