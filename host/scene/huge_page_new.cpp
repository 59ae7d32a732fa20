// The program's global allocation functions: the standard ones, except that a block of a few
// megabytes or more is advised onto huge pages.
//
// A run's large arrays are read at random: placement draws a polygon and tests its neighbours
// anywhere on the ground, the clone build and the writers look points up by index. With 4 KiB
// pages, tens of megabytes read at random miss the processor's page-table cache on almost every
// read, and on a virtual machine each miss walks two levels of page tables. Huge pages cut those
// walks to a few, and cut the faults of filling fresh memory by 512 to one. Most of those arrays
// belong to the plug-in, which uses the standard library only and cannot ask for huge pages
// itself; replacing the allocation functions in the program reaches them, since the loaded
// module's calls to operator new bind to the program's definitions. Memory comes from malloc (or
// aligned_alloc) as the library's own functions take it, so the library's operator delete frees
// it; small blocks are left as they are.
#include "host/scene/huge_pages.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kAdvisedBytes = std::size_t(2) << 20;

void *allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    // A large block starts on a huge-page boundary and spans whole huge pages, so all of it can be
    // on huge pages: otherwise its parts before the first boundary and after the last, a huge
    // page's worth on average, stay on small pages at a fault each 4 KiB (reading an 8 MB
    // object took twice as long with them).
    if (size >= kAdvisedBytes) alignment = std::max(alignment, kAdvisedBytes);
    for (;;) {
        void *block = nullptr;
        std::size_t span = size;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size);
        } else {
            std::size_t rounded = (size + alignment - 1) / alignment * alignment;
            if (rounded >= size) block = std::aligned_alloc(alignment, rounded);
            span = rounded;
        }
        if (block) {
            if (size >= kAdvisedBytes) strewel::adviseHugePages(block, span, kAdvisedBytes);
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

} // namespace

void *operator new(std::size_t size) { return allocate(size, alignof(std::max_align_t)); }
void *operator new[](std::size_t size) { return allocate(size, alignof(std::max_align_t)); }
void *operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment)); }
void *operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment)); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    try {
        return allocate(size, std::size_t(alignment));
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    try {
        return allocate(size, std::size_t(alignment));
    } catch (...) {
        return nullptr;
    }
}
