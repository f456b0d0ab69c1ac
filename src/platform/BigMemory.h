#pragma once
// Memory for large arrays (file texts, line records, sort entries). Fresh pages cost a fault
// each; large blocks are asked for in huge pages where the system offers them, which makes
// filling them several times faster.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace mirvan {

// Null when the memory is not available.
void* BigAllocate(size_t aBytes) noexcept;
void BigFree(void* aBlock, size_t aBytes) noexcept;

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
    explicit operator bool() const { return fData != nullptr; }

private:
    char* fData = nullptr;
    size_t fSize = 0;
};

} // namespace mirvan
