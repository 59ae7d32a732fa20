// Copying a range of one open file to the end of another by the kernel, letting go of the
// source behind the copy.
//
// The kernel copies from file to file without the bytes passing through this process (on a
// file system that shares blocks between files, without copying them at all). It may refuse
// (another file system, an old kernel) or stop short: the caller copies what is left itself.
// The copy goes a step at a time, each reported as done (for the writeback). A source whose
// bytes are not wanted again has each step's range let go (a hole punched, behind the copy on a
// helper thread: release_behind.h), so that the system never spends the disk's time writing
// them out.
#pragma once

#include <cstddef>
#include <functional>

namespace strewel::io {

// Copies up to `size` bytes of `from` from its byte `at` on to the end of `to`, moving `at`
// past what was copied; `copied(n)` follows each step. Returns the bytes copied.
size_t kernelCopy(int from, size_t &at, size_t size, int to, bool dropSource,
                  const std::function<void(size_t)> &copied);

} // namespace strewel::io
