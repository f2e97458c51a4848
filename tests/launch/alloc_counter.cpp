// Replaces the global operator new and delete of the binary so that heap use can be counted. The modules,
// loaded later, resolve to these as well.
#include "alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gCount{0};
std::atomic<size_t> gLive{0}, gPeak{0};

void* Take(size_t n, size_t align) {
    // operator new must not return null for zero bytes, while malloc(0) may, which would look like
    // a failure below.
    if (n == 0) n = 1;
    // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
    // 128. The plain forms pass 0 and so take malloc.
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n);
    if (!p) throw std::bad_alloc();
    gCount.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the total before this block, so its size is added once more. The usable
    // size is counted, not n, because Give can read the same figure back from the pointer alone.
    const size_t live =
        gLive.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has recorded one at least as high.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return p;
}

void Give(void* p) {
    if (!p) return;
    // The size has to be read before the block is freed.
    gLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

namespace alloccount {

Figures now() {
    return {gCount.load(std::memory_order_relaxed), gLive.load(std::memory_order_relaxed),
            gPeak.load(std::memory_order_relaxed)};
}

// The new peak starts from the bytes still live, not from zero.
void resetPeak() { gPeak.store(gLive.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace alloccount

void* operator new(size_t n) { return Take(n, 0); }
void* operator new[](size_t n) { return Take(n, 0); }
void* operator new(size_t n, std::align_val_t a) { return Take(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return Take(n, static_cast<size_t>(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Take(n, 0);
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so failure becomes null.
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return Take(n, 0);
    } catch (...) {
        return nullptr;
    }
}
// Every form can share Give, because free takes blocks from both malloc and aligned_alloc and
// needs neither size nor alignment.
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
