/*
 * Starts disk writeback of a growing file, at least 8 MiB a time.
 */
#include "io/writeback.h"

#include <fcntl.h>

namespace strewel::io {

void Writeback::wrote(int fd, size_t end) {
    constexpr size_t kStep = size_t(8) << 20;
    // `end` must not drop below `from_`, or the unsigned difference wraps.
    if (end - from_ < kStep) return;
    ::sync_file_range(fd, off64_t(from_), off64_t(end - from_), SYNC_FILE_RANGE_WRITE);
    from_ = end;
}

} // namespace strewel::io
