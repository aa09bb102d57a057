#pragma once

// Counts what the program holds on the heap, for benchmarks that report
// memory: replaces the global operator new and delete, so include it in the
// one source file of a benchmark program and nowhere else.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace CountedHeap {

inline std::atomic<size_t> held{0};
inline std::atomic<size_t> peak{0};

// What is held now.
inline size_t Held() {
    return held.load();
}

// Starts a new peak at what is held now, and returns that.
inline size_t StartPeak() {
    const size_t now = held.load();
    peak = now;
    return now;
}

// The most held since StartPeak.
inline size_t Peak() {
    return peak.load();
}

} // namespace CountedHeap

void* operator new(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const size_t now = CountedHeap::held += malloc_usable_size(block);
    size_t peak = CountedHeap::peak.load();
    while (now > peak && !CountedHeap::peak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        CountedHeap::held -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, size_t) noexcept {
    operator delete(block);
}
