// Writing a whole file so that readers see either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strewel::io {

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed, `path` is
// left as it was, and `error` says what failed.
bool writeFileAtomically(const std::string &path, const void *data, size_t size, std::string &error);

// The same for a file made of several byte ranges, written one after the other.
struct ByteRange {
    const void *data;
    size_t size;
};
bool writeFileAtomically(const std::string &path, const std::vector<ByteRange> &parts, std::string &error);

// A whole file's bytes, in a buffer that is not cleared first (a large object's bytes are
// written once, by the read, instead of twice).
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// Reads a whole file. On failure sets `error` ("<path>: <reason>").
bool readWholeFile(const std::string &path, FileBytes &bytes, std::string &error);

} // namespace strewel::io
