/*
 * Repeats copy_file_range until done, retrying when a signal interrupts; any other error or end of
 * input ends the loop, so a short count is the only sign of failure.
 */
#include "io/kernel_copy.h"

#include "io/release_behind.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace strewel::io {

namespace {

// The most the kernel is asked to copy at once.
constexpr size_t kStep = size_t(8) << 20;

} // namespace

size_t kernelCopy(int from, size_t &at, size_t size, int to, bool dropSource,
                  const std::function<void(size_t)> &copied) {
    // The kernel advances this offset, not the file position of `from`; `to` is written at its own
    // position.
    loff_t offset = loff_t(at);
    size_t left = size;
    std::optional<ReleaseBehind> release;
    if (dropSource) release.emplace(from);
    while (left > 0) {
        loff_t stepStart = offset;
        ssize_t n = ::copy_file_range(from, &offset, to, nullptr, std::min(left, kStep), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left -= size_t(n);
        copied(size_t(n));
        if (release) release->release(size_t(stepStart), size_t(offset));
    }
    at = size_t(offset);
    // A 20 MiB request stopped after two full 8 MiB steps has 4 MiB left and returns 16 MiB.
    return size - left;
}

} // namespace strewel::io
