// Asking the kernel to back a large, freshly reserved buffer with huge pages.
//
// Filling a buffer of tens of megabytes that was just allocated costs one page
// fault per 4 KiB page touched, and on a virtual machine each fault is dear: in
// the object writers and readers the faults cost as much as the formatting.
// With transparent huge pages in "madvise" mode, advising the buffer turns
// those thousands of faults into a few dozen. It is only advice: where the
// kernel declines, or has no such pages, nothing changes but the speed. It
// lives with the scene model, whose arrays receive a run's clones, so that the
// object files, which build on the scene, share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace strewel {

// Buffers below `smallest` bytes are not worth a system call.
inline void adviseHugePages(const void *data, size_t bytes, size_t smallest = size_t(8) << 20) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (bytes < smallest) return;
    uintptr_t begin = (uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (uintptr_t(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace strewel
